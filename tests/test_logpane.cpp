// The log pane, the new-replies list and the notification area of the main window.

#include "support/WindowFixture.h"

#include "forms/UrlLabel.h"
#include "resources/Texts.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Builds the main window at a fixed size and shows it before each test, so that widget geometry,
// text layout and scroll bars exist when a test looks at them.
class MainWindowTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The log test relies on this size: its 400-character line must be wider than the pane,
        // and both scroll bars must show.
        makeWindow().resize(754, 415);
        window().show();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Log pane

TEST(LogLine, MessageSixSpacesShortDateAndLongTime)
{
    // Holds the process-wide default locale so it can be put back after the loop; otherwise later
    // tests would format dates with the last case's locale.
    const QLocale saved;
    struct Case { QLocale locale; QString message; QTime time; QString line; };
    const QDate day(2026, 3, 5);
    // Each expected line is the message, six spaces, the locale's short date, a space and its long
    // time; for the C locale the first case gives "5 Mar 2026 13:04:05" after the message.
    const Case cases[] = {
        {QLocale::c(), QStringLiteral("<O>:全部检查完成!"), QTime(13, 4, 5), QStringLiteral("<O>:全部检查完成!      5 Mar 2026 13:04:05")},
        {QLocale(QStringLiteral("zh_CN")), QStringLiteral("x"), QTime(13, 4, 5), QStringLiteral("x      2026/3/5 13:04:05")},
        {QLocale(QStringLiteral("en_US")), QStringLiteral("x"), QTime(0, 0, 1), QStringLiteral("x      3/5/26 12:00:01 AM")},
        {QLocale::c(), QString(), QTime(0, 0, 0), QStringLiteral("      5 Mar 2026")},  // midnight: the date alone
    };
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(TfrmTopicManager::FormatLogLine(c.message, QDateTime(day, c.time)), c.line);
    }
    QLocale::setDefault(saved);
}

