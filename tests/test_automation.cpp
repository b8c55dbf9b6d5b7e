// The automation end to end: the toggle, the two timers and their passes, driving the real
// embedded browser against the test forum.

#include "support/SeedDatabase.h"
#include "forum/OwnHome.h"
#include "forum/TestForum.h"

#include "browser/core/BlockingPause.h"
#include "forms/MessageBox.h"
#include "forms/TfrmTopicManager.h"
#include "resources/Texts.h"
#include "store/Cipher.h"
#include "store/Database.h"
#include "store/Errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QWebEngineView>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Account = SeedAccount;
using Watched = SeedWatch;

struct LogLine
{
    QString text;
    QColor color;
};

class Automation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        TfrmTopicManager::setMessageIniFolder(m_dir.path());
        MessageBox::takeShown();
        // The pauses are recorded, not slept: what they would last is what the tests check.
        SetBlockingPauseForTesting([this](int ms) { m_pauses.append(ms); });
    }

    void TearDown() override
    {
        SetBlockingPauseForTesting({});
        m_window.reset();
        frmTopicManager = nullptr;
        Database::close();
        m_forums.clear();
        QDir::setCurrent(m_oldDir);
        TfrmTopicManager::setMessageIniFolder(QString());
    }

    // Forums on two ports share the browser's cookies (one host); a test that needs two
    // sessions at once uses two folders of one forum instead.
    TestForum &forum(int i = 0)
    {
        while (m_forums.size() <= size_t(i)) {
            m_forums.push_back(std::make_unique<TestForum>());
            m_forums.back()->start();
        }
        return *m_forums[size_t(i)];
    }

    static QString thread(TestForum &f, const QString &owner, const QString &title, const QString &lastPoster)
    {
        const QString link = f.addThread(owner, title);
        f.setLastPoster(link, lastPoster);
        return link;
    }

    void writeDatabase(const QVector<Account> &accounts, const QVector<Watched> &watched)
    {
        ASSERT_EQ(seedDatabase(accounts, watched), QString());
    }

    TfrmTopicManager &openWindow(const QStringList &commonReplies = {QStringLiteral("顶")})
    {
        m_window = std::make_unique<TfrmTopicManager>();
        frmTopicManager = m_window.get();
        m_window->FormCreate();
        m_window->lsbCommond->clear();
        m_window->lsbCommond->addItems(commonReplies);
        m_window->show();
        return *m_window;
    }

    TfrmTopicManager &w() { return *m_window; }

    QVector<LogLine> log() const
    {
        QVector<LogLine> lines;
        for (QTextBlock b = m_window->memLog->document()->begin(); b.isValid(); b = b.next()) {
            if (b.text().isEmpty())
                continue;
            QColor color;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                color = it.fragment().charFormat().foreground().color();
                break;
            }
            lines.append({b.text(), color});
        }
        return lines;
    }

    // The messages of the log lines (what stands before the six spaces and the time).
    QStringList logMessages() const
    {
        QStringList messages;
        for (const LogLine &l : log())
            messages << l.text.left(l.text.indexOf(QStringLiteral("      ")));
        return messages;
    }

    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < m_window->lsbNew->count(); ++i)
            texts << m_window->lsbNew->item(i)->text();
        return texts;
    }

    // The user's click, after the idle-time update that comes before every click.
    void clickAuto()
    {
        m_window->dsAutoUpdate();
        QTest::mouseClick(m_window->btnAuto, Qt::LeftButton);
    }

    // Waits with the event loop running, so that timers fire as they would for the user.
    bool waitFor(const std::function<bool()> &condition, int ms = 60000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    QTemporaryDir m_dir;
    QString m_oldDir;
    std::vector<std::unique_ptr<TestForum>> m_forums;
    std::unique_ptr<TfrmTopicManager> m_window;
    QVector<int> m_pauses;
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
    w().lsbNew->addItem(QStringLiteral("上次的"));  // a start empties the list
    w().dsBBS->setCurrentRow(1);  // the reply period comes from the first account all the same

    clickAuto();

    EXPECT_TRUE(w().isRunning());
    EXPECT_FALSE(w().isBusy());
    EXPECT_EQ(w().btnAuto->text(), Texts::stopCaption());
    EXPECT_EQ(w().dsAuto->text(), Texts::startCaption());
    EXPECT_TRUE(w().tmCheck->isActive());
    EXPECT_EQ(w().tmCheck->interval(), 300000);
    EXPECT_TRUE(w().tmReply->isActive());
    EXPECT_EQ(w().tmReply->interval(), 30 * 60 * 1000);  // the first account's, for every account
    EXPECT_EQ(w().dsBBS->currentRow(), 0);

    const QString host = login.mid(7, login.lastIndexOf(QLatin1Char('/')) - 7);
    const QStringList expected{QStringLiteral("别人回了    bob"), QStringLiteral("大写    Émile"),
                               QStringLiteral("您甲论坛上有新短消息")};
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(w().IsNewReplyLink(QStringLiteral("Http://") + host + QLatin1Char('/') + other));
    EXPECT_TRUE(w().IsNewReplyLink(QStringLiteral("Http://") + host + QStringLiteral("/pm.php?folder=inbox")));
    EXPECT_FALSE(w().lblHint->isHidden());
    EXPECT_EQ(logMessages(), (QStringList{QStringLiteral("<C>:正在检查甲论坛贴子..."), Texts::allChecksDone()}));
    for (const LogLine &l : log())
        EXPECT_EQ(l.color, blue) << l.text.toStdString();

    // The next pass finds the same news: no second entry. Each account, watched or not, is
    // followed by half a second.
    // The window comes back from the notification area while the hint shows.
    m_pauses.clear();
    w().hide();
    w().tmCheckTimer();
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(m_pauses, (QVector<int>{500, 500}));
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(w().tmCheck->isActive());
    EXPECT_EQ(logMessages().count(Texts::allChecksDone()), 2);
}

