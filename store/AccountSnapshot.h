#pragma once

#include <QString>
#include <QVector>

class CachedTable;

// One row of table BBS.
struct AccountRecord
{
    QString BBS;
    QString IPHost;
    QString UserID;
    QString Password;  // as stored: enciphered
    int ReplyLimit = 0;
    int Interval = 0;
    bool AutoReply = false;
    bool AutoWatch = false;
};

// The current account as it stands, with what its edit buffer holds; empty when there is none.
AccountRecord currentAccount(const CachedTable &accounts);

// One row of table WatchData.
struct WatchRecord
{
    QString TopicLink;
    QString ReplyUser;
    QString BBS;
};

// A read-only copy of the accounts with a position of its own: what a pass walks. A pass takes
// the accounts afresh when it starts (refresh), so that what the user saved or deleted counts
// from the next pass on, while edits made during a pass never move it.
class AccountSnapshot
{
public:
    AccountSnapshot() = default;
    // The accounts' posted rows; a new row not posted yet is not an account.
    explicit AccountSnapshot(const CachedTable &accounts);

    // Takes the accounts as they stand now and keeps the position on the same account; when
    // that account is gone, on the first one after it (in the old order) that is still there,
    // else at the end. A copy at its end or without rows starts again at the first account.
    void refresh(const CachedTable &accounts);

    int count() const { return m_rows.size(); }
    bool eof() const { return m_position >= m_rows.size(); }
    void first() { m_position = 0; }
    void next() { if (m_position < m_rows.size()) ++m_position; }
    int position() const { return m_position; }
    const AccountRecord &current() const { return m_rows.at(m_position); }

private:
    QVector<AccountRecord> m_rows;
    QVector<qint64> m_keys;  // the accounts' row keys, beside m_rows
    int m_position = 0;
};

// The watched threads as read from WatchData at a start of the automation.
class WatchSnapshot
{
public:
    WatchSnapshot() = default;
    // Reads every row of WatchData on the named connection; throws QuenloError.
    static WatchSnapshot read(const QString &connectionName);

    // The watched threads of one forum, in table order. The forum name is compared as a
    // value, exactly: quotes or other characters in it have no special meaning.
    QVector<WatchRecord> forForum(const QString &bbs) const;
    int count() const { return m_rows.size(); }

private:
    QVector<WatchRecord> m_rows;
};
