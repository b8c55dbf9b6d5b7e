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

// A page of the forum from its host and a link relative to it: "Http://" + host + "/" + link,
// whatever scheme the login page has.
QString ForumUrl(const QString &Host, const QString &Link);

// The inbox page of the forum whose login page is IPHost (throws as HostOf does).
QString InboxUrl(const QString &IPHost);

// A listing page: IPHost cut before its first "logging" (letter case counts), followed by the
// listing page name. Empty when IPHost holds no "logging".
QString ListingUrl(const QString &IPHost, bool IsThreads);

// The link target in the HTML of a table cell: the first double-quoted value after the first
// "<A " (or, only when there is none, the first "<a "), with "&amp;" in any letter case read
// as "&". Empty when the HTML has no anchor.
QString ExtractHref(const QString &HTML);

// Whether the text of the inbox link announces new messages: the one character after its
// first "[" is a digit from 1 to 9. No "[", or nothing or no digit after it, reads as none.
bool InboxLinkShowsNew(const QString &LinkText);
