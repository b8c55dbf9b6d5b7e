// The manual reply window, driven as a user drives it: opened by a double click on the
// account grid, worked from inside its modal loop, against the test forum on 127.0.0.1.

#include "support/WindowFixture.h"

#include "browser/PageDriver.h"
#include "browser/core/Addresses.h"
#include "forms/CheckListView.h"
#include "forms/QuitOnSignals.h"
#include "forms/TfrmMain.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/MessageFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using Account = SeedAccount;
using Rows = QList<QStringList>;

// Column-0 texts of the top-level items in display order, which follows the view's current sort.
QStringList captions(const QTreeWidget *view)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts << view->topLevelItem(i)->text(0);
    return texts;
}

// Column-0 texts of the checked top-level items only, in display order.
QStringList checkedCaptions(const QTreeWidget *view)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->checkState(0) == Qt::Checked)
            texts << view->topLevelItem(i)->text(0);
    return texts;
}

// First top-level item whose column-0 text equals caption exactly, or nullptr when none does.
QTreeWidgetItem *itemWithCaption(const QTreeWidget *view, const QString &caption)
{
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->text(0) == caption)
            return view->topLevelItem(i);
    return nullptr;
}

} // namespace

// Runs the manual reply window against the test forum; the program's pauses are recorded in pauses
// for the tests to check, and the desktop opener is replaced so that addresses are logged rather
// than opened.
class ManualWindow : public WindowFixture
{
protected:
    ManualWindow() : WindowFixture(Home::OfTheProgram) {}

    void SetUp() override
    {
        WindowFixture::SetUp();
        recordPauses();
        // The test forum has the user alice, and its message pages do not forward.
        forum().setForwardDelay(-1);
        forum().addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        // Every address the program would open goes into m_opened; the return value,
        // m_desktopOpens, tells the program whether the open worked.
        UrlLabel::setOpener([this](const QUrl &url) {
            m_opened << url.toString();
            return m_desktopOpens;
        });
    }

    // The opener captures this, so it must be put back before the fixture goes away.
    void TearDown() override { UrlLabel::setOpener({}); }

    QString iniPath() const { return path(QStringLiteral("Message.ini")); }

    // The main window as the program entry makes it, shown.
    void startMain()
    {
        startWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // Discards any boxes shown while starting, so each test's shownTexts sees only its own.
        MessageBox::takeShown();
    }

    // How the double click on the grid arrives: a click the program handles, then the second
    // press; or the whole double click at once, after a frozen window.
    enum class Delivery { ClickThenDoubleClick, OneBatch };

    // Double-clicks the account's row in the grid and runs `steps` inside the window's modal
    // loop, from a timer tick as a user's action would come; then closes the window with its
    // close box. False when the window never opened.
    bool inWindow(int accountRow, const std::function<void(TfrmMain &)> &steps,
                  Delivery delivery = Delivery::ClickThenDoubleClick, Qt::MouseButton button = Qt::LeftButton)
    {
        // The timer polls because the double click enters the window's modal loop and does not
        // return until the window closes; steps must therefore run from inside that loop.
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *window = qobject_cast<TfrmMain *>(QApplication::activeModalWidget());
            // Keeps polling while no modal widget is active, while another modal box is, or while
            // the window in frmMain is not yet shown.
            if (!window || window != frmMain || !window->isVisible())
                return;
            // Stopped before steps, so that event loops run inside steps cannot fire it a second
            // time.
            poll.stop();
            steps(*window);
            ran = true;
            // Closing ends the modal loop, which lets the double-click call below return.
            window->close();
        });
        poll.start();
        QTableView *grid = window().DBGrid1;
        const QPoint cell = rowCentre(grid, accountRow);
        // OneBatch sends the whole double click at once, so the program sees the click and the
        // double click with no turn of its loop in between.
        if (delivery == Delivery::OneBatch) {
            doubleClickInOneBatch(grid->viewport(), cell, button);
        } else {
            QTest::mouseClick(grid->viewport(), button, {}, cell);
            QCoreApplication::processEvents();  // the click moves the current account when the loop next runs
            QTest::mouseDClick(grid->viewport(), button, {}, cell);
        }
        // Stopped again for the case where the window never opened and the timer never found it.
        poll.stop();
        EXPECT_EQ(frmMain, nullptr) << "the window is forgotten once it closes";
        return ran;
    }

    // Clicks 登录 and takes an enabled refresh button as the sign that the login went through.
    static void login(TfrmMain &w)
    {
        click(w.btnLogin);
        EXPECT_TRUE(w.btnRefresh->isEnabled());
    }

    // Clicks the middle of a header section, in the header viewport's coordinates, so the view
    // sorts by that column.
    static void clickHeader(CheckListView *view, int section)
    {
        QHeaderView *header = view->header();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Addresses handed to the opener, as QUrl strings, in the order of the calls.
    QStringList m_opened;
    // What the opener reports; false makes the program act as if no browser could be started.
    bool m_desktopOpens = true;
};

