#include "browser/PageDriver.h"

#include "browser/BrowserProfile.h"
#include "browser/QuenloPage.h"
#include "browser/core/Addresses.h"
#include "resources/Texts.h"
#include "store/Errors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <memory>

static void initBrowserResources()
{
    Q_INIT_RESOURCE(browser);
}

namespace {

// Exit codes of the nested loops. 0 is what every loop returns when the application quits.
enum LoopExit { Quitting = 0, Finished = 1, TimedOut = 2, Superseded = 3, NavigatedAway = 4, LeftInPlace = 5 };

// How long after an action a load may take to show that it started. A click whose form
// submission was seen, a navigation or a submit() must start one; the grace only keeps a
// navigation that the engine quietly dropped from holding the wait to its bound. Any other
// click most likely starts nothing, and is given a short while.
constexpr int ExpectedNavigationGrace = 5000;
constexpr int PossibleNavigationGrace = 500;
// While a document is still being built after its load finished, it is looked at again soon.
constexpr int RecheckInterval = 20;
// Tagging a page is only a hint; it must not hold an operation up for long.
constexpr int MarkBound = 3000;
// A click whose script result is lost because its page went away is taken as done after this.
constexpr int LostResultGrace = 2000;

constexpr int MaxCells = 8;

// The outcome of one nested wait: the first one decided is final, and deciding stops the wait's
// timers and ends its loop. A window opened inside the wait (an editor, a confirmation, an error
// box) keeps the loop from returning long after; a timer still armed would otherwise replace
// the outcome, since QEventLoop::exit() keeps the last code it was given.
class WaitOutcome
{
public:
    WaitOutcome(QEventLoop &loop, std::initializer_list<QTimer *> timers) : m_loop(loop), m_timers(timers) {}

    bool decided() const { return m_code >= 0; }
    void decide(int code)
    {
        if (decided())
            return;
        m_code = code;
        for (QTimer *timer : m_timers)
            timer->stop();
        m_loop.exit(code);
    }
    // What ended the loop that returned `exitCode`: the application quitting, else the outcome
    // decided first.
    int after(int exitCode) const { return exitCode == Quitting || !decided() ? exitCode : m_code; }

private:
    QEventLoop &m_loop;
    QVector<QTimer *> m_timers;
    int m_code = -1;
};

QString jsonText(const QJsonValue &value)
{
    // A JSON array of one value, without its brackets: the value's own JSON text.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

PageDriver::PageDriver(QWebEngineView *view, QObject *parent) : QObject(parent), m_view(view)
{
    initBrowserResources();
    QFile library(QStringLiteral(":/browser/page_scripts.js"));
    if (library.open(QIODevice::ReadOnly))
        m_library = QString::fromUtf8(library.readAll());
}

PageDriver::~PageDriver()
{
    dropPage();
}

void PageDriver::dropPage()
{
    if (!m_page)
        return;
    disconnect(m_page, nullptr, this, nullptr);
    if (m_view && m_view->page() == m_page)
        m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void PageDriver::useProfile(QWebEngineProfile *profile)
{
    m_profile = profile;
    if (!m_page || m_page->profile() == pageProfile())
        return;
    // The old page goes with everything known about its loads; an operation that still waits
    // for it has lost its page, as if another operation had taken the browser over.
    dropPage();
    ++m_actionSerial;
    m_pending = false;
    m_loading = false;
    m_loadingUrl = QUrl();
    m_marked = false;
    m_loadSucceeded = false;
    m_target = QUrl();
    page();
    emit pageStateChanged();
}

QWebEngineProfile *PageDriver::pageProfile() const
{
    return m_profile ? m_profile : QuenloProfile();
}

QWebEnginePage *PageDriver::page()
{
    if (m_page)
        return m_page;
    m_page = new QuenloPage(pageProfile());
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        ++m_loadStarts;
        m_loading = true;
        emit pageStateChanged();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            m_loadingUrl = info.url();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        m_loadSucceeded = ok;
        emit pageStateChanged();
    });
    // A renderer that dies finishes nothing: let the waits look, and the next read report it.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_loading = false;
        m_loadSucceeded = false;
        emit pageStateChanged();
    });
    if (m_view)
        m_view->setPage(m_page);
    return m_page;
}

QString PageDriver::urlForMessages() const
{
    if (m_target.isValid() && !m_target.isEmpty())
        return m_target.toString();
    if (m_loadingUrl.isValid() && !m_loadingUrl.isEmpty())
        return m_loadingUrl.toString();
    return m_page ? m_page->url().toString() : QString();
}