TEST_F(Automation, EmptyCommonRepliesNeitherStartsNorStops)
{
    writeDatabase({{QStringLiteral("甲"), QStringLiteral("http://127.0.0.1:1/logging.php"), QStringLiteral("u"),
                    QStringLiteral("p"), 0, 30, false, false}},
                  {});
    openWindow({});
    w().lblHint->show();
    clickAuto();
    EXPECT_TRUE(w().lblHint->isHidden());
    EXPECT_FALSE(w().isRunning());
    EXPECT_FALSE(w().tmCheck->isActive());

    w().lsbCommond->addItem(QStringLiteral("顶"));
    clickAuto();  // no AutoWatch account: the first pass opens no page
    ASSERT_TRUE(w().isRunning());
    w().lsbCommond->clear();
    clickAuto();
    EXPECT_TRUE(w().isRunning());
    EXPECT_EQ(w().btnAuto->text(), Texts::stopCaption());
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
    w().dsAutoUpdate();
    EXPECT_TRUE(w().btnAuto->isEnabled());
    w().dsBBS->append();
    w().dsAutoUpdate();
    EXPECT_FALSE(w().btnAuto->isEnabled());  // being added
    w().dsBBS->cancel();
    w().dsAutoUpdate();
    ASSERT_TRUE(w().btnAuto->isEnabled());

    clickAuto();
    ASSERT_TRUE(w().isRunning());
    w().dsBBS->edit();
    w().dsAutoUpdate();
    EXPECT_FALSE(w().btnAuto->isEnabled());  // also while running
    w().dsBBS->cancel();
    w().dsAutoUpdate();
    EXPECT_TRUE(w().btnAuto->isEnabled());
    clickAuto();
    EXPECT_FALSE(w().isRunning());
    EXPECT_EQ(w().btnAuto->text(), Texts::startCaption());
    EXPECT_FALSE(w().tmCheck->isActive());
    EXPECT_FALSE(w().tmReply->isActive());

    w().dsBBS->deleteCurrent();  // no account left
    w().dsAutoUpdate();
    EXPECT_FALSE(w().btnAuto->isEnabled());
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
    EXPECT_FALSE(w().isRunning());
    EXPECT_FALSE(w().isBusy());
    EXPECT_EQ(w().btnAuto->text(), Texts::startCaption());
    EXPECT_FALSE(w().tmCheck->isActive());
    EXPECT_FALSE(w().tmReply->isActive());
    const QString goodHost = good.loginUrl().mid(7, good.loginUrl().lastIndexOf(QLatin1Char('/')) - 7);
    const QString badHost = bad.loginUrl().mid(7, bad.loginUrl().lastIndexOf(QLatin1Char('/')) - 7);
    EXPECT_TRUE(w().IsLoginHost(goodHost));
    EXPECT_FALSE(w().IsLoginHost(badHost));
    EXPECT_EQ(logMessages(), (QStringList{QStringLiteral("<C>:正在检查甲论坛贴子..."), failure}));
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(1).color, red);

    // The watch set stayed on the failed account: the next pass begins there, fills the login
    // form again (the host was forgotten) and appends the same failure once more.
    const int attempts = int(bad.logins().size());
    w().tmCheckTimer();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("有人回    bob"), failure, failure}));
    EXPECT_EQ(int(bad.logins().size()), attempts + 1);
    EXPECT_EQ(logMessages().count(QStringLiteral("<C>:正在检查甲论坛贴子...")), 1);
    EXPECT_FALSE(w().tmCheck->isActive());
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
    ASSERT_TRUE(w().isRunning());
    ASSERT_EQ(entries(), QStringList());
    const QString host = f.loginUrl().mid(7, f.loginUrl().lastIndexOf(QLatin1Char('/')) - 7);
    // Listed threads are left alone; the address is compared without ASCII case.
    w().AddNewReply(QStringLiteral("二    有人"), (QStringLiteral("Http://") + host + QLatin1Char('/') + t2).toUpper());
    const int logBefore = logMessages().size();
    m_pauses.clear();

    w().tmReplyTimer();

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
    EXPECT_EQ(m_pauses, (QVector<int>{500, 2000, 500, 2000, 500, 0}));

    EXPECT_EQ(logMessages().mid(logBefore),
              (QStringList{QStringLiteral("<R>:正在回复甲论坛贴子..."), QStringLiteral("<R>:正在回复a'b论坛贴子..."),
                           Texts::allRepliesDone()}));
    EXPECT_TRUE(w().tmReply->isActive());
    EXPECT_FALSE(w().isBusy());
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
    w().tmReplyTimer();

    // 24 uniform draws miss one of three replies once in about 5000 runs.
    QSet<QString> drawn;
    for (const auto &r : f.replies())
        drawn.insert(r.message);
    EXPECT_EQ(f.replies().size(), 24);
    EXPECT_EQ(drawn, QSet<QString>(replies.begin(), replies.end()));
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
    ASSERT_TRUE(w().isRunning());
    EXPECT_EQ(logMessages().count(QStringLiteral("<C>:正在检查丙论坛贴子...")), 1);
    w().tmReplyTimer();
    ASSERT_EQ(f.replies().size(), 3);

    // While it runs: 乙 deleted, 丙's two boxes cleared and saved, 甲's pause changed and saved.
    deleteAccount(w(), QStringLiteral("乙"));
    w().dsBBS->setCurrentRow(rowOf(w(), QStringLiteral("丙")));
    QTest::mouseClick(w().DBCheckBox1, Qt::LeftButton);
    QTest::mouseClick(w().DBCheckBox2, Qt::LeftButton);
    w().actSaveExecute();
    w().dsBBS->setCurrentRow(rowOf(w(), QStringLiteral("甲")));
    typeInto(w().DBEdit5, QStringLiteral("4"));
    w().actSaveExecute();
    EXPECT_EQ(MessageBox::takeShown().size(), 1);  // the delete's question, answered OK
    ASSERT_TRUE(w().isRunning());

    m_pauses.clear();
    w().tmReplyTimer();
    w().tmCheckTimer();

    QStringList links;
    for (const auto &r : f.replies())
        links << r.threadLink;
    EXPECT_EQ(links, (QStringList{a, b, c, a}));
    EXPECT_TRUE(m_pauses.contains(4000));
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
        m_window.reset();
        Database::close();
        QFile::remove(QStringLiteral("DB.mdb"));
        writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false},
                       {QStringLiteral("乙"), QStringLiteral("nohost"), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false},
                       {QStringLiteral("丙"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                      {{QStringLiteral("甲"), a, QString()}, {QStringLiteral("乙"), b, QString()}, {QStringLiteral("丙"), c, QString()}});
        openWindow();
        clickAuto();
        const int before = int(f.replies().size());
        EXPECT_THROW(w().tmReplyTimer(), QuenloError);  // ends on 乙's address
        ASSERT_EQ(int(f.replies().size()), before + 1);

        for (const QString &name : k.deleted)
            deleteAccount(w(), name);
        if (k.mendSecond) {
            w().dsBBS->setCurrentRow(rowOf(w(), QStringLiteral("乙")));
            typeInto(w().DBEdit2, f.loginUrl());
            w().actSaveExecute();
        }
        w().tmReplyTimer();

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
    ASSERT_TRUE(w().isRunning());

    bool toggleEnabledWhileFinishing = true;
    onFirstPage(w(), links[0], [&] {
        clickAuto();  // stop while the first thread's page is open
        w().dsAutoUpdate();
        toggleEnabledWhileFinishing = w().btnAuto->isEnabled();
    });
    w().tmReply->setInterval(10);  // the pass comes through a real tick
    w().tmReply->start();
    ASSERT_TRUE(waitFor([&] { return !w().isRunning() && !w().isBusy(); }));

    const auto posted = f.replies();
    ASSERT_EQ(posted.size(), 1);  // the reply under way was completed
    EXPECT_EQ(posted.at(0).threadLink, links[0]);
    EXPECT_FALSE(toggleEnabledWhileFinishing);
    EXPECT_FALSE(logMessages().contains(Texts::allRepliesDone()));
    EXPECT_FALSE(w().tmReply->isActive());
    EXPECT_FALSE(w().tmCheck->isActive());
    w().dsAutoUpdate();
    EXPECT_TRUE(w().btnAuto->isEnabled());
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
    onFirstPage(w(), QStringLiteral("my.php?item=threads"), [&] {
        clickAuto();
        w().hide();  // in the notification area
    });

    clickAuto();

    EXPECT_FALSE(w().isRunning());
    EXPECT_FALSE(w().isBusy());
    EXPECT_EQ(entries(), QStringList());  // neither the row nor the inbox was looked at
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("<C>:正在检查甲论坛贴子...")});
    EXPECT_FALSE(w().tmCheck->isActive());
    EXPECT_FALSE(w().isVisible());  // nothing to show: the window stays away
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
    ASSERT_TRUE(w().isRunning());

    int droppedTicks = 0;
    bool rearmed = true;
    QObject::connect(w().tmCheck, &QTimer::timeout, &w(), [&] {
        // Runs after the window's own handler: a tick that met the reply pass.
        if (w().isBusy()) {
            ++droppedTicks;
            rearmed = rearmed && w().tmCheck->isActive();
        }
    });
    // A reply pass long enough for check ticks to fall into it (a pause handles nothing; the
    // ticks come at the wait after it).
    SetBlockingPauseForTesting([](int ms) { QThread::msleep(ms == 500 ? 100 : 0); });
    w().tmCheck->setInterval(30);
    w().tmReply->setInterval(10);
    w().tmReply->start();
    ASSERT_TRUE(waitFor([&] { return logMessages().contains(Texts::allRepliesDone()); }));
    w().tmReply->setInterval(600000);
    // The watch pass through a real tick of its own.
    ASSERT_TRUE(waitFor([&] { return logMessages().count(Texts::allChecksDone()) >= 2 && !w().isBusy(); }));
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
    QObject::connect(&w(), &TfrmTopicManager::manualWindowOpening, &w(),
                     [&] {
                         openings.append({w().isBusy(), w().isRunning(), int(f.replies().size())});
                         // The manual window is modal: close it once it runs.
                         QTimer::singleShot(200, &w(), [] {
                             if (QWidget *modal = QApplication::activeModalWidget())
                                 modal->close();
                         });
                     });
    auto doubleClickGrid = [&] {
        const QRect cell = w().DBGrid1->visualRect(w().DBGrid1->model()->index(0, 0));
        // A real double click: a first click, then the second press that makes it double.
        QTest::mouseClick(w().DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w().DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    };

    // Idle: at once.
    clickAuto();
    ASSERT_TRUE(w().isRunning());
    doubleClickGrid();
    ASSERT_EQ(openings.size(), 1);
    EXPECT_FALSE(openings.at(0).running);
    EXPECT_FALSE(w().tmReply->isActive());

    // While the reply pass has a thread page open: after the pass.
    clickAuto();
    ASSERT_TRUE(w().isRunning());
    onFirstPage(w(), a, doubleClickGrid);
    w().tmReply->setInterval(10);
    w().tmReply->start();
    ASSERT_TRUE(waitFor([&] { return openings.size() == 2; }));
    EXPECT_FALSE(openings.at(1).busy);
    EXPECT_FALSE(openings.at(1).running);
    EXPECT_EQ(openings.at(1).replies, 1);  // the page step under way finished undisturbed
    EXPECT_EQ(f.replies().size(), 1);
    EXPECT_FALSE(w().isRunning());
    EXPECT_FALSE(w().tmReply->isActive());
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
    QObject::connect(&w(), &TfrmTopicManager::manualWindowOpening, &w(), [&] {
        shown << (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) ? QStringLiteral("window over a box")
                                                                                  : QStringLiteral("window for ")
                          + w().dsBBS->text(QStringLiteral("BBS")));
        QTimer::singleShot(200, &w(), [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
    });
    auto clickRow = [&](int row, bool twice) {
        const QRect cell = w().DBGrid1->visualRect(w().DBGrid1->model()->index(row, 0));
        QTest::mouseClick(w().DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        if (twice)
            QTest::mouseDClick(w().DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    };

    // 甲 double-clicked while the pass has its thread open, then 乙 clicked: no window.
    clickAuto();
    onFirstPage(w(), a, [&] {
        clickRow(0, true);
        clickRow(1, false);
    });
    w().tmReply->setInterval(10);
    w().tmReply->start();
    ASSERT_TRUE(waitFor([&] { return logMessages().contains(Texts::manualNotOpened()); }));
    QTest::qWait(50);
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(w().dsBBS->text(QStringLiteral("BBS")), QStringLiteral("乙"));
    EXPECT_EQ(logMessages().count(Texts::manualWaitsForPass()), 1);
    EXPECT_LT(logMessages().indexOf(Texts::manualWaitsForPass()), logMessages().indexOf(Texts::allRepliesDone()));

    // A pass that ends in an error: the window comes once its box is closed.
    w().dsBBS->setValue(QStringLiteral("IPHost"), QStringLiteral("nohost"));
    w().dsBBS->setValue(QStringLiteral("AutoReply"), true);
    w().actSaveExecute();
    w().dsBBS->setCurrentRow(0);
    MessageBox::setTestMode(false);
    auto testMode = qScopeGuard([] { MessageBox::setTestMode(true); });
    clickAuto();
    onFirstPage(w(), a, [&] { clickRow(0, true); });
    w().tmReply->setInterval(10);
    w().tmReply->start();
    ASSERT_TRUE(waitFor([&] { return shown.size() >= 2; }));
    QTest::qWait(300);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("error box"), QStringLiteral("window for 甲")}));
    EXPECT_EQ(f.replies().size(), 2);
}

