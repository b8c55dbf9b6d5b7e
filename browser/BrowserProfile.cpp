#include "browser/BrowserProfile.h"

#include "browser/core/BrowserUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWebEngineProfile>

namespace {

// The engine's own identification names Qt WebEngine; forums know the plain Chrome one.
QString ordinaryUserAgent(const QString &engineDefault)
{
    QString agent = engineDefault;
    agent.remove(QRegularExpression(QStringLiteral("\\s*QtWebEngine/\\S+")));
    return agent.simplified();
}

} // namespace

QWebEngineProfile *QuenloProfile()
{
    static QWebEngineProfile *profile = nullptr;
    if (profile)
        return profile;
    profile = new QWebEngineProfile(QStringLiteral("Quenlo"), QCoreApplication::instance());
    const QString folder = GetCookiesFolder();
    if (!folder.isEmpty())
        profile->setPersistentStoragePath(folder);
    // Nothing of the forums is kept on disk but the cookies.
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setHttpUserAgent(ordinaryUserAgent(profile->httpUserAgent()));
    QObject::connect(profile, &QObject::destroyed, [] { profile = nullptr; });
    return profile;
}

ForumUserProfiles::ForumUserProfiles() = default;
ForumUserProfiles::~ForumUserProfiles() = default;

QWebEngineProfile *ForumUserProfiles::profileFor(const QString &host, const QString &user)
{
    const QString key = host.toCaseFolded() + QChar(0) + user;
    std::unique_ptr<QWebEngineProfile> &slot = m_profiles[key];
    if (!slot) {
        // A profile without a storage name is off the record: memory cache, cookies in memory.
        slot = std::make_unique<QWebEngineProfile>();
        slot->setHttpUserAgent(ordinaryUserAgent(slot->httpUserAgent()));
    }
    return slot.get();
}
