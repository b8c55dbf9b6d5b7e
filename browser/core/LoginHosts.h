#pragma once

#include <QStringList>

// The forum hosts logged in during this run: unsorted, duplicates allowed, compared without
// regard to letter case.
class LoginHosts
{
public:
    bool contains(const QString &host) const;
    void add(const QString &host) { m_hosts.append(host); }
    // Removes the first entry equal to `host`; nothing when there is none.
    void remove(const QString &host);
    const QStringList &hosts() const { return m_hosts; }

private:
    QStringList m_hosts;
};