// ---------------------------------------------------------------------------------------------
// Actions and the wait

void PageDriver::beginAction(Expect expect)
{
    ++m_actionSerial;
    m_pending = true;
    m_startsAtAction = m_loadStarts;
    // Until a load of this action finishes, nothing it asked for has loaded.
    m_loadSucceeded = false;
    m_grace = expect == Expect::Navigation ? ExpectedNavigationGrace : PossibleNavigationGrace;
    m_actionClock.start();
    emit pageStateChanged();
}

void PageDriver::markPage()
{
    m_marked = false;
    // A page that never loaded has no document to tag yet.
    if (m_loadStarts == 0)
        return;
    try {
        m_marked = invoke(QStringLiteral("markPage"), {}, MarkBound, false).toBool();
    } catch (const QuenloError &) {
        m_marked = false;
    }
}

void PageDriver::navigate(const QString &address)
{
    page();
    const QUrl url = QUrl::fromUserInput(address);
    m_target = url;
    if (address.trimmed().isEmpty() || !url.isValid())
        return;
    open(url);
}

void PageDriver::open(const QUrl &url)
{
    // Only the fragment changes: the engine scrolls within the document and loads nothing.
    const QUrl::FormattingOptions base(QUrl::RemoveFragment);
    const bool sameDocument = url.hasFragment() && url.adjusted(base) == m_page->url().adjusted(base);
    markPage();
    beginAction(sameDocument ? Expect::MaybeNavigation : Expect::Navigation);
    m_page->load(url);
}

void PageDriver::reload()
{
    page();
    // The engine's own reload sends a form again when the page shown answered one, so only an
    // address that navigate() opened is loaded again, and by GET; a form submission clears it.
    if (!m_target.isValid() || m_target.isEmpty())
        return;
    open(m_target);
}

void PageDriver::waitReady()
{
    page();
    const quint64 action = m_actionSerial;
    // Handle what is waiting once, also when nothing loads: a click queued before the wait
    // may take the browser over.
    QCoreApplication::processEvents();
    if (m_actionSerial != action)
        throw SilentAbort();  // something handled just now took the browser over
    if (!m_pending && !m_loading)
        return;

    struct Check
    {
        bool inFlight = false;
        int startsWhenIssued = 0;
    };
    auto check = std::make_shared<Check>();

    QEventLoop loop;
    QPointer<QEventLoop> alive(&loop);
    QPointer<PageDriver> self(this);
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QTimer recheck;
    recheck.setSingleShot(true);

    // A page that finished stays finished, however long a window opened inside the wait keeps
    // the loop from returning.
    WaitOutcome outcome(loop, {&bound, &recheck});

    std::function<void()> evaluate;
    std::function<void(const QVariant &)> settle;

    // The load has stopped: find out whether the document now shown is the one the action led to.
    settle = [&](const QVariant &reply) {
        if (outcome.decided())
            return;
        const QJsonObject state =
            QJsonDocument::fromJson(reply.toString().toUtf8()).object().value(QStringLiteral("ok")).toObject();
        const bool startedSinceAction = m_loadStarts > m_startsAtAction;
        const qint64 waited = m_actionClock.elapsed();
        const bool graceOver = waited >= m_grace;
        const bool complete = state.value(QStringLiteral("ready")).toString() == QLatin1String("complete");
        const bool marked = state.value(QStringLiteral("marked")).toBool();
        const bool replaced = m_marked && !state.isEmpty() && !marked;

        if (state.isEmpty()) {
            // No document to ask (the page never loaded): nothing more will come unless a load starts.
            if (startedSinceAction || graceOver) {
                outcome.decide(Finished);
                return;
            }
        } else if (complete && startedSinceAction && m_marked && marked) {
            // A load came and went and the tagged document is still shown: an empty answer (204),
            // a download or a cancelled navigation. The page asked for never came.
            outcome.decide(LeftInPlace);
            return;
        } else if (complete && (startedSinceAction || replaced || graceOver)) {
            outcome.decide(Finished);
            return;
        }
        const qint64 untilGraceEnds = m_grace - waited;
        recheck.start(complete && untilGraceEnds > 0 ? int(untilGraceEnds) : RecheckInterval);
    };

    evaluate = [&] {
        if (outcome.decided())
            return;
        if (m_actionSerial != action) {
            outcome.decide(Superseded);
            return;
        }
        if (m_loading || check->inFlight)
            return;
        if (!m_pending) {
            outcome.decide(Finished);
            return;
        }
        check->inFlight = true;
        check->startsWhenIssued = m_loadStarts;
        auto *evaluateNow = &evaluate;
        auto *settleNow = &settle;
        m_page->runJavaScript(scriptSource(QStringLiteral("pageState"), {}), QWebEngineScript::ApplicationWorld,
                              [check, alive, self, evaluateNow, settleNow](const QVariant &reply) {
                                  check->inFlight = false;
                                  if (!alive || !self)
                                      return;
                                  // A load that began while we asked makes the answer stale.
                                  if (self->m_loading || self->m_loadStarts != check->startsWhenIssued)
                                      (*evaluateNow)();
                                  else
                                      (*settleNow)(reply);
                              });
    };

    connect(this, &PageDriver::pageStateChanged, &loop, [&] { evaluate(); });
    connect(&recheck, &QTimer::timeout, &loop, [&] { evaluate(); });
    connect(&bound, &QTimer::timeout, &loop, [&] { outcome.decide(TimedOut); });
    bound.start(m_waitBound);
    QTimer::singleShot(0, &loop, [&] { evaluate(); });

    const int ended = outcome.after(loop.exec());
    // Whatever was decided, an operation started meanwhile (from a window opened inside the wait)
    // owns the browser now: this one must not go on with a page it did not open. Nor does
    // anything go on once the application is quitting.
    if (m_actionSerial != action || ended == Quitting)
        throw SilentAbort();
    if (ended == Finished) {
        m_pending = false;
        return;
    }
    if (ended == LeftInPlace) {
        const QString url = urlForMessages();
        m_pending = false;
        throw QuenloError(Texts::pageNotShown().arg(url));
    }
    if (ended == TimedOut) {
        const QString url = urlForMessages();
        m_pending = false;
        m_page->triggerAction(QWebEnginePage::Stop);
        throw QuenloError(Texts::pageTimeout().arg(url).arg(m_waitBound / 1000.0));
    }
    // Another operation moved the browser on while this one waited (for instance from a window
    // opened inside the wait), or the application is quitting: the page this operation opened
    // is gone, so it must not go on with whatever is shown now.
    throw SilentAbort();
}

