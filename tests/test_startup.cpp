// Start-up of the main window with a good, a missing and a broken DB.mdb, and the reset of the
// embedded browser's session.

#include "support/WindowFixture.h"

#include "browser/core/BrowserUtils.h"
#include "forms/EngineSandbox.h"
#include "forms/QuitOnSignals.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/MessageFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

TEST(Startup, MissingDatabaseIsCreatedWithBothTables)
{
    WindowSandbox sandbox;
    sandbox.startWindow();
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
    EXPECT_TRUE(sandbox.window().dsBBS->isActive());
    EXPECT_TRUE(sandbox.window().dsWatch->isActive());
    EXPECT_EQ(sandbox.window().dsBBS->recordCount(), 0);
    sandbox.closeWindow();
    auto columns = [](const char *table) {
        QStringList names;
        for (const auto &row : queryFile(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
            names << row.value(1).toString();
        return names;
    };
    EXPECT_EQ(columns("BBS"), (QStringList{"BBS", "IPHost", "UserID", "Password", "ReplyLimit", "Interval",
                                           "AutoReply", "AutoWatch"}));
    EXPECT_EQ(columns("WatchData"), (QStringList{"TopicLink", "ReplyUser", "BBS"}));
}

TEST(Startup, BrokenDatabaseShowsMessageAndWindowStillOpensAndCloses)
{
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"not a database", [] { writeFile(QStringLiteral("DB.mdb"), QByteArray("Standard Jet DB\0\0\0 not sqlite", 30)); }},
        {"a folder", [] { QDir().mkdir(QStringLiteral("DB.mdb")); }},
        {"unreadable", [] {
             writeFile(QStringLiteral("DB.mdb"), QByteArray());
             QFile::setPermissions(QStringLiteral("DB.mdb"), {});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "unreadable" && geteuid() == 0)
            continue;  // root reads every file
        WindowSandbox sandbox;
        c.prepare();
        const QFileInfo before(QStringLiteral("DB.mdb"));
        TfrmTopicManager *window = &sandbox.startWindow();
        const auto shown = MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, MessageBox::Kind::Error);
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("DB.mdb"))) << shown[0].text.toStdString();
        EXPECT_FALSE(window->dsBBS->isActive());

        // The window opens, its boxes take no typing, every account action is off, and idle
        // updates raise nothing.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        idle();
        idle();
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
        EXPECT_TRUE(window->DBEdit1->isReadOnly());
        EXPECT_FALSE(window->DBCheckBox1->isEnabled());
        for (QPushButton *button : {window->btnAddnew, window->btnSave, window->btnCancel, window->btnDelete})
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        QTest::keyClicks(window->DBEdit1, QStringLiteral("abc"));
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());

        QTest::mouseClick(window->btnExit, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        sandbox.closeWindow();
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
        // Nothing was made of the broken file.
        const QFileInfo after(QStringLiteral("DB.mdb"));
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
    }
}