TEST_F(ManualWindow, OpensOnTheAccountWithItsControlsAndLoadsNothingBeforeALogin)
{
    // Two accounts, of which only 论坛甲 has a watched thread; that decides whether 载入全部 starts
    // checked.
    writeDatabase({{QStringLiteral("论坛甲"), QStringLiteral("http://127.0.0.1:9/logging.php?action=login"),
                    QStringLiteral("alice"), QStringLiteral("pw")},
                   {QStringLiteral("论坛乙"), QStringLiteral("http://127.0.0.1:9/bbs/logging.php"), QStringLiteral("bob"),
                    QStringLiteral("pw")}},
                  {{QStringLiteral("论坛甲"), QStringLiteral("viewthread.php?tid=1"), QStringLiteral("carol")}});
    startMain();

    // An account with a watched thread: only its watched threads are listed at first.
    EXPECT_TRUE(inWindow(0, [](TfrmMain &w) {
        // Each named control must exist and show this text; findChild goes by object name, so
        // renaming a control fails here.
        struct Named { const char *name; QString text; };
        const Named texts[] = {
            {"Label1", QStringLiteral("登录论坛：")}, {"btnLogin", QStringLiteral("登录")},
            {"btnRefresh", QStringLiteral("载入我的主题...")}, {"chkLoadType", QStringLiteral("载入全部")},
            {"CheckBox1", QStringLiteral("全选")}, {"btnWatch", QStringLiteral("所选自动盯/回贴")},
            {"Label6", QStringLiteral("内容：")}, {"btnReply", QStringLiteral("回贴")},
        };
        for (const Named &n : texts) {
            QObject *child = w.findChild<QObject *>(QString::fromLatin1(n.name));
            ASSERT_NE(child, nullptr) << n.name;
            EXPECT_EQ(child->property("text").toString(), n.text) << n.name;
        }
        EXPECT_EQ(w.Label1->buddy(), w.edtUrl);
        EXPECT_EQ(w.Label6->buddy(), w.mmMessage);
        EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("我的主题"));
        EXPECT_EQ(w.PageControl1->tabText(1), QStringLiteral("我的回复"));
        EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
        EXPECT_TRUE(w.TabSheet1->isAncestorOf(w.lsvThreads));
        EXPECT_TRUE(w.TabSheet2->isAncestorOf(w.lsvPosts));
        EXPECT_EQ(w.prgbReply->value(), 0);
        EXPECT_EQ(w.prgbReply->maximum(), 100);

        EXPECT_EQ(w.windowTitle(), QStringLiteral("论坛甲"));
        EXPECT_EQ(w.edtUrl->text(), QStringLiteral("http://127.0.0.1:9/logging.php?action=login"));
        EXPECT_FALSE(w.btnRefresh->isEnabled());
        EXPECT_FALSE(w.chkLoadType->isChecked());
        EXPECT_TRUE(w.chkLoadType->isEnabled());
        EXPECT_FALSE(w.CheckBox1->isChecked());
        EXPECT_EQ(w.mmMessage->toPlainText(), Texts::manualDefaultMessage());

        // Before a login the box changes and nothing is loaded.
        QTest::mouseClick(w.chkLoadType, Qt::LeftButton);
        EXPECT_TRUE(w.chkLoadType->isChecked());
        EXPECT_EQ(w.lsvThreads->topLevelItemCount(), 0);
        EXPECT_EQ(w.lsvPosts->topLevelItemCount(), 0);
        EXPECT_FALSE(w.lsvThreads->hasColumns());
    }));
    // An account without watched threads starts with "载入全部" checked.
    EXPECT_TRUE(inWindow(1, [](TfrmMain &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("论坛乙"));
        EXPECT_TRUE(w.chkLoadType->isChecked());
        EXPECT_FALSE(w.btnRefresh->isEnabled());
    }));
    // Neither window showed a message box.
    EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(ManualWindow, MessageIsKeptInItsSectionLineByLine)
{
    writeDatabase({{QStringLiteral("甲"), QStringLiteral("http://127.0.0.1:9/logging.php"), QStringLiteral("alice"),
                    QStringLiteral("pw")}},
                  {});
    startMain();
    // Lines that an ini file could mangle: one with an equals sign, an empty one and one holding
    // the escape text; all must come back as they were.
    const QStringList five = {QStringLiteral("一"), QStringLiteral("two = 2"), QString(), QStringLiteral("#$D#$A"),
                              QStringLiteral("五")};
    const QStringList two = {QStringLiteral("first"), QStringLiteral("第二")};

    // No section yet: the default line, saved under "0" when the window closes.
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.mmMessage->toPlainText(), Texts::manualDefaultMessage());
    }));
    // The section holds one entry for each line of the memo.
    EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")),
              QStringList{Texts::manualDefaultMessage()});

    // Each close writes the memo to ManualMsg line by line and replaces what was there; five lines
    // followed by two shows that no old lines are left over.
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) { w.mmMessage->setPlainText(five.join(QLatin1Char('\n'))); }));
    EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")), five);
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.mmMessage->toPlainText(), five.join(QLatin1Char('\n')));
        w.mmMessage->setPlainText(two.join(QLatin1Char('\n')) + QLatin1Char('\n'));  // a final line break adds no line
    }));
    EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")), two);
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.mmMessage->toPlainText(), two.join(QLatin1Char('\n')));
    }));
    EXPECT_TRUE(shownTexts().isEmpty());
}

// The desktop ends Quenlo while the window waits for a page. The window closes and saves its
// message, and so does the main window as the program entry frees it; a save that fails (Message.ini
// replaced by a folder while Quenlo ran) shows no box, which nobody would answer, but says so on
// standard error, and the quit ends all the same.
TEST_F(ManualWindow, QuitSignalDuringAPageWaitClosesTheWindowAndSavesItsMessage)
{
    TestForum &f = forum();
    // The login page is never answered, so the login is still waiting when SIGTERM arrives.
    f.withhold(QStringLiteral("logging.php"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}}, {});
    // Run twice: once with Message.ini writable, once with it replaced by a folder so that every
    // save fails.
    for (const bool iniReplaced : {false, true}) {
        SCOPED_TRACE(iniReplaced ? "Message.ini replaced by a folder" : "Message.ini writable");
        startMain();
        // Lives until the end of this round, across the exec below, where the SIGTERM raised in
        // the window must end the loop.
        QuitOnSignals quitOnSignals;

        // In the window: a message typed, then 登录, whose login page never comes. SIGTERM arrives
        // while the login waits for it, inside the window's modal loop.
        bool signalled = false;
        // Armed by onceRequested to raise SIGTERM once the forum sees the request for the login
        // page.
        QTimer signalWhenAsked;
        QTimer inWindow;
        inWindow.setInterval(20);
        // Polls as inWindow does, but it never closes the window: the quit must do that.
        QObject::connect(&inWindow, &QTimer::timeout, [&] {
            auto *w = qobject_cast<TfrmMain *>(QApplication::activeModalWidget());
            if (!w || w != frmMain || !w->isVisible())
                return;
            inWindow.stop();
            w->mmMessage->setPlainText(QStringLiteral("typed before the signal"));
            // With a folder in place of the file, every later write to Message.ini fails.
            if (iniReplaced) {
                QFile::remove(iniPath());
                QDir().mkdir(iniPath());
            }
            onceRequested(signalWhenAsked, f, QStringLiteral("GET logging.php?action=login"), [&] {
                signalled = true;
                std::raise(SIGTERM);
            });
            click(w->btnLogin);
        });
        QObject context;
        // The double click goes out from inside exec, so the window's modal loop runs inside the
        // application loop that the quit ends.
        QTimer::singleShot(0, &context, [&] {
            inWindow.start();
            QTableView *grid = window().DBGrid1;
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 0));
            QCoreApplication::processEvents();
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 0));
        });
        // If the quit never comes, exit code 1 fails the test instead of leaving it hanging.
        QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(1); });
        // Failed saves are reported on standard error, captured around the whole run including the
        // main window's release.
        testing::internal::CaptureStderr();
        const int code = QCoreApplication::exec();
        EXPECT_EQ(frmMain, nullptr);
        // Freeing the main window saves again; that save is the second line expected on standard
        // error when the file is a folder.
        closeWindow();
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(code, 0);

        EXPECT_TRUE(signalled);
        // The login page never came, so no login form reached the forum.
        EXPECT_TRUE(f.logins().isEmpty());
        EXPECT_TRUE(shownTexts().isEmpty());
        const QString unableToWrite = QStringLiteral("quenlo: ") + Texts::unableToWrite().arg(iniPath()) + QLatin1Char('\n');
        if (iniReplaced) {
            EXPECT_EQ(err.count(unableToWrite), 2) << "the window's message and the common replies\n" << err.toStdString();
            // The failed saves left nothing inside the folder.
            EXPECT_TRUE(QDir(iniPath()).isEmpty());
            // Removed so that later tests find no folder where Message.ini belongs.
            ASSERT_TRUE(QDir().rmdir(iniPath()));
        } else {
            EXPECT_EQ(err.count(unableToWrite), 0) << err.toStdString();
            EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")),
                      QStringList{QStringLiteral("typed before the signal")});
        }
    }
}

