#pragma once

// The one set-up of the window tests: the folders they work in, the main window as the program
// entry makes it, the test forums on 127.0.0.1 and the pauses recorded instead of slept; and
// the few helpers that drive the widgets as a user does.

#include "support/DatabaseFile.h"
#include "support/HomeSandbox.h"
#include "forum/TestForum.h"

#include "browser/core/BlockingPause.h"
#include "forms/Guard.h"
#include "forms/MessageBox.h"
#include "forms/TfrmTopicManager.h"
#include "store/Database.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// The folders, the main window and the test forums of one test (or one benchmark run). Message
// boxes are recorded, not shown; Message.ini goes to the current directory. Everything is
// undone in the right order when it goes: the window first (its pages go before the forums
// stop), then the forums, the pause hook it set, and the folders.
class WindowSandbox
{
public:
    using Home = HomeSandbox::Home;

    explicit WindowSandbox(Home home = Home::OfItsOwn) : m_folders(home)
    {
        TfrmTopicManager::setMessageIniFolder(m_folders.path());
        MessageBox::setTestMode(true);
        MessageBox::takeShown();
    }
    ~WindowSandbox()
    {
        closeWindow();
        m_forums.clear();
        if (m_recordingPauses)
            SetBlockingPauseForTesting({});
        TfrmTopicManager::setMessageIniFolder(QString());
    }
    WindowSandbox(const WindowSandbox &) = delete;
    WindowSandbox &operator=(const WindowSandbox &) = delete;

    const HomeSandbox &folders() const { return m_folders; }
    QString path(const QString &name = QString()) const { return m_folders.path(name); }

    // The main window as constructed, before its start-up: no database, no message file.
    TfrmTopicManager &makeWindow()
    {
        closeWindow();
        m_window = std::make_unique<TfrmTopicManager>();
        frmTopicManager = m_window.get();
        return *m_window;
    }
    // The main window as the program entry makes it: FormCreate through the guard.
    TfrmTopicManager &startWindow()
    {
        makeWindow();
        guarded(m_window.get(), [this] { m_window->FormCreate(); });
        return *m_window;
    }
    TfrmTopicManager &window() const { return *m_window; }
    // The window goes as at shutdown, and the database with it.
    void closeWindow()
    {
        m_window.reset();
        frmTopicManager = nullptr;
        Database::close();
    }

    // Test forum number `i`, started on first use, on a port of its own of 127.0.0.1.
    TestForum &forum(int i = 0, TestForum::Charset charset = TestForum::Charset::Utf8)
    {
        while (m_forums.size() <= size_t(i)) {
            m_forums.push_back(std::make_unique<TestForum>(charset));
            m_forums.back()->start();
        }
        return *m_forums[size_t(i)];
    }

    // From now on the blocking pauses are recorded in `pauses`, not slept: what they would
    // last is what the tests check.
    void recordPauses()
    {
        SetBlockingPauseForTesting([this](int ms) { pauses.append(ms); });
        m_recordingPauses = true;
    }
    QList<int> pauses;

private:
    HomeSandbox m_folders;
    std::vector<std::unique_ptr<TestForum>> m_forums;
    std::unique_ptr<TfrmTopicManager> m_window;
    bool m_recordingPauses = false;
};

// The gtest fixture of a window test; a test program that drives the browser passes
// Home::OfTheProgram.
class WindowFixture : public ::testing::Test, public WindowSandbox
{
protected:
    explicit WindowFixture(Home home = Home::OfItsOwn) : WindowSandbox(home) {}

    void SetUp() override { ASSERT_TRUE(folders().isValid()); }

    // DB.mdb with these accounts and watched threads, before the main window opens it.
    void writeDatabase(const QVector<SeedAccount> &accounts, const QVector<SeedWatch> &watches)
    {
        ASSERT_EQ(seedDatabase(accounts, watches), QString());
    }
};

// ---------------------------------------------------------------------------------------------
// Driving the widgets