// A DB.mdb whose tables were made by another program: it is used when every column the program
// reads is there, whatever the case of the names and whatever else the file holds; a missing
// column is refused at start, naming it, before either table opens.
TEST(Startup, TablesOfAnotherShapeAreRefusedNamingTheMissingColumn)
{
    const QString accounts = QStringLiteral("INSERT INTO BBS (BBS, IPHost, UserID, Password, ReplyLimit, Interval, "
                                            "AutoReply%1) VALUES ('甲', 'http://a/logging.php', 'me', 'x', 5, 30, 0%2)");
    struct Case
    {
        const char *what;
        QStringList schema;
        QString missing;  // "table column" named in the message; empty: the file is used
    };
    const Case cases[] = {
        {"accounts without AutoWatch",
         {QStringLiteral("CREATE TABLE BBS (BBS TEXT, IPHost TEXT, UserID TEXT, Password TEXT, ReplyLimit INTEGER, "
                         "Interval INTEGER, AutoReply INTEGER)"),
          accounts.arg(QString(), QString())},
         QStringLiteral("BBS AutoWatch")},
        {"watched threads without ReplyUser",
         {QStringLiteral("CREATE TABLE BBS (BBS TEXT, IPHost TEXT, UserID TEXT, Password TEXT, ReplyLimit INTEGER, "
                         "Interval INTEGER, AutoReply INTEGER, AutoWatch INTEGER)"),
          accounts.arg(QStringLiteral(", AutoWatch"), QStringLiteral(", 1")),
          QStringLiteral("CREATE TABLE WatchData (TopicLink TEXT, BBS TEXT)")},
         QStringLiteral("WatchData ReplyUser")},
        {"other letter case, extra columns and tables",
         {QStringLiteral("CREATE TABLE bbs (Note TEXT, bbs TEXT, IPHOST TEXT, userid TEXT, password TEXT, "
                         "replylimit INTEGER, INTERVAL INTEGER, autoreply INTEGER, autowatch INTEGER)"),
          accounts.arg(QStringLiteral(", AutoWatch"), QStringLiteral(", 1")),
          QStringLiteral("CREATE TABLE watchdata (topiclink TEXT, replyuser TEXT, bbs TEXT, Extra TEXT)"),
          QStringLiteral("CREATE TABLE Other (x)")},
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowSandbox sandbox;
        for (const QString &sql : c.schema)
            queryFile(sql);
        const QString schema = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        const auto before = queryFile(schema);
        const QByteArray replies = "[AutoMsg]\n0=顶\n";
        writeFile(sandbox.path(QStringLiteral("Message.ini")), replies);

        TfrmTopicManager *window = &sandbox.startWindow();
        const QStringList shown = shownTexts();
        if (c.missing.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
            ASSERT_TRUE(window->dsBBS->isActive());
            EXPECT_TRUE(window->dsWatch->isActive());
            EXPECT_EQ(window->DBEdit1->text(), QStringLiteral("甲"));
            EXPECT_TRUE(window->DBCheckBox2->isChecked());
            sandbox.closeWindow();
            EXPECT_EQ(queryFile(schema), before);
            continue;
        }
        const QStringList names = c.missing.split(QLatin1Char(' '));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(Texts::missingColumn().arg(names[0], names[1]))) << shown[0].toStdString();
        // Neither table is open: no half-open state in which accounts show and threads do not.
        EXPECT_FALSE(window->dsBBS->isActive());
        EXPECT_FALSE(window->dsWatch->isActive());
        EXPECT_EQ(window->DBEdit1->text(), QString());
        EXPECT_EQ(window->lsbCommond->count(), 0);

        QTest::mouseClick(window->btnExit, Qt::LeftButton);
        sandbox.closeWindow();
        EXPECT_TRUE(shownTexts().isEmpty());
        QFile ini(sandbox.path(QStringLiteral("Message.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_EQ(ini.readAll(), replies);
        // Nothing was made in the refused file.
        EXPECT_EQ(queryFile(schema), before);
    }
}

TEST(SessionReset, StartUpDeletesTheProfileCookiesAndNothingElse)
{
    WindowSandbox sandbox;
    const QString folder = GetCookiesFolder();
    EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/browser"));
    EXPECT_TRUE(folder.startsWith(sandbox.path(QString())));
    const QString gone[] = {folder + "/Cookies", folder + "/Cookies-journal"};
    const QString kept[] = {folder + "/Local Storage/leveldb/000003.log", folder + "/Visited Links",
                            folder + "/Cookies.bak", folder + "/sub/Cookies", folder + "/../Cookies",
                            sandbox.path("Cookies")};
    for (const QString &file : gone)
        writeFile(file);
    for (const QString &file : kept)
        writeFile(file);

    sandbox.startWindow();
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
    sandbox.closeWindow();
    for (const QString &file : gone)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString &file : kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

    // No profile folder yet: nothing to do, nothing raised.
    QDir(folder).removeRecursively();
    EXPECT_NO_THROW(ClearBrowserSession());
}

TEST(SessionReset, DeleteFilesStaysInsideTheFolderItNames)
{
    HomeSandbox sandbox;
    const QString dir = QDir::cleanPath(sandbox.path("cookies"));
    writeFile(dir + "/a.txt");
    writeFile(dir + "/b.txt");
    writeFile(dir + "/keep.dat");
    writeFile(dir + "/inner/c.txt");
    writeFile(sandbox.path("outside.txt"));
    writeFile(sandbox.path("Cookies"));
    QDir(dir).mkdir("folder.txt");

    // Refused outright: no name, a relative or root folder, climbing out, an empty file part.
    const QString refused[] = {QString(), QString(QChar(0)), QStringLiteral("Cookies"), QStringLiteral("*.txt"),
                               QStringLiteral("/*.txt"), dir + "/../*.txt", dir + "/", dir + "/..",
                               QStringLiteral("./Cookies")};
    for (const QString &pattern : refused)
        EXPECT_FALSE(DeleteFiles(pattern + QChar(0))) << pattern.toStdString();
    EXPECT_TRUE(QFile::exists(sandbox.path("outside.txt")));
    EXPECT_TRUE(QFile::exists(sandbox.path("Cookies")));

    EXPECT_TRUE(DeleteFiles(dir + "/*.txt" + QChar(0) + dir + "/missing" + QChar(0) + QChar(0)));
    EXPECT_FALSE(QFile::exists(dir + "/a.txt"));
    EXPECT_FALSE(QFile::exists(dir + "/b.txt"));
    for (const QString &file : {dir + "/keep.dat", dir + "/inner/c.txt", sandbox.path("outside.txt")})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(dir + "/folder.txt").isDir());
}

// Sets an environment variable (or unsets it, for a null value) for the length of a scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

TEST(EngineSandbox, AsRootWithTheSandboxOnItSaysSoAndLeavesTheSandboxAlone)
{
    MessageBox::setTestMode(true);
    MessageBox::takeShown();
    ScopedEnv noSwitch("QTWEBENGINE_DISABLE_SANDBOX", QByteArray());
    ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandboxing");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(EngineCanStart(true, {QStringLiteral("quenlo"), QStringLiteral("--sandbox")}));
    const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr().c_str());
    EXPECT_EQ(err, QStringLiteral("quenlo: ") + Texts::sandboxAsRoot() + QLatin1Char('\n'));
    const QList<MessageBox::Shown> shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, MessageBox::Kind::Error);
    EXPECT_EQ(shown[0].text, Texts::sandboxAsRoot());
    EXPECT_TRUE(Texts::sandboxAsRoot().contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));

    // A normal user, or each way of switching the sandbox off knowingly: it starts, silently.
    struct Case
    {
        const char *name;
        bool asRoot;
        QStringList arguments;
        QByteArray variable;
        QByteArray flags;
    };
    const Case cases[] = {
        {"normal user", false, {}, QByteArray(), QByteArray()},
        {"variable", true, {}, "1", QByteArray()},
        {"variable set empty", true, {}, "", QByteArray()},
        {"argument", true, {QStringLiteral("quenlo"), QStringLiteral("--no-sandbox")}, QByteArray(), QByteArray()},
        {"engine flags", true, {}, QByteArray(), "--disable-gpu  --no-sandbox"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv variable("QTWEBENGINE_DISABLE_SANDBOX", c.variable);
        ScopedEnv engineFlags("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(EngineCanStart(c.asRoot, c.arguments));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
    }
}

TEST(QuitSignals, EndTheEventLoopsAndTheQuitSavesWithTheWindowShownOrHidden)
{
    struct Case
    {
        int signal;
        bool hidden;  // as in the tray, where closing the window would not end the program
    };
    // The other signals, which a test run may have been started with ignored, go to the program.
    const Case cases[] = {{SIGTERM, false}, {SIGTERM, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hidden ? "hidden" : "shown");
        WindowSandbox sandbox;
        QuitOnSignals quitOnSignals;
        TfrmTopicManager &window = sandbox.startWindow();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (c.hidden)
            window.hide();
        window.lsbCommond->addItem(QStringLiteral("kept at quit"));

        // The signal ends the loop that the program entry runs; the entry then frees the window.
        std::raise(c.signal);
        QObject failSafe;
        QTimer::singleShot(60000, &failSafe, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        sandbox.closeWindow();
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
        EXPECT_EQ(MessageFile(sandbox.path(QStringLiteral("Message.ini"))).readSection(QStringLiteral("AutoMsg")),
                  QStringList{QStringLiteral("kept at quit")});
    }
}

TEST(QuitSignals, ASignalIgnoredAtStartStaysIgnoredAndHandlersGoBackAfter)
{
    const auto handler = [](int signal) {
        struct sigaction now = {};
        sigaction(signal, nullptr, &now);
        return now.sa_handler;
    };
    const auto before = std::signal(SIGHUP, SIG_IGN);  // as under nohup
    const auto termBefore = handler(SIGTERM);
    {
        QuitOnSignals quitOnSignals;
        EXPECT_EQ(handler(SIGHUP), SIG_IGN);
        EXPECT_NE(handler(SIGTERM), termBefore);
        EXPECT_NE(handler(SIGTERM), SIG_IGN);
    }
    EXPECT_EQ(handler(SIGHUP), SIG_IGN);
    EXPECT_EQ(handler(SIGTERM), termBefore);
    std::signal(SIGHUP, before);
}

#ifdef QUENLO_PROGRAM
// The environment of the program as the signal tests start it, with its home in `home`.
QProcessEnvironment programEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!env.contains(QStringLiteral("QT_LOGGING_RULES")))
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=false"));
    return env;
}