TEST_F(ManualWindow, ListsOwnThreadsAndPostsWithTheAccountsWatchedThreadsChecked)
{
    TestForum &f = forum();
    // Three threads by alice and two by bob that alice posted in; the last posters differ so that
    // sorting by column 2 has something to order.
    f.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    const QString gamma = f.addThread(QStringLiteral("alice"), QStringLiteral("gamma"));
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString beta = f.addThread(QStringLiteral("alice"), QStringLiteral("Beta"));
    f.setLastPoster(alpha, QStringLiteral("zed"));
    f.setLastPoster(gamma, QStringLiteral("bob"));
    const QString zeta = f.addThread(QStringLiteral("bob"), QStringLiteral("Zeta post"));
    const QString eta = f.addThread(QStringLiteral("bob"), QStringLiteral("eta post"));
    f.addPostedThread(QStringLiteral("alice"), zeta);
    f.addPostedThread(QStringLiteral("alice"), eta);
    // Of the watch rows only beta's should come out checked: the others match loosely, are not
    // listed, belong to the posts list or belong to another account.
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")},
                   {QStringLiteral("乙"), f.loginUrl(QStringLiteral("other")), QStringLiteral("alice"), QStringLiteral("pw")}},
                  {{QStringLiteral("甲"), beta.toUpper(), QStringLiteral("alice")},              // letter case differs
                   {QStringLiteral("甲"), QStringLiteral("viewthread.php?tid"), QString()},      // only a part of a link
                   {QStringLiteral("甲"), QStringLiteral("viewthread.php?tid=999"), QString()},  // not listed
                   {QStringLiteral("甲"), eta, QString()},                                       // a post, not a thread
                   {QStringLiteral("乙"), gamma, QString()}});                                   // another forum's
    startMain();

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        // Before the login the box loads nothing and the refresh button does not work.
        click(w.chkLoadType);
        click(w.chkLoadType);
        click(w.btnRefresh);
        EXPECT_EQ(f.requestCount(QStringLiteral("GET my.php?item=threads")), 0);
        EXPECT_EQ(w.lsvThreads->topLevelItemCount(), 0);

        login(w);
        ASSERT_EQ(f.logins().size(), 1);
        EXPECT_TRUE(f.logins().first().accepted);
        // Cleared so the check below sees only the pauses of this refresh.
        pauses.clear();
        click(w.btnRefresh);
        EXPECT_TRUE(pauses.contains(500)) << "the pause between the two loads";

        // "载入全部" off: only the watched threads that the listing shows, all checked.
        EXPECT_EQ(captions(w.lsvThreads), QStringList{QStringLiteral("Beta")});
        EXPECT_EQ(checkedCaptions(w.lsvThreads), QStringList{QStringLiteral("Beta")});
        // Posts are listed in full even with 载入全部 off, never checked, and sorted without letter
        // case.
        EXPECT_EQ(captions(w.lsvPosts), (QStringList{QStringLiteral("eta post"), QStringLiteral("Zeta post")}));
        EXPECT_TRUE(checkedCaptions(w.lsvPosts).isEmpty());
        // Four columns, with column 2 holding each thread's last poster.
        ASSERT_EQ(w.lsvThreads->columnCount(), 4);
        EXPECT_EQ(w.lsvThreads->headerItem()->text(0), QStringLiteral("标题"));
        EXPECT_EQ(w.lsvThreads->headerItem()->text(2), QStringLiteral("最后发表"));
        QTreeWidgetItem *first = w.lsvThreads->topLevelItem(0);
        EXPECT_EQ(CheckListView::threadLink(first), beta);
        // beta was given no last poster, and its cell shows its author, alice.
        EXPECT_EQ(first->text(2), QStringLiteral("alice"));

        // "载入全部" on reloads both lists: every thread, in caption order without letter case.
        click(w.chkLoadType);
        EXPECT_EQ(captions(w.lsvThreads),
                  (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("gamma")}));
        EXPECT_EQ(checkedCaptions(w.lsvThreads), QStringList{QStringLiteral("Beta")});
        EXPECT_EQ(captions(w.lsvPosts), (QStringList{QStringLiteral("eta post"), QStringLiteral("Zeta post")}));
        EXPECT_TRUE(checkedCaptions(w.lsvPosts).isEmpty());
        EXPECT_EQ(w.lsvThreads->columnCount(), 4);

        // A header click sorts by that column, a second one the other way round.
        clickHeader(w.lsvThreads, 2);
        EXPECT_EQ(captions(w.lsvThreads),
                  (QStringList{QStringLiteral("Beta"), QStringLiteral("gamma"), QStringLiteral("alpha")}));
        // After sorting by another column, the first click on 标题 sorts ascending and the second
        // descending.
        clickHeader(w.lsvThreads, 0);
        clickHeader(w.lsvThreads, 0);
        EXPECT_EQ(captions(w.lsvThreads),
                  (QStringList{QStringLiteral("gamma"), QStringLiteral("Beta"), QStringLiteral("alpha")}));
        // The posts list already sorts by 标题 ascending, so two clicks bring it back to the same
        // order.
        clickHeader(w.lsvPosts, 0);
        clickHeader(w.lsvPosts, 0);
        EXPECT_EQ(captions(w.lsvPosts), (QStringList{QStringLiteral("eta post"), QStringLiteral("Zeta post")}));

        // "全选" works on the threads only, and single marks leave it as it is.
        click(w.CheckBox1);
        EXPECT_EQ(checkedCaptions(w.lsvThreads).size(), 3);
        EXPECT_TRUE(checkedCaptions(w.lsvPosts).isEmpty());
        // Unchecking one item leaves 全选 checked; only a click on the box itself changes all items.
        w.lsvThreads->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(w.CheckBox1->isChecked());
        click(w.CheckBox1);
        EXPECT_TRUE(checkedCaptions(w.lsvThreads).isEmpty());

        // A double click opens the first selected thread in list order; none selected, nothing.
        CheckListView *list = w.lsvThreads;
        // Item 1, Beta in the current descending order, is clicked, then a shift double click on
        // item 2 selects both; only Beta, first in list order, opens.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                           list->visualItemRect(list->topLevelItem(2)).center());
        EXPECT_EQ(m_opened, QStringList{QUrl(ForumPageUrl(f.loginUrl(), beta)).toString()});
        m_opened.clear();
        // Only a left double click counts.
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            doubleClick(list->viewport(), list->visualItemRect(list->topLevelItem(1)).center(), button);
            ASSERT_FALSE(list->selectedItems().isEmpty());
            EXPECT_TRUE(m_opened.isEmpty()) << "button " << int(button);
        }
        list->clearSelection();
        // Near the bottom-left of the viewport, below every item, so the double click hits none.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
        EXPECT_TRUE(m_opened.isEmpty());

        // The desktop could not open it: a message says so.
        m_desktopOpens = false;
        // gamma is item 0 in the descending order.
        doubleClick(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
        EXPECT_EQ(m_opened, QStringList{QUrl(ForumPageUrl(f.loginUrl(), gamma)).toString()});
        EXPECT_EQ(shownTexts(), QStringList{Texts::addressNotOpened().arg(ForumPageUrl(f.loginUrl(), gamma))});
    }));
    EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(ManualWindow, ListingOfFortyRowsGivesThirtyOneItemsAndColumnsAreMadeOnce)
{
    TestForum &f = forum();
    // A header of three cells over forty rows of four: four columns, the last without caption.
    QString rows = QStringLiteral("<tr><td>标题</td><td>版块最后发表</td><td>状态</td></tr>");
    // Captions t01 to t40, padded to two digits so that caption order matches number order.
    for (int i = 1; i <= 40; ++i)
        rows += QStringLiteral("<tr><td><a href=\"viewthread.php?tid=%1\">t%2</a></td><td>b</td><td>p</td><td>s</td></tr>")
                    .arg(i)
                    .arg(i, 2, 10, QLatin1Char('0'));
    f.setPage(QStringLiteral("my.php?item=threads"), QStringLiteral("<table>%1</table>").arg(rows));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}}, {});
    startMain();

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_TRUE(w.chkLoadType->isChecked());
        login(w);
        click(w.btnRefresh);
        // With 31 items sorted by caption and t31 last, the kept rows are t01 to t31, the first 31
        // of the listing.
        ASSERT_EQ(w.lsvThreads->topLevelItemCount(), 31);
        EXPECT_EQ(w.lsvThreads->topLevelItem(30)->text(0), QStringLiteral("t31"));
        ASSERT_EQ(w.lsvThreads->columnCount(), 4);
        // Column captions come from the header row's cells; the fourth column, past the header's
        // three cells, has none.
        EXPECT_EQ(w.lsvThreads->headerItem()->text(2), QStringLiteral("状态"));
        EXPECT_EQ(w.lsvThreads->headerItem()->text(3), QString());
        EXPECT_EQ(w.lsvThreads->topLevelItem(0)->text(3), QStringLiteral("s"));

        // Rows of ten cells later: the columns stay, the items take the first eight cells.
        QString wide = QStringLiteral("<tr><td>标题版块最后发表状态</td></tr><tr>");
        for (int c = 0; c < 10; ++c)
            wide += QStringLiteral("<td>c%1</td>").arg(c);
        f.setPage(QStringLiteral("my.php?item=threads"), QStringLiteral("<table>%1</tr></table>").arg(wide));
        click(w.btnRefresh);
        ASSERT_EQ(captions(w.lsvThreads), QStringList{QStringLiteral("c0")});
        EXPECT_EQ(w.lsvThreads->columnCount(), 4);
        EXPECT_EQ(w.lsvThreads->headerItem()->text(1), QStringLiteral("版块最后发表"));
        QTreeWidgetItem *item = w.lsvThreads->topLevelItem(0);
        EXPECT_EQ(item->text(7), QStringLiteral("c7"));
        // No ninth cell is kept, and c0 carries no thread link because its cell holds no anchor.
        EXPECT_EQ(item->text(8), QString());
        EXPECT_FALSE(CheckListView::hasThreadLink(item));
    }));
}

