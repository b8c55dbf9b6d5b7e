// The automation end to end: the toggle, the two timers and their passes, driving the real
// embedded browser against the test forum.

#include "support/WindowFixture.h"

#include "browser/PageDriver.h"
#include "browser/core/Addresses.h"
#include "browser/core/BlockingPause.h"
#include "forms/TfrmMain.h"
#include "resources/Texts.h"
#include "store/Errors.h"
#include "store/MessageFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Account = SeedAccount;
using Watched = SeedWatch;

class Automation : public WindowFixture
{
protected:
    Automation() : WindowFixture(Home::OfTheProgram) {}

    void SetUp() override
    {
        WindowFixture::SetUp();
        recordPauses();
    }

    static QString thread(TestForum &f, const QString &owner, const QString &title, const QString &lastPoster)
    {
        const QString link = f.addThread(owner, title);
        f.setLastPoster(link, lastPoster);
        return link;
    }

    TfrmTopicManager &openWindow(const QStringList &commonReplies = {QStringLiteral("顶")})
    {
        makeWindow().FormCreate();
        window().lsbCommond->clear();
        window().lsbCommond->addItems(commonReplies);
        window().show();
        return window();
    }

    QVector<LogLine> log() const { return logLines(window().memLog); }

    // The messages of the log lines (what stands before the six spaces and the time).
    QStringList logMessages() const
    {
        QStringList messages;
        for (const LogLine &l : log())
            messages << l.text.left(l.text.indexOf(QStringLiteral("      ")));
        return messages;
    }

    QStringList entries() const { return itemTexts(window().lsbNew); }

    // What reached these forums, in order: each reply as "<thread link> <user>", each login as
    // its user (" refused" behind a refused one).
    static QStringList repliesTo(const QList<const TestForum *> &forums)
    {
        QStringList replies;
        for (const TestForum *f : forums)
            for (const TestForum::Reply &r : f->replies())
                replies << r.threadLink + QLatin1Char(' ') + r.user;
        return replies;
    }
    static QStringList loginsTo(const QList<const TestForum *> &forums)
    {
        QStringList logins;
        for (const TestForum *f : forums)
            for (const TestForum::LoginAttempt &l : f->logins())
                logins << l.user + (l.accepted ? QString() : QStringLiteral(" refused"));
        return logins;
    }

    // The user's click, after the idle-time update that comes before every click.
    void clickAuto()
    {
        window().dsAutoUpdate();
        click(window().btnAuto);
    }
};

const QColor blue(0, 0, 255);
const QColor red(255, 0, 0);

} // namespace

// ---------------------------------------------------------------------------------------------
// Start, the first watch pass and what it reports

TEST_F(Automation, StartByClickRunsTheFirstWatchPassAndArmsBothTimers)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString other = thread(f, QStringLiteral("alice"), QStringLiteral("别人回了"), QStringLiteral("bob"));
    const QString own = thread(f, QStringLiteral("alice"), QStringLiteral("自己回的"), QStringLiteral("xALICEy"));
    const QString stored = thread(f, QStringLiteral("alice"), QStringLiteral("看过了"), QStringLiteral("Carol"));
    const QString unwatched = thread(f, QStringLiteral("alice"), QStringLiteral("没盯"), QStringLiteral("dave"));
    const QString accented = thread(f, QStringLiteral("alice"), QStringLiteral("重音"), QStringLiteral("émile"));
    const QString fullWidth = thread(f, QStringLiteral("alice"), QStringLiteral("全角"), QStringLiteral("ｂｏｂ"));
    const QString cyrillic = thread(f, QStringLiteral("alice"), QStringLiteral("西里尔"), QStringLiteral("Дима"));
    const QString capital = thread(f, QStringLiteral("alice"), QStringLiteral("大写"), QStringLiteral("Émile"));
    const QString elsewhere = thread(f, QStringLiteral("alice"), QStringLiteral("别的论坛"), QStringLiteral("erin"));
    f.setInboxCount(QStringLiteral("alice"), 3);
    Q_UNUSED(unwatched);
    const QString login = f.loginUrl();
    writeDatabase({{QStringLiteral("甲"), login, QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, false, true},
                   {QStringLiteral("乙"), QStringLiteral("http://127.0.0.1:1/logging.php"), QStringLiteral("u"),
                    QStringLiteral("p"), 0, 10, false, false}},
                  {{QStringLiteral("甲"), other, QString()},
                   {QStringLiteral("甲"), own, QString()},
                   {QStringLiteral("甲"), stored, QStringLiteral("cAROL")},
                   // Stored as the cell shows it, or as its upper case: no news, whatever the
                   // letters. Beyond that only A to Z are compared without case: "émile" is
                   // neither "Émile" nor "ÉMILE".
                   {QStringLiteral("甲"), accented, QStringLiteral("émile")},
                   {QStringLiteral("甲"), fullWidth, QStringLiteral("ｂｏｂ")},
                   {QStringLiteral("甲"), cyrillic, QStringLiteral("ДИМА")},
                   {QStringLiteral("甲"), capital, QStringLiteral("émile")},
                   {QStringLiteral("乙"), elsewhere, QString()}});
    openWindow();
    window().lsbNew->addItem(QStringLiteral("上次的"));  // a start empties the list
    window().dsBBS->setCurrentRow(1);  // the reply period comes from the first account all the same

    clickAuto();

    EXPECT_TRUE(window().isRunning());
    EXPECT_FALSE(window().isBusy());
    EXPECT_EQ(window().btnAuto->text(), Texts::stopCaption());
    EXPECT_EQ(window().dsAuto->text(), Texts::startCaption());
    EXPECT_TRUE(window().tmCheck->isActive());
    EXPECT_EQ(window().tmCheck->interval(), 300000);
    EXPECT_TRUE(window().tmReply->isActive());
    EXPECT_EQ(window().tmReply->interval(), 30 * 60 * 1000);  // the first account's, for every account
    EXPECT_EQ(window().dsBBS->currentRow(), 0);

    const QString host = login.mid(7, login.lastIndexOf(QLatin1Char('/')) - 7);
    const QStringList expected{QStringLiteral("别人回了    bob"), QStringLiteral("大写    Émile"),
                               QStringLiteral("您甲论坛上有新短消息")};
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(window().IsNewReplyLink(QStringLiteral("Http://") + host + QLatin1Char('/') + other));
    EXPECT_TRUE(window().IsNewReplyLink(QStringLiteral("Http://") + host + QStringLiteral("/pm.php?folder=inbox")));
    EXPECT_FALSE(window().lblHint->isHidden());
    EXPECT_EQ(logMessages(), (QStringList{QStringLiteral("<C>:正在检查甲论坛贴子..."), Texts::allChecksDone()}));
    for (const LogLine &l : log())
        EXPECT_EQ(l.colour, blue) << l.text.toStdString();

    // The next pass finds the same news: no second entry. Each account, watched or not, is
    // followed by half a second.
    // The window comes back from the notification area while the hint shows.
    pauses.clear();
    window().hide();
    window().tmCheckTimer();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(pauses, (QVector<int>{500, 500}));
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(window().tmCheck->isActive());
    EXPECT_EQ(logMessages().count(Texts::allChecksDone()), 2);
}

