#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The project's test forum: a small HTTP server on 127.0.0.1, on a port the system picks,
// that speaks the pages of the forum engine Quenlo drives. Tests start it, point accounts at
// loginUrl(), and look at what reached it (logins(), replies(), requests()).
//
// Pages (any folder in front of them is accepted, so "/bbs/logging.php" and "/BBS/logging.php"
// are the same forum; a page is named by its last path element and query, e.g.
// "my.php?item=threads"):
//   logging.php?action=login   the login page: form "login" with inputs "username" and
//                              "password" and the buttons chosen with setLoginButtons(). A POST
//                              checks the credentials, records the attempt, sets the session
//                              cookie when they are right, and shows a message page that
//                              forwards to index.php after setForwardDelay() ms.
//   index.php                  the forum index.
//   my.php?item=threads        the own-threads listing of the session's user: a table whose
//   my.php?item=posts          header row has the cells 标题, 版块, 最后发表, 状态; the title cell
//                              links to "viewthread.php?tid=N", the last-post cell's text is the
//                              last poster's name. Without a session: a page without the table.
//   viewthread.php?tid=N       a thread with the post form "postform" (input "subject" holding
//                              "Re: <title>", text area "message"), posting to
//   post.php?action=reply&tid=N  which records the reply (decoded to Unicode) and shows a
//                              result page that forwards to the thread.
//   pm.php?folder=inbox        the inbox, with the link "收件箱[N]" (N from setInboxCount()).
//
// Pages are sent as UTF-8 or as GBK (Content-Type charset), posts decoded from the same.
// Handlers run on the server's threads; every method here may be called from the test's
// thread at any time.
class TestForum
{
public:
    enum class Charset { Utf8, Gbk };
    enum class LoginButtons { LoginSubmit, Submit, Both, None };

    struct LoginAttempt
    {
        QString user;
        QString password;
        QString button;  // name of the button that the post carried: "loginsubmit", "submit" or empty
        bool accepted = false;
    };

    struct Reply
    {
        QString threadLink;  // "viewthread.php?tid=N"
        QString subject;
        QString message;     // as posted: line breaks arrive as CR LF
        QString user;        // the session's user; empty for a guest
    };

    explicit TestForum(Charset charset = Charset::Utf8);
    ~TestForum();  // stops the server
    TestForum(const TestForum &) = delete;
    TestForum &operator=(const TestForum &) = delete;

    // Starts listening (once per forum); throws std::runtime_error when no port can be bound.
    // Stopping waits for idle connections for about a second: delete the pages talking to it
    // first. The destructor stops the forum.
    void start();
    void stop();

    int port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>/"
    // The address of a page, optionally inside a folder: pageUrl("pm.php?folder=inbox", "bbs").
    QString pageUrl(const QString &page, const QString &folder = QString()) const;
    QString loginUrl(const QString &folder = QString()) const;  // pageUrl("logging.php?action=login", folder)

    // Content.
    void addUser(const QString &name, const QString &password);
    // Adds a thread owned by `owner` to its own-threads listing; returns the thread's link
    // "viewthread.php?tid=N". The owner is its first last poster.
    QString addThread(const QString &owner, const QString &title, const QString &board = QStringLiteral("灌水专区"));
    void setLastPoster(const QString &threadLink, const QString &poster);
    // Lists the thread in `user`'s own-posts listing (a reply through the forum does so too).
    void addPostedThread(const QString &user, const QString &threadLink);
    void setInboxCount(const QString &user, int count);

    // Shapes of the pages.
    void setLoginButtons(LoginButtons buttons);   // default LoginSubmit
    void setLoginForm(bool present);              // default true
    void setPostForm(bool present);               // default true
    void setListingTable(bool present);           // default true
    void setForwardDelay(int milliseconds);       // message pages; default 1000, < 0 no forward
    // Serves `bodyHtml` inside the forum's page frame, to anyone, in place of `page` (a page
    // name with its query, or without it for every query of that page).
    void setPage(const QString &page, const QString &bodyHtml);
    void clearPage(const QString &page);
    // Answers `page` (named as for setPage) with no page to show: an empty 204 answer, or a file
    // to download (Content-Disposition: attachment); or with a 503 error page, as a forum that is
    // overloaded or down behind its proxy. Answer::Page serves it again.
    enum class Answer { Page, NoContent, Attachment, Unavailable };
    void setAnswer(const QString &page, Answer answer);
    // Answers `page` only after `milliseconds`; "POST logging.php" names only the posts to it.
    void setDelay(const QString &page, int milliseconds);
    // Never answers `page` (until the forum stops, or release(page)).
    void withhold(const QString &page);
    // Answers a withheld `page` again: the requests held so far get their answers now.
    void release(const QString &page);

    // What reached the forum.
    QList<LoginAttempt> logins() const;
    QList<Reply> replies() const;
    // Every request as "GET my.php?item=threads", in arrival order.
    QStringList requests() const;
    int requestCount(const QString &methodAndPage) const;

    // Pieces for custom pages.
    static QString listingHeaderRow();  // <tr> with the cells 标题, 版块, 最后发表, 状态
    // A data row: title cell linking to `link` (no anchor when empty), board, last poster, status.
    static QString listingRow(const QString &title, const QString &link, const QString &lastPoster);

    struct State;

private:
    // Runs `work` on the state under its lock: the server's threads read it.
    template<typename Work>
    auto locked(Work work) const;

    std::unique_ptr<State> d;
};
