#pragma once

#include "browser/core/TopicRow.h"

#include <QString>

#include <functional>
#include <memory>

class ForumUserProfiles;
class LoginHosts;
class PageDriver;
class QWebEngineView;

// The forum steps of the whole program over its one embedded browser: the login with the list
// of logins made during this run, the listing read, the inbox check and the reply post.
// Each forum user (forum host and user name) browses on a profile of its own, so that its
// cookies are its own whatever host name, folder or port it shares with another account: a
// login switches the browser to its user's profile, and the steps after it act as that user.
// Every step waits in a nested event loop, bounded by the driver's wait bound (QuenloError
// naming the URL); call them from user events and timer ticks only. A step whose page another
// operation took over meanwhile ends with SilentAbort.
class ForumSession
{
public:
    // `pageChangeSeconds` gives the pause after a login; it is asked each time, as the user may
    // change it between logins, and may throw.
    ForumSession(QWebEngineView *view, std::function<int()> pageChangeSeconds);
    ~ForumSession();

    PageDriver &driver() const { return *m_driver; }

    // The logins made (forum host and user name) are remembered from the start-up to the
    // shutdown of the program only; outside that span every login goes to the forum again.
    void openHostList();
    void closeHostList();
    bool isLoginHost(const QString &host, const QString &user) const;
    void addLoginHost(const QString &host, const QString &user);
    void removeLoginHost(const QString &host, const QString &user);

    // Returns once the page of the last navigation, reload, click or submission is complete;
    // with `withRefresh`, reloads it once and waits again.
    void waitBrowser(bool withRefresh);
    // Switches the browser to the user's own profile; then, unless this user is logged in at
    // this forum host already, opens the login page and, when it holds the login form, signs in
    // with the stored (enciphered) password, and pauses for the page change. Every later step
    // acts as this user until the next login.
    bool login(const QString &ipHost, const QString &userId, const QString &storedPassword);
    // Reads the account's thread or reply listing; 0 when none was found (rows untouched).
    int readTopicTable(const QString &ipHost, bool isThreads, TTopicRows &rows, int &rowCount);
    // Whether the inbox link announces new messages.
    bool checkInbox(const QString &ipHost);
    // Posts `text` as a reply on the thread page `url`. Returns whether it was sent: the page
    // held the reply form, the form was filled and submitted, and the answer to it loaded
    // without the engine reporting a failure. Whether the forum accepted it is not looked at.
    bool postReply(const QString &url, const QString &text);

private:
    // Before the driver: its pages go before their profiles.
    std::unique_ptr<ForumUserProfiles> m_profiles;
    std::unique_ptr<PageDriver> m_driver;
    std::function<int()> m_pageChangeSeconds;
    std::unique_ptr<LoginHosts> FLoginHosts;
};
