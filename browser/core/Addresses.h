#pragma once

#include <QString>

// Forum addresses and the small text rules of the forum pages. Pure functions on text.

// The listing pages, indexed by the kind flag: false the own posts, true the own threads.
inline QString MyPageUrl(bool IsThreads)
{
    return IsThreads ? QStringLiteral("my.php?item=threads") : QStringLiteral("my.php?item=posts");
}

// The inbox page, relative to the forum host.
inline QString InboxPage() { return QStringLiteral("pm.php?folder=inbox"); }

// The forum host of a login page URL: the URL without its first seven characters (the length
// of "Http://", whatever they are) and without its last "/" and what follows it. Empty when the
// last "/" stands within the first eight characters. Letter case is kept.
// Throws QuenloError("Error IPHost!" + URL) when the URL holds no "/".
QString HostOf(const QString &URL);

// The login page URL as it is used: without the blanks, control characters (codes 32 and
// below) and Unicode spaces (no-break, ideographic, em) that a paste leaves at either end, also
// in accounts stored with them; and with "http://" in front when it holds a "/" but does not
// begin with a scheme ("bbs.a.cn/logging.php", "localhost:8080/bbs/logging.php"), as the
// browser reads it. Every address below is built from it, so that the URL's own scheme decides
// and an address equals the same address written clean and with "http://".
QString LoginPageUrl(const QString &IPHost);

// The forum host of an account, the key of the host list: HostOf(LoginPageUrl(IPHost)).
QString ForumHostOf(const QString &IPHost);

// A page of the forum whose login page is IPHost, from a link relative to the forum host:
// "Http://" + ForumHostOf(IPHost) + "/" + link. A login page on https keeps its own scheme and
// host ("https://" + host + "/" + link): the "Http://" form would send the session and the
// replies of a secure forum over plain http. Throws as HostOf does.
QString ForumPageUrl(const QString &IPHost, const QString &Link);

// The inbox page of the forum whose login page is IPHost (throws as HostOf does).
QString InboxUrl(const QString &IPHost);

// A listing page: LoginPageUrl(IPHost) cut before its first "logging" (letter case counts),
// followed by the listing page name. Empty when IPHost holds no "logging".
QString ListingUrl(const QString &IPHost, bool IsThreads);

// The link target in the HTML of a table cell, with "&amp;" in any letter case read as "&":
// the value of the double-quoted href attribute of the first "<A " (or, only when there is
// none, the first "<a "); when that anchor has none, the first double-quoted value after its
// opening. Empty when the HTML has no anchor.
QString ExtractHref(const QString &HTML);

// Whether the text of the inbox link announces new messages: the one character after its
// first "[" is a digit from 1 to 9. No "[", or nothing or no digit after it, reads as none.
bool InboxLinkShowsNew(const QString &LinkText);
