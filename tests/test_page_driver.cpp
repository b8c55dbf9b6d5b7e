// The page driver end to end: the real web engine (offscreen) against the test forum.

#include "support/WindowFixture.h"

#include "browser/PageDriver.h"
#include "browser/core/Addresses.h"
#include "browser/core/BrowserUtils.h"
#include "resources/Texts.h"
#include "store/Cipher.h"
#include "store/Errors.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Carries double and single quotes, an ampersand, backslashes before quotes, a closing textarea
// tag and a script element, CR LF breaks with an empty line, Chinese punctuation and surrounding
// spaces. Any slip in quoting or escaping on the way into the form changes the text the forum
// records.
const QString awkwardReply = QStringLiteral("He said \"hi\" & 'bye' \\ back\\slash \\\" </textarea><script>alert(1)</script>\r\n"
                                            "中文回复：顶一顶，顺便提高一下知名度...:)\r\n\r\n  third line  ");

// Each test starts with a window whose page driver talks to test forum 0, with alice and 鲍勃
// registered, pauses collected in the pauses list, and any box shown during start-up discarded.
class PageDriverTest : public WindowFixture
{
protected:
    PageDriverTest() : WindowFixture(Home::OfTheProgram) {}

    void SetUp() override
    {
        WindowFixture::SetUp();
        // forum 0 is created with charset(), a virtual call that runs from SetUp rather than the
        // constructor, so GbkForumTest's override takes effect.
        TestForum &f = forum(0, charset());
        f.addUser(QStringLiteral("alice"), QStringLiteral("secret-a"));
        f.addUser(QStringLiteral("鲍勃"), QStringLiteral("秘密-b"));
        recordPauses();
        makeWindow().FormCreate();
        // A 20-second bound leaves the real engine plenty of time; tests about the bound set their
        // own smaller value.
        window().pageDriver()->setWaitBound(20000);
        // Clears boxes shown while the window was being made, so later isEmpty checks only see
        // what the test itself caused.
        MessageBox::takeShown();
    }

    virtual TestForum::Charset charset() const { return TestForum::Charset::Utf8; }

    // Login takes the password in stored form, so each test encrypts it with the loaded key first.
    static QString stored(const QString &password) { return VanduEncrypt(password, PasswordKey::load()); }

    void loginAlice(const QString &folder = QString())
    {
        window().Login(forum().loginUrl(folder), QStringLiteral("alice"), stored(QStringLiteral("secret-a")));
    }

    // Reads the current page's title through the driver's script call, which tells the tests which
    // forum page a wait ended on.
    QString title() { return window().pageDriver()->runScript(QStringLiteral("documentTitle")).toString(); }

    // A reply full of quotes, markup, line breaks and Chinese arrives character for character.
    void expectReplyArrives()
    {
        // A long forward delay keeps the post's result page on screen, so the title check at the
        // end sees that page and not the one it forwards to.
        forum().setForwardDelay(10000);
        const QString thread = forum().addThread(QStringLiteral("alice"), QStringLiteral("主题"));
        loginAlice();
        // The thread address is built from the login address, so the reply goes to the same forum
        // host alice logged in to.
        EXPECT_TRUE(window().PostReply(ForumPageUrl(forum().loginUrl(), thread), awkwardReply));
        const QList<TestForum::Reply> replies = forum().replies();
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0].message, awkwardReply);
        // The reply goes out with an empty subject and is credited to the logged-in user and the
        // right thread.
        EXPECT_EQ(replies[0].subject, QString());
        EXPECT_EQ(replies[0].user, QStringLiteral("alice"));
        EXPECT_EQ(replies[0].threadLink, thread);
        // The last pause, 500 ms, follows the filling of the reply form; the 503 and no-page tests
        // read the same value that way.
        EXPECT_EQ(pauses.last(), 500);
        // Returned on the page the submission led to.
        EXPECT_TRUE(title().contains(QStringLiteral("非常感谢")));
    }
};

// Runs the same flows against a forum that serves GBK pages, so text has to convert correctly both
// into the forms and out of the pages.
class GbkForumTest : public PageDriverTest
{
protected:
    TestForum::Charset charset() const override { return TestForum::Charset::Gbk; }
};

// ---------------------------------------------------------------------------------------------
// Login

TEST_F(PageDriverTest, LogsInOncePerForumHostAndRun)
{
    // A thread by alice whose last post is by 鲍勃, so the listing read below finds known cells.
    const QString thread = forum().addThread(QStringLiteral("alice"), QStringLiteral("Alice 的主题"));
    forum().setLastPoster(thread, QStringLiteral("鲍勃"));
    forum().setForwardDelay(10000);  // the message page stays while it is looked at

    // The first login for the host submits the form once, with the plain password, is accepted,
    // and takes exactly one 2000 ms pause after the click.
    EXPECT_TRUE(window().Login(forum().loginUrl(QStringLiteral("bbs")), QStringLiteral("alice"),
                               stored(QStringLiteral("secret-a"))));
    ASSERT_EQ(forum().logins().size(), 1);
    EXPECT_EQ(forum().logins()[0].user, QStringLiteral("alice"));
    EXPECT_EQ(forum().logins()[0].password, QStringLiteral("secret-a"));
    EXPECT_TRUE(forum().logins()[0].accepted);
    EXPECT_EQ(pauses, QList<int>{2000});
    EXPECT_TRUE(title().contains(QStringLiteral("欢迎您回来")));  // the page the click led to

    // The same user at the same forum host in other letters: nothing is opened, no pause.
    const QString loginPage = QStringLiteral("GET logging.php?action=login");
    EXPECT_TRUE(window().Login(forum().loginUrl(QStringLiteral("BBS")), QStringLiteral("alice"),
                               stored(QStringLiteral("secret-a"))));
    EXPECT_EQ(forum().logins().size(), 1);
    // The login page was requested only once, so the second call did not even open it.
    EXPECT_EQ(forum().requestCount(loginPage), 1);
    EXPECT_EQ(pauses.size(), 1);

    TTopicRows rows;
    int rowCount = 32;
    // The same listing is read through the BBS address: a header plus alice's thread, four cells
    // wide.
    EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(QStringLiteral("BBS")), true, rows, rowCount), 4);
    EXPECT_EQ(rowCount, 2);
    EXPECT_EQ(rows[0].Cells[1], QStringLiteral("版块"));
    EXPECT_EQ(rows[1].Cells[0], QStringLiteral("Alice 的主题"));
    EXPECT_EQ(rows[1].Links[0], thread);
    EXPECT_EQ(rows[1].Cells[2], QStringLiteral("鲍勃"));
    // The last-poster cell links to a profile page, and the status cell has no link, which reads
    // as an empty string.
    EXPECT_TRUE(rows[1].Links[2].startsWith(QStringLiteral("space.php?username=")));
    EXPECT_EQ(rows[1].Links[3], QString());
}

