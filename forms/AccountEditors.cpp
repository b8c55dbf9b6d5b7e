#include "forms/AccountEditors.h"

#include "forms/Guard.h"
#include "forms/MessageBox.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/Cipher.h"
#include "store/Fields.h"
#include "store/TextRules.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTableView>

AccountEditors::AccountEditors(CachedTable *accounts, const Boxes &boxes, QTableView *grid, QWidget *window)
    : QObject(window), m_accounts(accounts), m_boxes(boxes), m_grid(grid), m_window(window)
{
    for (QLineEdit *box : {boxes.bbs, boxes.ipHost, boxes.userId, boxes.password, boxes.replyLimit, boxes.interval}) {
        // Every change, not only typed ones: text also arrives by paste, input method or a
        // screen reader's set-text, which give no textEdited. But a change reported with the
        // text as it was (a character typed over the same one selected) changes nothing.
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            QString &last = m_lastTexts[box];
            if (box->text() == last)
                return;
            last = box->text();
            if (!m_filling)
                edited(box);
        });
    }
    for (const auto &[check, field] : {std::pair{boxes.autoReply, AccountField::autoReply},
                                       std::pair{boxes.autoWatch, AccountField::autoWatch}}) {
        // toggled, not clicked: assistive technology toggles the box without a click.
        connect(check, &QCheckBox::toggled, this,
                [this, check = check, field = QString(field)](bool on) { toggled(check, field, on); });
    }

    // The grid shows only; accounts are edited in the boxes above it.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Rows removed or reset inside the dataset move the grid's current index too; only
        // act once the dataset has finished what it was doing.
        if (!m_syncingGrid)
            QMetaObject::invokeMethod(this, [this] { followGrid(); }, Qt::QueuedConnection);
    });
    auto *deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), grid);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connectGuarded(deleteKey, &QShortcut::activated, window, [this] {
        // Like any posted change, the deletion waits in the cache for the next Save or Delete.
        if (m_accounts->isActive() && m_accounts->recordCount() > 0
            && MessageBox::confirm(m_window, Texts::confirmDeleteRecord(), Texts::confirmCaption()))
            m_accounts->deleteCurrent();
    });

    connect(accounts, &CachedTable::currentRowChanged, this, [this] {
        showCurrent();
        syncGrid();
    });
    connect(accounts, &CachedTable::stateChanged, this, [this] {
        // Entering an edit keeps what is being typed; a post, a cancel or a close shows the row
        // as it now stands.
        const CachedTable::State state = m_accounts->state();
        if (state == CachedTable::State::Browse || state == CachedTable::State::Inactive)
            showCurrent();
    });
    connect(accounts, &QAbstractItemModel::modelReset, this, [this] {
        m_grid->resizeColumnsToContents();
        syncGrid();
    });
    showCurrent();
}

QString AccountEditors::fieldOf(const QLineEdit *box) const
{
    const std::pair<const QLineEdit *, QLatin1StringView> fields[] = {
        {m_boxes.bbs, AccountField::bbs},           {m_boxes.ipHost, AccountField::ipHost},
        {m_boxes.userId, AccountField::userId},     {m_boxes.password, AccountField::password},
        {m_boxes.replyLimit, AccountField::replyLimit}, {m_boxes.interval, AccountField::interval}};
    for (const auto &[edit, field] : fields)
        if (edit == box)
            return QString(field);
    return QString();
}

void AccountEditors::showCurrent()
{
    // The row's own values: nothing the user changed.
    const QScopedValueRollback filling(m_filling, true);
    const bool active = m_accounts->isActive();
    for (QLineEdit *box : {m_boxes.bbs, m_boxes.ipHost, m_boxes.userId, m_boxes.replyLimit, m_boxes.interval}) {
        // Nothing to type into while the accounts table is closed.
        box->setReadOnly(!active);
        box->setText(active ? m_accounts->text(fieldOf(box)) : QString());
    }
    m_boxes.password->setReadOnly(!active);
    m_boxes.password->setText(active ? passwordText() : QString());
    m_boxes.autoReply->setEnabled(active);
    m_boxes.autoWatch->setEnabled(active);
    m_boxes.autoReply->setChecked(active && m_accounts->value(AccountField::autoReply).toBool());
    m_boxes.autoWatch->setChecked(active && m_accounts->value(AccountField::autoWatch).toBool());
    m_pending.clear();
}

void AccountEditors::edited(QLineEdit *box)
{
    guarded(m_window, [&] {
        const QString typed = box->text();
        const int cursor = box->cursorPosition();
        if (m_accounts->state() == CachedTable::State::Browse) {
            // Typing into an empty table starts a new row, which shows its defaults.
            m_accounts->edit();
            if (box->text() != typed) {
                const QScopedValueRollback filling(m_filling, true);
                box->setText(typed);
                box->setCursorPosition(cursor);
            }
        }
        if (box == m_boxes.password || box == m_boxes.replyLimit || box == m_boxes.interval) {
            if (!m_pending.contains(box))
                m_pending.append(box);
        } else {
            m_accounts->setValue(fieldOf(box), typed.isEmpty() ? QVariant() : QVariant(typed));
        }
    });
}

