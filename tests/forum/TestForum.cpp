#include "forum/TestForum.h"

#include <httplib.h>

#include <QMap>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iconv.h>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// The session cookie's name: respond() sets it on an accepted login and sessionUser() looks for it
// in every request.
const char *const kSessionCookie = "quenlo_sid";

// One forum thread. tid counts from 1 in the order of addThread, and lastPoster starts as the
// owner, then follows replies by logged-in users and setLastPoster.
struct Thread
{
    int tid = 0;
    QString owner;
    QString title;
    QString board;
    QString lastPoster;
};

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

// On any failed iconv step, one input byte is skipped and a '?' written in its place while room is
// left, so the loop always consumes the whole input. Throws std::runtime_error when iconv does not
// know the pair of charsets.
std::string convert(const std::string &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert this charset");
    std::string out;
    // Room for four output bytes per input byte plus 16; the unused tail is cut off at the end.
    out.resize(in.size() * 4 + 16);
    char *inPtr = const_cast<char *>(in.data());
    size_t inLeft = in.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
            // An unconvertible byte: keep a replacement and go on, as a forum would.
            if (outLeft > 0) {
                *outPtr++ = '?';
                --outLeft;
            }
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    // The bytes actually written: with a 20-byte buffer and 6 bytes left, 14 are kept.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

// Everything the listener thread and the test share. The fields from `users` on are read and
// written only with `mutex` held.
struct TestForum::State
{
    // Chooses both how pages are encoded and how form values are decoded; it is set once, in the
    // constructor.
    Charset charset = Charset::Utf8;
    httplib::Server server;
    std::thread listener;
    int port = 0;
    bool running = false;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    QMap<QString, QString> users;          // name -> password
    QMap<QString, QString> sessions;       // sid -> user
    QList<Thread> threads;
    QMap<QString, QStringList> postedThreads;  // user -> thread links
    // Unread count shown in each user's inbox page; a user without an entry shows 0.
    QMap<QString, int> inbox;
    LoginButtons buttons = LoginButtons::LoginSubmit;
    bool loginForm = true;
    bool postForm = true;
    bool listingTable = true;
    // Milliseconds before a message page's script forwards. A negative value leaves out the
    // script, so only the link remains.
    int forwardDelay = 1000;
    // Body HTML that replaces the built page, keyed by "page?query" or by the bare page name.
    QMap<QString, QString> pages;
    // Keys may be "METHOD page?query", "METHOD page", "page?query" or "page"; values are
    // milliseconds.
    QMap<QString, int> delays;             // -1: withheld
    QMap<QString, Answer> answers;
    QList<LoginAttempt> logins;
    QList<Reply> replies;
    // One "METHOD page?query" line per request, in the order of arrival, including requests that
    // were later withheld or refused.
    QStringList requests;
    std::mt19937_64 random{std::random_device{}()};

    // Form values arrive in the page's charset; for GBK they are converted to UTF-8 before
    // becoming QString.
    QString decode(const std::string &bytes) const
    {
        if (charset == Charset::Gbk)
            return QString::fromStdString(convert(bytes, "UTF-8", "GBK"));
        return QString::fromStdString(bytes);
    }

    std::string encode(const QString &text) const
    {
        if (charset == Charset::Gbk)
            return convert(text.toStdString(), "GBK", "UTF-8");
        return text.toStdString();
    }

    std::string contentType() const
    {
        return charset == Charset::Gbk ? "text/html; charset=gbk" : "text/html; charset=utf-8";
    }

    QString frame(const QString &title, const QString &body) const
    {
        const QString charsetName = charset == Charset::Gbk ? QStringLiteral("gbk") : QStringLiteral("utf-8");
        return QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=%1\"><title>%2</title></head><body>\n"
                              "<table class=\"nav\"><tr><td><a href=\"index.php\">论坛首页</a></td>"
                              "<td><a href=\"my.php?item=threads\">我的主题</a></td>"
                              "<td><a href=\"pm.php\">短消息</a></td></tr></table>\n%3\n</body></html>")
            .arg(charsetName, escapeHtml(title), body);
    }

    QString messagePage(const QString &message, const QString &forwardTo) const
    {
        QString body = QStringLiteral("<div class=\"message\"><p>%1</p><p><a href=\"%2\">如果您的浏览器没有自动跳转，请点击这里</a></p></div>")
                           .arg(escapeHtml(message), forwardTo);
        if (forwardDelay >= 0)
            body += QStringLiteral("<script>setTimeout(function () { location.href = '%1'; }, %2);</script>")
                        .arg(forwardTo)
                        .arg(forwardDelay);
        return frame(message, body);
    }

    // Looks for "quenlo_sid=" at the start of the header or after a space or semicolon, so
    // "xquenlo_sid=" is not taken. The value runs to the next ';'. For "a=1; quenlo_sid=ab12" the
    // sid is "ab12". A sid without a session lets the search go on, and an empty result means not
    // logged in.
    QString sessionUser(const httplib::Request &req) const
    {
        const std::string cookies = req.get_header_value("Cookie");
        const std::string key = std::string(kSessionCookie) + "=";
        size_t at = 0;
        while ((at = cookies.find(key, at)) != std::string::npos) {
            if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
                const size_t begin = at + key.size();
                const size_t end = cookies.find(';', begin);
                const QString sid = QString::fromStdString(cookies.substr(begin, end == std::string::npos ? end : end - begin));
                if (sessions.contains(sid))
                    return sessions.value(sid);
            }
            at += key.size();
        }
        return QString();
    }

    // The override with the query wins over the one for the bare page. A null result means no
    // override; setPage stores an empty body as "", so an empty override still replaces the page.
    QString pageOverride(const QString &key, const QString &base) const
    {
        if (pages.contains(key))
            return pages.value(key);
        if (pages.contains(base))
            return pages.value(base);
        return QString();
    }

    // Without the login form, a plain welcome page comes back. `buttons` decides which submit
    // inputs the form carries, and Both gives both of them.
    QString loginPage() const
    {
        if (!loginForm)
            return frame(QStringLiteral("登录"), QStringLiteral("<p>欢迎光临</p>"));
        QString buttonsHtml;
        if (buttons == LoginButtons::LoginSubmit || buttons == LoginButtons::Both)
            buttonsHtml += QStringLiteral("<input type=\"submit\" name=\"loginsubmit\" value=\"会员登录\">");
        if (buttons == LoginButtons::Submit || buttons == LoginButtons::Both)
            buttonsHtml += QStringLiteral("<input type=\"submit\" name=\"submit\" value=\"提交\">");
        return frame(QStringLiteral("会员登录"),
                     QStringLiteral("<form method=\"post\" name=\"login\" id=\"login\" action=\"logging.php?action=login\">"
                                    "<table><tr><td>用户名</td><td><input type=\"text\" name=\"username\"></td></tr>"
                                    "<tr><td>密码</td><td><input type=\"password\" name=\"password\"></td></tr>"
                                    "<tr><td></td><td>%1</td></tr></table></form>")
                         .arg(buttonsHtml));
    }

    // The threads listing shows threads the user owns; the posts listing shows threads whose link
    // the user has replied to. A visitor who is not logged in gets a login prompt, and with
    // listingTable off the page carries no table at all.
    QString listingPage(const QString &user, bool isThreads) const
    {
        const QString title = isThreads ? QStringLiteral("我的主题") : QStringLiteral("我的回复");
        if (user.isEmpty())
            return frame(title, QStringLiteral("<p>您还未登录，无法进行此操作。</p><p><a href=\"logging.php?action=login\">登录</a></p>"));
        if (!listingTable)
            return frame(title, QStringLiteral("<p>%1</p>").arg(title));
        QString rows;
        for (const Thread &t : threads) {
            const QString link = QStringLiteral("viewthread.php?tid=%1").arg(t.tid);
            const bool listed = isThreads ? t.owner == user : postedThreads.value(user).contains(link);
            if (listed)
                rows += listingRow(t.title, link, t.lastPoster);
        }
        return frame(title, QStringLiteral("<table class=\"tableborder\" width=\"98%\">\n%1\n%2</table>")
                                .arg(listingHeaderRow(), rows));
    }

    const Thread *thread(int tid) const
    {
        for (const Thread &t : threads)
            if (t.tid == tid)
                return &t;
        return nullptr;
    }

    // An unknown tid gives the forum's "thread does not exist" notice. The reply form's action
    // carries the tid and replysubmit, the values respond() reads back.
    QString threadPage(int tid) const
    {
        const Thread *t = thread(tid);
        if (!t)
            return frame(QStringLiteral("提示信息"), QStringLiteral("<p>指定的主题不存在或已被删除。</p>"));
        QString body = QStringLiteral("<h1>%1</h1><div class=\"post\">%2 发表于 %3</div>")
                           .arg(escapeHtml(t->title), escapeHtml(t->owner), escapeHtml(t->board));
        if (postForm)
            body += QStringLiteral("<form method=\"post\" id=\"postform\" name=\"postform\" "
                                   "action=\"post.php?action=reply&amp;tid=%1&amp;replysubmit=yes\">"
                                   "<input type=\"text\" name=\"subject\" value=\"Re: %2\">"
                                   "<textarea name=\"message\" id=\"message\" rows=\"8\" cols=\"80\"></textarea>"
                                   "<button type=\"submit\" name=\"replysubmit\" value=\"true\">发表回复</button></form>")
                        .arg(tid)
                        .arg(escapeHtml(t->title));
        return frame(t->title, body);
    }

    QString inboxPage(const QString &user) const
    {
        if (user.isEmpty())
            return frame(QStringLiteral("短消息"), QStringLiteral("<p>您还未登录，无法进行此操作。</p>"));
        return frame(QStringLiteral("短消息"),
                     QStringLiteral("<ul><li><a href=\"pm.php?folder=inbox\">收件箱[%1]</a></li>"
                                    "<li><a href=\"pm.php?folder=outbox\">发件箱</a></li></ul>")
                         .arg(inbox.value(user)));
    }

    // Handles one request under the lock; returns the page and any cookie to set.
    QString respond(const httplib::Request &req, const QString &key, const QString &base, std::string &cookie)
    {
        // Login and reply posts are handled before any page override, so they are always recorded
        // whatever setPage has set.
        const QString user = sessionUser(req);
        const bool post = req.method == "POST";
        if (post && base == QLatin1String("logging.php")) {
            LoginAttempt attempt;
            attempt.user = decode(req.get_param_value("username"));
            attempt.password = decode(req.get_param_value("password"));
            if (req.has_param("loginsubmit"))
                attempt.button = QStringLiteral("loginsubmit");
            else if (req.has_param("submit"))
                attempt.button = QStringLiteral("submit");
            // A login is accepted only when the name is known and the password matches exactly.
            // Every attempt is logged, whether accepted or not.
            attempt.accepted = users.contains(attempt.user) && users.value(attempt.user) == attempt.password;
            logins.append(attempt);
            if (!attempt.accepted)
                return messagePage(QStringLiteral("密码错误，请返回重新登录。"), QStringLiteral("logging.php?action=login"));
            // The session id is two random 64-bit numbers in hex, joined together.
            const QString sid = QString::number(random(), 16) + QString::number(random(), 16);
            sessions.insert(sid, attempt.user);
            cookie = std::string(kSessionCookie) + "=" + sid.toStdString() + "; Path=/; HttpOnly";
            return messagePage(QStringLiteral("欢迎您回来，%1。现在将转入登录前页面。").arg(attempt.user),
                               QStringLiteral("index.php"));
        }
        if (post && base == QLatin1String("post.php")) {
            // A missing or non-numeric tid gives 0, and so the link "viewthread.php?tid=0".
            const int tid = std::atoi(req.get_param_value("tid").c_str());
            Reply reply;
            reply.threadLink = QStringLiteral("viewthread.php?tid=%1").arg(tid);
            reply.subject = decode(req.get_param_value("subject"));
            reply.message = decode(req.get_param_value("message"));
            reply.user = user;
            replies.append(reply);
            // A reply is recorded even without a session; only a logged-in user's reply updates
            // postedThreads and the thread's last poster.
            if (!user.isEmpty() && !postedThreads.value(user).contains(reply.threadLink))
                postedThreads[user].append(reply.threadLink);
            for (Thread &t : threads)
                if (t.tid == tid && !user.isEmpty())
                    t.lastPoster = user;
            return messagePage(QStringLiteral("非常感谢，您的回复已经发布，现在将转入主题页。"), reply.threadLink);
        }
        const QString custom = pageOverride(key, base);
        // The override body is wrapped in the common frame, with the page name as its title.
        if (!custom.isNull())
            return frame(base, custom);
        if (base == QLatin1String("logging.php"))
            return loginPage();
        if (base == QLatin1String("my.php"))
            return listingPage(user, req.get_param_value("item") != "posts");
        if (base == QLatin1String("viewthread.php"))
            return threadPage(std::atoi(req.get_param_value("tid").c_str()));
        if (base == QLatin1String("pm.php"))
            return inboxPage(user);
        // Every other page gets the index: a welcome, by name once logged in.
        return frame(QStringLiteral("论坛首页"),
                     user.isEmpty() ? QStringLiteral("<p>欢迎光临</p>")
                                    : QStringLiteral("<p>欢迎您，%1</p>").arg(escapeHtml(user)));
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        const QString path = QString::fromStdString(req.path);
        // Only the last path segment counts, so "/bbs/logging.php" and "/logging.php" are the same
        // page. For "/bbs/viewthread.php?tid=3" the base is "viewthread.php" and the key
        // "viewthread.php?tid=3".
        const QString base = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        const size_t question = req.target.find('?');
        const QString query = question == std::string::npos ? QString() : QString::fromStdString(req.target.substr(question + 1));
        const QString key = query.isEmpty() ? base : base + QLatin1Char('?') + query;
        const QString method = QString::fromStdString(req.method);

        std::unique_lock<std::mutex> lock(mutex);
        requests.append(method + QLatin1Char(' ') + key);
        int delay = 0;
        QString delayedBy;
        // Most specific name first; the first one present decides. A zero delay under "GET key"
        // therefore hides a withhold set on the bare page.
        for (const QString &name : {method + QLatin1Char(' ') + key, method + QLatin1Char(' ') + base, key, base}) {
            if (delays.contains(name)) {
                delay = delays.value(name);
                delayedBy = name;
                break;
            }
        }
        // A withheld request waits until stop() or until its entry is removed; a removed entry
        // reads as 0. Both waits release the mutex, so other requests and the test's setters go on
        // meanwhile. A positive delay is cut short only by stop().
        if (delay < 0)
            wake.wait(lock, [&] { return stopping || delays.value(delayedBy) >= 0; });
        else if (delay > 0)
            wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopping; });
        // A request woken by stop() gets a bare 503.
        if (stopping) {
            res.status = 503;
            return;
        }
        // The answer set for the full key wins over the one for the bare page; the default is the
        // built page.
        const Answer answer = answers.value(key, answers.value(base, Answer::Page));
        if (answer == Answer::NoContent) {
            res.status = 204;
            return;
        }
        if (answer == Answer::Unavailable) {
            res.status = 503;
            res.set_content("<html><body><h1>503 Service Unavailable</h1></body></html>", "text/html");
            return;
        }
        if (answer == Answer::Attachment) {
            res.set_header("Content-Disposition", "attachment; filename=\"export.bin\"");
            res.set_content("not a page", "application/octet-stream");
            return;
        }
        std::string cookie;
        const QString html = respond(req, key, base, cookie);
        if (!cookie.empty())
            res.set_header("Set-Cookie", cookie);
        // Keeps the browser from answering a later visit from its cache, so every visit reaches
        // the server and is counted.
        res.set_header("Cache-Control", "no-store");
        res.set_content(encode(html), contentType());
    }
};