// Each log line takes one colour throughout, red when the second argument of AddLog is true and
// blue when it is false, and after each AddLog the newest line is selected and scrolled into view.
TEST_F(MainWindowTest, LogLinesAreColouredWholeAndTheNewestIsSelectedInView)
{
    window().PageControl1->setCurrentWidget(window().TabSheet1);
    QPlainTextEdit *log = findNamed<QPlainTextEdit>(&window(), "memLog");
    ASSERT_TRUE(log);
    const QColor red(255, 0, 0), blue(0, 0, 255);

    window().AddLog(QStringLiteral("<C>:正在检查论坛贴子..."), false);
    window().AddLog(QStringLiteral("测试论坛登录失败"), true);
    window().AddLog(QStringLiteral("<O>:全部检查完成!"), false);
    window().AddLog(QString(400, u'w') + QStringLiteral(" wraps"), true);  // wider than the pane
    QTextDocument *doc = log->document();
    ASSERT_EQ(doc->blockCount(), 4);
    EXPECT_TRUE(doc->findBlockByNumber(0).text().startsWith(QStringLiteral("<C>:正在检查论坛贴子...      ")));
    EXPECT_EQ(lineColour(doc->findBlockByNumber(0)), blue);
    EXPECT_EQ(lineColour(doc->findBlockByNumber(1)), red);
    EXPECT_EQ(lineColour(doc->findBlockByNumber(2)), blue);
    EXPECT_EQ(lineColour(doc->findBlockByNumber(3)), red);
    // Text layout runs when events are processed, so the wrapped block reports its real line count
    // only after this.
    QApplication::processEvents();
    EXPECT_GT(doc->findBlockByNumber(3).layout()->lineCount(), 1);

    // Five hundred more lines push the view far down; a line is red only when its index is a
    // multiple of three, so 498 is red and 499 blue.
    for (int i = 0; i < 500; ++i)
        window().AddLog(QStringLiteral("line %1").arg(i), i % 3 == 0);
    QApplication::processEvents();
    const QTextBlock last = doc->lastBlock();
    EXPECT_TRUE(last.text().startsWith(QStringLiteral("line 499      ")));
    EXPECT_EQ(lineColour(last), blue);             // 499 is no multiple of 3
    EXPECT_EQ(lineColour(last.previous()), red);
    // Without focus the selected line is drawn in its own colour, not the selection's.
    EXPECT_EQ(log->palette().color(QPalette::Inactive, QPalette::HighlightedText), blue);
    const QTextCursor selection = log->textCursor();
    EXPECT_EQ(selection.selectionStart(), last.position());
    EXPECT_EQ(selection.selectedText(), last.text());  // the line, without a line break
    // Scrolled to the end, with the new line's first and last characters in view.
    EXPECT_GT(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum() - 3);
    QTextCursor lineStart(last);
    // The cursor at the start of the block and the current cursor, at the selection's end, must
    // both lie inside the viewport, so a line is not left with its start scrolled out of sight.
    EXPECT_TRUE(log->viewport()->rect().contains(log->cursorRect(lineStart)));
    EXPECT_TRUE(log->viewport()->rect().contains(log->cursorRect()));
    EXPECT_TRUE(log->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(log->verticalScrollBar()->isVisible());
}

// Thirty lines past logLineLimit drop the oldest thirty: the first block left starts with "30",
// the last with limit + 29, and that last line is still the selection.
TEST_F(MainWindowTest, LogKeepsItsNewestLinesBeyondTheLimit)
{
    const int limit = TfrmTopicManager::logLineLimit;
    for (int i = 0; i < limit + 30; ++i)
        window().AddLog(QString::number(i), false);
    QPlainTextEdit *log = window().memLog;
    EXPECT_EQ(log->document()->blockCount(), limit);
    EXPECT_TRUE(log->document()->firstBlock().text().startsWith(QStringLiteral("30      ")));
    const QTextBlock last = log->document()->lastBlock();
    EXPECT_TRUE(last.text().startsWith(QString::number(limit + 29) + QStringLiteral("      ")));
    EXPECT_EQ(log->textCursor().selectionStart(), last.position());
    EXPECT_EQ(log->textCursor().selectedText(), last.text());
}

// ---------------------------------------------------------------------------------------------
// New-replies list

TEST_F(MainWindowTest, AddNewReplyListsATextOnceAndAlwaysShowsTheHint)
{
    // The hint starts hidden, and every AddNewReply shows it, even when its text is already listed
    // and nothing is added.
    EXPECT_TRUE(window().lblHint->isHidden());
    window().AddNewReply(QStringLiteral("Topic Ä    bob"), QStringLiteral("Http://forum.example/thread-1.html"));
    EXPECT_FALSE(window().lblHint->isHidden());
    window().lblHint->hide();
    // The same text in other letter case, a non-ASCII letter included, counts as listed: the list
    // keeps one entry and the second address is not recorded.
    window().AddNewReply(QStringLiteral("TOPIC ä    BOB"), QStringLiteral("Http://forum.example/other.html"));
    EXPECT_FALSE(window().lblHint->isHidden());
    ASSERT_EQ(window().lsbNew->count(), 1);
    EXPECT_FALSE(window().IsNewReplyLink(QStringLiteral("Http://forum.example/other.html")));

    // Failure entries repeat, carry no address and leave the hint alone.
    window().lblHint->hide();
    window().AddFailureEntry(QStringLiteral("测试论坛登录失败"));
    window().AddFailureEntry(QStringLiteral("测试论坛登录失败"));
    EXPECT_EQ(window().lsbNew->count(), 3);
    EXPECT_TRUE(window().lblHint->isHidden());

    // ClearNewReplies empties the list but leaves the hint as it was; here it is hidden because
    // failure entries never show it.
    window().ClearNewReplies();
    EXPECT_EQ(window().lsbNew->count(), 0);
    EXPECT_TRUE(window().lblHint->isHidden());
    window().AddNewReply(QStringLiteral("x"), QStringLiteral("Http://h/x"));
    window().ClearNewReplies();
    EXPECT_FALSE(window().lblHint->isHidden());  // clearing does not hide it
}

// IsNewReplyLink compares whole addresses, with only the letters A to Z folded; Ä against ä stays
// a mismatch.
TEST_F(MainWindowTest, IsNewReplyLinkFoldsAsciiLettersOnly)
{
    EXPECT_FALSE(window().IsNewReplyLink(QStringLiteral("Http://h/a")));  // empty list
    window().AddFailureEntry(QStringLiteral("论坛登录失败"));
    window().AddNewReply(QStringLiteral("one"), QStringLiteral("Http://Forum.Example/Thread.php?tid=7&Ä=1"));
    window().AddNewReply(QStringLiteral("two"), QStringLiteral("Http://forum.example/viewthread.php?tid=8"));
    window().AddNewReply(QStringLiteral("three"), QStringLiteral("Http://forum.example/viewthread.php?tid=8"));
    struct Case { QString url; bool listed; };
    const Case cases[] = {
        {QStringLiteral("http://forum.example/thread.php?TID=7&Ä=1"), true},
        {QStringLiteral("HTTP://FORUM.EXAMPLE/THREAD.PHP?TID=7&Ä=1"), true},
        {QStringLiteral("http://forum.example/thread.php?tid=7&ä=1"), false},  // not ASCII: exact
        {QStringLiteral("http://forum.example/thread.php?tid=7"), false},      // whole string only
        {QStringLiteral("HTTP://forum.example/VIEWTHREAD.php?tid=8"), true},
        {QString(), false},                                                   // the failure entry
    };
    for (const Case &c : cases)
        EXPECT_EQ(window().IsNewReplyLink(c.url), c.listed) << c.url.toStdString();

    // Two entries for one thread: it stays listed until both are gone.
    UrlLabel::setOpener([](const QUrl &) { return true; });
    // Puts the default opener back when the test leaves, even after a failed assertion.
    const auto desktopOpener = qScopeGuard([] { UrlLabel::setOpener({}); });
    window().lsbNew->setCurrentRow(2);
    window().lsbNewDblClick();
    ASSERT_EQ(window().lsbNew->count(), 3);
    EXPECT_TRUE(window().IsNewReplyLink(QStringLiteral("Http://forum.example/viewthread.php?tid=8")));
}

// A left double click hands the address to the opener, with the scheme in lower case as QUrl
// writes it, and removes the entry only when the opener reports success.
TEST_F(MainWindowTest, DoubleClickOpensTheAddressAndRemovesTheEntryOnlyOnceItOpened)
{
    QStringList opened;
    bool browserStarts = true;
    UrlLabel::setOpener([&](const QUrl &url) {
        opened << url.toString();
        return browserStarts;
    });
    const auto desktopOpener = qScopeGuard([] { UrlLabel::setOpener({}); });
    window().PageControl1->setCurrentWidget(window().TabSheet3);
    window().AddNewReply(QStringLiteral("Thread    bob"), QStringLiteral("Http://forum.example/viewthread.php?tid=3"));
    window().AddFailureEntry(QStringLiteral("测试论坛登录失败"));
    window().AddNewReply(QStringLiteral("您测试论坛上有新短消息"), QStringLiteral("Http://forum.example/pm.php?folder=inbox"));
    QApplication::processEvents();

    QListWidget *list = window().lsbNew;
    // Double-clicks the centre of the row through the list's viewport, as a mouse would.
    auto doubleClickRow = [list](int row, Qt::MouseButton button = Qt::LeftButton) {
        doubleClick(list->viewport(), list->visualItemRect(list->item(row)).center(), button);
    };

    // Other buttons select the entry but neither open nor remove it.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        doubleClickRow(0, button);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(window().lsbNew->count(), 3);
    }

    doubleClickRow(0);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://forum.example/viewthread.php?tid=3")});
    ASSERT_EQ(window().lsbNew->count(), 2);
    EXPECT_FALSE(window().lblHint->isHidden());

    doubleClickRow(0);  // the failure entry: nothing to open
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(window().lsbNew->count(), 1);
    EXPECT_FALSE(window().lblHint->isHidden());
    // Removing an entry that has no address shows no message box.
    EXPECT_TRUE(shownTexts().isEmpty());

    window().lsbNew->clearSelection();
    window().lsbNewDblClick();  // nothing selected: nothing happens
    EXPECT_EQ(window().lsbNew->count(), 1);

    // No browser could be started: the last entry stays, the only copy of its address, with the
    // hint, and a message says so.
    browserStarts = false;
    doubleClickRow(0);
    EXPECT_EQ(opened.last(), QStringLiteral("http://forum.example/pm.php?folder=inbox"));
    EXPECT_EQ(shownTexts(),
              QStringList{Texts::addressNotOpened().arg(QStringLiteral("Http://forum.example/pm.php?folder=inbox"))});
    EXPECT_EQ(itemTexts(window().lsbNew), QStringList{QStringLiteral("您测试论坛上有新短消息")});
    EXPECT_TRUE(window().IsNewReplyLink(QStringLiteral("Http://forum.example/pm.php?folder=inbox")));
    EXPECT_FALSE(window().lblHint->isHidden());

    browserStarts = true;
    doubleClickRow(0);
    // Three calls to the opener: the first address, the failed try and this retry.
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(window().lsbNew->count(), 0);
    EXPECT_TRUE(window().lblHint->isHidden());  // the last entry went
    window().lsbNewDblClick();                  // empty list
    EXPECT_TRUE(shownTexts().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Notification area

TEST_F(MainWindowTest, MinimiseAndRestoreWorkWithoutANotificationArea)
{
    // The test platform offers no notification area; minimising must then leave the window
    // minimised rather than hidden, and RestoreApp must bring it back from either state.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has none
    window().showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(window().isMinimized());
    EXPECT_FALSE(window().isHidden());  // hiding it would leave no way back
    window().RestoreApp();
    QApplication::processEvents();
    EXPECT_FALSE(window().isMinimized());
    EXPECT_TRUE(window().isVisible());

    window().hide();
    // RestoreApp also shows a window that was plainly hidden.
    window().RestoreApp();
    EXPECT_TRUE(window().isVisible());
}

TEST_F(MainWindowTest, ClickOrDoubleClickOnTheTrayIconRestoresTheWindow)
{
    // Hosts speaking StatusNotifierItem report every click as Trigger and never a double click.
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
        // Each reason starts from a window that is minimised and hidden, and must end visible and
        // not minimised.
        SCOPED_TRACE(int(reason));
        window().showMinimized();
        window().hide();  // where minimising leaves it when a notification area is there
        QApplication::processEvents();
        ASSERT_FALSE(window().isVisible());
        // Emitted by hand, since the test platform has no tray icon to click.
        emit window().RzTrayIcon1->activated(reason);
        QApplication::processEvents();
        EXPECT_TRUE(window().isVisible());
        EXPECT_FALSE(window().isMinimized());
    }
}