TEST_F(Automation, EmptyCommonRepliesNeitherStartsNorStops)
{
    writeDatabase({{QStringLiteral("甲"), QStringLiteral("http://127.0.0.1:1/logging.php"), QStringLiteral("u"),
                    QStringLiteral("p"), 0, 30, false, false}},
                  {});
    openWindow({});
    window().lblHint->show();
    clickAuto();
    EXPECT_TRUE(window().lblHint->isHidden());
    EXPECT_FALSE(window().isRunning());
    EXPECT_FALSE(window().tmCheck->isActive());

    window().lsbCommond->addItem(QStringLiteral("顶"));
    clickAuto();  // no AutoWatch account: the first pass opens no page
    ASSERT_TRUE(window().isRunning());
    window().lsbCommond->clear();
    clickAuto();
    EXPECT_TRUE(window().isRunning());
    EXPECT_EQ(window().btnAuto->text(), Texts::stopCaption());
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 2);
    for (const auto &s : shown)
        EXPECT_EQ(s.text, Texts::needCommonReply());
}

TEST_F(Automation, ToggleIsEnabledOnlyWithAnAccountInBrowseState)
{
    writeDatabase({{QStringLiteral("甲"), QStringLiteral("http://127.0.0.1:1/logging.php"), QStringLiteral("u"),
                    QStringLiteral("p"), 0, 30, false, false}},
                  {});
    openWindow();
    window().dsAutoUpdate();
    EXPECT_TRUE(window().btnAuto->isEnabled());
    window().dsBBS->append();
    window().dsAutoUpdate();
    EXPECT_FALSE(window().btnAuto->isEnabled());  // being added
    window().dsBBS->cancel();
    window().dsAutoUpdate();
    ASSERT_TRUE(window().btnAuto->isEnabled());

    clickAuto();
    ASSERT_TRUE(window().isRunning());
    window().dsBBS->edit();
    window().dsAutoUpdate();
    EXPECT_FALSE(window().btnAuto->isEnabled());  // also while running
    window().dsBBS->cancel();
    window().dsAutoUpdate();
    EXPECT_TRUE(window().btnAuto->isEnabled());
    clickAuto();
    EXPECT_FALSE(window().isRunning());
    EXPECT_EQ(window().btnAuto->text(), Texts::startCaption());
    EXPECT_FALSE(window().tmCheck->isActive());
    EXPECT_FALSE(window().tmReply->isActive());

    window().dsBBS->deleteCurrent();  // no account left
    window().dsAutoUpdate();
    EXPECT_FALSE(window().btnAuto->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// A failed login

TEST_F(Automation, WrongPasswordReportsStopsAndEndsThePassOnThatAccount)
{
    TestForum &good = forum(0);
    good.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString news = thread(good, QStringLiteral("alice"), QStringLiteral("有人回"), QStringLiteral("bob"));
    TestForum &bad = forum(1);
    bad.addUser(QStringLiteral("carl"), QStringLiteral("right"));
    thread(bad, QStringLiteral("carl"), QStringLiteral("帖"), QStringLiteral("dora"));
    writeDatabase({{QStringLiteral("甲"), good.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, false, true},
                   {QStringLiteral("乙"), bad.loginUrl(), QStringLiteral("carl"), QStringLiteral("wrong"), 0, 30, false, true},
                   {QStringLiteral("丙"), good.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, false, true}},
                  {{QStringLiteral("甲"), news, QString()}});
    openWindow();

    clickAuto();

    const QString failure = Texts::loginFailed().arg(QStringLiteral("乙"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("有人回    bob"), failure}));
    EXPECT_FALSE(window().isRunning());
    EXPECT_FALSE(window().isBusy());
    EXPECT_EQ(window().btnAuto->text(), Texts::startCaption());
    EXPECT_FALSE(window().tmCheck->isActive());
    EXPECT_FALSE(window().tmReply->isActive());
    const QString goodHost = good.loginUrl().mid(7, good.loginUrl().lastIndexOf(QLatin1Char('/')) - 7);
    const QString badHost = bad.loginUrl().mid(7, bad.loginUrl().lastIndexOf(QLatin1Char('/')) - 7);
    EXPECT_TRUE(window().IsLoginHost(goodHost, QStringLiteral("alice")));
    EXPECT_FALSE(window().IsLoginHost(badHost, QStringLiteral("carl")));
    EXPECT_EQ(logMessages(), (QStringList{QStringLiteral("<C>:正在检查甲论坛贴子..."), failure}));
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(1).colour, red);

    // The watch set stayed on the failed account: the next pass begins there, fills the login
    // form again (the host was forgotten) and appends the same failure once more.
    const int attempts = int(bad.logins().size());
    window().tmCheckTimer();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("有人回    bob"), failure, failure}));
    EXPECT_EQ(int(bad.logins().size()), attempts + 1);
    EXPECT_EQ(logMessages().count(QStringLiteral("<C>:正在检查甲论坛贴子...")), 1);
    EXPECT_FALSE(window().tmCheck->isActive());
}