TestForum::TestForum(Charset charset) : d(std::make_unique<State>())
{
    d->charset = charset;
}

TestForum::~TestForum()
{
    stop();
}

// A second start() after stop() throws, because the port is already set. Binding before the
// listener thread starts means port() is valid as soon as start() returns.
void TestForum::start()
{
    if (d->running)
        return;
    if (d->port != 0)
        throw std::runtime_error("a test forum starts once");
    d->server.set_keep_alive_timeout(1);
    // Headers and body go out in two writes: without this, loopback answers wait for delayed ACKs.
    d->server.set_tcp_nodelay(true);
    // The handler holds a raw State pointer. The State lives as long as the TestForum, and the
    // destructor stops and joins the server first.
    auto handler = [state = d.get()](const httplib::Request &req, httplib::Response &res) { state->handle(req, res); };
    d->server.Get(R"(.*)", handler);
    d->server.Post(R"(.*)", handler);
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("the test forum cannot bind a port on 127.0.0.1");
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = false;
    }
    d->listener = std::thread([state = d.get()] { state->server.listen_after_bind(); });
    d->running = true;
}

// `stopping` is set under the lock so a waiter's predicate sees it. Waiters are woken before
// server.stop(), so the join does not hang on a withheld request.
void TestForum::stop()
{
    if (!d->running)
        return;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->server.stop();
    if (d->listener.joinable())
        d->listener.join();
    d->running = false;
}