TEST_F(ManualWindow, SavingReplacesOnlyThisAccountsWatchedThreadsOrNothing)
{
    TestForum &f = forum();
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString beta = f.addThread(QStringLiteral("alice"), QStringLiteral("beta"));
    f.setLastPoster(alpha, QStringLiteral("carol"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")},
                   {QStringLiteral("乙"), f.loginUrl(QStringLiteral("b")), QStringLiteral("alice"), QStringLiteral("pw")}},
                  {{QStringLiteral("甲"), QStringLiteral("viewthread.php?tid=999"), QStringLiteral("old")},
                   {QStringLiteral("甲"), beta, QStringLiteral("old")},
                   {QStringLiteral("乙"), alpha, QStringLiteral("keep")}});
    startMain();
    const QString sql = QStringLiteral("SELECT BBS, TopicLink, ReplyUser FROM WatchData ORDER BY BBS, TopicLink");
    // Read from the file, to show later that a refused save leaves it untouched.
    const Rows before = queryFileText(sql);
    const QStringList other = {QStringLiteral("乙"), alpha, QStringLiteral("keep")};  // sorts first

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        click(w.chkLoadType);  // load every thread
        ASSERT_EQ(captions(w.lsvThreads), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
        EXPECT_EQ(checkedCaptions(w.lsvThreads), QStringList{QStringLiteral("beta")});

        // A last poster too long for its column: the whole choice is refused, nothing changes.
        f.setLastPoster(alpha, QString(61, QLatin1Char('x')));
        // Refresh brings the new last poster into the list before the save.
        click(w.btnRefresh);
        // After the refresh only the watched beta is checked; alpha is checked by hand.
        itemWithCaption(w.lsvThreads, QStringLiteral("alpha"))->setCheckState(0, Qt::Checked);
        click(w.btnWatch);
        const QList<MessageBox::Shown> refused = MessageBox::takeShown();
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.first().kind, MessageBox::Kind::Error);
        EXPECT_TRUE(refused.first().text.contains(QStringLiteral("ReplyUser"))) << refused.first().text.toStdString();
        // The file and the in-memory table both keep their two rows.
        EXPECT_EQ(queryFileText(sql), before);
        EXPECT_EQ(frmTopicManager->dsWatch->recordCount(), 2);

        // Saved: the checked threads with their last posters; the other account's row stays.
        f.setLastPoster(alpha, QStringLiteral("carol"));
        click(w.btnRefresh);
        itemWithCaption(w.lsvThreads, QStringLiteral("alpha"))->setCheckState(0, Qt::Checked);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
        // beta's last poster is its author, alice, since only alpha was given one.
        EXPECT_EQ(queryFileText(sql), (Rows{other,
                                            {QStringLiteral("甲"), alpha, QStringLiteral("carol")},
                                            {QStringLiteral("甲"), beta, QStringLiteral("alice")}}));

        // Nothing checked: the account watches nothing any more.
        click(w.CheckBox1);
        click(w.CheckBox1);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
        EXPECT_EQ(queryFileText(sql), Rows{other});
        EXPECT_EQ(frmTopicManager->dsWatch->recordCount(), 0);

        // A listing of two cells a row has no last-post cell: the thread is watched with none.
        f.setPage(QStringLiteral("my.php?item=threads"),
                  QStringLiteral("<table><tr><td>标题版块</td><td>最后发表状态</td></tr>"
                                 "<tr><td><a href=\"%1\">alpha</a></td><td>b</td></tr></table>")
                      .arg(alpha));
        click(w.btnRefresh);
        click(w.CheckBox1);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
        EXPECT_EQ(queryFileText(sql), (Rows{other, {QStringLiteral("甲"), alpha, QString()}}));
    }));
}