// ---------------------------------------------------------------------------------------------
// Scripts

QString PageDriver::scriptSource(const QString &operation, const QJsonArray &arguments) const
{
    const QJsonObject call{{QStringLiteral("fn"), operation}, {QStringLiteral("args"), arguments}};
    const QString request = QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
    // The library is wrapped so that each run declares its functions afresh and leaves nothing
    // behind but the page tag; the request enters only as one JSON string literal.
    return QStringLiteral("(function (request) {\n") + m_library +
           QStringLiteral("\nreturn quenloInvoke(request);\n})(") + jsonText(request) + QStringLiteral(");");
}

QJsonValue PageDriver::runScript(const QString &operation, const QJsonArray &arguments)
{
    return invoke(operation, arguments, m_waitBound, false);
}

QJsonValue PageDriver::invoke(const QString &operation, const QJsonArray &arguments, int bound, bool isAction)
{
    // The page may go while the script runs (its profile replaced from a handler run meanwhile).
    const QPointer<QWebEnginePage> webPage = page();
    // Shared with the callback, which may come after this call has given up on it.
    struct Result
    {
        bool arrived = false;
        QVariant value;
    };
    auto result = std::make_shared<Result>();
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QTimer lost;
    lost.setSingleShot(true);
    QEventLoop loop;
    QPointer<QEventLoop> alive(&loop);
    WaitOutcome outcome(loop, {&limit, &lost});
    WaitOutcome *waiting = &outcome;
    const int startsBefore = m_loadStarts;

    webPage->runJavaScript(scriptSource(operation, arguments), QWebEngineScript::ApplicationWorld,
                           [result, alive, waiting](const QVariant &value) {
                               result->arrived = true;
                               result->value = value;
                               if (alive)
                                   waiting->decide(Finished);
                           });
    if (!result->arrived) {
        connect(&limit, &QTimer::timeout, &loop, [&] { outcome.decide(TimedOut); });
        connect(&lost, &QTimer::timeout, &loop, [&] { outcome.decide(NavigatedAway); });
        if (isAction) {
            // The result of a click that navigated can be lost with its page.
            connect(this, &PageDriver::pageStateChanged, &loop, [&] {
                if (!outcome.decided() && m_loadStarts > startsBefore && !lost.isActive())
                    lost.start(LostResultGrace);
            });
        }
        limit.start(bound);
        // Short round trips: user input waits until they are done, so that nothing the user does
        // lands between reading a page and acting on it.
        const int exit = outcome.after(loop.exec(QEventLoop::ExcludeUserInputEvents));
        if (!webPage)
            throw SilentAbort();
        if (exit == NavigatedAway)
            return QJsonValue(QJsonValue::Null);
        if (exit == TimedOut)
            throw QuenloError(Texts::pageUnreadable().arg(webPage->url().toString(),
                                                          QStringLiteral("no answer within %1 seconds").arg(bound / 1000.0)));
        if (exit != Finished)
            throw SilentAbort();
    }

    const QString url = webPage->url().toString();
    if (!result->value.isValid() || result->value.typeId() != QMetaType::QString)
        throw QuenloError(Texts::pageUnreadable().arg(url, QStringLiteral("no document")));
    const QJsonObject reply = QJsonDocument::fromJson(result->value.toString().toUtf8()).object();
    const QString error = reply.value(QStringLiteral("error")).toString();
    if (error.isEmpty())
        return reply.value(QStringLiteral("ok"));
    if (error == QLatin1String("interface"))
        throw QuenloError(Texts::interfaceNotSupported());
    if (error == QLatin1String("missing"))
        throw QuenloError(Texts::elementMissing().arg(url, reply.value(QStringLiteral("name")).toString()));
    throw QuenloError(Texts::pageUnreadable().arg(url, reply.value(QStringLiteral("message")).toString()));
}

