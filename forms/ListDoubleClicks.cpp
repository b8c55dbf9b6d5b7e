/*
 * Installs event filters on an item view's viewport that take over double clicks of chosen
 * buttons. ListDoubleClicks turns each such double click into its doubleClicked signal, either
 * swallowing it or first passing it on to the viewport. ItemDoubleClickButtons lets double clicks
 * of its own buttons through and replays the others as plain presses.
 */
#include "forms/ListDoubleClicks.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {

class ItemDoubleClickButtons : public QObject
{
public:
    ItemDoubleClickButtons(QObject *parent, Qt::MouseButtons buttons) : QObject(parent), m_buttons(buttons) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        const auto *click = static_cast<QMouseEvent *>(event);
        // Double clicks of the kept buttons pass on untouched; any other is replaced by a press
        // built from the same positions, buttons, modifiers and device.
        if (click->button() & m_buttons)
            return false;
        QMouseEvent press(QEvent::MouseButtonPress, click->position(), click->scenePosition(),
                          click->globalPosition(), click->button(), click->buttons(), click->modifiers(),
                          click->pointingDevice());
        QCoreApplication::sendEvent(watched, &press);
        return true;
    }

private:
    Qt::MouseButtons m_buttons;
};

} // namespace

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
    // m_forwarding lets the event sent back in ListFirst pass this filter instead of being caught
    // again.
    if (m_forwarding || event->type() != QEvent::MouseButtonDblClick
        || !(static_cast<QMouseEvent *>(event)->button() & m_buttons))
        return false;
    if (m_reaction == Reaction::ListFirst) {
        const QScopedValueRollback forwarding(m_forwarding, true);
        QCoreApplication::sendEvent(watched, event);
    }
    emit doubleClicked();
    // Returning true keeps the original double click from the viewport in both reactions.
    return true;
}

void ListDoubleClicks::limitItemDoubleClicks(QAbstractItemView *view, Qt::MouseButtons buttons)
{
    view->viewport()->installEventFilter(new ItemDoubleClickButtons(view, buttons));
}