TEST_F(Automation, AfterAFailedListingAnAddressStoredWithCharactersAroundItLogsInAgainAtTheCleanAddress)
{
    // The browser drops the no-break space itself but keeps the \x01, and the host key is built
    // from the stored text: only the program's own trimming makes the login page, the host that
    // the login records and the host that the failed listing forgets the same.
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString news = thread(f, QStringLiteral("alice"), QStringLiteral("有人回"), QStringLiteral("bob"));
    f.setInboxCount(QStringLiteral("alice"), 1);
    const QString login = f.loginUrl();
    writeDatabase({{QStringLiteral("甲"), QStringLiteral("\u00A0") + login + QStringLiteral("\x01"), QStringLiteral("alice"),
                    QStringLiteral("pw"), 0, 30, false, true}},
                  {{QStringLiteral("甲"), news, QString()}});
    openWindow();
    const QString host = login.mid(7, login.lastIndexOf(QLatin1Char('/')) - 7);
    const auto loginPageRequests = [&f] {
        QStringList found;
        for (const QString &r : f.requests())
            if (r.startsWith(QLatin1String("GET logging.php")))
                found << r;
        return found;
    };

    f.setListingTable(false);
    clickAuto();
    ASSERT_EQ(entries(), QStringList{Texts::loginFailed().arg(QStringLiteral("甲"))});
    ASSERT_FALSE(window().isRunning());
    EXPECT_FALSE(window().IsLoginHost(host, QStringLiteral("alice")));

    f.setListingTable(true);
    clickAuto();

    const auto logins = f.logins();
    ASSERT_EQ(logins.size(), 2);
    for (const auto &l : logins)
        EXPECT_TRUE(l.accepted);
    EXPECT_EQ(loginPageRequests(), QStringList(2, QStringLiteral("GET logging.php?action=login")));
    EXPECT_TRUE(window().isRunning());
    EXPECT_TRUE(window().IsLoginHost(host, QStringLiteral("alice")));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("有人回    bob"), QStringLiteral("您甲论坛上有新短消息")}));
    EXPECT_TRUE(window().IsNewReplyLink(QStringLiteral("Http://") + host + QLatin1Char('/') + news));
    EXPECT_TRUE(window().IsNewReplyLink(QStringLiteral("Http://") + host + QStringLiteral("/pm.php?folder=inbox")));
}

// ---------------------------------------------------------------------------------------------
// The reply pass

TEST_F(Automation, ReplyPassBumpsEachWatchedThreadOfEachAutoReplyAccount)
{
    TestForum &f = forum(0);
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    f.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    // Last posts by the users themselves: the first watch pass reports nothing.
    const QString t1 = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const QString t2 = thread(f, QStringLiteral("alice"), QStringLiteral("二"), QStringLiteral("alice"));
    const QString t3 = thread(f, QStringLiteral("alice"), QStringLiteral("三"), QStringLiteral("alice"));
    const QString t4 = thread(f, QStringLiteral("bob"), QStringLiteral("四"), QStringLiteral("bob"));
    // Another forum host: a folder of the same forum, where the same user logs in again.
    const QString qLogin = f.loginUrl(QStringLiteral("q"));
    const QString u1 = thread(f, QStringLiteral("alice"), QStringLiteral("引号"), QStringLiteral("alice"));
    const QString u2 = thread(f, QStringLiteral("alice"), QStringLiteral("双引号"), QStringLiteral("alice"));
    const QString u3 = thread(f, QStringLiteral("alice"), QStringLiteral("无引号"), QStringLiteral("alice"));
    const QString quoted = QStringLiteral("a'b");
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 2, 30, true, true},
                   {QStringLiteral("乙"), f.loginUrl(), QStringLiteral("bob"), QStringLiteral("pw"), 0, 30, false, false},
                   {quoted, qLogin, QStringLiteral("alice"), QStringLiteral("pw"), -5, 30, true, true}},
                  {{QStringLiteral("甲"), t1, QString()},
                   {QStringLiteral("甲"), t2, QString()},
                   {QStringLiteral("甲"), t3, QString()},
                   {QStringLiteral("乙"), t4, QString()},
                   {quoted, u1, QString()},
                   {QStringLiteral("a''b"), u2, QString()},
                   {QStringLiteral("ab"), u3, QString()}});
    openWindow({QStringLiteral("第一行#$D#$A第二行")});
    clickAuto();  // the first watch pass logs both forums in
    ASSERT_TRUE(window().isRunning());
    ASSERT_EQ(entries(), QStringList());
    const QString host = f.loginUrl().mid(7, f.loginUrl().lastIndexOf(QLatin1Char('/')) - 7);
    // Listed threads are left alone; the address is compared without ASCII case.
    window().AddNewReply(QStringLiteral("二    有人"), (QStringLiteral("Http://") + host + QLatin1Char('/') + t2).toUpper());
    const int logBefore = logMessages().size();
    pauses.clear();

    window().tmReplyTimer();

    const QString text = QStringLiteral("第一行\r\n第二行");
    QStringList links;
    for (const auto &r : f.replies()) {
        links << r.threadLink;
        EXPECT_EQ(r.user, QStringLiteral("alice"));
        EXPECT_EQ(r.message, text);
    }
    // t2 is listed as news; t4 belongs to an account without AutoReply; of the forum names
    // a'b, a''b and ab only the first is the account's.
    EXPECT_EQ(links, (QStringList{t1, t3, u1}));
    // Half a second before each form goes, then the account's limit; a negative one is none.
    EXPECT_EQ(pauses, (QVector<int>{500, 2000, 500, 2000, 500, 0}));

    EXPECT_EQ(logMessages().mid(logBefore),
              (QStringList{QStringLiteral("<R>:正在回复甲论坛贴子..."), QStringLiteral("<R>:正在回复a'b论坛贴子..."),
                           Texts::allRepliesDone()}));
    EXPECT_TRUE(window().tmReply->isActive());
    EXPECT_FALSE(window().isBusy());
}

