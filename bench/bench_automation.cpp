// The two passes over 1, 10 and 100 watched threads on the loopback test forum, ReplyLimit 0.
// Prints the time per thread with the fixed pauses left out (500 ms before each reply form is
// sent, 500 ms after each account of the watch pass, the page-change pause after a login):
// the pauses are counted instead of slept. The time per thread must not grow with the threads.

#include "support/HeadlessEnvironment.h"
#include "support/WindowFixture.h"

#include "browser/core/BlockingPause.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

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

Figures run(int threads)
{
    WindowSandbox sandbox(WindowSandbox::Home::OfTheProgram);
    Figures figures{threads, std::min(threads, 31), 0, 0, 0, 0};
    TestForum &forum = sandbox.forum();
    forum.addUser(QStringLiteral("alice"), QStringLiteral("pw"));
    QVector<SeedWatch> watched;
    for (int i = 0; i < threads; ++i)
        watched.append({QStringLiteral("甲"), forum.addThread(QStringLiteral("alice"), QStringLiteral("帖%1").arg(i)),
                        QStringLiteral("")});
    const QString failure =
        seedDatabase({{QStringLiteral("甲"), forum.loginUrl(), QStringLiteral("alice"), QStringLiteral("pw"), 0, 30, true, true}},
                     watched);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));

    TfrmTopicManager &window = sandbox.makeWindow();
    window.FormCreate();
    window.lsbCommond->clear();
    window.lsbCommond->addItem(QStringLiteral("顶"));
    triggerAction(&window, "dsAuto");  // start: logs in and runs the first watch pass

    QElapsedTimer clock;
    g_paused = 0;
    clock.start();
    window.tmReplyTimer();
    figures.replyMs = clock.elapsed();
    figures.replyPausedMs = g_paused;
    if (forum.replies().size() != threads)
        qFatal("%d threads, %d replies", threads, int(forum.replies().size()));

    g_paused = 0;
    clock.restart();
    window.tmCheckTimer();
    figures.watchMs = clock.elapsed();
    figures.watchPausedMs = g_paused;

    window.StopAuto();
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