TEST_F(ManualWindow, ReplyWalkPostsTheDecodedMessageToTheCheckedThreadsInTheOrderShown)
{
    TestForum &f = forum();
    const QString zulu = f.addThread(QStringLiteral("alice"), QStringLiteral("Zulu"));
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString mike = f.addThread(QStringLiteral("alice"), QStringLiteral("Mike"));
    // The listing in page order Zulu, Mike, a row without a link, alpha.
    f.setPage(QStringLiteral("my.php?item=threads"),
              QStringLiteral("<table>%1%2%3%4%5</table>")
                  .arg(TestForum::listingHeaderRow(), TestForum::listingRow(QStringLiteral("Zulu"), zulu, QStringLiteral("a")),
                       TestForum::listingRow(QStringLiteral("Mike"), mike, QStringLiteral("a")),
                       TestForum::listingRow(QStringLiteral("nolink"), QString(), QStringLiteral("a")),
                       TestForum::listingRow(QStringLiteral("alpha"), alpha, QStringLiteral("a"))));
    Account account{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")};
    // The pause after each reply, in seconds: 3 shows up as 3000 in pauses.
    account.replyLimit = 3;
    writeDatabase({account}, {});
    startMain();

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        click(w.btnRefresh);
        // Listed in caption order without letter case rather than page order; the walk follows
        // this order.
        ASSERT_EQ(captions(w.lsvThreads), (QStringList{QStringLiteral("alpha"), QStringLiteral("Mike"),
                                                       QStringLiteral("nolink"), QStringLiteral("Zulu")}));
        click(w.CheckBox1);
        itemWithCaption(w.lsvThreads, QStringLiteral("Mike"))->setCheckState(0, Qt::Unchecked);
        // The memo holds a typed escape and a real line break; both must reach the forum as CR LF.
        w.mmMessage->setPlainText(QStringLiteral("a#$D#$Ab\n第二行"));

        // What the user sees at every step of the walk.
        QList<int> positions;
        bool lockedThroughout = true;
        bool waitCursor = true;
        // Looks at the controls and the cursor at every step of the progress bar while the walk
        // runs.
        QObject::connect(w.prgbReply, &QProgressBar::valueChanged, &w, [&](int value) {
            positions << value;
            if (value == 1)  // the memo is read afresh for every thread
                w.mmMessage->setPlainText(QStringLiteral("edited"));
            lockedThroughout = lockedThroughout && !w.btnReply->isEnabled() && !w.btnRefresh->isEnabled()
                && !w.chkLoadType->isEnabled();
            waitCursor = waitCursor && w.cursor().shape() == Qt::WaitCursor;
        });
        pauses.clear();
        click(w.btnReply);

        // The bar spans all four listed items, checked or not, and steps once for each.
        EXPECT_EQ(w.prgbReply->maximum(), 4);
        EXPECT_EQ(positions, (QList<int>{1, 2, 3, 4}));
        EXPECT_TRUE(lockedThroughout);
        EXPECT_TRUE(waitCursor);
        EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(w.btnReply->isEnabled() && w.btnRefresh->isEnabled() && w.chkLoadType->isEnabled());
        const QList<TestForum::Reply> replies = f.replies();
        // Two replies: Mike is unchecked and nolink has no address.
        ASSERT_EQ(replies.size(), 2);
        EXPECT_EQ(replies[0].threadLink, alpha);
        EXPECT_EQ(replies[0].message, QStringLiteral("a\r\nb\r\n第二行"));
        EXPECT_EQ(replies[1].threadLink, zulu);
        EXPECT_EQ(replies[1].message, QStringLiteral("edited"));
        EXPECT_EQ(replies[1].user, QStringLiteral("alice"));
        EXPECT_EQ(pauses.count(3000), 2) << "the account's pause after each reply";
        EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});

        // An error ends the walk: no "Complete!", the controls and the cursor come back.
        f.setAnswer(zulu, TestForum::Answer::NoContent);
        click(w.btnReply);
        EXPECT_EQ(f.replies().size(), 3) << "alpha's reply went out before Zulu's page failed";
        EXPECT_EQ(shownTexts(), QStringList{Texts::pageNotShown().arg(QUrl(ForumPageUrl(f.loginUrl(), zulu)).toString())});
        // The bar stops at 3: Zulu's page failed before its step came.
        EXPECT_EQ(w.prgbReply->value(), 3);
        EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(w.btnReply->isEnabled() && w.btnRefresh->isEnabled() && w.chkLoadType->isEnabled());
        // Restored so the next window's walk can reply to Zulu.
        f.setAnswer(zulu, TestForum::Answer::Page);
    }));

    // A negative pause means none.
    CachedTable *accounts = frmTopicManager->dsBBS;
    accounts->setValue(QStringLiteral("ReplyLimit"), -2);
    accounts->post();
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        click(w.btnRefresh);
        click(w.CheckBox1);
        pauses.clear();
        click(w.btnReply);
        // Every thread is checked now, so alpha, Mike and Zulu each get a reply, and no requested
        // pause is below zero.
        EXPECT_EQ(f.replies().size(), 3 + 3) << "alpha, Mike and Zulu";
        for (int pause : pauses)
            EXPECT_GE(pause, 0);
        EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});
    }));
}

TEST_F(ManualWindow, ReplyWalkNamesTheCheckedThreadsThatGotNoReply)
{
    TestForum &f = forum();
    const QString kept = f.addThread(QStringLiteral("alice"), QStringLiteral("开放"));
    const QString closed = f.addThread(QStringLiteral("alice"), QStringLiteral("关闭"));
    const QString lost = f.addThread(QStringLiteral("alice"), QStringLiteral("丢失"));
    Account account{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")};
    // A two-second pause after each thread, whether it got a reply or not.
    account.replyLimit = 2;
    writeDatabase({account}, {});
    startMain();

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        ASSERT_TRUE(w.chkLoadType->isChecked()) << "no watched threads: every thread is listed";
        click(w.btnRefresh);
        click(w.CheckBox1);
        ASSERT_EQ(checkedCaptions(w.lsvThreads).size(), 3);
        // Two thread pages without the reply form: a closed thread, a session the forum forgot.
        f.setPage(closed, QStringLiteral("<p>此主题已关闭，不能回复。</p>"));
        f.setPage(lost, QStringLiteral("<p>您还未登录，无法进行此操作。</p>"));
        pauses.clear();
        click(w.btnReply);

        ASSERT_EQ(f.replies().size(), 1);
        EXPECT_EQ(f.replies().at(0).threadLink, kept);
        for (const QString &link : {kept, closed, lost})
            EXPECT_EQ(f.requestCount(QStringLiteral("GET ") + link), 1) << link.toStdString();
        EXPECT_EQ(pauses.count(2000), 3) << "the pause follows every thread";
        EXPECT_EQ(w.prgbReply->value(), 3);
        // In the order shown: 丢失 before 关闭.
        EXPECT_EQ(shownTexts(),
                  QStringList{Texts::repliesMissed().arg(QStringLiteral("2"), QStringLiteral("丢失\n关闭"))});
    }));
}

