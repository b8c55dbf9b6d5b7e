#include "browser/core/LoginHosts.h"

bool LoginHosts::contains(const QString &host) const
{
    for (const QString &h : m_hosts)
        if (QString::compare(h, host, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void LoginHosts::remove(const QString &host)
{
    for (int i = 0; i < m_hosts.size(); ++i) {
        if (QString::compare(m_hosts[i], host, Qt::CaseInsensitive) == 0) {
            m_hosts.removeAt(i);
            return;
        }
    }
}