int TestForum::port() const
{
    return d->port;
}

QString TestForum::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}

QString TestForum::pageUrl(const QString &page, const QString &folder) const
{
    return baseUrl() + (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + page;
}

QString TestForum::loginUrl(const QString &folder) const
{
    return pageUrl(QStringLiteral("logging.php?action=login"), folder);
}

// Runs `work` on the State with the mutex held and returns its result; every setter and reader
// below goes through it.
template<typename Work>
auto TestForum::locked(Work work) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return work(*d);
}

void TestForum::addUser(const QString &name, const QString &password)
{
    locked([&](State &s) { s.users.insert(name, password); });
}

// The tid is the thread count plus one, and the owner starts as last poster. Returns the relative
// link that the pages use.
QString TestForum::addThread(const QString &owner, const QString &title, const QString &board)
{
    return locked([&](State &s) {
        const int tid = int(s.threads.size()) + 1;
        s.threads.append({tid, owner, title, board, owner});
        return QStringLiteral("viewthread.php?tid=%1").arg(tid);
    });
}

// Matches only links written exactly as "viewthread.php?tid=N".
void TestForum::setLastPoster(const QString &threadLink, const QString &poster)
{
    locked([&](State &s) {
        for (Thread &t : s.threads)
            if (QStringLiteral("viewthread.php?tid=%1").arg(t.tid) == threadLink)
                t.lastPoster = poster;
    });
}