TEST_F(ManualWindow, TheSecondUserOfALoginAddressListsAndRepliesAsItselfAfterTheFirst)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("bob"), QStringLiteral("pw-b"));
    f.addThread(QStringLiteral("alice"), QStringLiteral("alice 的主题"));
    const QString bobThread = f.addThread(QStringLiteral("bob"), QStringLiteral("bob 的主题"));
    // Two accounts share one login address and differ only in user.
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")},
                   {QStringLiteral("乙"), f.loginUrl(), QStringLiteral("bob"), QStringLiteral("pw-b")}},
                  {});
    startMain();

    for (int row = 0; row < 2; ++row) {
        const QString user = row == 0 ? QStringLiteral("alice") : QStringLiteral("bob");
        SCOPED_TRACE(user.toStdString());
        // Each window logs in as its own user and lists that user's threads; the second must not
        // go on with the first one's session.
        EXPECT_TRUE(inWindow(row, [&](TfrmMain &w) {
            login(w);
            click(w.btnRefresh);  // nothing watched yet: the whole listing
            EXPECT_EQ(captions(w.lsvThreads), QStringList{user + QStringLiteral(" 的主题")});
            // alice's window only lists; the reply is made from bob's.
            if (row == 0)
                return;
            click(w.CheckBox1);
            w.mmMessage->setPlainText(QStringLiteral("bob 自己顶"));
            click(w.btnReply);
            EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});
        }));
    }
    ASSERT_EQ(f.replies().size(), 1);
    EXPECT_EQ(f.replies()[0].threadLink, bobThread);
    EXPECT_EQ(f.replies()[0].user, QStringLiteral("bob"));
    QStringList logins;
    for (const TestForum::LoginAttempt &l : f.logins())
        logins << l.user;
    // One login for each window, in order.
    EXPECT_EQ(logins, (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
}

TEST_F(ManualWindow, ReplyWalkEndedByAnErrorNamesTheThreadsMissedBeforeItAndThoseNotReached)
{
    TestForum &f = forum();
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString bravo = f.addThread(QStringLiteral("alice"), QStringLiteral("bravo"));
    const QString charlie = f.addThread(QStringLiteral("alice"), QStringLiteral("charlie"));
    f.addThread(QStringLiteral("alice"), QStringLiteral("delta"));
    const QString echo = f.addThread(QStringLiteral("alice"), QStringLiteral("echo"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}}, {});
    startMain();
    // alpha has no reply form; bravo's page ends the walk; delta is not checked.
    f.setPage(alpha, QStringLiteral("<p>此主题已关闭，不能回复。</p>"));
    const QString bravoUrl = QUrl(ForumPageUrl(f.loginUrl(), bravo)).toString();
    // Two ways for bravo's page to end the walk, each with the error text it should give.
    struct Case
    {
        const char *what;
        std::function<void()> breakBravo;
        QString error;
    };
    const Case cases[] = {
        {"held past the wait bound", [&] { f.withhold(bravo); }, Texts::pageTimeout().arg(bravoUrl).arg(3)},
        {"answered with a download", [&] { f.setAnswer(bravo, TestForum::Answer::Attachment); },
         Texts::pageNotShown().arg(bravoUrl)},
    };

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        click(w.btnRefresh);
        click(w.CheckBox1);
        itemWithCaption(w.lsvThreads, QStringLiteral("delta"))->setCheckState(0, Qt::Unchecked);
        ASSERT_EQ(checkedCaptions(w.lsvThreads), (QStringList{QStringLiteral("alpha"), QStringLiteral("bravo"),
                                                              QStringLiteral("charlie"), QStringLiteral("echo")}));
        // A 3000 ms bound keeps the timeout case short.
        frmTopicManager->pageDriver()->setWaitBound(3000);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            c.breakBravo();
            click(w.btnReply);

            // alpha has no form and bravo ends the walk, so nothing is posted, and charlie and
            // echo are never fetched.
            EXPECT_TRUE(f.replies().isEmpty());
            EXPECT_EQ(f.requestCount(QStringLiteral("GET ") + charlie), 0);
            EXPECT_EQ(f.requestCount(QStringLiteral("GET ") + echo), 0);
            // Only alpha's step ran before bravo's failure.
            EXPECT_EQ(w.prgbReply->value(), 1);
            // One box: the error as it stands, then what got nothing before it and what it left.
            EXPECT_EQ(shownTexts(),
                      QStringList{c.error + QStringLiteral("\n\n")
                                  + Texts::repliesMissed().arg(QStringLiteral("1"), QStringLiteral("alpha"))
                                  + QStringLiteral("\n\n")
                                  + Texts::repliesNotReached().arg(QStringLiteral("2"), QStringLiteral("charlie\necho"))});
            // Both ways of breaking bravo are undone before the next case.
            f.release(bravo);
            f.setAnswer(bravo, TestForum::Answer::Page);
        }
    }));
}

TEST_F(ManualWindow, LoadWithoutAListingSaysSoOnceAndForgetsTheHost)
{
    TestForum &f = forum();
    f.addUser(QStringLiteral("bob"), QStringLiteral("pw"));  // a user without threads or posts
    f.addThread(QStringLiteral("alice"), QStringLiteral("别人的主题"));
    struct Case
    {
        const char *name;
        Account account;
        bool listingRead;
        int loginsOnSecondLogin;  // login forms posted by a second 登录
    };
    const Case cases[] = {
        {"refused login", {QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("wrong")}, false, 1},
        {"forum not running",
         {QStringLiteral("乙"), QStringLiteral("http://127.0.0.1:1/logging.php?action=login"), QStringLiteral("alice"),
          QStringLiteral("pw")},
         false, 0},
        {"a listing without threads", {QStringLiteral("丙"), f.loginUrl(QStringLiteral("c")), QStringLiteral("bob"), QStringLiteral("pw")},
         true, 0},
    };
    QVector<Account> accounts;
    for (const Case &c : cases)
        accounts << c.account;
    writeDatabase(accounts, {});
    startMain();

    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(inWindow(row, [&](TfrmMain &w) {
            login(w);
            const QString host = ForumHostOf(c.account.ipHost);
            // A failed listing shows loginFailed with the forum's name; a listing read empty shows
            // nothing.
            const QStringList message = c.listingRead ? QStringList() : QStringList{Texts::loginFailed().arg(c.account.bbs)};
            click(w.btnRefresh);
            EXPECT_EQ(shownTexts(), message) << "one message for the two lists";
            EXPECT_EQ(w.lsvThreads->topLevelItemCount(), 0);
            EXPECT_EQ(w.lsvPosts->topLevelItemCount(), 0);
            // Columns appear only when a listing was read, even an empty one.
            EXPECT_EQ(w.lsvThreads->hasColumns(), c.listingRead);
            // A failed load forgets the host's login for this user, so the next 登录 logs in afresh.
            EXPECT_EQ(frmTopicManager->IsLoginHost(host, c.account.user), c.listingRead);
            // The load-all box loads both lists again, and says so again.
            click(w.chkLoadType);
            EXPECT_EQ(shownTexts(), message);

            const int logins = int(f.logins().size());
            click(w.btnLogin);
            EXPECT_EQ(int(f.logins().size()), logins + c.loginsOnSecondLogin);
        }));
    }
}

TEST_F(ManualWindow, CloseDuringAWalkWaitsForItsEndAndKeepsTheMainWindowBlocked)
{
    TestForum &f = forum();
    TestForum other;  // a second forum whose threads have the same ids
    // Started here, and it must outlive the main window's pages, hence the closeWindow at the end.
    other.start();
    other.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    for (const QString &title : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}) {
        f.addThread(QStringLiteral("alice"), title);
        other.addThread(QStringLiteral("alice"), title);
    }
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")},
                   {QStringLiteral("乙"), other.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}},
                  {});
    startMain();

    bool shownAfterClose = false;
    bool stillModal = false;
    int accountRow = -1;
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        // A walk over an empty list leaves the bar empty, not busy.
        click(w.btnReply);
        EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});
        // The bar keeps a real range with its value at the minimum, because a QProgressBar whose
        // minimum and maximum are both 0 is drawn busy.
        EXPECT_LT(w.prgbReply->minimum(), w.prgbReply->maximum());
        EXPECT_EQ(w.prgbReply->value(), w.prgbReply->minimum());

        login(w);
        click(w.btnRefresh);
        click(w.CheckBox1);
        ASSERT_EQ(checkedCaptions(w.lsvThreads).size(), 3);
        QObject::connect(w.prgbReply, &QProgressBar::valueChanged, &w, [&](int value) {
            if (value != 1)
                return;
            // The close box after the first reply, then a click on the other account, through the
            // window system as the user's click comes (so that a modal window blocks it).
            w.close();
            QTableView *grid = window().DBGrid1;
            const QPoint cell = rowCentre(grid, 1);
            QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, grid->viewport()->mapTo(&window(), cell));
            // Lets the event loop run, so the close and the click could take effect if nothing
            // held them back.
            QTest::qWait(50);
            shownAfterClose = w.isVisible();
            stillModal = QApplication::activeModalWidget() == &w;
            // Still row 0: the modal window blocked the click on the other account.
            accountRow = window().dsBBS->currentRow();
        });
        click(w.btnReply);
        EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});
        EXPECT_FALSE(w.isVisible()) << "the close takes effect once the walk has ended";
    }));
    EXPECT_TRUE(shownAfterClose);
    EXPECT_TRUE(stillModal);
    EXPECT_EQ(accountRow, 0);
    // All three replies went to the first forum and none to the other, whose thread ids are the
    // same.
    EXPECT_EQ(f.replies().size(), 3);
    EXPECT_EQ(other.replies().size(), 0);
    closeWindow();  // its pages go before the second forum stops
}