TEST_F(Automation, ReplyPassNamesEachThreadThatGotNoReplyAndCountsOnlyThoseTried)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString withForm = thread(f, QStringLiteral("alice"), QStringLiteral("有表单"), QStringLiteral("alice"));
    const QString closed = thread(f, QStringLiteral("alice"), QStringLiteral("已关闭"), QStringLiteral("alice"));
    const QString listed = thread(f, QStringLiteral("alice"), QStringLiteral("有新回复"), QStringLiteral("alice"));
    f.setPage(closed, QStringLiteral("<p>此主题已关闭，不能回复。</p>"));  // a thread page without the reply form
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 1, 30, true, true}},
                  {{QStringLiteral("甲"), withForm, QString()},
                   {QStringLiteral("甲"), closed, QString()},
                   {QStringLiteral("甲"), listed, QString()}});
    openWindow();
    clickAuto();  // the first watch pass logs in
    ASSERT_TRUE(window().isRunning());
    window().AddNewReply(QStringLiteral("有新回复    bob"), ForumPageUrl(f.loginUrl(), listed));  // not tried
    const int logBefore = log().size();
    pauses.clear();

    window().tmReplyTimer();

    ASSERT_EQ(f.replies().size(), 1);
    EXPECT_EQ(f.replies().at(0).threadLink, withForm);
    EXPECT_EQ(f.requestCount(QStringLiteral("GET ") + closed), 1) << "the closed thread was visited";
    EXPECT_EQ(pauses, (QVector<int>{500, 1000, 1000})) << "the pause follows the closed thread too";
    const QVector<LogLine> lines = log().mid(logBefore);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(logMessages().mid(logBefore),
              (QStringList{QStringLiteral("<R>:正在回复甲论坛贴子..."),
                           Texts::replyNotSent().arg(QStringLiteral("甲"), ForumPageUrl(f.loginUrl(), closed)),
                           Texts::repliesPartlyDone().arg(2).arg(1)}));
    EXPECT_EQ(lines.at(1).colour, red);
    EXPECT_EQ(lines.at(2).colour, red);
    EXPECT_TRUE(window().tmReply->isActive());
    EXPECT_FALSE(window().isBusy());
}

TEST_F(Automation, EveryCommonReplyCanBeDrawn)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    QVector<Watched> watched;
    for (int i = 0; i < 24; ++i)
        watched.append({QStringLiteral("甲"), thread(f, QStringLiteral("alice"), QStringLiteral("帖%1").arg(i),
                                                    QStringLiteral("alice")), QString()});
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                  watched);
    const QStringList replies{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    openWindow(replies);
    clickAuto();
    window().tmReplyTimer();

    // 24 uniform draws miss one of three replies once in about 5000 runs.
    QSet<QString> drawn;
    for (const auto &r : f.replies())
        drawn.insert(r.message);
    EXPECT_EQ(f.replies().size(), 24);
    EXPECT_EQ(drawn, QSet<QString>(replies.begin(), replies.end()));
}

// ---------------------------------------------------------------------------------------------
// Several accounts on one forum, host name, folder or port