void TestForum::addPostedThread(const QString &user, const QString &threadLink)
{
    locked([&](State &s) {
        if (!s.postedThreads.value(user).contains(threadLink))
            s.postedThreads[user].append(threadLink);
    });
}

// The setters of the pages' shapes and answers, and what reached the forum, each under the lock.
void TestForum::setInboxCount(const QString &user, int count) { locked([&](State &s) { s.inbox.insert(user, count); }); }
void TestForum::setLoginButtons(LoginButtons buttons) { locked([&](State &s) { s.buttons = buttons; }); }
void TestForum::setLoginForm(bool present) { locked([&](State &s) { s.loginForm = present; }); }
void TestForum::setPostForm(bool present) { locked([&](State &s) { s.postForm = present; }); }
void TestForum::setListingTable(bool present) { locked([&](State &s) { s.listingTable = present; }); }
void TestForum::setForwardDelay(int milliseconds) { locked([&](State &s) { s.forwardDelay = milliseconds; }); }
void TestForum::clearPage(const QString &page) { locked([&](State &s) { s.pages.remove(page); }); }
void TestForum::setAnswer(const QString &page, Answer answer) { locked([&](State &s) { s.answers.insert(page, answer); }); }
// -1 withholds every request under this name until release().
void TestForum::withhold(const QString &page) { locked([&](State &s) { s.delays.insert(page, -1); }); }

