#include "store/AccountSnapshot.h"

#include "store/CachedTable.h"
#include "store/Errors.h"
#include "store/Fields.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

AccountSnapshot::AccountSnapshot(const CachedTable &accounts)
{
    for (int r = 0; r < accounts.recordCount(); ++r) {
        if (accounts.state() == CachedTable::State::Insert && r == accounts.currentRow())
            continue;
        AccountRecord a;
        a.BBS = CachedTable::valueText(accounts.value(r, AccountField::bbs));
        a.IPHost = CachedTable::valueText(accounts.value(r, AccountField::ipHost));
        a.UserID = CachedTable::valueText(accounts.value(r, AccountField::userId));
        a.Password = CachedTable::valueText(accounts.value(r, AccountField::password));
        a.ReplyLimit = accounts.value(r, AccountField::replyLimit).toInt();
        a.Interval = accounts.value(r, AccountField::interval).toInt();
        a.AutoReply = accounts.value(r, AccountField::autoReply).toBool();
        a.AutoWatch = accounts.value(r, AccountField::autoWatch).toBool();
        m_rows.append(a);
        m_keys.append(accounts.rowKey(r));
    }
}

void AccountSnapshot::refresh(const CachedTable &accounts)
{
    AccountSnapshot fresh(accounts);
    int position = 0;
    if (!eof()) {
        position = fresh.count();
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