TEST_F(PageDriverTest, EachUserOfOneForumHostLogsInOnceAndActsAsItself)
{
    // Three accounts on one forum host: two users, and the first one again under a name that
    // differs in letter case only, which the forum refuses.
    const QString aliceThread = forum().addThread(QStringLiteral("alice"), QStringLiteral("Alice 的主题"));
    const QString bobThread = forum().addThread(QStringLiteral("鲍勃"), QStringLiteral("鲍勃的主题"));
    forum().setInboxCount(QStringLiteral("鲍勃"), 2);
    const QString login = forum().loginUrl(QStringLiteral("bbs"));
    const auto loginAs = [&](const QString &user, const QString &password) {
        EXPECT_TRUE(window().Login(login, user, stored(password)));
    };
    // Returns the first thread link of the listing, or a marker string when no table came back or
    // it held only the header, so a failed EXPECT_EQ shows which of these happened.
    const auto listedThread = [&]() -> QString {
        TTopicRows rows;
        int rowCount = 32;
        if (window().ReadTopicTable(login, true, rows, rowCount) == 0 || rowCount < 2)
            return QStringLiteral("no listing");
        return rows[1].Links[0];
    };

    // The second pass repeats every step with both logins already recorded, so each Login in it
    // must switch to that user's session without posting a form.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        loginAs(QStringLiteral("alice"), QStringLiteral("secret-a"));
        EXPECT_EQ(listedThread(), aliceThread);
        EXPECT_FALSE(window().CheckInbox(login));
        loginAs(QStringLiteral("鲍勃"), QStringLiteral("秘密-b"));
        EXPECT_EQ(listedThread(), bobThread);
        EXPECT_TRUE(window().CheckInbox(login));
        // 鲍勃 replies to alice's thread; because the driver has just switched to 鲍勃, the forum must
        // credit the reply to 鲍勃.
        EXPECT_TRUE(window().PostReply(ForumPageUrl(login, aliceThread), QStringLiteral("鲍勃来顶")));
    }
    // Each user logged in once, in the first round; the second round opened no login page.
    ASSERT_EQ(forum().logins().size(), 2);
    EXPECT_EQ(forum().logins()[0].user, QStringLiteral("alice"));
    EXPECT_EQ(forum().logins()[1].user, QStringLiteral("鲍勃"));
    // Only the two first-round logins paused 2000 ms. The replies add pauses of their own, which
    // is why the count is checked rather than the list size.
    EXPECT_EQ(pauses.count(2000), 2);
    ASSERT_EQ(forum().replies().size(), 2);
    for (const TestForum::Reply &reply : forum().replies())
        EXPECT_EQ(reply.user, QStringLiteral("鲍勃"));
    EXPECT_TRUE(window().IsLoginHost(HostOf(login), QStringLiteral("alice")));
    EXPECT_TRUE(window().IsLoginHost(HostOf(login), QStringLiteral("鲍勃")));

    // A user name is the forum's: in other letters it is another login, of its own.
    loginAs(QStringLiteral("Alice"), QStringLiteral("secret-a"));
    // The differently cased name is posted as a login of its own and refused, so its listing read
    // finds no table.
    ASSERT_EQ(forum().logins().size(), 3);
    EXPECT_EQ(forum().logins()[2].user, QStringLiteral("Alice"));
    EXPECT_FALSE(forum().logins()[2].accepted);
    EXPECT_EQ(listedThread(), QStringLiteral("no listing"));
    // Forgetting that login leaves the others logged in, as themselves.
    window().RemoveLoginHost(HostOf(login), QStringLiteral("Alice"));
    loginAs(QStringLiteral("alice"), QStringLiteral("secret-a"));
    EXPECT_EQ(listedThread(), aliceThread);
    // No third accepted login is posted: alice's existing session is used again.
    EXPECT_EQ(forum().logins().size(), 3);
    // The visible browser widget shows the driver's current page, whichever user it belongs to.
    EXPECT_EQ(window().wbbMain->page(), window().pageDriver()->page());
}

// A refused password still ends the login normally and records the host; the failure only shows
// when the logged-in listing is missing.
TEST_F(PageDriverTest, WrongPasswordPassesTheLoginAndTheListingReadFindsNoTable)
{
    EXPECT_TRUE(window().Login(forum().loginUrl(), QStringLiteral("alice"), stored(QStringLiteral("wrong"))));
    ASSERT_EQ(forum().logins().size(), 1);
    EXPECT_FALSE(forum().logins()[0].accepted);
    EXPECT_TRUE(window().IsLoginHost(HostOf(forum().loginUrl()), QStringLiteral("alice")));

    // A read that finds no table returns 0 and leaves rows and rowCount as they were, here the
    // planted 'kept' and 32.
    TTopicRows rows;
    rows[0].Cells[0] = QStringLiteral("kept");
    int rowCount = 32;
    EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount), 0);
    EXPECT_EQ(rowCount, 32);
    EXPECT_EQ(rows[0].Cells[0], QStringLiteral("kept"));
}