// Runs a real event loop for a moment. The window updates its buttons whenever the application
// becomes idle, that is when the event loop is about to block, which processing the pending
// events alone never reaches.
inline void idle(int ms = 5)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop, so that timers fire as they would for the user, until `condition` holds
// or `ms` have passed; returns the condition.
inline bool pollUntil(const std::function<bool()> &condition, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        idle();
    return condition();
}

// Runs `work` once, from a tick of `poll` (a real timer, where a nested wait works), as soon as
// `forum` has received `request`: inside the wait for that page while the forum holds it back.
// The timer is the test's own, so nothing of this outlives the test.
inline void onceRequested(QTimer &poll, const TestForum &forum, const QString &request, std::function<void()> work)
{
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &forum, request, work = std::move(work)] {
        if (forum.requestCount(request) == 0)
            return;
        poll.stop();
        work();
    });
    poll.start();
}

// The child of `parent` of that type and objectName; a test failure when there is none.
template<typename T>
T *findNamed(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Triggers the window's action of that objectName as its button or menu entry would; false
// when there is none.
inline bool triggerAction(const QObject *window, const char *name)
{
    auto *action = window->findChild<QAction *>(QString::fromLatin1(name));
    if (action)
        action->trigger();
    return action != nullptr;
}

inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A real double click: a first click, then the second press that makes it double.
inline void doubleClick(QWidget *viewport, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(viewport, button, {}, at);
    QTest::mouseDClick(viewport, button, {}, at);
}

// A whole double click handed over at once, as the window system does after the program was
// frozen in a pause: press, release, press, double click and release are all posted before any
// of them is handled, so that whatever a handler defers runs after the rest of the batch.
// Posts them only: they are handled when the event loop next runs (from inside a pause, they
// come after it).
inline void postDoubleClickInOneBatch(QWidget *viewport, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    const auto post = [&](QEvent::Type type, Qt::MouseButtons down) {
        QCoreApplication::postEvent(viewport, new QMouseEvent(type, QPointF(at), global, button, down, Qt::NoModifier));
    };
    post(QEvent::MouseButtonPress, button);
    post(QEvent::MouseButtonRelease, Qt::NoButton);
    post(QEvent::MouseButtonPress, button);
    post(QEvent::MouseButtonDblClick, button);
    post(QEvent::MouseButtonRelease, Qt::NoButton);
}

// The same, returning once the batch has been handled (after a modal window it opened has
// closed).
inline void doubleClickInOneBatch(QWidget *viewport, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
{
    postDoubleClickInOneBatch(viewport, at, button);
    bool handled = false;
    QMetaObject::invokeMethod(viewport, [&handled] { handled = true; }, Qt::QueuedConnection);
    while (!handled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The middle of the first cell of a grid row, in the grid's viewport.
inline QPoint rowCentre(const QTableView *grid, int row)
{
    return grid->visualRect(grid->model()->index(row, 0)).center();
}

// Closes the modal window that is open `ms` from now (a dialog the test opened and lets run).
inline void closeModalSoon(QObject *context, int ms = 200)
{
    QTimer::singleShot(ms, context, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}

// ---------------------------------------------------------------------------------------------
// What the user sees

inline QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The texts of the message boxes shown since the last look.
inline QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBox::Shown &shown : MessageBox::takeShown())
        texts << shown.text;
    return texts;
}

// The one colour of every character of a line, or an invalid colour when they differ.
inline QColor lineColour(const QTextBlock &block)
{
    QColor colour;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QColor c = it.fragment().charFormat().foreground().color();
        if (colour.isValid() && c != colour)
            return QColor();
        colour = c;
    }
    return colour;
}

struct LogLine
{
    QString text;
    QColor colour;
};

// The lines of a log pane that hold text, with their colours.
inline QVector<LogLine> logLines(const QPlainTextEdit *log)
{
    QVector<LogLine> lines;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty())
            lines.append({b.text(), lineColour(b)});
    return lines;
}
