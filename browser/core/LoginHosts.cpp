/*
 * Looks up and removes this run's logins by a linear scan of the unsorted list, matching users
 * exactly and hosts without regard to case.
 */
#include "browser/core/LoginHosts.h"

bool LoginHosts::matches(const Entry &entry, const QString &host, const QString &user)
{
    return entry.user == user && QString::compare(entry.host, host, Qt::CaseInsensitive) == 0;
}

bool LoginHosts::contains(const QString &host, const QString &user) const
{
    for (const Entry &entry : m_entries)
        if (matches(entry, host, user))
            return true;
    return false;
}

void LoginHosts::remove(const QString &host, const QString &user)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (matches(m_entries[i], host, user)) {
            m_entries.removeAt(i);
            // Only the first match goes: a login added twice stays listed once.
            return;
        }
    }
}