// With both buttons present, loginsubmit is clicked; with one, that one; with none, nothing is
// posted, yet the host is still recorded for alice.
TEST_F(PageDriverTest, ClicksLoginsubmitBeforeSubmitAndRecordsTheHostWithoutAButton)
{
    struct Case
    {
        TestForum::LoginButtons buttons;
        QString clicked;  // empty: no post at all
    };
    const Case cases[] = {
        {TestForum::LoginButtons::Both, QStringLiteral("loginsubmit")},
        {TestForum::LoginButtons::Submit, QStringLiteral("submit")},
        {TestForum::LoginButtons::LoginSubmit, QStringLiteral("loginsubmit")},
        {TestForum::LoginButtons::None, QString()},
    };
    int folder = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clicked.toStdString());
        forum().setLoginButtons(c.buttons);
        const int before = forum().logins().size();
        // A different login address per case, so no case finds the login already recorded from the
        // one before.
        const QString url = forum().loginUrl(QStringLiteral("f%1").arg(++folder));
        window().Login(url, QStringLiteral("alice"), stored(QStringLiteral("secret-a")));
        if (c.clicked.isEmpty()) {
            EXPECT_EQ(forum().logins().size(), before);
        } else {
            ASSERT_EQ(forum().logins().size(), before + 1);
            EXPECT_EQ(forum().logins().last().button, c.clicked);
        }
        EXPECT_TRUE(window().IsLoginHost(HostOf(url), QStringLiteral("alice")));
    }
    // Each of the four calls paused once, including the one that found no button.
    EXPECT_EQ(pauses.size(), 4);
}

// Without a login form the host is not recorded, so the second call opens the login page again and
// pauses again.
TEST_F(PageDriverTest, WithoutLoginFormNothingIsFilledAndTheHostIsNotRecorded)
{
    forum().setLoginForm(false);
    for (int call = 1; call <= 2; ++call) {
        window().Login(forum().loginUrl(), QStringLiteral("alice"), stored(QStringLiteral("secret-a")));
        EXPECT_EQ(forum().requestCount(QStringLiteral("GET logging.php?action=login")), call);
        EXPECT_EQ(pauses.size(), call);
    }
    EXPECT_TRUE(forum().logins().isEmpty());
    EXPECT_FALSE(window().IsLoginHost(HostOf(forum().loginUrl()), QStringLiteral("alice")));
}

TEST_F(PageDriverTest, ClickThatStartsNoNavigationEndsTheWait)
{
    // A button that submits nothing: the wait must see that no page is coming.
    forum().setPage(QStringLiteral("logging.php"),
                    QStringLiteral("<form name=\"login\"><input name=\"username\"><input name=\"password\">"
                                   "<button type=\"button\" name=\"loginsubmit\">登录</button></form>"));
    QElapsedTimer clock;
    clock.start();
    window().Login(forum().loginUrl(), QStringLiteral("alice"), stored(QStringLiteral("secret-a")));
    EXPECT_LT(clock.elapsed(), 4500);  // short of the five seconds left for a page that is coming
    // No login was posted, yet the host is recorded, as with a form that has no button.
    EXPECT_TRUE(window().IsLoginHost(HostOf(forum().loginUrl()), QStringLiteral("alice")));
    EXPECT_TRUE(forum().logins().isEmpty());
}

TEST_F(PageDriverTest, LoginFailsOnElementsOfTheWrongKindAndOnABadPause)
{
    // An element with id login that is not a form counts as an unsupported page and fails before
    // anything is filled or paused.
    forum().setPage(QStringLiteral("logging.php"),
                    QStringLiteral("<div id=\"login\"></div><input name=\"username\"><input name=\"password\">"));
    try {
        loginAlice();
        FAIL() << "no error";
    } catch (const QuenloError &e) {
        EXPECT_EQ(e.message(), Texts::interfaceNotSupported());
    }
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_FALSE(window().IsLoginHost(HostOf(forum().loginUrl()), QStringLiteral("alice")));

    // A login form without its password input cannot be filled: a clear error, nothing clicked.
    forum().setPage(QStringLiteral("logging.php"),
                    QStringLiteral("<form name=\"login\" method=\"post\"><input name=\"username\">"
                                   "<input type=\"submit\" name=\"loginsubmit\"></form>"));
    try {
        loginAlice();
        FAIL() << "no error";
    } catch (const QuenloError &e) {
        // The message names the missing input, in quotes.
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"password\""))) << e.message().toStdString();
    }
    EXPECT_TRUE(forum().logins().isEmpty());
    EXPECT_TRUE(pauses.isEmpty());

    forum().clearPage(QStringLiteral("logging.php"));
    // With the real login page back, an edit-box setting that is not a number fails only after the
    // host is recorded, so the pause is read at the end of a login.
    window().edtExchange->setText(QStringLiteral("2x"));
    try {
        loginAlice();
        FAIL() << "no error";
    } catch (const QuenloError &e) {
        // The parse error text is compared exactly, quotes included.
        EXPECT_EQ(e.message(), QStringLiteral("'2x' is not a valid integer value"));
    }
    EXPECT_TRUE(window().IsLoginHost(HostOf(forum().loginUrl()), QStringLiteral("alice")));  // recorded before the pause
    EXPECT_TRUE(pauses.isEmpty());

    // Numbers outside the up-down's range are held to it.
    const std::pair<const char *, int> settings[] = {{"10", 10000}, {"0", 2000}, {"-3", 2000}, {"25", 10000}, {" 5", 5000}};
    for (const auto &[text, ms] : settings) {
        window().edtExchange->setText(QString::fromLatin1(text));
        EXPECT_EQ(window().PageChangeSeconds() * 1000, ms) << text;
    }
}

// ---------------------------------------------------------------------------------------------
// Listing reads

QString table(const QStringList &rows, const QString &attributes = QString())
{
    // Wraps the row markup in one table element. attributes go inside the opening tag, and the
    // rows are joined with no separator.
    return QStringLiteral("<table %1>\n%2</table>\n").arg(attributes, rows.join(QString()));
}

// Rows are numbered from 1: prefix1 links to viewthread.php?tid=1 and is posted by poster1, and so
// on up to count.
QStringList dataRows(int count, const QString &prefix)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << TestForum::listingRow(QStringLiteral("%1%2").arg(prefix).arg(i),
                                      QStringLiteral("viewthread.php?tid=%1").arg(i), QStringLiteral("poster%1").arg(i));
    return rows;
}

