#pragma once

#include "browser/core/TopicRow.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// Drives the embedded browser: opens pages, waits for them and runs the document operations
// of the login, the listing read, the inbox check and the reply poster.
//
// Everything here is synchronous for its caller: the waits run a nested event loop (events are
// handled, the CPU idles) and are bounded. They must be entered from user events and real
// timer ticks, never from a web-engine signal or callback, where the engine cannot answer a
// nested wait.
//
// Every script that runs in a page lives in page_scripts.js and runs in the driver's isolated
// world; values reach it only as JSON arguments and come back as JSON.
class PageDriver : public QObject
{
    Q_OBJECT

public:
    // How long a wait for a page or a script may take before it gives up.
    static constexpr int DefaultWaitBound = 60000;

    explicit PageDriver(QWebEngineView *view, QObject *parent = nullptr);
    ~PageDriver() override;

    // The page shown, on the profile chosen last (the Quenlo profile until one is), made on
    // first use.
    QWebEnginePage *page();
    // From now on the pages are opened on `profile` (null: the Quenlo profile). A page of
    // another profile is replaced by an empty one of this profile, in the view too; an
    // operation still waiting for the old page ends with SilentAbort. The same profile again
    // changes nothing.
    void useProfile(QWebEngineProfile *profile);

    void setWaitBound(int milliseconds) { m_waitBound = milliseconds; }

    // Opening pages. Both return at once; waitReady() waits for the page they started. An empty
    // or unusable address opens nothing and leaves the browser on its page.
    void navigate(const QString &address);
    // Loads the address of the last navigate() again, by GET. Does nothing when that opened
    // nothing or when a form may have been submitted since: a page that answered a form post is
    // never loaded again.
    void reload();

    // Returns once the page started by the last navigation, reload, click or form submission has
    // completed, never on the page before it. After an action that started no navigation it
    // returns once that is clear; with nothing started it returns when nothing is loading.
    // Throws QuenloError naming the URL when the page does not complete within the wait bound
    // (the load is stopped) or when a load ended with the previous document still shown (an
    // empty answer, a download, a cancelled navigation), and SilentAbort when another operation
    // took the browser over in the meantime or the application is quitting. The first of these
    // outcomes holds, however long a window opened inside the wait keeps it from returning.
    void waitReady();

    // The one script runner: `operation` of page_scripts.js called with `arguments`; its
    // JSON result, or QuenloError ("Interface not supported" for an element of the wrong kind).
    QJsonValue runScript(const QString &operation, const QJsonArray &arguments = QJsonArray());

    // Document operations of the forum pages.

    // Whether the page holds the login form "login" (with its inputs "username" and "password",
    // which must then be inputs).
    bool hasLoginForm();
    // Fills the login form and clicks "loginsubmit", or "submit" when there is none. Returns
    // whether a button was clicked; waitReady() then waits for what the click started.
    bool submitLogin(const QString &user, const QString &password);
    // Reads the tables whose first row holds `marker` into `rows` (at most 8 cells a row).
    // Returns 0 when none matched (rows and rowCount untouched), else the cell count of the last
    // row read, at most 8; rowCount comes back as the number of rows visited.
    int readTopicTable(const QString &marker, TTopicRows &rows, int &rowCount);
    // The text of the first link holding `marker`; a null string when there is none.
    QString inboxLinkText(const QString &marker);
    // Empties "subject" and puts `text` into the text area "message" of the form "postform".
    // False when the page has no such form (nothing is changed then).
    bool fillReply(const QString &text);
    // Submits "postform"; waitReady() then waits for the resulting page. False without the form.
    bool submitReply();
    // After waitReady(): whether a page loaded after the last navigation, reload, click or
    // submission and the engine did not report its load as failed (an error status such as 503,
    // a refused connection, a cancelled navigation).
    bool lastLoadSucceeded() const { return m_loadSucceeded; }

signals:
    // A load started or finished, or an action began: the waits look again.
    void pageStateChanged();

private:
    enum class Expect { Navigation, MaybeNavigation };

    QString scriptSource(const QString &operation, const QJsonArray &arguments) const;
    QJsonValue invoke(const QString &operation, const QJsonArray &arguments, int bound, bool isAction);
    void open(const QUrl &url);
    void beginAction(Expect expect);
    void markPage();
    QString urlForMessages() const;

    void dropPage();
    // The profile that useProfile() chose, or the Quenlo profile.
    QWebEngineProfile *pageProfile() const;

    QPointer<QWebEngineView> m_view;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QString m_library;
    int m_waitBound = DefaultWaitBound;

    // What the engine told us about loads.
    int m_loadStarts = 0;
    bool m_loading = false;
    QUrl m_loadingUrl;

    // The action that the next waitReady() waits for.
    quint64 m_actionSerial = 0;
    bool m_pending = false;
    bool m_marked = false;
    int m_startsAtAction = 0;
    bool m_loadSucceeded = false;
    int m_grace = 0;
    QElapsedTimer m_actionClock;
    // The address of the last navigate(), until a form may be sent: what messages name and
    // what reload() loads again.
    QUrl m_target;
};
