#include "forms/ListDoubleClicks.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScopedValueRollback>

ListDoubleClicks::ListDoubleClicks(QObject *parent, Qt::MouseButtons buttons, Reaction reaction)
    : QObject(parent), m_buttons(buttons), m_reaction(reaction)
{
}

ListDoubleClicks *ListDoubleClicks::watch(QAbstractItemView *list, Qt::MouseButtons buttons, Reaction reaction)
{
    auto *watcher = new ListDoubleClicks(list, buttons, reaction);
    // The viewport receives the mouse, not the view.
    list->viewport()->installEventFilter(watcher);
    return watcher;
}

bool ListDoubleClicks::eventFilter(QObject *watched, QEvent *event)
{
    if (m_forwarding || event->type() != QEvent::MouseButtonDblClick
        || !(static_cast<QMouseEvent *>(event)->button() & m_buttons))
        return false;
    if (m_reaction == Reaction::ListFirst) {
        const QScopedValueRollback forwarding(m_forwarding, true);
        QCoreApplication::sendEvent(watched, event);
    }
    emit doubleClicked();
    return true;
}