// Each case serves a listing body of its own and hands in a rows array whose first cells read old0
// to old31. It then checks the return value, the new rowCount and which slots were overwritten.
// The planted values show which slots a read filled and which it left alone.
TEST_F(PageDriverTest, ReadsListingTablesOfEveryShape)
{
    const QString header = TestForum::listingHeaderRow();
    struct Case
    {
        const char *name;
        QString body;
        // offered is the rowCount passed in, the most slots the read may fill; result is the value
        // returned; rowCount is its value after the call.
        int offered;
        int result;
        int rowCount;
        std::function<void(const TTopicRows &)> check;
    };
    // One row of ten linked cells, c0 to c9, to show how many cells of a wide row are taken.
    const QString tenCells = QStringLiteral("<tr>") +
                             [] {
                                 QString cells;
                                 for (int i = 0; i < 10; ++i)
                                     cells += QStringLiteral("<td><a href=\"c%1.php\">c%1</a></td>").arg(i);
                                 return cells;
                             }() +
                             QStringLiteral("</tr>");
    const Case cases[] = {
        {"header and four rows", table(QStringList{header} + dataRows(4, QStringLiteral("t"))), 32, 4, 5,
         [](const TTopicRows &r) {
             // The header and t1 to t4 fill slots 0 to 4, so slot 5 keeps old5.
             EXPECT_EQ(r[4].Cells[0], QStringLiteral("t4"));
             EXPECT_EQ(r[4].Links[0], QStringLiteral("viewthread.php?tid=4"));
             EXPECT_EQ(r[5].Cells[0], QStringLiteral("old5"));
         }},
        {"forty rows give thirty-two", table(QStringList{header} + dataRows(39, QStringLiteral("t"))), 32, 4, 32,
         [](const TTopicRows &r) { EXPECT_EQ(r[31].Cells[0], QStringLiteral("t31")); }},
        {"header only", table({header}), 32, 4, 1,
         [](const TTopicRows &r) {
             // Only the header is read, with its fourth caption; slot 1 is untouched.
             EXPECT_EQ(r[0].Cells[3], QStringLiteral("状态"));
             EXPECT_EQ(r[1].Cells[0], QStringLiteral("old1"));
         }},
        {"last row spans the width",
         table(QStringList{header} + dataRows(2, QStringLiteral("t")) +
               QStringList{QStringLiteral("<tr><td colspan=\"4\">共 2 个主题</td></tr>")}),
         32, 1, 4, [](const TTopicRows &r) { EXPECT_EQ(r[3].Cells[0], QStringLiteral("共 2 个主题")); }},
        {"marker inside a longer header",
         table({QStringLiteral("<tr><td>标题</td><td>版块</td><td>最后发表</td><td>状态</td><td>操作</td></tr>"),
                dataRows(1, QStringLiteral("t"))[0]}),
         32, 4, 2, [](const TTopicRows &r) { EXPECT_EQ(r[0].Cells[4], QStringLiteral("操作")); }},
        {"marker only in the second row", table({QStringLiteral("<tr><td>我的主题</td></tr>"), header}), 32, 0, 32,
         [](const TTopicRows &r) { EXPECT_EQ(r[0].Cells[0], QStringLiteral("old0")); }},
        {"layout table around the listing",
         table({QStringLiteral("<tr><td>") + table(QStringList{header} + dataRows(3, QStringLiteral("t"))) +
                    QStringLiteral("</td></tr>"),
                QStringLiteral("<tr><td>footer</td></tr>")}),
         32, 4, 4, [](const TTopicRows &r) { EXPECT_EQ(r[3].Cells[0], QStringLiteral("t3")); }},
        {"layout table around a table whose marker is only in its second row",
         table({QStringLiteral("<tr><td>") + table({QStringLiteral("<tr><td>我的主题</td></tr>"), header}) +
                    QStringLiteral("</td></tr>"),
                QStringLiteral("<tr><td>footer</td></tr>")}),
         32, 0, 32, [](const TTopicRows &r) { EXPECT_EQ(r[0].Cells[0], QStringLiteral("old0")); }},
        {"header caption wrapped in a table of its own",
         table({QStringLiteral("<tr><td>标题</td><td>版块</td><td><table><tr><td>最后发表</td></tr></table></td>"
                               "<td>状态</td></tr>"),
                dataRows(2, QStringLiteral("t")).join(QString())}),
         32, 4, 3,
         [](const TTopicRows &r) {
             // The caption nested in its own table is still read as the header's third cell, and
             // the data rows follow in slots 1 and 2.
             EXPECT_EQ(r[0].Cells[2], QStringLiteral("最后发表"));
             EXPECT_EQ(r[2].Links[0], QStringLiteral("viewthread.php?tid=2"));
         }},
        {"two matching tables, ten rows then four",
         table(QStringList{header} + dataRows(9, QStringLiteral("a"))) +
             table(QStringList{header} + dataRows(2, QStringLiteral("b")) +
                   QStringList{QStringLiteral("<tr><td>b3</td><td>x</td></tr>")}),
         32, 2, 4,
         [](const TTopicRows &r) {
             // The second table's four rows overwrite slots 0 to 3, slots 4 to 9 still hold the
             // first table's rows, and slot 10, past both tables, keeps old10. The result, 2, is
             // the cell count of the b3 row.
             EXPECT_EQ(r[3].Cells[0], QStringLiteral("b3"));
             EXPECT_EQ(r[4].Cells[0], QStringLiteral("a4"));
             EXPECT_EQ(r[9].Cells[0], QStringLiteral("a9"));
             EXPECT_EQ(r[10].Cells[0], QStringLiteral("old10"));
         }},
        {"two matching tables, three rows then twenty",
         table(QStringList{header} + dataRows(2, QStringLiteral("a"))) +
             table(QStringList{header} + dataRows(19, QStringLiteral("b"))),
         32, 4, 3,
         [](const TTopicRows &r) {
             // The second table fills only as many slots as the first had rows, three, so b2 lands
             // in slot 2 and slot 3 keeps old3.
             EXPECT_EQ(r[2].Cells[0], QStringLiteral("b2"));
             EXPECT_EQ(r[3].Cells[0], QStringLiteral("old3"));
         }},
        {"row of ten cells", table({header, tenCells}), 32, 8, 2,
         [](const TTopicRows &r) {
             // Cell 7 and its link are read from the ten-cell row, and the call returns 8.
             EXPECT_EQ(r[1].Cells[7], QStringLiteral("c7"));
             EXPECT_EQ(r[1].Links[7], QStringLiteral("c7.php"));
         }},
        {"cells without anchors",
         table({header, QStringLiteral("<tr><td>plain title</td><td>版</td><td>somebody</td><td>ok</td></tr>")}), 32, 4,
         2,
         [](const TTopicRows &r) {
             EXPECT_EQ(r[1].Cells[0], QStringLiteral("plain title"));
             EXPECT_EQ(r[1].Links[0], QString());
         }},
        {"row without cells takes no slot",
         table(QStringList{header} + dataRows(2, QStringLiteral("t")) + QStringList{QStringLiteral("<tr></tr>")} +
               dataRows(2, QStringLiteral("u"))),
         32, 4, 6,
         [](const TTopicRows &r) {
             // The empty row between t2 and u1 is skipped, so u1 takes slot 3 right after t2.
             EXPECT_EQ(r[3].Cells[0], QStringLiteral("u1"));
             EXPECT_EQ(r[4].Cells[0], QStringLiteral("u2"));
             EXPECT_EQ(r[5].Cells[0], QStringLiteral("old5"));
         }},
        {"nothing offered", table(QStringList{header} + dataRows(2, QStringLiteral("t"))), 0, 0, 0,
         [](const TTopicRows &r) { EXPECT_EQ(r[0].Cells[0], QStringLiteral("old0")); }},
        {"no tables", QStringLiteral("<p>没有表格</p>"), 32, 0, 32, [](const TTopicRows &) {}},
        {"script errors and dialogs stay silent",
         QStringLiteral("<script>alert('x'); confirm('y'); prompt('z'); "
                        "window.onbeforeunload = function (e) { e.returnValue = 'stay'; return 'stay'; }; "
                        "undefinedFunction();</script>") +
             table({header}),
         32, 4, 1, [](const TTopicRows &) {}},
    };
    // With the forum's own listing table off, the listing page holds only each case's body.
    forum().setListingTable(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        forum().setPage(QStringLiteral("my.php?item=threads"), c.body);
        TTopicRows rows;
        // Marks every slot, so the checks can tell filled slots from untouched ones.
        for (int i = 0; i < 32; ++i)
            rows[size_t(i)].Cells[0] = QStringLiteral("old%1").arg(i);
        int rowCount = c.offered;
        EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount), c.result);
        EXPECT_EQ(rowCount, c.rowCount);
        c.check(rows);
    }
    // The alert, confirm, prompt and onbeforeunload in the last case showed no message box.
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(PageDriverTest, ReadsTheOwnPostsListingOfTheSession)
{
    loginAlice();
    const QString own = forum().addThread(QStringLiteral("alice"), QStringLiteral("mine"));
    const QString other = forum().addThread(QStringLiteral("鲍勃"), QStringLiteral("theirs"));
    forum().addPostedThread(QStringLiteral("alice"), other);
    TTopicRows rows;
    int rowCount = 32;
    // false reads the posts listing instead of the threads listing: it shows the thread alice
    // posted in, not the one she started.
    EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(), false, rows, rowCount), 4);
    EXPECT_EQ(rowCount, 2);
    EXPECT_EQ(rows[1].Links[0], other);
    EXPECT_EQ(forum().requestCount(QStringLiteral("GET my.php?item=posts")), 2);  // opened, then reloaded
    Q_UNUSED(own);
}