// Starts `program` as a desktop or a terminal would: with the signals that end it at their
// defaults, whatever this test run ignores.
void startAsTheDesktopDoes(QProcess &process, const QString &program, const QStringList &arguments = {})
{
    process.setChildProcessModifier([] {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            std::signal(signal, SIG_DFL);
    });
    process.start(program, arguments);
}

// A copy of the program in `home`/bin, where its Message.ini lives beside it, to be run from
// `home`/work. Empty names when it could not be made.
struct ProgramCopy
{
    QString program, ini, work;
};

ProgramCopy copyProgram(const QTemporaryDir &home)
{
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString work = home.filePath(QStringLiteral("work"));
    const QString program = bin + QStringLiteral("/quenlo");
    if (!QDir().mkpath(bin) || !QDir().mkpath(work) || !QFile::copy(QStringLiteral(QUENLO_PROGRAM), program))
        return {};
    return {program, bin + QStringLiteral("/Message.ini"), work};
}

// The program as the desktop ends it. Its Message.ini, in the Chinese code page, is rewritten in
// UTF-8 by the save at quit (the original kept as Message.ini.bak), so the file shows whether
// the normal quit ran. What a change writes before any quit is shown by the common-replies tests.
// A folder in place of Message.ini holds the start-up in its error box when the signal comes:
// the signal ends that box's loop before the application's own loop has run.
TEST(QuitSignals, TheProgramEndsByItselfThroughItsNormalQuit)
{
    const QByteArray gbk("[AutoMsg]\r\n0=\xb6\xa5\xd2\xbb\xb6\xa5\r\n");  // 顶一顶
    struct Case
    {
        int signal;
        bool quits;
        bool startUpBox;
    };
    const Case cases[] = {
        {SIGTERM, true, false}, {SIGHUP, true, false}, {SIGINT, true, false}, {SIGKILL, false, false}, {SIGTERM, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.startUpBox ? "in the start-up box" : "running");
        SCOPED_TRACE(c.signal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // Message.ini lives beside the executable: the program runs from a copy of its own.
        const ProgramCopy copy = copyProgram(home);
        ASSERT_FALSE(copy.program.isEmpty());
        const QString ini = copy.ini;
        const QString work = copy.work;
        if (c.startUpBox)
            ASSERT_TRUE(QDir().mkdir(ini));
        else
            writeFile(ini, gbk);

        QProcess quenlo;
        quenlo.setProcessEnvironment(programEnvironment(home.path()));
        quenlo.setWorkingDirectory(work);
        quenlo.setProcessChannelMode(QProcess::ForwardedChannels);
        startAsTheDesktopDoes(quenlo, copy.program);
        ASSERT_TRUE(quenlo.waitForStarted(10000));
        // DB.mdb appears during the window's start-up, after the signals are taken over.
        ASSERT_TRUE(pollUntil([&] {
            return QFile::exists(work + QStringLiteral("/DB.mdb")) || quenlo.state() != QProcess::Running;
        }));
        ASSERT_EQ(quenlo.state(), QProcess::Running);
        ASSERT_EQ(::kill(pid_t(quenlo.processId()), c.signal), 0);
        ASSERT_TRUE(quenlo.waitForFinished(60000));

        if (c.startUpBox) {
            EXPECT_EQ(quenlo.exitStatus(), QProcess::NormalExit) << "killed by the signal";
            EXPECT_EQ(quenlo.exitCode(), 0);
            EXPECT_TRUE(QDir(ini).isEmpty()) << "the folder in its place is left alone";
            continue;
        }
        QFile saved(ini);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        if (c.quits) {
            EXPECT_EQ(quenlo.exitStatus(), QProcess::NormalExit) << "killed by the signal";
            EXPECT_EQ(quenlo.exitCode(), 0);
            EXPECT_EQ(QString::fromUtf8(saved.readAll()), QStringLiteral("[AutoMsg]\n0=顶一顶\n"));
            QFile kept(ini + QStringLiteral(".bak"));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), gbk);
        } else {
            EXPECT_EQ(quenlo.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(saved.readAll(), gbk);  // no quit ran; the reply is still there
        }
    }
}