// ---------------------------------------------------------------------------------------------
// Document operations

bool PageDriver::hasLoginForm()
{
    return runScript(QStringLiteral("loginForm")).toBool();
}

bool PageDriver::submitLogin(const QString &user, const QString &password)
{
    m_target = QUrl();
    beginAction(Expect::MaybeNavigation);
    QJsonValue result;
    try {
        result = invoke(QStringLiteral("submitLogin"), {user, password}, m_waitBound, true);
    } catch (...) {
        m_pending = false;
        throw;
    }
    m_marked = true;
    if (result.isNull())
        return true;  // the page went away under the click: it navigated
    const QJsonObject outcome = result.toObject();
    if (!outcome.value(QStringLiteral("clicked")).toBool()) {
        m_pending = false;
        return false;
    }
    if (outcome.value(QStringLiteral("submitted")).toBool())
        m_grace = ExpectedNavigationGrace;
    return true;
}

int PageDriver::readTopicTable(const QString &marker, TTopicRows &rows, int &rowCount)
{
    const int offered = qBound(0, rowCount, int(rows.size()));
    const QJsonObject read =
        runScript(QStringLiteral("readTopicTable"), {marker, offered, MaxCells}).toObject();
    const int result = read.value(QStringLiteral("result")).toInt();
    const QJsonObject written = read.value(QStringLiteral("slots")).toObject();
    for (auto it = written.begin(); it != written.end(); ++it) {
        bool ok = false;
        const int slot = it.key().toInt(&ok);
        if (!ok || slot < 0 || slot >= int(rows.size()))
            continue;
        const QJsonObject row = it.value().toObject();
        const QJsonArray cells = row.value(QStringLiteral("cells")).toArray();
        const QJsonArray html = row.value(QStringLiteral("html")).toArray();
        TTopicRow &target = rows[size_t(slot)];
        for (int c = 0; c < MaxCells && c < cells.size(); ++c) {
            target.Cells[size_t(c)] = cells.at(c).toString();
            target.Links[size_t(c)] = ExtractHref(html.at(c).toString());
        }
    }
    if (read.value(QStringLiteral("matched")).toBool())
        rowCount = read.value(QStringLiteral("rowCount")).toInt();
    // Callers take the result as the number of cells to show of every row: never more than
    // a row holds.
    return qMin(result, MaxCells);
}

QString PageDriver::inboxLinkText(const QString &marker)
{
    const QJsonValue text = runScript(QStringLiteral("inboxLinkText"), {marker});
    return text.isString() ? text.toString() : QString();
}

bool PageDriver::fillReply(const QString &text)
{
    return runScript(QStringLiteral("fillReply"), {text}).toBool();
}

bool PageDriver::submitReply()
{
    m_target = QUrl();
    beginAction(Expect::Navigation);
    QJsonValue result;
    try {
        result = invoke(QStringLiteral("submitReply"), {}, m_waitBound, true);
    } catch (...) {
        m_pending = false;
        throw;
    }
    m_marked = true;
    if (result.isNull())
        return true;
    if (!result.toBool()) {
        m_pending = false;
        return false;
    }
    return true;
}
