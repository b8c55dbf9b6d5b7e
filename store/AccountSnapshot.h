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

// One row of table WatchData.
struct WatchRecord
{
    QString TopicLink;
    QString ReplyUser;
    QString BBS;
};

// A read-only copy of the accounts with a position of its own: what a pass walks. The copy is
// made at each start of the automation, so edits to the accounts never move a running pass.
class AccountSnapshot
{
public:
    AccountSnapshot() = default;
    explicit AccountSnapshot(const CachedTable &accounts);

    int count() const { return m_rows.size(); }
    bool eof() const { return m_position >= m_rows.size(); }
    void first() { m_position = 0; }
    void next() { if (m_position < m_rows.size()) ++m_position; }
    int position() const { return m_position; }
    const AccountRecord &current() const { return m_rows.at(m_position); }

private:
    QVector<AccountRecord> m_rows;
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
