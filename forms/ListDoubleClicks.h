#pragma once

#include <QObject>

class QAbstractItemView;

// The one way a list hears a double click: anywhere on it, on an item or on its empty part, for
// the buttons given. Item views report a double click only on an item, and only after treating
// it as a press wherever the click before it landed elsewhere.
class ListDoubleClicks : public QObject
{
    Q_OBJECT

public:
    enum class Reaction {
        // The list never sees the double click: it acts on the selection that the click before it
        // left, and no item is activated or edited.
        Swallowed,
        // The list reacts first (it may move the selection), then doubleClicked() follows.
        ListFirst,
    };

    // Watches `list` for as long as it lives.
    static ListDoubleClicks *watch(QAbstractItemView *list, Qt::MouseButtons buttons, Reaction reaction);

    // Keeps an item view's own double click (doubleClicked: on the item that the press before it
    // landed on) to these buttons: another button's double click reaches the view as the press
    // that it also is.
    static void limitItemDoubleClicks(QAbstractItemView *view, Qt::MouseButtons buttons);

signals:
    void doubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ListDoubleClicks(QObject *parent, Qt::MouseButtons buttons, Reaction reaction);

    Qt::MouseButtons m_buttons;
    Reaction m_reaction;
    bool m_forwarding = false;
};