TEST_F(Automation, TwoUsersOfOneLoginAddressAreEachWatchedAndRepliedAsThemselves)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw-a"));
    f.addUser(QStringLiteral("bob"), QStringLiteral("pw-b"));
    const QString aliceThread = thread(f, QStringLiteral("alice"), QStringLiteral("甲的主题"), QStringLiteral("alice"));
    const QString bobNews = thread(f, QStringLiteral("bob"), QStringLiteral("乙有人回"), QStringLiteral("carol"));
    const QString bobThread = thread(f, QStringLiteral("bob"), QStringLiteral("乙的主题"), QStringLiteral("bob"));
    f.setInboxCount(QStringLiteral("bob"), 2);
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw-a"), 0, 30, true, true},
                   {QStringLiteral("乙"), f.loginUrl(), QStringLiteral("bob"), QStringLiteral("pw-b"), 0, 30, true, true}},
                  {{QStringLiteral("甲"), aliceThread, QString()},
                   {QStringLiteral("乙"), bobNews, QString()},
                   {QStringLiteral("乙"), bobThread, QString()}});
    openWindow();

    clickAuto();
    ASSERT_TRUE(window().isRunning());
    // bob's listing and bob's inbox, under 乙; nothing of alice's has news.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("乙有人回    carol"), QStringLiteral("您乙论坛上有新短消息")}));

    window().tmReplyTimer();
    EXPECT_EQ(repliesTo({&f}), (QStringList{aliceThread + QStringLiteral(" alice"), bobThread + QStringLiteral(" bob")}));
    EXPECT_EQ(logMessages().last(), Texts::allRepliesDone());

    // Each user logged in once, however often the work went from one to the other.
    window().tmCheckTimer();
    window().tmReplyTimer();
    EXPECT_EQ(loginsTo({&f}), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    EXPECT_EQ(f.replies().size(), 4);
    for (const TestForum::Reply &r : f.replies())
        EXPECT_EQ(r.user, r.threadLink == aliceThread ? QStringLiteral("alice") : QStringLiteral("bob")) << r.threadLink.toStdString();
    EXPECT_TRUE(window().isRunning());
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(Automation, UsersOnFoldersPortsOrHostNamesOfTheirOwnActAsThemselvesAndLogInOnce)
{
    struct Case
    {
        const char *name;
        bool oneForum;      // both accounts on one forum, in two folders
        bool byLocalhost;   // the second forum addressed by another host name
    };
    const Case cases[] = {
        {"two folders of one forum", true, false},
        {"two ports of one host name", false, false},
        {"two host names", false, true},
    };
    int next = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestForum &a = forum(next++);
        TestForum &b = c.oneForum ? a : forum(next++);
        a.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        b.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        const QString aliceThread = thread(a, QStringLiteral("alice"), QStringLiteral("甲的主题"), QStringLiteral("alice"));
        const QString bobThread = thread(b, QStringLiteral("bob"), QStringLiteral("乙的主题"), QStringLiteral("bob"));
        const QString aliceLogin = a.loginUrl(c.oneForum ? QStringLiteral("a") : QString());
        QString bobLogin = b.loginUrl(c.oneForum ? QStringLiteral("b") : QString());
        if (c.byLocalhost)
            bobLogin.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QFile::remove(QString::fromLatin1(Database::fileName));  // each case with its own two accounts
        writeDatabase({{QStringLiteral("甲"), aliceLogin, QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, true},
                       {QStringLiteral("乙"), bobLogin, QStringLiteral("bob"), QStringLiteral("pw"), 0, 30, true, true}},
                      {{QStringLiteral("甲"), aliceThread, QString()}, {QStringLiteral("乙"), bobThread, QString()}});
        openWindow();

        clickAuto();
        window().tmReplyTimer();
        a.setLastPoster(aliceThread, QStringLiteral("dave"));
        b.setLastPoster(bobThread, QStringLiteral("erin"));
        window().tmCheckTimer();

        // Each thread bumped by its own user, each user's news seen in the second pass.
        const QList<const TestForum *> forums = c.oneForum ? QList<const TestForum *>{&a} : QList<const TestForum *>{&a, &b};
        EXPECT_EQ(repliesTo(forums), (QStringList{aliceThread + QStringLiteral(" alice"), bobThread + QStringLiteral(" bob")}));
        EXPECT_EQ(entries(), (QStringList{QStringLiteral("甲的主题    dave"), QStringLiteral("乙的主题    erin")}));
        EXPECT_TRUE(window().isRunning());
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
        // One login each over the three passes.
        EXPECT_EQ(loginsTo(forums), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
        closeWindow();
    }
}

// ---------------------------------------------------------------------------------------------
// Account changes while the automation runs

namespace {

int rowOf(TfrmTopicManager &window, const QString &bbs)
{
    for (int r = 0; r < window.dsBBS->recordCount(); ++r)
        if (window.dsBBS->value(r, QStringLiteral("BBS")).toString() == bbs)
            return r;
    return -1;
}

// Deletes the account as the user does: its row, then 删除, answered OK.
void deleteAccount(TfrmTopicManager &window, const QString &bbs)
{
    window.dsBBS->setCurrentRow(rowOf(window, bbs));
    window.actDeleteExecute();
}

void typeInto(QLineEdit *box, const QString &text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

TEST_F(Automation, EachPassTakesTheAccountsAsSavedWhenItStarts)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString a = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const QString b = thread(f, QStringLiteral("alice"), QStringLiteral("二"), QStringLiteral("alice"));
    const QString c = thread(f, QStringLiteral("alice"), QStringLiteral("三"), QStringLiteral("alice"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, true},
                   {QStringLiteral("乙"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false},
                   {QStringLiteral("丙"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, true}},
                  {{QStringLiteral("甲"), a, QString()}, {QStringLiteral("乙"), b, QString()}, {QStringLiteral("丙"), c, QString()}});
    openWindow();
    clickAuto();
    ASSERT_TRUE(window().isRunning());
    EXPECT_EQ(logMessages().count(QStringLiteral("<C>:正在检查丙论坛贴子...")), 1);
    window().tmReplyTimer();
    ASSERT_EQ(f.replies().size(), 3);

    // While it runs: 乙 deleted, 丙's two boxes cleared and saved, 甲's pause changed and saved.
    deleteAccount(window(), QStringLiteral("乙"));
    window().dsBBS->setCurrentRow(rowOf(window(), QStringLiteral("丙")));
    QTest::mouseClick(window().DBCheckBox1, Qt::LeftButton);
    QTest::mouseClick(window().DBCheckBox2, Qt::LeftButton);
    window().actSaveExecute();
    window().dsBBS->setCurrentRow(rowOf(window(), QStringLiteral("甲")));
    typeInto(window().DBEdit5, QStringLiteral("4"));
    window().actSaveExecute();
    EXPECT_EQ(MessageBox::takeShown().size(), 1);  // the delete's question, answered OK
    ASSERT_TRUE(window().isRunning());

    pauses.clear();
    window().tmReplyTimer();
    window().tmCheckTimer();

    QStringList links;
    for (const auto &r : f.replies())
        links << r.threadLink;
    EXPECT_EQ(links, (QStringList{a, b, c, a}));
    EXPECT_TRUE(pauses.contains(4000));
    EXPECT_EQ(logMessages().count(QStringLiteral("<R>:正在回复甲论坛贴子...")), 2);
    EXPECT_EQ(logMessages().count(QStringLiteral("<R>:正在回复丙论坛贴子...")), 1);
    EXPECT_EQ(logMessages().count(QStringLiteral("<C>:正在检查甲论坛贴子...")), 2);
    EXPECT_EQ(logMessages().count(QStringLiteral("<C>:正在检查丙论坛贴子...")), 1);
}

TEST_F(Automation, APassResumesAtTheAccountWhereTheLastOneEndedOrTheOneAfterIt)
{
    struct Case { const char *name; QStringList deleted; bool mendSecond; };
    const Case cases[] = {
        // The pass ended on 乙, now the first row: it begins there, with the mended address.
        {"the account before it deleted", {QStringLiteral("甲")}, true},
        // 乙 itself gone: it begins at 丙, now the first and only row.
        {"the account itself deleted", {QStringLiteral("甲"), QStringLiteral("乙")}, false},
    };
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString a = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const QString b = thread(f, QStringLiteral("alice"), QStringLiteral("二"), QStringLiteral("alice"));
    const QString c = thread(f, QStringLiteral("alice"), QStringLiteral("三"), QStringLiteral("alice"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        closeWindow();
        QFile::remove(QStringLiteral("DB.mdb"));
        writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false},
                       {QStringLiteral("乙"), QStringLiteral("nohost"), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false},
                       {QStringLiteral("丙"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                      {{QStringLiteral("甲"), a, QString()}, {QStringLiteral("乙"), b, QString()}, {QStringLiteral("丙"), c, QString()}});
        openWindow();
        clickAuto();
        const int before = int(f.replies().size());
        EXPECT_THROW(window().tmReplyTimer(), QuenloError);  // ends on 乙's address
        ASSERT_EQ(int(f.replies().size()), before + 1);

        for (const QString &name : k.deleted)
            deleteAccount(window(), name);
        if (k.mendSecond) {
            window().dsBBS->setCurrentRow(rowOf(window(), QStringLiteral("乙")));
            typeInto(window().DBEdit2, f.loginUrl());
            window().actSaveExecute();
        }
        window().tmReplyTimer();

        QStringList links;
        for (const auto &r : f.replies().mid(before + 1))
            links << r.threadLink;
        EXPECT_EQ(links, (k.mendSecond ? QStringList{b, c} : QStringList{c}));
        EXPECT_EQ(logMessages().count(Texts::allRepliesDone()), 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Stops, ticks and the grid double click while a pass waits for a page

namespace {

// Runs `action` once, the first time the browser finishes a page whose address contains `part`.
void onFirstPage(TfrmTopicManager &window, const QString &part, std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(window.wbbMain, &QWebEngineView::loadFinished, &window,
                     [&window, part, action = std::move(action), done](bool) {
                         if (*done || !window.wbbMain->url().toString().contains(part))
                             return;
                         *done = true;
                         action();
                     });
}

} // namespace

TEST_F(Automation, StopDuringReplyPassEndsItAtTheNextThread)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    QStringList links;
    for (int i = 0; i < 3; ++i)
        links << thread(f, QStringLiteral("alice"), QStringLiteral("帖%1").arg(i), QStringLiteral("alice"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                  {{QStringLiteral("甲"), links[0], QString()},
                   {QStringLiteral("甲"), links[1], QString()},
                   {QStringLiteral("甲"), links[2], QString()}});
    openWindow();
    clickAuto();
    ASSERT_TRUE(window().isRunning());

    bool toggleEnabledWhileFinishing = true;
    onFirstPage(window(), links[0], [&] {
        clickAuto();  // stop while the first thread's page is open
        window().dsAutoUpdate();
        toggleEnabledWhileFinishing = window().btnAuto->isEnabled();
    });
    window().tmReply->setInterval(10);  // the pass comes through a real tick
    window().tmReply->start();
    ASSERT_TRUE(pollUntil([&] { return !window().isRunning() && !window().isBusy(); }));

    const auto posted = f.replies();
    ASSERT_EQ(posted.size(), 1);  // the reply under way was completed
    EXPECT_EQ(posted.at(0).threadLink, links[0]);
    EXPECT_FALSE(toggleEnabledWhileFinishing);
    EXPECT_FALSE(logMessages().contains(Texts::allRepliesDone()));
    EXPECT_FALSE(window().tmReply->isActive());
    EXPECT_FALSE(window().tmCheck->isActive());
    window().dsAutoUpdate();
    EXPECT_TRUE(window().btnAuto->isEnabled());
}

// 退出 while a reply pass waits for a thread's page, with a user name typed meanwhile: the
// question comes inside the wait. Gone back, the pass runs to its end and the typing stays;
// saved, the change reaches the file and the window closes.
TEST_F(Automation, ExitDuringAPassAsksAboutTypedChangesInsideTheWait)
{
    for (const MessageBox::Answer answer : {MessageBox::Answer::Cancel, MessageBox::Answer::Ok}) {
        const bool goBack = answer == MessageBox::Answer::Cancel;
        SCOPED_TRACE(goBack ? "go back" : "save");
        TestForum &f = forum();
        f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        QStringList links;
        for (int i = 0; i < 2; ++i)
            links << thread(f, QStringLiteral("alice"), QStringLiteral("帖%1").arg(i), QStringLiteral("alice"));
        QFile::remove(QStringLiteral("DB.mdb"));
        writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                      {{QStringLiteral("甲"), links[0], QString()}, {QStringLiteral("甲"), links[1], QString()}});
        openWindow();
        clickAuto();
        ASSERT_TRUE(window().isRunning());
        const int before = f.replies().size();

        QList<MessageBox::Shown> shown;
        bool visibleAfterExit = false;
        onFirstPage(window(), links[0], [&] {
            typeInto(window().DBEdit3, QStringLiteral("newname"));
            MessageBox::setNextAnswer(answer);
            click(window().btnExit);
            shown = MessageBox::takeShown();
            visibleAfterExit = window().isVisible();
        });
        window().tmReplyTimer();
        ASSERT_TRUE(pollUntil([&] { return !window().isBusy(); }));

        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, Texts::saveAccountsQuestion());
        EXPECT_EQ(visibleAfterExit, goBack);
        const QString userInFile = queryFile(QStringLiteral("SELECT UserID FROM BBS")).value(0).value(0).toString();
        EXPECT_EQ(userInFile, goBack ? QStringLiteral("alice") : QStringLiteral("newname"));
        if (goBack) {
            EXPECT_EQ(f.replies().size(), before + 2);
            EXPECT_EQ(window().DBEdit3->text(), QStringLiteral("newname"));
            EXPECT_TRUE(window().isVisible());
        }
        closeWindow();
    }
}

TEST_F(Automation, StopDuringWatchPassEndsItAtTheNextRow)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString news = thread(f, QStringLiteral("alice"), QStringLiteral("有人回"), QStringLiteral("bob"));
    f.setInboxCount(QStringLiteral("alice"), 2);
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, false, true}},
                  {{QStringLiteral("甲"), news, QString()}});
    openWindow();
    onFirstPage(window(), QStringLiteral("my.php?item=threads"), [&] {
        clickAuto();
        window().hide();  // in the notification area
    });

    clickAuto();

    EXPECT_FALSE(window().isRunning());
    EXPECT_FALSE(window().isBusy());
    EXPECT_EQ(entries(), QStringList());  // neither the row nor the inbox was looked at
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("<C>:正在检查甲论坛贴子...")});
    EXPECT_FALSE(window().tmCheck->isActive());
    EXPECT_FALSE(window().isVisible());  // nothing to show: the window stays away
}