// ---------------------------------------------------------------------------------------------
// Inbox

TEST_F(PageDriverTest, InboxLinkDecides)
{
    struct Case
    {
        QString links;
        bool expected;
    };
    // Each case puts its text inside a link to pm.php?folder=inbox, followed by a space.
    const auto link = [](const QString &text) { return QStringLiteral("<a href=\"pm.php?folder=inbox\">%1</a> ").arg(text); };
    // As the cases set out, new mail needs a link whose whole text is the inbox caption followed
    // by digits in square brackets, with a count above zero. The first link that starts with the
    // caption decides. A prefix, a space, other brackets, an empty count or text outside a link
    // all read as no mail.
    const Case cases[] = {
        {link(QStringLiteral("收件箱[3]")), true},
        {link(QStringLiteral("收件箱[0]")), false},
        {link(QStringLiteral("收件箱[12]")), true},
        {link(QStringLiteral("收件箱[]")), false},
        {link(QStringLiteral("收件箱[ 3]")), false},
        {link(QStringLiteral("收件箱(3)")), false},
        {link(QStringLiteral("收件箱")), false},
        {link(QStringLiteral("[新]收件箱[2]")), false},
        {link(QStringLiteral("收件箱")) + link(QStringLiteral("收件箱[2]")), false},
        {link(QStringLiteral("发件箱[5]")) + link(QStringLiteral("收件箱[1]")), true},
        {QStringLiteral("收件箱[4] (no link)"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.links.toStdString());
        forum().setPage(QStringLiteral("pm.php?folder=inbox"), c.links);
        EXPECT_EQ(window().CheckInbox(forum().loginUrl()), c.expected);
    }

    // The forum's own inbox page, opened through the host rule even for a login page in a folder.
    forum().clearPage(QStringLiteral("pm.php?folder=inbox"));
    loginAlice(QStringLiteral("bbs"));
    forum().setInboxCount(QStringLiteral("alice"), 2);
    // 2 new messages for alice read as true and 0 as false, both through the login address in
    // folder bbs.
    EXPECT_TRUE(window().CheckInbox(forum().loginUrl(QStringLiteral("bbs"))));
    forum().setInboxCount(QStringLiteral("alice"), 0);
    EXPECT_FALSE(window().CheckInbox(forum().loginUrl(QStringLiteral("bbs"))));
}

// ---------------------------------------------------------------------------------------------
// Replies

TEST_F(PageDriverTest, ReplyArrivesCharacterForCharacter)
{
    expectReplyArrives();
}

TEST_F(GbkForumTest, ReplyArrivesCharacterForCharacterOnAGbkForum)
{
    expectReplyArrives();
}

TEST_F(GbkForumTest, ChineseLoginListingAndInboxOnAGbkForum)
{
    // A Chinese user name, password, thread title and last poster all pass through a GBK forum
    // intact.
    const QString thread = forum().addThread(QStringLiteral("鲍勃"), QStringLiteral("鲍勃的主题：测试"));
    forum().setLastPoster(thread, QStringLiteral("张三"));
    forum().setInboxCount(QStringLiteral("鲍勃"), 5);
    window().Login(forum().loginUrl(), QStringLiteral("鲍勃"), stored(QStringLiteral("秘密-b")));
    ASSERT_EQ(forum().logins().size(), 1);
    EXPECT_EQ(forum().logins()[0].user, QStringLiteral("鲍勃"));
    EXPECT_TRUE(forum().logins()[0].accepted);

    TTopicRows rows;
    int rowCount = 32;
    EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount), 4);
    EXPECT_EQ(rowCount, 2);
    EXPECT_EQ(rows[1].Cells[0], QStringLiteral("鲍勃的主题：测试"));
    EXPECT_EQ(rows[1].Cells[2], QStringLiteral("张三"));
    EXPECT_TRUE(window().CheckInbox(forum().loginUrl()));
}