// The save at quit fails (Message.ini replaced by a folder once the program had read it): the
// desktop's SIGTERM still ends Quenlo by itself, without a box that would wait for an answer,
// and the failure is on standard error in the words the box would have used.
TEST(QuitSignals, TheProgramEndsByItselfWhenItsFinalSaveFails)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ProgramCopy copy = copyProgram(home);
    ASSERT_FALSE(copy.program.isEmpty());
    const QString ini = copy.ini;
    writeFile(ini, "[AutoMsg]\n0=顶一顶\n");

    // The program's one read of Message.ini, at its start-up, ends with the file closed unwritten.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const auto unwatch = qScopeGuard([watch] { ::close(watch); });
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(ini).constData(), IN_CLOSE_NOWRITE), 0);

    QProcess quenlo;
    quenlo.setProcessEnvironment(programEnvironment(home.path()));
    quenlo.setWorkingDirectory(copy.work);
    quenlo.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    startAsTheDesktopDoes(quenlo, copy.program);
    ASSERT_TRUE(quenlo.waitForStarted(10000));
    pollfd read = {watch, POLLIN, 0};
    ASSERT_EQ(::poll(&read, 1, 60000), 1) << "Message.ini never read";
    ASSERT_EQ(quenlo.state(), QProcess::Running);
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkdir(ini));

    ASSERT_EQ(::kill(pid_t(quenlo.processId()), SIGTERM), 0);
    const bool ended = quenlo.waitForFinished(60000);
    const QString err = QString::fromLocal8Bit(quenlo.readAllStandardError());
    if (!ended) {
        quenlo.kill();
        quenlo.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "still running after SIGTERM";
    EXPECT_EQ(quenlo.exitStatus(), QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(quenlo.exitCode(), 0);
    const QString line = QStringLiteral("quenlo: ") + Texts::unableToWrite().arg(ini) + QLatin1Char('\n');
    EXPECT_EQ(err.count(line), 1) << err.toStdString();
    EXPECT_TRUE(QDir(ini).isEmpty()) << "the folder in its place is left alone";
}

TEST(EngineSandbox, TheProgramAsRootDoesNotSwitchTheSandboxOffItself)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(QUENLO_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    // The line comes first; the error box then waits for the user, so the program is ended here.
    const QString line = QStringLiteral("quenlo: ") + Texts::sandboxAsRoot() + QLatin1Char('\n');
    QString err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(line) && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        err += QString::fromLocal8Bit(program.readAllStandardError());
    }
    err += QString::fromLocal8Bit(program.readAllStandardError());
    program.kill();
    program.waitForFinished(10000);
    EXPECT_TRUE(err.contains(line)) << err.toStdString();
    // Nothing of the main window was made: no database in the current folder.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("DB.mdb"))));
}