TEST_F(Automation, TicksOfTheOtherTimerDuringAPassAreDropped)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString a = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const QString b = thread(f, QStringLiteral("alice"), QStringLiteral("二"), QStringLiteral("alice"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, true}},
                  {{QStringLiteral("甲"), a, QString()}, {QStringLiteral("甲"), b, QString()}});
    openWindow();
    clickAuto();
    ASSERT_TRUE(window().isRunning());

    int droppedTicks = 0;
    bool rearmed = true;
    QObject::connect(window().tmCheck, &QTimer::timeout, &window(), [&] {
        // Runs after the window's own handler: a tick that met the reply pass.
        if (window().isBusy()) {
            ++droppedTicks;
            rearmed = rearmed && window().tmCheck->isActive();
        }
    });
    // A reply pass long enough for check ticks to fall into it (a pause handles nothing; the
    // ticks come at the wait after it).
    SetBlockingPauseForTesting([](int ms) { QThread::msleep(ms == 500 ? 100 : 0); });
    window().tmCheck->setInterval(30);
    window().tmReply->setInterval(10);
    window().tmReply->start();
    ASSERT_TRUE(pollUntil([&] { return logMessages().contains(Texts::allRepliesDone()); }));
    window().tmReply->setInterval(600000);
    // The watch pass through a real tick of its own.
    ASSERT_TRUE(pollUntil([&] { return logMessages().count(Texts::allChecksDone()) >= 2 && !window().isBusy(); }));
    clickAuto();

    EXPECT_GE(droppedTicks, 1);
    EXPECT_TRUE(rearmed);
    const QStringList messages = logMessages();
    const int replyStart = messages.indexOf(QStringLiteral("<R>:正在回复甲论坛贴子..."));
    const int replyEnd = messages.indexOf(Texts::allRepliesDone());
    ASSERT_GE(replyStart, 0);
    EXPECT_EQ(replyEnd, replyStart + 1);  // nothing of the watch pass in between
    EXPECT_GE(f.replies().size(), 2);
}

