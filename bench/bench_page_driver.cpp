// Page driver timings on the loopback test forum: the median time of each page operation
// (the mandated pauses left out) beside a plain HTTP GET of the same pages, and the CPU time
// that Quenlo's own process spends while it waits for a page the server holds back 10 s.

#include "support/HeadlessEnvironment.h"
#include "support/WindowFixture.h"

#include "browser/PageDriver.h"
#include "browser/core/Addresses.h"
#include "browser/core/BlockingPause.h"
#include "resources/Texts.h"
#include "store/Cipher.h"

#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double medianMs(int runs, const std::function<void(int)> &operation)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        operation(i);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The resident memory of this process and of every process it started (the engine's), in MiB.
double treeRssMiB()
{
    QMap<qint64, qint64> parentOf;
    QMap<qint64, double> rss;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const QList<QByteArray> pages = statm.readAll().split(' ');
        if (fields.size() < 2 || pages.size() < 2)
            continue;
        parentOf.insert(pid.toLongLong(), fields[1].toLongLong());
        rss.insert(pid.toLongLong(), pages[1].toLongLong() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0));
    }
    double total = 0;
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        for (qint64 p = it.key(); p > 1; p = parentOf.value(p, 0)) {
            if (p == qint64(getpid())) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void report(const char *operation, double driverMs, double plainMs)
{
    std::printf("%-28s %10.2f ms %12.2f ms %8.1fx\n", operation, driverMs, plainMs, driverMs / plainMs);
}

} // namespace

