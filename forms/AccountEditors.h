#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class CachedTable;
class QCheckBox;
class QLineEdit;
class QTableView;
class QWidget;

// The account boxes over the accounts table: they show its current row, and what the user
// types, pastes or toggles goes into that row (starting an edit, or a new row in an empty
// table). The grid beside them follows the current row, and picking a grid row moves to it.
class AccountEditors : public QObject
{
    Q_OBJECT

public:
    struct Boxes
    {
        QLineEdit *bbs, *ipHost, *userId, *password, *replyLimit, *interval;
        QCheckBox *autoReply, *autoWatch;
    };

    // `window` hosts the boxes and shows the errors of what they do.
    AccountEditors(CachedTable *accounts, const Boxes &boxes, QTableView *grid, QWidget *window);

    // The row's rules before it is posted; throws naming the first broken one.
    void checkRow() const;
    void fillDefaults();
    // The password as the box shows it: deciphered, empty when it cannot be.
    QString passwordText() const;
    void setPasswordText(const QString &Text);

    void addNew();
    void save();
    void cancel();
    // Asks first; deletes the current account and writes every cached change.
    void removeCurrent();

    // Brings the accounts table to what the user sees, at once: the numbers and the password
    // typed into the boxes reach the row's edit buffer, and the table moves to the grid's
    // current row. Throws when a typed value does not convert or the post of the row being left
    // is refused; the grid then shows the table's row again.
    void applyShown();

    bool browsing() const;
    bool editing() const;
    // Save has something to write: a pending edit or insert, or posted changes in the cache.
    bool canSave() const;
    // Something the user changed would be lost if the program ended now: posted changes in the
    // cache, or a pending edit or insert that changed what the boxes show.
    bool hasUnsavedChanges() const;

private:
    void showCurrent();
    void edited(QLineEdit *box);
    void toggled(QCheckBox *check, const QString &field, bool on);
    void applyPending();
    QString fieldOf(const QLineEdit *box) const;
    void syncGrid();
    void followGrid();

    CachedTable *m_accounts;
    Boxes m_boxes;
    QTableView *m_grid;
    QWidget *m_window;
    // Boxes whose typed text has not reached the row yet (numbers and the password are
    // converted when the row is posted or left, as a conversion can fail).
    QList<QLineEdit *> m_pending;
    // The text each box showed after its last change, whoever made it.
    QHash<const QLineEdit *, QString> m_lastTexts;
    bool m_syncingGrid = false;
    // The program itself is putting a row's values into the boxes: not a user's change.
    bool m_filling = false;
};