TEST_F(PageDriverTest, ThreadWithoutPostFormGetsNothingAndAWrongTextAreaNothingPosted)
{
    const QString thread = forum().addThread(QStringLiteral("alice"), QStringLiteral("主题"));
    forum().setPostForm(false);
    // With no post form the reply returns false, nothing is posted and no pause is taken.
    EXPECT_FALSE(window().PostReply(ForumPageUrl(forum().loginUrl(), thread), QStringLiteral("text")));
    EXPECT_TRUE(forum().replies().isEmpty());
    EXPECT_TRUE(pauses.isEmpty());

    // A message field that is an input element rather than a textarea counts as an unsupported
    // page: an error before anything is filled.
    forum().setPage(QStringLiteral("viewthread.php"),
                    QStringLiteral("<form name=\"postform\" method=\"post\" action=\"post.php?action=reply&amp;tid=1\">"
                                   "<input name=\"subject\"><input name=\"message\"></form>"));
    try {
        window().PostReply(ForumPageUrl(forum().loginUrl(), thread), QStringLiteral("text"));
        FAIL() << "no error";
    } catch (const QuenloError &e) {
        EXPECT_EQ(e.message(), Texts::interfaceNotSupported());
    }
    EXPECT_TRUE(forum().replies().isEmpty());
    EXPECT_TRUE(pauses.isEmpty());

    // A quick-reply form without a subject still takes the reply.
    forum().setPage(QStringLiteral("viewthread.php"),
                    QStringLiteral("<form name=\"postform\" method=\"post\" action=\"post.php?action=reply&amp;tid=1\">"
                                   "<textarea name=\"message\"></textarea></form>"));
    // Only the message textarea is needed; the reply is accepted without a subject input.
    EXPECT_TRUE(window().PostReply(ForumPageUrl(forum().loginUrl(), thread), QStringLiteral("quick")));
    ASSERT_EQ(forum().replies().size(), 1);
    EXPECT_EQ(forum().replies()[0].message, QStringLiteral("quick"));
}

TEST_F(PageDriverTest, ReplyWhoseAnswerFailsToLoadIsReportedNotSent)
{
    // Each case on a forum of its own: one answers the post 503, the other is gone by the time
    // the filled form goes out.
    TestForum &overloaded = forum(1);
    // Forum 1 answers the reply's post with 503.
    overloaded.setAnswer(QStringLiteral("post.php"), TestForum::Answer::Unavailable);
    TestForum &gone = forum(2);
    struct Case
    {
        const char *name;
        TestForum &forum;
        bool stopsDuringThePause;
    };
    const Case cases[] = {{"answered 503", overloaded, false}, {"forum gone", gone, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString thread = c.forum.addThread(QStringLiteral("alice"), QStringLiteral("主题"));
        pauses.clear();
        // The pause callback doubles as a hook: in the gone case it stops the forum after the form
        // is filled and before it is sent.
        SetBlockingPauseForTesting([&](int ms) {
            pauses.append(ms);
            if (c.stopsDuringThePause)
                c.forum.stop();
        });
        EXPECT_FALSE(window().PostReply(ForumPageUrl(c.forum.loginUrl(), thread), QStringLiteral("text")));
        // Puts back the plain recording callback for the next case.
        recordPauses();
        EXPECT_EQ(pauses, QList<int>{500}) << "the form was filled";
        // In the 503 case the post did reach the forum once, yet the reply is still reported as
        // not sent.
        if (!c.stopsDuringThePause)
            EXPECT_EQ(c.forum.requestCount(QStringLiteral("POST post.php?action=reply&tid=1&replysubmit=yes")), 1);
    }
}

// The thread page itself loaded, but sending its form starts no page at all (the page's own
// form posts through a script): nothing answered the reply, so it was not sent.
TEST_F(PageDriverTest, SubmissionThatLoadsNoPageIsReportedNotSent)
{
    const QString thread = forum().addThread(QStringLiteral("alice"), QStringLiteral("主题"));
    // An action of javascript:void(0) means submitting the form starts no navigation.
    forum().setPage(QStringLiteral("viewthread.php"),
                    QStringLiteral("<form name=\"postform\" method=\"post\" action=\"javascript:void(0)\">"
                                   "<input name=\"subject\"><textarea name=\"message\"></textarea></form>"));
    EXPECT_FALSE(window().PostReply(ForumPageUrl(forum().loginUrl(), thread), QStringLiteral("text")));
    EXPECT_EQ(pauses, QList<int>{500}) << "the form was filled";
    EXPECT_TRUE(forum().replies().isEmpty());
    // The thread page was requested once only, so the driver did not reload it after the
    // submission that led nowhere.
    EXPECT_EQ(forum().requestCount(QStringLiteral("GET ") + thread), 1);
}

// ---------------------------------------------------------------------------------------------
// The wait

TEST_F(PageDriverTest, PageThatNeverCompletesEndsWithAClearErrorAtTheBound)
{
    // The forum never answers the inbox page, because nothing releases it.
    forum().withhold(QStringLiteral("pm.php"));
    window().pageDriver()->setWaitBound(1500);
    QElapsedTimer clock;
    clock.start();
    try {
        window().CheckInbox(forum().loginUrl());
        FAIL() << "no error";
    } catch (const QuenloError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("pm.php?folder=inbox"))) << e.message().toStdString();
        // The message names the page and the bound, with 1500 ms shown as 1.5 seconds.
        EXPECT_TRUE(e.message().contains(QStringLiteral("1.5 seconds"))) << e.message().toStdString();
    }
    EXPECT_GE(clock.elapsed(), 1500);
    // The error comes soon after the bound and well before six seconds.
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST_F(PageDriverTest, WindowHeldOpenInsideAWaitPastTheBoundKeepsTheFinishedPage)
{
    // As the common-reply editor or an error box opened by the user while a pass waits: the
    // window opens while the forum holds the inbox back, the page then finishes, and the window
    // stays open until well past the bound.
    const int bound = 2000;
    forum().setInboxCount(QStringLiteral("alice"), 2);
    loginAlice();
    window().pageDriver()->setWaitBound(bound);
    forum().withhold(QStringLiteral("pm.php"));
    qint64 heldFor = 0;
    QTimer poll;
    // When the inbox request arrives, a modal dialog runs its own event loop inside the driver's
    // wait. It releases the page, then stays open until bound plus 500 ms after the load finishes.
    onceRequested(poll, forum(), QStringLiteral("GET pm.php?folder=inbox"), [&] {
        QElapsedTimer clock;
        clock.start();
        QDialog dialog;
        QObject::connect(window().pageDriver()->page(), &QWebEnginePage::loadFinished, &dialog,
                         [&] { QTimer::singleShot(bound + 500, &dialog, &QDialog::accept); });
        QTimer::singleShot(0, &dialog, [this] { forum().release(QStringLiteral("pm.php")); });
        if (dialog.exec() == QDialog::Accepted)
            heldFor = clock.elapsed();
    });
    EXPECT_TRUE(window().CheckInbox(forum().loginUrl()));
    // The dialog was held for longer than the bound, yet the wait did not fail, and the inbox
    // result came from the finished page.
    EXPECT_GT(heldFor, bound);
    EXPECT_EQ(forum().requestCount(QStringLiteral("GET pm.php?folder=inbox")), 2);
}