// ---------------------------------------------------------------------------------------------
// Errors inside a pass

TEST_F(Automation, ErrorInsideAPassIsShownAndLeavesOnlyItsTimerOff)
{
    struct Case { const char *name; QString iphost; bool clearReplies; QString message; };
    TestForum &f = forum();
    f.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString t = thread(f, QStringLiteral("alice"), QStringLiteral("一"), QStringLiteral("alice"));
    const Case cases[] = {
        {"login page without a slash", QStringLiteral("nohost"), false, Texts::errorIpHost() + QStringLiteral("nohost")},
        {"no common reply left", f.loginUrl(), true, Texts::needCommonReply()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_window.reset();
        Database::close();
        QFile::remove(QStringLiteral("DB.mdb"));
        writeDatabase({{QStringLiteral("甲"), c.iphost, QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, false}},
                      {{QStringLiteral("甲"), t, QString()}});
        openWindow();
        clickAuto();
        ASSERT_TRUE(w().isRunning());
        if (c.clearReplies)
            w().lsbCommond->clear();
        MessageBox::takeShown();
        w().tmReply->setInterval(10);
        w().tmReply->start();
        QList<MessageBox::Shown> shown;
        ASSERT_TRUE(waitFor([&] {
            shown += MessageBox::takeShown();
            return !shown.isEmpty();
        }));
        QTest::qWait(50);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).kind, MessageBox::Kind::Error);
        EXPECT_EQ(shown.at(0).text, c.message);
        EXPECT_FALSE(w().tmReply->isActive());
        EXPECT_TRUE(w().tmCheck->isActive());
        EXPECT_TRUE(w().isRunning());
        EXPECT_FALSE(w().isBusy());
        EXPECT_EQ(w().btnAuto->text(), Texts::stopCaption());
        EXPECT_EQ(f.replies().size(), 0);
        EXPECT_FALSE(logMessages().contains(Texts::allRepliesDone()));
    }
}

TEST_F(Automation, ErrorInTheFirstWatchPassEndsTheClickWithTheStartMade)
{
    writeDatabase({{QStringLiteral("甲"), QStringLiteral("nohost"), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30,
                    false, true}},
                  {});
    openWindow();
    clickAuto();

    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).text, Texts::errorIpHost() + QStringLiteral("nohost"));
    EXPECT_TRUE(w().isRunning());
    EXPECT_FALSE(w().isBusy());
    EXPECT_EQ(w().btnAuto->text(), Texts::stopCaption());
    EXPECT_FALSE(w().tmCheck->isActive());
    EXPECT_TRUE(w().tmReply->isActive());
    // A click then stops it.
    clickAuto();
    EXPECT_FALSE(w().isRunning());
    EXPECT_FALSE(w().tmReply->isActive());
}