// Removing the entry satisfies the waiters' predicate; the notify comes after the lock is let go.
void TestForum::release(const QString &page)
{
    locked([&](State &s) { s.delays.remove(page); });
    d->wake.notify_all();
}
// The readers return copies, taken under the lock.
QList<TestForum::LoginAttempt> TestForum::logins() const { return locked([](State &s) { return s.logins; }); }
QList<TestForum::Reply> TestForum::replies() const { return locked([](State &s) { return s.replies; }); }
QStringList TestForum::requests() const { return locked([](State &s) { return s.requests; }); }

void TestForum::setPage(const QString &page, const QString &bodyHtml)
{
    // A null body is stored as "" so that pageOverride still sees an override, here an empty one.
    locked([&](State &s) { s.pages.insert(page, bodyHtml.isNull() ? QStringLiteral("") : bodyHtml); });
}

void TestForum::setDelay(const QString &page, int milliseconds)
{
    // Negative values become 0, so only withhold() can hold a request indefinitely.
    locked([&](State &s) { s.delays.insert(page, qMax(0, milliseconds)); });
}

int TestForum::requestCount(const QString &methodAndPage) const
{
    // Counts exact lines such as "GET index.php" or "POST logging.php?action=login".
    return locked([&](State &s) { return int(s.requests.count(methodAndPage)); });
}

QString TestForum::listingHeaderRow()
{
    return QStringLiteral("<tr class=\"header\"><td>标题</td><td>版块</td><td>最后发表</td><td>状态</td></tr>\n");
}

// With an empty link the title is plain text. The last poster is percent-encoded in the profile
// link and HTML-escaped as the link text; the board and the status are fixed.
QString TestForum::listingRow(const QString &title, const QString &link, const QString &lastPoster)
{
    const QString titleCell = link.isEmpty()
                                  ? title.toHtmlEscaped()
                                  : QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), title.toHtmlEscaped());
    return QStringLiteral("<tr><td>%1</td><td><a href=\"forumdisplay.php?fid=2\">灌水专区</a></td>"
                          "<td><a href=\"space.php?username=%2\">%3</a></td><td>正常</td></tr>\n")
        .arg(titleCell, QString::fromUtf8(QUrl::toPercentEncoding(lastPoster)), lastPoster.toHtmlEscaped());
}
