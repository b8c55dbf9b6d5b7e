#pragma once

#include <QList>
#include <QString>

// The forum logins made during this run: which user is logged in at which forum host. Unsorted,
// duplicates allowed; hosts are compared without regard to letter case, user names exactly.
class LoginHosts
{
public:
    struct Entry
    {
        QString host;
        QString user;
    };

    bool contains(const QString &host, const QString &user) const;
    void add(const QString &host, const QString &user) { m_entries.append({host, user}); }
    // Removes the first entry of that host and user; nothing when there is none.
    void remove(const QString &host, const QString &user);
    const QList<Entry> &entries() const { return m_entries; }

private:
    // Whether the entry is that host's login of that user.
    static bool matches(const Entry &entry, const QString &host, const QString &user);

    QList<Entry> m_entries;
};
