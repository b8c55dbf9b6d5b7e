/*
 * Copies account rows out of a CachedTable into plain AccountRecord values, and reads watched
 * threads straight from the database. readAccount serves both the current-account reader and the
 * per-row reader through a field getter. AccountSnapshot keeps each row's cache key beside it, and
 * refresh uses those keys to carry its position across a fresh copy.
 */
#include "store/AccountSnapshot.h"

#include "store/CachedTable.h"
#include "store/Errors.h"
#include "store/Fields.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// One account from a getter of its field values.
template<typename Value>
AccountRecord readAccount(const Value &value)
{
    AccountRecord a;
    a.BBS = CachedTable::valueText(value(AccountField::bbs));
    a.IPHost = CachedTable::valueText(value(AccountField::ipHost));
    a.UserID = CachedTable::valueText(value(AccountField::userId));
    a.Password = CachedTable::valueText(value(AccountField::password));
    a.ReplyLimit = value(AccountField::replyLimit).toInt();
    a.Interval = value(AccountField::interval).toInt();
    a.AutoReply = value(AccountField::autoReply).toBool();
    a.AutoWatch = value(AccountField::autoWatch).toBool();
    return a;
}

} // namespace

AccountRecord currentAccount(const CachedTable &accounts)
{
    // A closed table yields a default record with empty strings, zeros and false.
    if (!accounts.isActive())
        return AccountRecord();
    return readAccount([&](const QString &field) { return accounts.value(field); });
}

AccountSnapshot::AccountSnapshot(const CachedTable &accounts)
{
    for (int r = 0; r < accounts.recordCount(); ++r) {
        // The row being inserted is already visible but not yet posted, so it is skipped.
        if (accounts.state() == CachedTable::State::Insert && r == accounts.currentRow())
            continue;
        m_rows.append(readAccount([&](const QString &field) { return accounts.value(r, field); }));
        m_keys.append(accounts.rowKey(r));
    }
}

void AccountSnapshot::refresh(const CachedTable &accounts)
{
    AccountSnapshot fresh(accounts);
    int position = 0;
    // A copy at its end or with no rows keeps position 0, so the pass restarts at the first
    // account.
    if (!eof()) {
        position = fresh.count();
        // Walks the old rows from the current one on, and the first key still present in the fresh
        // copy sets the position. E.g. old keys 3, 7, 9 at position 1 with key 7 deleted: key 9 is
        // found, so the position becomes 9's index in the fresh copy. If no key remains, the
        // position stays at the fresh count, the end.
        for (int i = m_position; i < m_keys.size() && position == fresh.count(); ++i) {
            const int at = int(fresh.m_keys.indexOf(m_keys[i]));
            if (at >= 0)
                position = at;
        }
    }
    *this = std::move(fresh);
    m_position = position;
}

WatchSnapshot WatchSnapshot::read(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Column names are quoted identifiers, and rowid order matches the order CachedTable reads.
    if (!query.exec(QStringLiteral("SELECT \"%1\", \"%2\", \"%3\" FROM \"%4\" ORDER BY rowid")
                        .arg(WatchField::topicLink, WatchField::replyUser, WatchField::bbs, Tables::watched)))
        throw QuenloError(query.lastError().text());
    WatchSnapshot snapshot;
    while (query.next())
        snapshot.m_rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return snapshot;
}

QVector<WatchRecord> WatchSnapshot::forForum(const QString &bbs) const
{
    QVector<WatchRecord> rows;
    for (const WatchRecord &w : m_rows)
        if (w.BBS == bbs)
            rows.append(w);
    return rows;
}