TEST_F(PageDriverTest, AnswerThatLeavesThePreviousPageShownEndsTheOperationWithoutReadingOrSending)
{
    const QString shown = forum().addThread(QStringLiteral("alice"), QStringLiteral("A"));
    const QString wanted = forum().addThread(QStringLiteral("alice"), QStringLiteral("B"));
    loginAlice();
    // Both operations must fail with pageNotShown for the address asked for. The thread's address
    // goes through QUrl, as in the message.
    const auto expectError = [](const std::function<void()> &operation, const QString &url) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const QuenloError &e) {
            EXPECT_EQ(e.message(), Texts::pageNotShown().arg(url));
        }
    };
    // NoContent and Attachment both leave the previous page on screen.
    for (const auto answer : {TestForum::Answer::NoContent, TestForum::Answer::Attachment}) {
        SCOPED_TRACE(int(answer));
        // Thread A is shown with its post form; thread B answers with no page.
        window().pageDriver()->navigate(ForumPageUrl(forum().loginUrl(), shown));
        window().WaitBrowser(false);
        forum().setAnswer(wanted, answer);
        const QString wantedUrl = ForumPageUrl(forum().loginUrl(), wanted);
        expectError([&] { window().PostReply(wantedUrl, QStringLiteral("for B")); }, QUrl(wantedUrl).toString());
        EXPECT_TRUE(forum().replies().isEmpty());
        // Back to a normal answer for the listing step and the next case.
        forum().setAnswer(wanted, TestForum::Answer::Page);

        // The own threads are shown; the own posts answer with no page.
        TTopicRows rows;
        int rowCount = 32;
        ASSERT_EQ(window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount), 4);
        forum().setAnswer(QStringLiteral("my.php?item=posts"), answer);
        // Planted values show that the failed read changed nothing.
        rows[0].Cells[0] = QStringLiteral("kept");
        rowCount = 32;
        expectError([&] { window().ReadTopicTable(forum().loginUrl(), false, rows, rowCount); },
                    forum().pageUrl(QStringLiteral("my.php?item=posts")));
        EXPECT_EQ(rowCount, 32);
        EXPECT_EQ(rows[0].Cells[0], QStringLiteral("kept"));
        forum().setAnswer(QStringLiteral("my.php?item=posts"), TestForum::Answer::Page);
    }
    // Served again, the same pages work as before.
    TTopicRows rows;
    int rowCount = 32;
    EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(), false, rows, rowCount), 4);
    // The posts listing now holds only its header, since no reply was ever sent.
    EXPECT_EQ(rowCount, 1);
}

TEST_F(PageDriverTest, ReadWithoutAListingAddressTouchesNothingAndAFormAnswerIsNeverReloaded)
{
    forum().setForwardDelay(-1);  // the answer to the post stays shown
    const QString thread = forum().addThread(QStringLiteral("alice"), QStringLiteral("主题"));
    loginAlice();
    window().PostReply(ForumPageUrl(forum().loginUrl(), thread), QStringLiteral("once"));
    ASSERT_EQ(forum().replies().size(), 1);
    // The pages asked for; the engine asks for the site's icon after a page in its own time.
    const auto pageRequests = [this] {
        QStringList pages = forum().requests();
        pages.removeAll(QStringLiteral("GET favicon.ico"));
        return pages;
    };
    const QStringList requests = pageRequests();

    TTopicRows rows;
    rows[0].Cells[0] = QStringLiteral("kept");
    int rowCount = 32;
    // A login page address has no listing, so the read returns 0 without loading anything and
    // keeps the planted values.
    EXPECT_EQ(window().ReadTopicTable(forum().pageUrl(QStringLiteral("login.php"), QStringLiteral("bbs")), true, rows, rowCount), 0);
    EXPECT_EQ(rowCount, 32);
    EXPECT_EQ(rows[0].Cells[0], QStringLiteral("kept"));
    // The refresh step of a wait has nothing of its own to load after a submission.
    window().WaitBrowser(true);

    // Still one reply and no new page requests, with the result page still shown: the post was
    // neither sent again nor reloaded.
    EXPECT_EQ(forum().replies().size(), 1);
    EXPECT_EQ(pageRequests(), requests);
    EXPECT_TRUE(title().contains(QStringLiteral("非常感谢")));
}