TEST_F(Automation, GridDoubleClickStopsAndOpensTheManualWindowOnlyAfterThePass)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString a = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const QString b = thread(f, QStringLiteral("alice"), QStringLiteral("二"), QStringLiteral("alice"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                  {{QStringLiteral("甲"), a, QString()}, {QStringLiteral("甲"), b, QString()}});
    openWindow();
    struct Opening { bool busy; bool running; int replies; };
    QVector<Opening> openings;
    QObject::connect(&window(), &TfrmTopicManager::manualWindowOpening, &window(),
                     [&] {
                         openings.append({window().isBusy(), window().isRunning(), int(f.replies().size())});
                         closeModalSoon(&window());  // the manual window is modal
                     });
    auto doubleClickGrid = [&] { doubleClick(window().DBGrid1->viewport(), rowCentre(window().DBGrid1, 0)); };

    // Idle: at once.
    clickAuto();
    ASSERT_TRUE(window().isRunning());
    doubleClickGrid();
    ASSERT_EQ(openings.size(), 1);
    EXPECT_FALSE(openings.at(0).running);
    EXPECT_FALSE(window().tmReply->isActive());

    // While the reply pass has a thread page open: after the pass.
    clickAuto();
    ASSERT_TRUE(window().isRunning());
    onFirstPage(window(), a, doubleClickGrid);
    window().tmReply->setInterval(10);
    window().tmReply->start();
    ASSERT_TRUE(pollUntil([&] { return openings.size() == 2; }));
    EXPECT_FALSE(openings.at(1).busy);
    EXPECT_FALSE(openings.at(1).running);
    EXPECT_EQ(openings.at(1).replies, 1);  // the page step under way finished undisturbed
    EXPECT_EQ(f.replies().size(), 1);
    EXPECT_FALSE(window().isRunning());
    EXPECT_FALSE(window().tmReply->isActive());
}

TEST_F(Automation, DeferredManualWindowOpensOnlyForTheAccountDoubleClickedAndAfterTheErrorBox)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString a = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false},
                   {QStringLiteral("乙"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, false, false}},
                  {{QStringLiteral("甲"), a, QString()}});
    openWindow();
    // What was shown, in order: real error boxes (closed after a moment, as a user would) and
    // the manual window with the account it came up for.
    QStringList shown;
    QTimer boxes;
    boxes.setInterval(20);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << QStringLiteral("error box");
            box->close();
        }
    });
    boxes.start();
    QObject::connect(&window(), &TfrmTopicManager::manualWindowOpening, &window(), [&] {
        shown << (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) ? QStringLiteral("window over a box")
                                                                                  : QStringLiteral("window for ")
                          + window().dsBBS->text(QStringLiteral("BBS")));
        closeModalSoon(&window());
    });
    auto clickRow = [&](int row, bool twice) {
        QTableView *grid = window().DBGrid1;
        if (twice)
            doubleClick(grid->viewport(), rowCentre(grid, row));
        else
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, row));
    };

    // 甲 double-clicked while the pass has its thread open, then 乙 clicked: no window.
    clickAuto();
    onFirstPage(window(), a, [&] {
        clickRow(0, true);
        clickRow(1, false);
    });
    window().tmReply->setInterval(10);
    window().tmReply->start();
    ASSERT_TRUE(pollUntil([&] { return logMessages().contains(Texts::manualNotOpened()); }));
    QTest::qWait(50);
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(window().dsBBS->text(QStringLiteral("BBS")), QStringLiteral("乙"));
    EXPECT_EQ(logMessages().count(Texts::manualWaitsForPass()), 1);
    EXPECT_LT(logMessages().indexOf(Texts::manualWaitsForPass()), logMessages().indexOf(Texts::allRepliesDone()));

    // A pass that ends in an error: the window comes once its box is closed.
    window().dsBBS->setValue(QStringLiteral("IPHost"), QStringLiteral("nohost"));
    window().dsBBS->setValue(QStringLiteral("AutoReply"), true);
    window().actSaveExecute();
    window().dsBBS->setCurrentRow(0);
    MessageBox::setTestMode(false);
    auto testMode = qScopeGuard([] { MessageBox::setTestMode(true); });
    clickAuto();
    onFirstPage(window(), a, [&] { clickRow(0, true); });
    window().tmReply->setInterval(10);
    window().tmReply->start();
    ASSERT_TRUE(pollUntil([&] { return shown.size() >= 2; }));
    QTest::qWait(300);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("error box"), QStringLiteral("window for 甲")}));
    EXPECT_EQ(f.replies().size(), 2);
}

TEST_F(Automation, ADoubleClickInTheLastPauseOfAPassOpensOneManualWindowForBothRequests)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString a = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 3, 30, true, false}},
                  {{QStringLiteral("甲"), a, QString()}});
    openWindow();
    QTableView *grid = window().DBGrid1;

    // Each manual window that opens: whether one was open already. The user types a message into
    // the first one in front and closes each with its close box.
    int opened = 0;
    int openedOverAnother = 0;
    const QString typed = QStringLiteral("手动窗口里改的话");
    bool hasTyped = false;
    QObject::connect(&window(), &TfrmTopicManager::manualWindowOpening, &window(), [&] {
        ++opened;
        if (frmMain)
            ++openedOverAnother;
    });
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *manual = qobject_cast<TfrmMain *>(QApplication::activeModalWidget());
        if (!manual || !manual->isVisible())
            return;
        if (!hasTyped)
            manual->mmMessage->setPlainText(typed);
        hasTyped = true;
        manual->close();
    });
    closer.start();

    // The first double click comes while the reply pass has the thread open: deferred. The
    // second, seemingly unanswered, arrives whole once the pause after the last reply is over.
    onFirstPage(window(), a, [&] { doubleClick(grid->viewport(), rowCentre(grid, 0)); });
    bool posted = false;
    SetBlockingPauseForTesting([&](int ms) {
        pauses.append(ms);
        if (ms == 3000 && !posted) {
            posted = true;
            postDoubleClickInOneBatch(grid->viewport(), rowCentre(grid, 0));
        }
    });
    const auto pauseHook = qScopeGuard([this] { recordPauses(); });
    clickAuto();
    window().tmReply->setInterval(10);
    window().tmReply->start();
    // The toggle stays disabled while a window is still asked for.
    ASSERT_TRUE(pollUntil([&] {
        window().dsAutoUpdate();
        return opened >= 1 && !frmMain && !window().isBusy() && window().btnAuto->isEnabled();
    }));
    closer.stop();

    EXPECT_TRUE(posted);
    EXPECT_EQ(logMessages().count(Texts::manualWaitsForPass()), 1);
    EXPECT_EQ(f.replies().size(), 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedOverAnother, 0);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(MessageFile(path(QStringLiteral("Message.ini"))).readSection(QStringLiteral("ManualMsg")),
              QStringList{typed});
    EXPECT_FALSE(window().isRunning());
}