// The program's environment for a start with `home` as its home, and no display of any kind:
// each case sets its own. The Wayland runtime folder is the home's own, so no compositor of the
// machine can answer there.
QProcessEnvironment bareDisplayEnvironment(const QString &home)
{
    QProcessEnvironment env = programEnvironment(home);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

struct DisplayCase
{
    const char *what;
    QStringList variables;  // NAME=value
    QStringList arguments;
};

// Starts the program in `home` as the case has it, as a desktop or a terminal would.
void startProgram(QProcess &program, const QString &home, const DisplayCase &c, const QString &display = QString())
{
    QProcessEnvironment env = bareDisplayEnvironment(home);
    for (const QString &variable : c.variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home);
    startAsTheDesktopDoes(program, QStringLiteral(QUENLO_PROGRAM), c.arguments);
}

// Where Qt could only abort (a Wayland session without the X11 display of XWayland, or no
// display at all), the program says in one line what it needs and ends with status 1.
TEST(Display, WithoutAnX11DisplayTheProgramSaysWhatItNeeds)
{
    const DisplayCase cases[] = {
        {"Wayland alone", {QStringLiteral("WAYLAND_DISPLAY=quenlo-absent")}, {}},
        {"Wayland with an empty DISPLAY", {QStringLiteral("WAYLAND_DISPLAY=quenlo-absent"), QStringLiteral("DISPLAY=")}, {}},
        {"a Wayland session type alone", {QStringLiteral("XDG_SESSION_TYPE=wayland")}, {}},
        {"an empty platform choice", {QStringLiteral("WAYLAND_DISPLAY=quenlo-absent"), QStringLiteral("QT_QPA_PLATFORM=")}, {}},
        {"no display", {}, {}},
    };
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess program;
        startProgram(program, home.path(), c);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 1);
        const QString needed = std::string(c.what) == "no display" ? Texts::noDisplay() : Texts::waylandWithoutX11();
        EXPECT_EQ(err, QStringLiteral("quenlo: ") + needed + QLatin1Char('\n'));
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("DB.mdb"))));
    }
}