int main(int argc, char **argv)
{
    prepareHeadlessEnvironment();
    QApplication app(argc, argv);
    prepareHeadlessApplication();
    WindowSandbox sandbox;

    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    TestForum &forum = sandbox.forum();
    forum.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    forum.addUser(QStringLiteral("bob"), QStringLiteral("secret"));
    for (int i = 0; i < 10; ++i)
        forum.addUser(QStringLiteral("user%1").arg(i), QStringLiteral("secret"));
    forum.setForwardDelay(-1);
    QString thread;
    for (int i = 1; i <= 40; ++i)
        thread = forum.addThread(QStringLiteral("alice"), QStringLiteral("主题 %1").arg(i));
    forum.setInboxCount(QStringLiteral("alice"), 1);
    SetBlockingPauseForTesting([](int) {});  // the mandated pauses are not the driver's cost

    TfrmTopicManager *window = &sandbox.makeWindow();
    window->FormCreate();
    const QString password = VanduEncrypt(QStringLiteral("secret"), PasswordKey::load());
    const QString threadUrl = ForumPageUrl(forum.loginUrl(), thread);

    // Warm-up: the engine starts and logs in once.
    window->Login(forum.loginUrl(), QStringLiteral("alice"), password);

    // The same pages fetched by a plain HTTP client with a session of its own.
    httplib::Client client("127.0.0.1", forum.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::string cookie;
    auto plainLogin = [&] {
        client.Get("/f/logging.php?action=login");
        auto res = client.Post("/f/logging.php?action=login", "username=alice&password=secret&loginsubmit=1",
                               "application/x-www-form-urlencoded");
        const std::string set = res ? res->get_header_value("Set-Cookie") : std::string();
        cookie = set.substr(0, set.find(';'));
    };
    plainLogin();
    const httplib::Headers session{{"Cookie", cookie}};

    std::printf("%-28s %13s %15s %9s   (median of %d)\n", "operation", "page driver", "plain HTTP", "ratio", runs);
    const double login = medianMs(runs, [&](int i) {
        window->Login(forum.loginUrl(QStringLiteral("f%1").arg(i)), QStringLiteral("alice"), password);
    });
    report("login (open, fill, click)", login, medianMs(runs, [&](int) { plainLogin(); }));

    TTopicRows rows;
    const double listing = medianMs(runs, [&](int) {
        int rowCount = 32;
        window->ReadTopicTable(forum.loginUrl(), true, rows, rowCount);
        if (rowCount != 32)
            std::printf("unexpected row count %d\n", rowCount);
    });
    report("listing read, 32 rows", listing,
           medianMs(runs, [&](int) { client.Get("/my.php?item=threads", session); }));
    const double readScript = medianMs(runs, [&](int) {
        int rowCount = 32;
        window->pageDriver()->readTopicTable(Texts::listingMarker(), rows, rowCount);
    });
    std::printf("%-28s %10.2f ms   (one script round trip on the loaded page)\n", "  of which the table read", readScript);

    // Work that goes from one user of a forum to another, both logged in already: the browser
    // puts a new page of that user's profile in place of the old one before the listing loads.
    window->Login(forum.loginUrl(), QStringLiteral("bob"), password);
    const double change = medianMs(runs, [&](int i) {
        window->Login(forum.loginUrl(), i % 2 ? QStringLiteral("bob") : QStringLiteral("alice"), password);
        int rowCount = 32;
        window->ReadTopicTable(forum.loginUrl(), true, rows, rowCount);
    });
    std::printf("%-28s %10.2f ms   (the listing read as the other user logged in)\n", "  after a change of user", change);
    // What each further user costs once the work has moved on from it: its profile, and its
    // cookies, stay for the run; its page does not.
    const double before = treeRssMiB();
    for (int i = 0; i < 10; ++i) {
        window->Login(forum.loginUrl(), QStringLiteral("user%1").arg(i), password);
        int rowCount = 32;
        window->ReadTopicTable(forum.loginUrl(), true, rows, rowCount);
    }
    window->Login(forum.loginUrl(), QStringLiteral("alice"), password);
    std::printf("ten more users, logged in and read once each: %.0f MiB -> %.0f MiB (Quenlo and the engine's processes)\n",
                before, treeRssMiB());

    const double inbox = medianMs(runs, [&](int) {
        if (!window->CheckInbox(forum.loginUrl()))
            std::printf("unexpected inbox answer\n");
    });
    report("inbox check", inbox, medianMs(runs, [&](int) { client.Get("/pm.php?folder=inbox", session); }));

    const double reply = medianMs(runs, [&](int) {
        if (!window->PostReply(threadUrl, QStringLiteral("顶一顶\r\nbump")))
            std::printf("reply not sent\n");
    });
    const std::string replyPath = "/" + thread.toStdString();
    report("reply post", reply, medianMs(runs, [&](int) {
               client.Get(replyPath, session);
               client.Post("/post.php?action=reply&tid=40&replysubmit=yes", session,
                           "subject=&message=bump&replysubmit=true", "application/x-www-form-urlencoded");
           }));
    std::printf("(the listing read and the inbox check load their page twice: open, then reload)\n");

    // The engine alone: one load of the listing page, from load() to loadFinished, no driver.
    QWebEnginePage *page = window->pageDriver()->page();
    const QUrl listingUrl(ListingUrl(forum.loginUrl(), true));
    const double rawLoad = medianMs(runs, [&](int) {
        QEventLoop loop;
        QObject::connect(page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        page->load(listingUrl);
        loop.exec();
    });
    report("engine alone: one page load", rawLoad, medianMs(runs, [&](int) { client.Get("/my.php?item=threads", session); }));

    // A page that the server holds back: the wait must sleep, not spin.
    forum.setDelay(QStringLiteral("pm.php"), 10000);
    const double cpuBefore = cpuSeconds();
    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer clock;
    clock.start();
    window->pageDriver()->navigate(InboxUrl(forum.loginUrl()));
    window->pageDriver()->waitReady();
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const double mainThread = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    std::printf("waiting %.1f s for a held-back page cost %.3f s CPU in Quenlo's process (%.2f%%), "
                "%.3f s of it on the main thread that waits\n",
                wall, cpu, 100.0 * cpu / wall, mainThread);
    return 0;
}
