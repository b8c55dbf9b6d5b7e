#include "browser/core/Addresses.h"

#include "resources/Texts.h"
#include "store/Errors.h"
// The forum pages are read the way the old browser control read them: spaces and every
// control character count as blanks at both ends, not only Unicode white space.
#include "store/TextRules.h"

QString HostOf(const QString &URL)
{
    const int lastSlash = URL.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        throw QuenloError(Texts::errorIpHost() + URL);
    constexpr int schemeLength = 7;
    if (lastSlash <= schemeLength)
        return QString();
    return URL.mid(schemeLength, lastSlash - schemeLength);
}

QString ForumUrl(const QString &Host, const QString &Link)
{
    return QStringLiteral("Http://") + Host + QLatin1Char('/') + Link;
}

QString InboxUrl(const QString &IPHost)
{
    return ForumUrl(HostOf(IPHost), InboxPage());
}

QString ListingUrl(const QString &IPHost, bool IsThreads)
{
    const int at = IPHost.indexOf(QLatin1String("logging"), 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    return IPHost.left(at) + MyPageUrl(IsThreads);
}

QString ExtractHref(const QString &HTML)
{
    QString html = HTML;
    html.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);

    int anchor = html.indexOf(QLatin1String("<A "), 0, Qt::CaseSensitive);
    if (anchor < 0)
        anchor = html.indexOf(QLatin1String("<a "), 0, Qt::CaseSensitive);
    if (anchor < 0)
        return QString();

    const QString rest = trimBlanks(html.mid(anchor + 3));
    const int open = rest.indexOf(QLatin1Char('"'));
    if (open < 0)
        return rest;
    const QString quoted = trimBlanks(rest.mid(open + 1));
    const int close = quoted.indexOf(QLatin1Char('"'));
    if (close < 0)
        return quoted;
    return quoted.left(close);
}

bool InboxLinkShowsNew(const QString &LinkText)
{
    const int bracket = LinkText.indexOf(QLatin1Char('['));
    if (bracket < 0 || bracket + 1 >= LinkText.size())
        return false;
    const QChar digit = LinkText.at(bracket + 1);
    return digit >= QLatin1Char('1') && digit <= QLatin1Char('9');
}