// ---------------------------------------------------------------------------------------------
// Errors inside a pass

TEST_F(Automation, AfterAFailedPassBoxItsTimerRunsAgainUnlessTheAutomationWasStoppedMeanwhile)
{
    // Where the pass came from, what made it fail, and whether the automation was stopped while
    // its error box was open (as the other pass's failed login does).
    enum class Entry { ReplyTick, CheckTick, StartClick };
    enum class Fault { LoginPageWithoutSlash, NoCommonReply, ListingHeldPastTheBound };
    struct Case { const char *name; Entry entry; Fault fault; bool stopWhileOpen; QString message; };
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString t = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const QString noSlash = Texts::errorIpHost() + QStringLiteral("nohost");
    const QString listing = QStringLiteral("my.php?item=threads");
    const Case cases[] = {
        {"reply pass, login page without a slash", Entry::ReplyTick, Fault::LoginPageWithoutSlash, false, noSlash},
        {"reply pass, no common reply left", Entry::ReplyTick, Fault::NoCommonReply, false, Texts::needCommonReply()},
        {"reply pass, stopped meanwhile", Entry::ReplyTick, Fault::LoginPageWithoutSlash, true, noSlash},
        {"watch pass, listing held", Entry::CheckTick, Fault::ListingHeldPastTheBound, false, listing},
        {"watch pass, listing held, stopped meanwhile", Entry::CheckTick, Fault::ListingHeldPastTheBound, true, listing},
        {"first watch pass, login page without a slash", Entry::StartClick, Fault::LoginPageWithoutSlash, false, noSlash},
        {"first watch pass, listing held", Entry::StartClick, Fault::ListingHeldPastTheBound, false, listing},
        {"first watch pass, listing held, stopped meanwhile", Entry::StartClick, Fault::ListingHeldPastTheBound, true, listing},
    };
    MessageBox::setTestMode(false);  // real modal boxes: what runs while one is open is the point
    const auto testMode = qScopeGuard([] { MessageBox::setTestMode(true); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closeWindow();
        QFile::remove(QStringLiteral("DB.mdb"));
        f.setDelay(QStringLiteral("my.php"), 0);
        const bool watches = c.entry != Entry::ReplyTick;
        writeDatabase({{QStringLiteral("甲"), c.fault == Fault::LoginPageWithoutSlash ? QStringLiteral("nohost") : f.loginUrl(),
                        QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, !watches, watches}},
                      {{QStringLiteral("甲"), t, QString()}});
        openWindow();
        QTimer *own = c.entry == Entry::ReplyTick ? window().tmReply : window().tmCheck;
        QTimer *other = c.entry == Entry::ReplyTick ? window().tmCheck : window().tmReply;
        const int period = c.entry == Entry::ReplyTick ? 30 * 60 * 1000 : 300000;
        if (c.entry != Entry::StartClick || c.fault == Fault::ListingHeldPastTheBound) {
            clickAuto();  // a watching account's first pass logs in and reads the listing
            ASSERT_TRUE(window().isRunning());
            ASSERT_TRUE(window().tmCheck->isActive());
        }
        if (c.fault == Fault::NoCommonReply)
            window().lsbCommond->clear();
        if (c.fault == Fault::ListingHeldPastTheBound) {
            f.withhold(QStringLiteral("my.php"));
            window().pageDriver()->setWaitBound(500);
        }

        // What each error box shows and what runs while it is open; then the user closes it.
        struct WhileOpen { QString text; bool error; bool ownActive, otherActive, running, busy; QString caption; };
        QVector<WhileOpen> boxes;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes.append({box->text(), box->icon() == QMessageBox::Critical, own->isActive(), other->isActive(),
                          window().isRunning(), window().isBusy(), window().btnAuto->text()});
            own->setInterval(period);  // the test's quick tick gives way to the timer's own period
            if (c.stopWhileOpen)
                window().StopAuto();
            box->close();
        });
        closer.start();
        if (c.entry == Entry::StartClick) {
            if (window().isRunning())
                clickAuto();  // stopped, the forum's host still logged in
            clickAuto();
        } else {
            own->setInterval(10);  // the pass comes through a real tick
            own->start();
        }
        ASSERT_TRUE(pollUntil([&] { return !boxes.isEmpty() && !QApplication::activeModalWidget(); }));
        closer.stop();

        ASSERT_EQ(boxes.size(), 1);
        const WhileOpen &open = boxes.first();
        EXPECT_TRUE(open.text.contains(c.message)) << open.text.toStdString();
        EXPECT_TRUE(open.error);
        EXPECT_FALSE(open.ownActive) << "no pass of its own starts while its box is open";
        EXPECT_TRUE(open.otherActive);
        EXPECT_TRUE(open.running);
        EXPECT_FALSE(open.busy);
        EXPECT_EQ(open.caption, Texts::stopCaption());

        EXPECT_EQ(own->isActive(), !c.stopWhileOpen);
        EXPECT_EQ(other->isActive(), !c.stopWhileOpen);
        EXPECT_EQ(window().isRunning(), !c.stopWhileOpen);
        EXPECT_EQ(window().btnAuto->text(), c.stopWhileOpen ? Texts::startCaption() : Texts::stopCaption());
        EXPECT_EQ(own->interval(), period);
        EXPECT_EQ(f.replies().size(), 0);
        EXPECT_FALSE(logMessages().contains(Texts::allRepliesDone()));

        // The toggle stops it as before (with a common reply: the click wants one).
        if (!c.stopWhileOpen) {
            window().lsbCommond->addItem(QStringLiteral("顶"));
            clickAuto();
            EXPECT_FALSE(window().isRunning());
            EXPECT_FALSE(window().tmCheck->isActive());
            EXPECT_FALSE(window().tmReply->isActive());
        }
    }
}