TEST_F(ManualWindow, LastPostersAreSavedFromEachRowsOwnCellsBesideAOneCellFooter)
{
    TestForum &f = forum();
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString beta = f.addThread(QStringLiteral("alice"), QStringLiteral("beta"));
    // A footer row with one cell spanning the table, after the listing rows.
    f.setPage(QStringLiteral("my.php?item=threads"),
              QStringLiteral("<table>%1%2%3<tr><td colspan=\"4\">共 2 条</td></tr></table>")
                  .arg(TestForum::listingHeaderRow(), TestForum::listingRow(QStringLiteral("alpha"), alpha, QStringLiteral("carol")),
                       TestForum::listingRow(QStringLiteral("beta"), beta, QStringLiteral("dave"))));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}}, {});
    startMain();

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        click(w.btnRefresh);
        // The footer becomes an item of its own, after alpha and beta.
        ASSERT_EQ(captions(w.lsvThreads),
                  (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("共 2 条")}));
        EXPECT_EQ(w.lsvThreads->topLevelItem(0)->text(2), QString()) << "the columns stay as the footer makes them";
        click(w.CheckBox1);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
    }));
    // Each thread's last poster is saved from its own row's cells, although the columns built from
    // the footer do not show it; the footer, without a link, is not saved.
    EXPECT_EQ(queryFileText(QStringLiteral("SELECT BBS, TopicLink, ReplyUser FROM WatchData ORDER BY TopicLink")),
              (Rows{{QStringLiteral("甲"), alpha, QStringLiteral("carol")}, {QStringLiteral("甲"), beta, QStringLiteral("dave")}}));

    // Nothing changed since: the watch pass reports nothing.
    window().lsbCommond->addItem(QStringLiteral("顶"));
    window().dsAutoUpdate();
    click(window().btnAuto);
    // The first click starts the pass; the second stops it.
    ASSERT_TRUE(window().isRunning());
    EXPECT_EQ(window().lsbNew->count(), 0);
    EXPECT_TRUE(shownTexts().isEmpty());
    click(window().btnAuto);
}

TEST_F(ManualWindow, RefusedSaveLeavesNothingForALaterSave)
{
    TestForum &f = forum();
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString beta = f.addThread(QStringLiteral("alice"), QStringLiteral("beta"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")},
                   {QStringLiteral("乙"), f.loginUrl(QStringLiteral("b")), QStringLiteral("alice"), QStringLiteral("pw")}},
                  {{QStringLiteral("甲"), alpha, QStringLiteral("old")}});
    startMain();
    const QString sql = QStringLiteral("SELECT BBS, TopicLink, ReplyUser FROM WatchData ORDER BY BBS, TopicLink");

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        click(w.chkLoadType);
        click(w.CheckBox1);
        // Another program holds the file locked: the save and any reading of the table fail.
        {
            // A second SQLite connection to the same file takes an exclusive lock, so the window's
            // save can neither write nor read.
            QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            locker.setDatabaseName(QStringLiteral("DB.mdb"));
            ASSERT_TRUE(locker.open());
            QSqlQuery lock(locker);
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << lock.lastError().text().toStdString();
            click(w.btnWatch);
            // Rolled back after the save so the file is free again.
            lock.exec(QStringLiteral("ROLLBACK"));
        }
        // Called after the block, once the query and connection objects are gone, so that no
        // handle to the connection is still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        const QList<MessageBox::Shown> refused = MessageBox::takeShown();
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.first().kind, MessageBox::Kind::Error);
        // Only the fixed part of the message, before its first %1, is compared.
        EXPECT_TRUE(refused.first().text.startsWith(Texts::watchNotSaved().section(QStringLiteral("%1"), 0, 0)))
            << refused.first().text.toStdString();
        // The in-memory table keeps its one row, so nothing from the refused save is left waiting.
        EXPECT_EQ(frmTopicManager->dsWatch->recordCount(), 1);
    }));
    // A later save from another account must not carry the refused rows along: 甲 keeps only its
    // old alpha row.
    EXPECT_TRUE(inWindow(1, [&](TfrmMain &w) {
        login(w);
        click(w.btnRefresh);
        itemWithCaption(w.lsvThreads, QStringLiteral("beta"))->setCheckState(0, Qt::Checked);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
    }));
    EXPECT_EQ(queryFileText(sql), (Rows{{QStringLiteral("乙"), beta, QStringLiteral("alice")},
                                        {QStringLiteral("甲"), alpha, QStringLiteral("old")}}));
}

TEST_F(ManualWindow, AnUnsavedForumNameIsTheWindowsNameThroughout)
{
    TestForum &f = forum();
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString beta = f.addThread(QStringLiteral("alice"), QStringLiteral("beta"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}},
                  {{QStringLiteral("甲"), alpha, QStringLiteral("old")}});
    startMain();
    // The cursor goes to the end of the forum-name field, so typing 2 makes the name 甲2 and puts
    // the account in edit state.
    window().DBEdit1->end(false);
    QTest::keyClicks(window().DBEdit1, QStringLiteral("2"));
    ASSERT_EQ(window().dsBBS->state(), CachedTable::State::Edit);

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("甲2"));
        EXPECT_TRUE(w.chkLoadType->isChecked()) << "nothing is watched under the new name yet";
        login(w);
        if (!w.chkLoadType->isChecked())
            click(w.chkLoadType);
        click(w.btnRefresh);
        EXPECT_TRUE(checkedCaptions(w.lsvThreads).isEmpty());
        itemWithCaption(w.lsvThreads, QStringLiteral("beta"))->setCheckState(0, Qt::Checked);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
    }));
    // Cancelling the edit brings back 甲 in the account table, but the rows saved under 甲2 stay in
    // the file.
    window().actCancelExecute();

    EXPECT_EQ(queryFileText(QStringLiteral("SELECT BBS, TopicLink, ReplyUser FROM WatchData ORDER BY BBS")),
              (Rows{{QStringLiteral("甲"), alpha, QStringLiteral("old")}, {QStringLiteral("甲2"), beta, QStringLiteral("alice")}}));
    EXPECT_EQ(window().dsBBS->text(QStringLiteral("BBS")), QStringLiteral("甲"));
    EXPECT_EQ(window().dsWatch->recordCount(), 1);
}

