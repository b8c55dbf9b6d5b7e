// The two passes over 1, 10 and 100 watched threads on the loopback test forum, ReplyLimit 0.
// Prints the time per thread with the fixed pauses left out (500 ms before each reply form is
// sent, 500 ms after each account of the watch pass, the page-change pause after a login):
// the pauses are counted instead of slept. The time per thread must not grow with the threads.

#include "support/HeadlessEnvironment.h"
#include "forum/TestForum.h"

#include "browser/core/BlockingPause.h"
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
    qint64 replyPausedMs;
    qint64 watchPausedMs;
};

qint64 g_paused = 0;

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

    Figures figures{threads, std::min(threads, 31), 0, 0, 0, 0};
    {
        TestForum forum;
        forum.start();
        forum.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        QStringList links;
        for (int i = 0; i < threads; ++i)
            links << forum.addThread(QStringLiteral("alice"), QStringLiteral("帖%1").arg(i));
        writeDatabase(forum.loginUrl(), links);

        auto window = std::make_unique<TfrmTopicManager>();
        frmTopicManager = window.get();
        window->FormCreate();
        window->lsbCommond->clear();
        window->lsbCommond->addItem(QStringLiteral("顶"));
        window->dsAuto->trigger();  // start: logs in and runs the first watch pass

        QElapsedTimer clock;
        g_paused = 0;
        clock.start();
        window->tmReplyTimer();
        figures.replyMs = clock.elapsed();
        figures.replyPausedMs = g_paused;
        if (forum.replies().size() != threads)
            qFatal("%d threads, %d replies", threads, int(forum.replies().size()));

        g_paused = 0;
        clock.restart();
        window->tmCheckTimer();
        figures.watchMs = clock.elapsed();
        figures.watchPausedMs = g_paused;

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
    prepareHeadlessEnvironment();
    QApplication app(argc, argv);
    prepareHeadlessApplication();
    SetBlockingPauseForTesting([](int ms) { g_paused += ms; });

    std::printf("%8s %14s %16s %16s %8s %14s %16s %14s\n", "threads", "reply pass ms", "pauses left out",
                "reply ms/thread", "listed", "watch pass ms", "pauses left out", "watch ms/row");
    for (int threads : {1, 10, 100}) {
        const Figures f = run(threads);
        std::printf("%8d %14lld %16lld %16.1f %8d %14lld %16lld %14.1f\n", f.threads, f.replyMs, f.replyPausedMs,
                    double(f.replyMs) / f.threads, f.listed, f.watchMs, f.watchPausedMs,
                    double(f.watchMs) / f.listed);
    }
    std::printf("A listing page shows at most 31 data rows: the watch pass examines those.\n");
    return 0;
}