void AccountEditors::toggled(QCheckBox *check, const QString &field, bool on)
{
    if (m_filling)
        return;
    guarded(m_window, [&] {
        if (m_accounts->state() == CachedTable::State::Browse) {
            m_accounts->edit();
            // Starting a row in an empty table shows its defaults; the user's mark stays.
            const QScopedValueRollback filling(m_filling, true);
            check->setChecked(on);
        }
        m_accounts->setValue(field, on);
    });
}

void AccountEditors::applyPending()
{
    // In field order, so that the first failing box is the one reported.
    for (QLineEdit *box : {m_boxes.password, m_boxes.replyLimit, m_boxes.interval}) {
        if (!m_pending.contains(box))
            continue;
        if (box == m_boxes.password) {
            setPasswordText(box->text());
        } else {
            const QString field = fieldOf(box);
            const QString text = trimBlanks(box->text());
            QVariant value;
            if (!text.isEmpty()) {
                bool ok = false;
                const int number = text.toInt(&ok);
                if (!ok) {
                    box->setFocus();
                    throw QuenloError(Texts::notAnInteger().arg(box->text()));
                }
                if (number < -32768 || number > 32767) {
                    box->setFocus();
                    throw QuenloError(Texts::valueOutOfRange().arg(number).arg(field).arg(-32768).arg(32767));
                }
                value = number;
            }
            m_accounts->setValue(field, value);
        }
        m_pending.removeAll(box);
    }
}

void AccountEditors::syncGrid()
{
    if (m_syncingGrid)
        return;
    const QScopedValueRollback syncing(m_syncingGrid, true);
    const int row = m_accounts->isActive() ? m_accounts->currentRow() : -1;
    if (row >= 0 && row < m_accounts->rowCount()) {
        const QModelIndex index = m_accounts->index(row, 0);
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
        m_grid->scrollTo(index);
    } else {
        m_grid->selectionModel()->clear();
    }
}

void AccountEditors::followGrid()
{
    const int row = m_grid->currentIndex().row();
    if (m_accounts->isActive() && row >= 0 && row != m_accounts->currentRow())
        // A refused post keeps the row and what was typed; the grid goes back to it.
        guarded(m_window, [this] { applyShown(); });
    else
        syncGrid();
}

void AccountEditors::applyShown()
{
    // Before the error box: the queued follow-up of the grid's move then finds nothing to do.
    const auto showRow = qScopeGuard([this] { syncGrid(); });
    applyPending();
    const int row = m_grid->currentIndex().row();
    if (m_accounts->isActive() && row >= 0 && row != m_accounts->currentRow())
        m_accounts->setCurrentRow(row);
}

void AccountEditors::checkRow() const
{
    for (const CachedTable::Field &field : m_accounts->fields()) {
        if (trimBlanks(m_accounts->text(field.name)).isEmpty())
            throw QuenloError(Texts::fieldEmpty().arg(field.label));
    }
    if (m_accounts->value(AccountField::interval).toInt() < 10)
        throw QuenloError(Texts::intervalTooShort().arg(10));
}

void AccountEditors::fillDefaults()
{
    m_accounts->setValue(AccountField::replyLimit, 5);
    m_accounts->setValue(AccountField::interval, 30);
    m_accounts->setValue(AccountField::autoReply, false);
    m_accounts->setValue(AccountField::autoWatch, true);
}

QString AccountEditors::passwordText() const
{
    try {
        const QString stored = m_accounts->text(AccountField::password);
        if (stored.isEmpty())
            return QString();
        return VanduDecrypt(stored, PasswordKey::load());
    } catch (...) {
        // A password that cannot be deciphered shows as an empty box.
        return QString();
    }
}

void AccountEditors::setPasswordText(const QString &Text)
{
    QString stored;
    try {
        stored = VanduEncrypt(Text, PasswordKey::load());
    } catch (...) {
        m_boxes.password->setFocus();
        throw;
    }
    m_accounts->setValue(AccountField::password, stored.isEmpty() ? QVariant() : QVariant(stored));
}

void AccountEditors::addNew()
{
    m_accounts->append();
    m_boxes.bbs->setFocus();
}

void AccountEditors::save()
{
    applyPending();
    if (editing()) {
        // An untouched row is not posted: a new one vanishes without a message.
        if (m_accounts->isModified())
            m_accounts->post();
        else
            m_accounts->cancel();
    }
    m_accounts->applyUpdates();
}

void AccountEditors::cancel()
{
    m_pending.clear();
    m_accounts->cancel();
}

void AccountEditors::removeCurrent()
{
    if (!MessageBox::confirm(m_window, Texts::confirmDelete(), Texts::confirmCaption()))
        return;
    // The account's watched threads stay in WatchData under its name.
    m_accounts->deleteCurrent();
    m_accounts->applyUpdates();
}

bool AccountEditors::browsing() const
{
    return m_accounts->state() == CachedTable::State::Browse;
}

bool AccountEditors::editing() const
{
    const CachedTable::State state = m_accounts->state();
    return state == CachedTable::State::Edit || state == CachedTable::State::Insert;
}

bool AccountEditors::canSave() const
{
    return editing() || m_accounts->hasPendingUpdates();
}

bool AccountEditors::hasUnsavedChanges() const
{
    return m_accounts->hasPendingUpdates() || (editing() && (m_accounts->isModified() || !m_pending.isEmpty()));
}