TEST_F(PageDriverTest, WaitNeverReadsThePageBeforeTheOneItWaitsFor)
{
    const QString thread = forum().addThread(QStringLiteral("alice"), QStringLiteral("slow"));
    // A message page that forwards at once: the login's wait ends on a page the click led to,
    // the message page or the one it forwards to (which of them depends on whether the forward
    // starts before the message page's load is seen to end), never on the login page.
    forum().setForwardDelay(0);
    loginAlice(QStringLiteral("first"));
    const QString afterLogin = title();
    EXPECT_TRUE(afterLogin.contains(QStringLiteral("论坛首页")) || afterLogin.contains(QStringLiteral("欢迎您回来")))
        << afterLogin.toStdString();
    // Back to a long forward delay, so later titles stay on the pages under test.
    forum().setForwardDelay(10000);
    // A listing that answers late, after a complete page: the read must see the listing.
    forum().setDelay(QStringLiteral("GET my.php"), 800);
    loginAlice();
    TTopicRows rows;
    int rowCount = 32;
    EXPECT_EQ(window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount), 4);
    EXPECT_EQ(rows[1].Links[0], thread);

    // A submission that answers late: the post returns on the result page.
    forum().setDelay(QStringLiteral("POST post.php"), 800);
    window().PostReply(ForumPageUrl(forum().loginUrl(), thread), QStringLiteral("late"));
    EXPECT_EQ(forum().replies().size(), 1);
    EXPECT_TRUE(title().contains(QStringLiteral("非常感谢")));

    // A login whose answer is late: the wait after the click ends on the message page.
    forum().setDelay(QStringLiteral("POST logging.php"), 800);
    // An address not logged in before, so the form is posted again and the wait after the click
    // must end on the late message page.
    window().Login(forum().loginUrl(QStringLiteral("again")), QStringLiteral("alice"), stored(QStringLiteral("secret-a")));
    EXPECT_TRUE(title().contains(QStringLiteral("欢迎您回来")));
}

TEST_F(PageDriverTest, OperationsWorkFromATimerTickAndFromAButtonClick)
{
    forum().addThread(QStringLiteral("alice"), QStringLiteral("entry"));
    QPushButton button;
    int results[2] = {-1, -1};
    // Logs in, reads the listing and checks the inbox inside guarded. The result is 1 only when
    // the listing has two rows with four cells and the inbox holds nothing new.
    auto readListing = [this](int &result) {
        guarded(&window(), [&] {
            loginAlice();
            TTopicRows rows;
            int rowCount = 32;
            result = window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount) == 4 && rowCount == 2 &&
                     window().CheckInbox(forum().loginUrl()) == false;
        });
    };
    // The click handler runs the same work as the timer tick, writing to the second slot.
    QObject::connect(&button, &QPushButton::clicked, [&] { readListing(results[1]); });

    button.show();
    QEventLoop loop;
    // One after the other: the tick's work first, then a click delivered from the event loop.
    QTimer::singleShot(10, &loop, [&] {
        readListing(results[0]);
        QTimer::singleShot(10, &loop, [&] {
            QTest::mouseClick(&button, Qt::LeftButton);
            loop.quit();
        });
    });
    // A 60-second quit, so a hang fails the checks instead of blocking the run.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    // Neither run showed a message box.
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(PageDriverTest, OperationStartedInsideAnotherOnesWaitEndsTheOuterOneSilently)
{
    // As when a window opened from inside a pass's wait drives the browser: the inner operation
    // works, and the outer one must not go on with a page it did not open.
    forum().withhold(QStringLiteral("GET my.php"));
    forum().setInboxCount(QStringLiteral("alice"), 3);
    loginAlice();
    bool inner = false;
    QTimer poll;
    // The inner inbox check starts from inside the outer read's wait, as soon as the listing is
    // requested.
    onceRequested(poll, forum(), QStringLiteral("GET my.php?item=threads"),
                  [&] { guarded(&window(), [&] { inner = window().CheckInbox(forum().loginUrl()); }); });
    TTopicRows rows;
    int rowCount = 32;
    // The outer read ends with SilentAbort instead of an error message and leaves rowCount
    // untouched.
    EXPECT_THROW(window().ReadTopicTable(forum().loginUrl(), true, rows, rowCount), SilentAbort);
    EXPECT_TRUE(inner);
    EXPECT_EQ(rowCount, 32);
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(PageDriverTest, PagesOfNoUserUseTheQuenloProfileEachUserOneOfItsOwnAndNoneNamesTheEngine)
{
    // Before any login the driver uses a named profile stored on disk in the cookies folder under
    // the user's home.
    window().pageDriver()->navigate(forum().pageUrl(QStringLiteral("index.php")));
    window().WaitBrowser(false);
    QWebEngineProfile *quenlo = window().pageDriver()->page()->profile();
    EXPECT_EQ(quenlo->storageName(), QStringLiteral("Quenlo"));
    EXPECT_FALSE(quenlo->isOffTheRecord());
    EXPECT_EQ(quenlo->persistentStoragePath(), GetCookiesFolder());
    EXPECT_TRUE(GetCookiesFolder().startsWith(qEnvironmentVariable("HOME") + QLatin1Char('/')));

    loginAlice();
    QWebEngineProfile *alice = window().pageDriver()->page()->profile();
    EXPECT_NE(alice, quenlo);
    EXPECT_TRUE(alice->isOffTheRecord());  // a login lasts as long as the run
    EXPECT_EQ(window().wbbMain->page(), window().pageDriver()->page());
    // The user agent must begin like a common browser's and must not name the engine.
    const QString agent = window().pageDriver()->runScript(QStringLiteral("userAgent")).toString();
    EXPECT_TRUE(agent.startsWith(QStringLiteral("Mozilla/5.0"))) << agent.toStdString();
    EXPECT_FALSE(agent.contains(QStringLiteral("QtWebEngine"))) << agent.toStdString();
    // A login at another address gets a profile of its own, and logging in at the first address
    // again goes back to alice's profile.
    loginAlice(QStringLiteral("other"));
    EXPECT_NE(window().pageDriver()->page()->profile(), alice);
    loginAlice();
    EXPECT_EQ(window().pageDriver()->page()->profile(), alice);
}

} // namespace