// A platform the user chose is Qt's to handle, with a Wayland session around or not.
TEST(Display, APlatformTheUserChoseIsLeftToQt)
{
    const DisplayCase cases[] = {
        {"variable", {QStringLiteral("WAYLAND_DISPLAY=quenlo-absent"), QStringLiteral("QT_QPA_PLATFORM=offscreen")}, {}},
        {"argument", {QStringLiteral("WAYLAND_DISPLAY=quenlo-absent")}, {QStringLiteral("-platform"), QStringLiteral("offscreen")}},
        {"argument with two dashes", {}, {QStringLiteral("--platform"), QStringLiteral("offscreen")}},
    };
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess program;
        startProgram(program, home.path(), c);
        ASSERT_TRUE(program.waitForStarted(10000));
        // DB.mdb appears while the main window starts.
        EXPECT_TRUE(pollUntil([&] {
            return QFile::exists(home.filePath(QStringLiteral("DB.mdb"))) || program.state() != QProcess::Running;
        }));
        EXPECT_EQ(program.state(), QProcess::Running);
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_FALSE(err.contains(QStringLiteral("quenlo:"))) << err.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 0);
    }
}

// What the program says and does as a Wayland session with XWayland starts it: its windows open
// on the X11 display, and no line about Qt's missing Wayland plugin shows. An Xvfb server stands
// in for XWayland; the Wayland socket named is not there, so nothing is drawn anywhere else.
TEST(Display, InAWaylandSessionWithAnX11DisplayTheWindowOpensThereQuietly)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "needs Xvfb and xwininfo (packages xvfb and x11-utils)";
    // The server picks a free display number and writes it on its standard output.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24")});
    ASSERT_TRUE(server.waitForStarted(10000));
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    });
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && clock.elapsed() < 60000 && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    const DisplayCase cases[] = {
        {"WAYLAND_DISPLAY", {QStringLiteral("WAYLAND_DISPLAY=quenlo-absent")}, {}},
        {"Wayland session type", {QStringLiteral("XDG_SESSION_TYPE=wayland")}, {}},
    };
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess program;
        startProgram(program, home.path(), c, display);
        ASSERT_TRUE(program.waitForStarted(10000));
        // The main window is the one of the program's window class with its caption; Qt keeps
        // a hidden helper window of the same caption beside it. Qt makes the main window's X
        // window anew early in the start (a second one some milliseconds after the first), so
        // it is seen mapped at some moment rather than at any given one.
        const auto windowShown = [&] {
            const auto info = [&](const QStringList &arguments) {
                QProcess xwin;
                xwin.start(xwininfo, QStringList{QStringLiteral("-display"), display} + arguments);
                return xwin.waitForFinished(10000) ? QString::fromLocal8Bit(xwin.readAllStandardOutput()) : QString();
            };
            const QRegularExpression mainWindow(QStringLiteral("(0x[0-9a-f]+) \"%1\": \\(\"quenlo\" \"%1\"\\)")
                                                    .arg(Texts::appCaption()));
            const QRegularExpressionMatch found = mainWindow.match(info({QStringLiteral("-root"), QStringLiteral("-tree")}));
            return found.hasMatch()
                && info({QStringLiteral("-id"), found.captured(1)}).contains(QStringLiteral("Map State: IsViewable"));
        };
        bool seen = false;
        pollUntil([&] {
            seen = seen || windowShown();
            return seen || program.state() != QProcess::Running;
        });
        EXPECT_TRUE(seen);
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_FALSE(err.contains(QStringLiteral("qt.qpa"))) << err.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 0);
    }
}
#endif

} // namespace
