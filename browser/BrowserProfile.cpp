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
