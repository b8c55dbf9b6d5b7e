// The two passes over 1, 10 and 100 watched threads on the loopback test forum, ReplyLimit 0.
// Prints the time per thread with the fixed pauses left out (500 ms before each reply form is
// sent; 500 ms after each account of the watch pass), which must not grow with the threads.

#include "forum/TestForum.h"

#include "forms/MessageBox.h"
#include "forms/TfrmTopicManager.h"
#include "store/Cipher.h"
#include "store/Database.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

struct Figures
{
    int threads;
    int listed;
    qint64 replyMs;
    qint64 watchMs;
};

void writeDatabase(const QString &loginUrl, const QStringList &links)
{
    Database::open();
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(Database::connectionName));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO BBS (BBS, IPHost, UserID, Password, ReplyLimit, Interval, AutoReply, "
                             "AutoWatch) VALUES (?, ?, ?, ?, 0, 30, 1, 1)"));
    q.addBindValue(QStringLiteral("甲"));
    q.addBindValue(loginUrl);
    q.addBindValue(QStringLiteral("alice"));
    q.addBindValue(VanduEncrypt(QStringLiteral("pw"), PasswordKey::load()));
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    db.transaction();
    for (const QString &link : links) {
        q.prepare(QStringLiteral("INSERT INTO WatchData (TopicLink, ReplyUser, BBS) VALUES (?, '', ?)"));
        q.addBindValue(link);
        q.addBindValue(QStringLiteral("甲"));
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    db.commit();
    q = QSqlQuery();
    db = QSqlDatabase();
    Database::close();
}

Figures run(int threads)
{
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());

    Figures figures{threads, std::min(threads, 31), 0, 0};
    {
        TestForum forum;
        forum.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        QStringList links;
        for (int i = 0; i < threads; ++i)
            links << forum.addThread(QStringLiteral("alice"), QStringLiteral("帖%1").arg(i), QStringLiteral("alice"));
        writeDatabase(forum.loginUrl(), links);

        auto window = std::make_unique<TfrmTopicManager>();
        frmTopicManager = window.get();
        window->FormCreate();
        window->lsbCommond->clear();
        window->lsbCommond->addItem(QStringLiteral("顶"));
        window->dsAuto->trigger();  // start: logs in and runs the first watch pass

        QElapsedTimer clock;
        clock.start();
        window->tmReplyTimer();
        figures.replyMs = clock.elapsed();
        if (forum.replies().size() != threads)
            qFatal("%d threads, %d replies", threads, int(forum.replies().size()));

        clock.restart();
        window->tmCheckTimer();
        figures.watchMs = clock.elapsed();

        window->StopAuto();
        window.reset();
        frmTopicManager = nullptr;
    }
    Database::close();
    QDir::setCurrent(oldDir);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_NO_GLIB", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--no-first-run --disable-gpu --disable-quic");
    qputenv("QT_LOGGING_RULES", "js.debug=false;qt.webenginecontext.debug=false");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenlo"));
    QStandardPaths::setTestModeEnabled(true);
    MessageBox::setTestMode(true);

    std::printf("%8s %8s %14s %18s %14s %18s\n", "threads", "listed", "reply pass ms", "reply ms/thread*",
                "watch pass ms", "watch ms/row*");
    for (int threads : {1, 10, 100}) {
        const Figures f = run(threads);
        const double replyPerThread = double(f.replyMs - 500LL * f.threads) / f.threads;
        const double watchPerRow = double(f.watchMs - 500) / f.listed;
        std::printf("%8d %8d %14lld %18.1f %14lld %18.1f\n", f.threads, f.listed, f.replyMs, replyPerThread,
                    f.watchMs, watchPerRow);
    }
    std::printf("* the 500 ms pauses left out\n");
    return 0;
}