TEST_F(ManualWindow, ServesTheRowDoubleClickedWhenTheWholeDoubleClickArrivesAtOnce)
{
    // Each account on a forum of its own, so that an address taken from the other account
    // reaches the wrong forum.
    TestForum &f = forum();
    TestForum &other = forum(1);
    f.addUser(QStringLiteral("bob"), QStringLiteral("pw-b"));
    const QString alpha = other.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    const QString bravo = f.addThread(QStringLiteral("bob"), QStringLiteral("bravo"));
    Account first{QStringLiteral("甲"), other.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")};
    first.replyLimit = 7;
    Account second{QStringLiteral("乙"), f.loginUrl(QStringLiteral("b")), QStringLiteral("bob"), QStringLiteral("pw-b")};
    second.replyLimit = 4;
    writeDatabase({first, second}, {{QStringLiteral("甲"), alpha, QStringLiteral("old")}});
    startMain();
    // The current account starts on row 0, so a window that took the stale row would go to 甲's
    // forum.
    ASSERT_EQ(window().dsBBS->currentRow(), 0);

    EXPECT_TRUE(inWindow(1, [&](TfrmMain &w) {
        EXPECT_EQ(window().dsBBS->currentRow(), 1) << "the accounts stand on the row double-clicked";
        EXPECT_EQ(w.windowTitle(), QStringLiteral("乙"));
        EXPECT_EQ(w.edtUrl->text(), second.ipHost);
        EXPECT_TRUE(w.chkLoadType->isChecked()) << "乙 watches nothing yet";
        login(w);
        ASSERT_EQ(f.logins().size(), 1);
        EXPECT_EQ(f.logins().first().user, QStringLiteral("bob"));
        EXPECT_TRUE(f.logins().first().accepted);

        // Whatever the main window's accounts do while the window is open, it stays on its own.
        window().dsBBS->setCurrentRow(0);
        click(w.btnRefresh);
        EXPECT_EQ(captions(w.lsvThreads), QStringList{QStringLiteral("bravo")});
        click(w.CheckBox1);
        click(w.btnWatch);
        EXPECT_EQ(shownTexts(), QStringList{Texts::watchSaved()});
        pauses.clear();
        click(w.btnReply);
        EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});
        ASSERT_EQ(f.replies().size(), 1);
        EXPECT_EQ(f.replies().first().threadLink, bravo);
        EXPECT_EQ(f.replies().first().user, QStringLiteral("bob"));
        EXPECT_TRUE(pauses.contains(4000) && !pauses.contains(7000)) << "乙's pause after the reply";
    }, Delivery::OneBatch));
    EXPECT_TRUE(f.requests().contains(QStringLiteral("GET my.php?item=threads"))) << "the listing came from 乙's forum";
    EXPECT_EQ(other.requests(), QStringList()) << "nothing reached 甲's forum";
    EXPECT_EQ(queryFileText(QStringLiteral("SELECT BBS, TopicLink, ReplyUser FROM WatchData ORDER BY BBS")),
              (Rows{{QStringLiteral("乙"), bravo, QStringLiteral("bob")}, {QStringLiteral("甲"), alpha, QStringLiteral("old")}}));

    // A move that the row being edited refuses: its message once, and no window.
    window().dsBBS->setCurrentRow(1);
    window().DBEdit1->clear();
    ASSERT_EQ(window().dsBBS->state(), CachedTable::State::Edit);
    // The refused move keeps the window from opening.
    EXPECT_FALSE(inWindow(0, [](TfrmMain &) {}, Delivery::OneBatch));
    // Gives a late message box time to show, so that a second copy would be caught.
    idle(50);
    EXPECT_EQ(shownTexts(), QStringList{Texts::fieldEmpty().arg(QStringLiteral("论坛名称"))});
    EXPECT_EQ(window().dsBBS->currentRow(), 1);
    EXPECT_EQ(window().DBGrid1->currentIndex().row(), 1);
}

TEST_F(ManualWindow, TypedPasswordAndPauseReachTheWindowUnsaved)
{
    TestForum &f = forum();
    const QString alpha = f.addThread(QStringLiteral("alice"), QStringLiteral("alpha"));
    writeDatabase({{QStringLiteral("甲"), f.loginUrl(), QStringLiteral("alice"), QStringLiteral("old password")}}, {});
    startMain();
    // Password and pause are typed over the account's fields without being saved.
    window().DBEdit4->clear();
    QTest::keyClicks(window().DBEdit4, QStringLiteral("pw"));
    window().DBEdit5->clear();
    QTest::keyClicks(window().DBEdit5, QStringLiteral("6"));

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        login(w);
        ASSERT_EQ(f.logins().size(), 1);
        // The login uses the typed password, not the stored one.
        EXPECT_EQ(f.logins().first().password, QStringLiteral("pw"));
        EXPECT_TRUE(f.logins().first().accepted);
        click(w.btnRefresh);
        click(w.CheckBox1);
        pauses.clear();
        click(w.btnReply);
        EXPECT_EQ(f.replies().size(), 1);
        EXPECT_TRUE(pauses.contains(6000)) << "the typed pause after the reply";
        EXPECT_EQ(shownTexts(), QStringList{Texts::complete()});
    }));
    EXPECT_EQ(window().dsBBS->state(), CachedTable::State::Edit) << "typed, not saved";
    EXPECT_NE(window().dsBBS->text(QStringLiteral("Password")), QStringLiteral("pw")) << "held enciphered";
    EXPECT_EQ(window().DBEdit4->text(), QStringLiteral("pw"));
    EXPECT_TRUE(shownTexts().isEmpty());

    // A typed number that does not convert: the message that 保存 would show, and no window.
    const struct { QString typed, message; } refused[] = {
        {QStringLiteral("6x"), Texts::notAnInteger().arg(QStringLiteral("6x"))},
        {QStringLiteral("40000"), Texts::valueOutOfRange().arg(40000).arg(QStringLiteral("ReplyLimit")).arg(-32768).arg(32767)},
    };
    for (const auto &r : refused) {
        window().DBEdit5->clear();
        QTest::keyClicks(window().DBEdit5, r.typed);
        // Each refusal shows the message 保存 would show and keeps the window closed.
        EXPECT_FALSE(inWindow(0, [](TfrmMain &) {}, Delivery::OneBatch)) << r.typed.toStdString();
        EXPECT_EQ(shownTexts(), QStringList{r.message});
    }
}

TEST_F(ManualWindow, OnlyALeftDoubleClickOnAnAccountOpensTheWindow)
{
    writeDatabase({{QStringLiteral("甲"), forum().loginUrl(), QStringLiteral("alice"), QStringLiteral("pw")}}, {});
    startMain();
    window().lsbCommond->addItem(QStringLiteral("顶"));
    for (const Delivery delivery : {Delivery::ClickThenDoubleClick, Delivery::OneBatch}) {
        // Right and middle double clicks, sent either way, never open the window.
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
            EXPECT_FALSE(inWindow(0, [](TfrmMain &) {}, delivery, button)) << "button " << int(button);
    }
    EXPECT_TRUE(inWindow(0, [](TfrmMain &w) { EXPECT_EQ(w.windowTitle(), QStringLiteral("甲")); }));
    EXPECT_TRUE(shownTexts().isEmpty());
}
