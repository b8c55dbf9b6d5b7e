#include "browser/core/Addresses.h"

#include "resources/Texts.h"
#include "store/Errors.h"
#include "store/TextRules.h"

#include <algorithm>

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

namespace {

// What the browser's navigation drops around an address (QString::trimmed), and control
// characters that it keeps but that no address holds.
bool droppedAroundAddress(QChar c) { return c.unicode() <= 32 || c.isSpace(); }

// Whether the address begins with a scheme and "://". Not QUrl::scheme(): it takes
// "localhost:8080/logging.php" as scheme "localhost".
bool hasScheme(const QString &url)
{
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    if (separator <= 0)
        return false;
    return std::all_of(url.cbegin(), url.cbegin() + separator, [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'+'
            || u == u'-' || u == u'.';
    });
}

} // namespace

QString LoginPageUrl(const QString &IPHost)
{
    const QString url = trimmedWhere(IPHost, droppedAroundAddress);
    // An address without "/" gets no scheme: HostOf refuses it, naming it as trimmed here.
    if (!url.contains(QLatin1Char('/')) || hasScheme(url))
        return url;
    // The browser would open it on http while HostOf would cut "Http://"'s seven characters
    // off the host itself.
    return QStringLiteral("http://") + url;
}

QString ForumHostOf(const QString &IPHost)
{
    return HostOf(LoginPageUrl(IPHost));
}

QString ForumPageUrl(const QString &IPHost, const QString &Link)
{
    const QString login = LoginPageUrl(IPHost);
    const QLatin1String secure("https://");
    if (!login.startsWith(secure, Qt::CaseInsensitive))
        return QStringLiteral("Http://") + HostOf(login) + QLatin1Char('/') + Link;
    // The login page's own scheme, host and folder: HostOf counts a seven-character scheme.
    const int lastSlash = int(login.lastIndexOf(QLatin1Char('/')));
    return login.left(std::max(lastSlash, int(secure.size()))) + QLatin1Char('/') + Link;
}

QString InboxUrl(const QString &IPHost)
{
    return ForumPageUrl(IPHost, InboxPage());
}

QString ListingUrl(const QString &IPHost, bool IsThreads)
{
    const QString login = LoginPageUrl(IPHost);
    const int at = login.indexOf(QLatin1String("logging"), 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    return login.left(at) + MyPageUrl(IsThreads);
}

namespace {

bool isBlank(QChar c) { return c.unicode() <= 32; }

// The value of the anchor's href attribute when it is written in double quotes, with the blanks
// at its start dropped and those at its end kept, as the first-quoted-value rule gives them for
// an anchor whose href comes first: links stored from such anchors stay the same.
// `from` is where the anchor's attributes begin.
QString doubleQuotedHref(const QString &html, int from, bool &found)
{
    found = false;
    const int size = html.size();
    int i = from;
    while (i < size) {
        while (i < size && isBlank(html.at(i)))
            ++i;
        if (i >= size || html.at(i) == QLatin1Char('>'))
            return QString();
        const int nameStart = i;
        while (i < size && !isBlank(html.at(i)) && html.at(i) != QLatin1Char('=') && html.at(i) != QLatin1Char('>'))
            ++i;
        const QString name = html.mid(nameStart, i - nameStart);
        while (i < size && isBlank(html.at(i)))
            ++i;
        if (i >= size || html.at(i) != QLatin1Char('='))
            continue;  // an attribute without a value
        ++i;
        while (i < size && isBlank(html.at(i)))
            ++i;
        if (i >= size)
            return QString();
        const QChar quote = html.at(i);
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            const int close = html.indexOf(quote, i + 1);
            if (close < 0)
                return QString();  // an unclosed value: the tag cannot be read further
            if (quote == QLatin1Char('"') && name.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0) {
                int begin = i + 1;
                while (begin < close && isBlank(html.at(begin)))
                    ++begin;
                found = true;
                return html.mid(begin, close - begin);
            }
            i = close + 1;
        } else {
            while (i < size && !isBlank(html.at(i)) && html.at(i) != QLatin1Char('>'))
                ++i;
        }
    }
    return QString();
}

} // namespace

QString ExtractHref(const QString &HTML)
{
    QString html = HTML;
    html.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);

    int anchor = html.indexOf(QLatin1String("<A "), 0, Qt::CaseSensitive);
    if (anchor < 0)
        anchor = html.indexOf(QLatin1String("<a "), 0, Qt::CaseSensitive);
    if (anchor < 0)
        return QString();

    bool found = false;
    const QString href = doubleQuotedHref(html, anchor + 3, found);
    if (found)
        return href;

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
