// Forum addresses and the small text rules of the forum pages.

#include "browser/core/Addresses.h"
#include "browser/core/LoginHosts.h"
#include "store/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(Addresses, HostOfFollowsTheLoginPageUrl)
{
    struct Case { QString url; QString host; };
    const Case cases[] = {
        {QStringLiteral("http://bbs.example.com/logging.php?action=login"), QStringLiteral("bbs.example.com")},
        {QStringLiteral("http://bbs.example.com:8080/logging.php"), QStringLiteral("bbs.example.com:8080")},
        {QStringLiteral("http://www.example.com/bbs/forum/logging.php"), QStringLiteral("www.example.com/bbs/forum")},
        {QStringLiteral("http://example.com"), QString()},
        {QStringLiteral("http://a.cn/logging.php?from=x/y"), QStringLiteral("a.cn/logging.php?from=x")},
        {QStringLiteral("https://a.cn/logging.php"), QStringLiteral("/a.cn")},
        {QStringLiteral("Http://A.CN/Bbs/logging.php"), QStringLiteral("A.CN/Bbs")},
        {QStringLiteral("a/b"), QString()},
        {QStringLiteral("1234567/x"), QString()},
        {QStringLiteral("12345678/x"), QStringLiteral("8")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostOf(c.url), c.host) << c.url.toStdString();
}

TEST(Addresses, HostOfWithoutSlashRaisesWithTheUrl)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("bbs.example.com"), QStringLiteral("Error IPHost!bbs.example.com")},
        {QString(), QStringLiteral("Error IPHost!")},
    };
    for (const auto &[url, message] : cases) {
        try {
            HostOf(url);
            ADD_FAILURE() << "no error for " << url.toStdString();
        } catch (const QuenloError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST(Addresses, ThreadInboxAndListingUrls)
{
    // Thread and inbox pages keep a secure login page's scheme and host; plain http ones are
    // built on "Http://" and the forum host, which keeps the key of the host list, as they were.
    // Blanks and control characters pasted around an address count for nothing.
    struct Case { QString login; QString thread; QString inbox; QString listing; QString host; };
    const Case cases[] = {
        {QStringLiteral("http://a.cn/bbs/logging.php?action=login"), QStringLiteral("Http://a.cn/bbs/viewthread.php?tid=7"),
         QStringLiteral("Http://a.cn/bbs/pm.php?folder=inbox"), QStringLiteral("http://a.cn/bbs/my.php?item=threads"),
         QStringLiteral("a.cn/bbs")},
        {QStringLiteral("https://a.cn/logging.php"), QStringLiteral("https://a.cn/viewthread.php?tid=7"),
         QStringLiteral("https://a.cn/pm.php?folder=inbox"), QStringLiteral("https://a.cn/my.php?item=threads"),
         QStringLiteral("/a.cn")},
        {QStringLiteral("HTTPS://A.cn:8443/Bbs/logging.php?action=login"), QStringLiteral("HTTPS://A.cn:8443/Bbs/viewthread.php?tid=7"),
         QStringLiteral("HTTPS://A.cn:8443/Bbs/pm.php?folder=inbox"), QStringLiteral("HTTPS://A.cn:8443/Bbs/my.php?item=threads"),
         QStringLiteral("/A.cn:8443/Bbs")},
        {QStringLiteral("https://a.cn"), QStringLiteral("https:///viewthread.php?tid=7"),
         QStringLiteral("https:///pm.php?folder=inbox"), QString(), QString()},
        {QStringLiteral("http://a.cn/logging/logging.php"), QStringLiteral("Http://a.cn/logging/viewthread.php?tid=7"),
         QStringLiteral("Http://a.cn/logging/pm.php?folder=inbox"), QStringLiteral("http://a.cn/my.php?item=threads"),
         QStringLiteral("a.cn/logging")},
        {QStringLiteral("http://a.cn/Logging.php"), QStringLiteral("Http://a.cn/viewthread.php?tid=7"),
         QStringLiteral("Http://a.cn/pm.php?folder=inbox"), QString(), QStringLiteral("a.cn")},
        {QStringLiteral(" https://a.cn/bbs/logging.php"), QStringLiteral("https://a.cn/bbs/viewthread.php?tid=7"),
         QStringLiteral("https://a.cn/bbs/pm.php?folder=inbox"), QStringLiteral("https://a.cn/bbs/my.php?item=threads"),
         QStringLiteral("/a.cn/bbs")},
        {QStringLiteral("\t\r\n https://a.cn/logging.php?action=login \t\r\n"), QStringLiteral("https://a.cn/viewthread.php?tid=7"),
         QStringLiteral("https://a.cn/pm.php?folder=inbox"), QStringLiteral("https://a.cn/my.php?item=threads"),
         QStringLiteral("/a.cn")},
        {QStringLiteral("  http://a.cn/bbs/logging.php"), QStringLiteral("Http://a.cn/bbs/viewthread.php?tid=7"),
         QStringLiteral("Http://a.cn/bbs/pm.php?folder=inbox"), QStringLiteral("http://a.cn/bbs/my.php?item=threads"),
         QStringLiteral("a.cn/bbs")},
        {QStringLiteral("http://a.cn/logging.php\x01 "), QStringLiteral("Http://a.cn/viewthread.php?tid=7"),
         QStringLiteral("Http://a.cn/pm.php?folder=inbox"), QStringLiteral("http://a.cn/my.php?item=threads"),
         QStringLiteral("a.cn")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        EXPECT_EQ(ForumPageUrl(c.login, QStringLiteral("viewthread.php?tid=7")), c.thread);
        EXPECT_EQ(InboxUrl(c.login), c.inbox);
        EXPECT_EQ(ListingUrl(c.login, true), c.listing);
        EXPECT_EQ(ForumHostOf(c.login), c.host);
    }
    EXPECT_EQ(HostOf(QStringLiteral("https://a.cn/logging.php")), QStringLiteral("/a.cn"));
    EXPECT_EQ(ForumPageUrl(QStringLiteral("http://a.cn/logging.php"), QStringLiteral("/viewthread.php")),
              QStringLiteral("Http://a.cn//viewthread.php"));
    EXPECT_EQ(ListingUrl(QStringLiteral("http://a.cn/login.php"), false), QString());
    EXPECT_EQ(ListingUrl(QStringLiteral("http://a.cn/bbs/logging.php"), false), QStringLiteral("http://a.cn/bbs/my.php?item=posts"));
    EXPECT_THROW(InboxUrl(QStringLiteral("nohost")), QuenloError);
    EXPECT_THROW(ForumPageUrl(QStringLiteral("https:nohost"), QStringLiteral("x")), QuenloError);
}

TEST(Addresses, SpacesAroundAndAMissingSchemeGiveTheAddressesOfTheCleanHttpAddress)
{
    // Unicode spaces that come with an address copied from a web page, control characters, and
    // addresses without a scheme, which the browser opens on http. Every address and the host
    // key are those of the clean address, as far as it names a forum host.
    struct Case { QString typed; QString clean; QString host; };
    const Case cases[] = {
        {QStringLiteral("\u00A0https://a.cn/bbs/logging.php"), QStringLiteral("https://a.cn/bbs/logging.php"), QStringLiteral("/a.cn/bbs")},
        {QStringLiteral("\u3000http://a.cn/bbs/logging.php?action=login\u2003"),
         QStringLiteral("http://a.cn/bbs/logging.php?action=login"), QStringLiteral("a.cn/bbs")},
        {QStringLiteral("\u2003\u00A0 \x01https://a.cn/logging.php\x01\u3000\u00A0"), QStringLiteral("https://a.cn/logging.php"),
         QStringLiteral("/a.cn")},
        {QStringLiteral("127.0.0.1:8080/logging.php?action=login"), QStringLiteral("http://127.0.0.1:8080/logging.php?action=login"),
         QStringLiteral("127.0.0.1:8080")},
        {QStringLiteral("bbs.a.cn/logging.php"), QStringLiteral("http://bbs.a.cn/logging.php"), QStringLiteral("bbs.a.cn")},
        {QStringLiteral("localhost:8080/bbs/logging.php"), QStringLiteral("http://localhost:8080/bbs/logging.php"),
         QStringLiteral("localhost:8080/bbs")},
        {QStringLiteral("\u00A0localhost:8080/bbs/logging.php\u3000"), QStringLiteral("http://localhost:8080/bbs/logging.php"),
         QStringLiteral("localhost:8080/bbs")},
        // A "://" after the host is not a scheme.
        {QStringLiteral("a.cn/bbs/logging.php?from=http://b.cn/"), QStringLiteral("http://a.cn/bbs/logging.php?from=http://b.cn/"),
         QStringLiteral("a.cn/bbs/logging.php?from=http://b.cn")},
        {QStringLiteral("://a.cn/logging.php"), QStringLiteral("http://://a.cn/logging.php"), QStringLiteral("://a.cn")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(LoginPageUrl(c.typed), c.clean);
        EXPECT_EQ(ListingUrl(c.typed, true), ListingUrl(c.clean, true));
        EXPECT_EQ(ListingUrl(c.typed, false), ListingUrl(c.clean, false));
        EXPECT_EQ(ForumPageUrl(c.typed, QStringLiteral("viewthread.php?tid=7")), ForumPageUrl(c.clean, QStringLiteral("viewthread.php?tid=7")));
        EXPECT_EQ(InboxUrl(c.typed), InboxUrl(c.clean));
        EXPECT_EQ(ForumHostOf(c.typed), c.host);
        EXPECT_EQ(ForumHostOf(c.clean), c.host);
    }
    // An address with a scheme is used as it stands, whatever the scheme.
    for (const QString &url : {QStringLiteral("Http://A.cn/logging.php"), QStringLiteral("svn+ssh://a.cn/logging.php"),
                               QStringLiteral("x-1.y://a.cn/logging.php"), QStringLiteral("HTTPS://a.cn:8443/logging.php")})
        EXPECT_EQ(LoginPageUrl(url), url);

    // Left without a "/" by the trimming: refused with the trimmed address, by every address
    // built from the forum host.
    const std::pair<QString, QString> refused[] = {
        {QStringLiteral("\u00A0nohost\u3000"), QStringLiteral("Error IPHost!nohost")},
        {QStringLiteral("\x01 localhost:8080\u2003"), QStringLiteral("Error IPHost!localhost:8080")},
        {QStringLiteral("\u00A0\u3000"), QStringLiteral("Error IPHost!")},
    };
    for (const auto &[typed, message] : refused) {
        SCOPED_TRACE(typed.toStdString());
        const std::function<QString()> builders[] = {
            [&] { return ForumHostOf(typed); },
            [&] { return InboxUrl(typed); },
            [&] { return ForumPageUrl(typed, QStringLiteral("viewthread.php?tid=7")); },
        };
        for (const auto &build : builders) {
            try {
                build();
                ADD_FAILURE() << "no error";
            } catch (const QuenloError &e) {
                EXPECT_EQ(e.message(), message);
            }
        }
    }
}

TEST(Addresses, ExtractHrefTakesTheHrefOrElseTheFirstQuotedValueAfterTheAnchor)
{
    struct Case { QString html; QString href; };
    const Case cases[] = {
        {QStringLiteral("plain text"), QString()},
        {QStringLiteral("<a href=\"viewthread.php?tid=1&amp;page=2\">t</a>"), QStringLiteral("viewthread.php?tid=1&page=2")},
        {QStringLiteral("<a href=\"x.php?a=1&AMP;b=2&Amp;c\">t</a>"), QStringLiteral("x.php?a=1&b=2&c")},
        {QStringLiteral("&amp;amp;<a href=\"y\">"), QStringLiteral("y")},
        {QStringLiteral("<a href=\"lower.php\">l</a> <A HREF=\"upper.php\">u</A>"), QStringLiteral("upper.php")},
        {QStringLiteral("<a href=x.php>t</a>  "), QStringLiteral("href=x.php>t</a>")},
        {QStringLiteral("<a href=\"  open.php  "), QStringLiteral("open.php")},
        {QStringLiteral("<a href=\"  spaced.php  \">"), QStringLiteral("spaced.php  ")},
        // An href after other attributes is still the link; without one, the first quoted value.
        {QStringLiteral("<a target=\"_blank\" href=\"viewthread.php?tid=7\">t</a>"), QStringLiteral("viewthread.php?tid=7")},
        {QStringLiteral("<a class=\"c\" title='x \"q\"' data-href=\"no\" HREF=\" h.php?a=1&amp;b \">"), QStringLiteral("h.php?a=1&b ")},
        {QStringLiteral("<a class=\"c\" href='single.php'>"), QStringLiteral("c")},
        {QStringLiteral("<a name=\"top\"></a><a href=\"later.php\">"), QStringLiteral("top")},
        {QStringLiteral("<a href = \"spaced-equals.php\">"), QStringLiteral("spaced-equals.php")},
        {QStringLiteral("<a\thref=\"tab.php\">"), QString()},
        {QStringLiteral("<a\nhref=\"nl.php\">"), QString()},
        {QStringLiteral("<a href=\"\">empty</a>"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractHref(c.html), c.href) << c.html.toStdString();
}

TEST(Addresses, InboxLinkShowsNewByTheCharacterAfterTheFirstBracket)
{
    struct Case { QString text; bool shows; };
    const Case cases[] = {
        {QStringLiteral("收件箱[3]"), true},   {QStringLiteral("收件箱[0]"), false}, {QStringLiteral("收件箱[12]"), true},
        {QStringLiteral("收件箱[]"), false},   {QStringLiteral("收件箱[ 3]"), false}, {QStringLiteral("收件箱(3)"), false},
        {QStringLiteral("收件箱"), false},     {QStringLiteral("[新]收件箱[2]"), false}, {QStringLiteral("收件箱["), false},
        {QStringLiteral("收件箱[９]"), false}, {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InboxLinkShowsNew(c.text), c.shows) << c.text.toStdString();
}

TEST(LoginHosts, HostsIgnoreLetterCaseUserNamesDoNotAndDuplicatesStay)
{
    LoginHosts hosts;
    hosts.add(QStringLiteral("A.cn/BBS"), QStringLiteral("alice"));
    hosts.add(QStringLiteral("a.cn/bbs"), QStringLiteral("alice"));
    hosts.add(QStringLiteral("a.cn/bbs"), QStringLiteral("Bob"));
    EXPECT_TRUE(hosts.contains(QStringLiteral("a.CN/bbs"), QStringLiteral("alice")));
    EXPECT_FALSE(hosts.contains(QStringLiteral("a.cn/bbs"), QStringLiteral("Alice")));
    EXPECT_FALSE(hosts.contains(QStringLiteral("a.cn/bbs"), QStringLiteral("bob")));
    EXPECT_FALSE(hosts.contains(QStringLiteral("a.cn"), QStringLiteral("alice")));

    hosts.remove(QStringLiteral("A.CN/BBS"), QStringLiteral("alice"));
    ASSERT_EQ(hosts.entries().size(), 2);
    EXPECT_EQ(hosts.entries()[0].host, QStringLiteral("a.cn/bbs"));
    EXPECT_EQ(hosts.entries()[0].user, QStringLiteral("alice"));
    EXPECT_TRUE(hosts.contains(QStringLiteral("A.CN/BBS"), QStringLiteral("alice")));
    hosts.remove(QStringLiteral("a.cn/bbs"), QStringLiteral("alice"));
    hosts.remove(QStringLiteral("a.cn/bbs"), QStringLiteral("bob"));  // no such user: nothing goes
    hosts.remove(QStringLiteral("none"), QStringLiteral("alice"));
    EXPECT_FALSE(hosts.contains(QStringLiteral("a.cn/bbs"), QStringLiteral("alice")));
    EXPECT_TRUE(hosts.contains(QStringLiteral("a.cn/bbs"), QStringLiteral("Bob")));
}

} // namespace
