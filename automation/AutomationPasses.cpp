/*
 * Runs the two automatic passes over the accounts table and reports through AutomationReport.
 * replyPass posts a randomly chosen common reply to each watched thread of every AutoReply
 * account. watchPass reads each AutoWatch account's listing and inbox, and reports threads whose
 * last poster is someone else. takeAccounts reads the watched threads, then recreates the account
 * snapshots that runReplyPass and runWatchPass need. FBusy keeps a pass from starting while
 * another runs, and FRunning false ends a pass at its next thread or row.
 */
#include "automation/AutomationPasses.h"

#include "automation/AutomationReport.h"
#include "browser/ForumSession.h"
#include "browser/core/Addresses.h"
#include "browser/core/BlockingPause.h"
#include "browser/core/BrowserUtils.h"
#include "resources/Texts.h"
#include "store/Database.h"
#include "store/Errors.h"
#include "store/TextRules.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>

AutomationPasses::AutomationPasses(ForumSession &forum, const CachedTable &accounts, AutomationReport &report)
    : m_forum(forum), m_accounts(accounts), m_report(report)
{
}

AutomationPasses::~AutomationPasses() = default;

void AutomationPasses::reset()
{
    // Copies without rows: each pass takes the accounts when it starts, and a copy without rows
    // starts at the first account.
    FReplySet = std::make_unique<AccountSnapshot>();
    FCheckSet = std::make_unique<AccountSnapshot>();
    FWatchSet = std::make_unique<WatchSnapshot>();
}

void AutomationPasses::takeAccounts()
{
    // Read before reset, so a throw here leaves the old snapshots and watched threads in place.
    WatchSnapshot watched = WatchSnapshot::read(QString::fromLatin1(Database::connectionName));
    reset();
    *FWatchSet = std::move(watched);
}

void AutomationPasses::runReplyPass()
{
    // Null until reset or takeAccounts has run, so a timer tick before then does nothing.
    if (FReplySet)
        replyPass(*FReplySet);
}

void AutomationPasses::runWatchPass()
{
    if (FCheckSet)
        watchPass(*FCheckSet);
}

void AutomationPasses::passEnded()
{
    FBusy = false;
    m_report.passBusy(false);
}

QString AutomationPasses::pickCommonReply() const
{
    const QStringList replies = m_report.commonReplies();
    // The throw leaves the running replyPass; its scope guard still clears FBusy.
    if (replies.isEmpty())
        throw QuenloError(Texts::needCommonReply());
    // bounded(n) gives 0 to n-1, so three replies give an index from 0 to 2.
    return replies.at(int(QRandomGenerator::global()->bounded(int(replies.size()))));
}

void AutomationPasses::replyPass(AccountSnapshot &accounts)
{
    // A tick that arrives while another pass waits in a nested event loop returns here.
    if (FBusy)
        return;
    FBusy = true;
    m_report.passBusy(true);
    // Clears the busy state on every way out: the end, a stop, or an exception.
    const auto finish = qScopeGuard([this] { passEnded(); });
    accounts.refresh(m_accounts);

    int tried = 0;
    int sent = 0;
    for (; !accounts.eof(); accounts.next()) {
        const AccountRecord account = accounts.current();
        if (!account.AutoReply)
            continue;
        m_forum.login(account.IPHost, account.UserID, account.Password);
        m_report.addLog(Texts::replyingForum().arg(account.BBS), false);
        const QVector<WatchRecord> threads = FWatchSet->forForum(account.BBS);
        for (const WatchRecord &thread : threads) {
            if (!FRunning)
                return;
            const QString url = ForumPageUrl(account.IPHost, thread.TopicLink);
            // A thread already listed as news is left alone until read, and it is not counted in
            // tried.
            if (m_report.isNewReplyLink(url))
                continue;
            ++tried;
            if (m_forum.postReply(url, DecodeCRLF(pickCommonReply())))
                ++sent;
            else
                m_report.addLog(Texts::replyNotSent().arg(account.BBS, url), true);
            // ReplyLimit is in seconds, and a negative value is clamped: 30 gives 30000 ms, -5
            // gives 0.
            BlockingPause(qMax(0, account.ReplyLimit) * 1000);
        }
    }
    // Back to the first account, so the next reply pass starts at the top.
    accounts.first();
    // Also true when nothing was tried, for example when no thread is watched.
    if (sent == tried)
        m_report.addLog(Texts::allRepliesDone(), false);
    else
        m_report.addLog(Texts::repliesPartlyDone().arg(tried).arg(sent), true);
}

void AutomationPasses::watchPass(AccountSnapshot &accounts)
{
    if (FBusy)
        return;
    FBusy = true;
    m_report.passBusy(true);
    const auto finish = qScopeGuard([this] {
        // Read on every way out, a stop or exception included, so news found before it still
        // brings the window back.
        const bool restore = m_report.hasNews();  // the window itself may be hidden in the tray
        passEnded();
        if (restore)
            m_report.restoreApp();
    });
    accounts.refresh(m_accounts);

    for (; !accounts.eof(); accounts.next()) {
        const AccountRecord account = accounts.current();
        if (account.AutoWatch) {
            m_forum.login(account.IPHost, account.UserID, account.Password);
            TTopicRows rows{};
            // rowCount starts at the array's capacity; a return of 0 means no listing was read.
            int rowCount = int(rows.size());
            if (m_forum.readTopicTable(account.IPHost, true, rows, rowCount) == 0) {
                // No listing: the forum did not take the login.
                const QString text = Texts::loginFailed().arg(account.BBS);
                m_report.addFailureEntry(text);
                // Forgets this login, so the next start signs in to that forum again.
                m_forum.removeLoginHost(ForumHostOf(account.IPHost), account.UserID);
                m_report.stopAuto();
                m_report.addLog(text, true);
                m_report.restoreApp();
                return;
            }
            m_report.addLog(Texts::checkingForum().arg(account.BBS), false);
            const QString user = account.UserID.toUpper();
            const QVector<WatchRecord> watched = FWatchSet->forForum(account.BBS);
            // Caps the loop at the array size in case rowCount comes back larger.
            const int lastRow = std::min(rowCount, int(rows.size()));
            // Row 0 is never examined; with 32 rows read, rows 1 to 31 are.
            for (int r = 1; r < lastRow; ++r) {
                if (!FRunning)
                    return;
                const TTopicRow &row = rows[r];
                const QString lastPoster = row.Cells[2].toUpper();
                // A substring test in upper case: user alice skips poster "Alice" and also
                // "ALICE2". An empty user would match every row, hence the isEmpty check.
                if (!user.isEmpty() && lastPoster.contains(user))
                    continue;  // the user's own post
                // Only watched threads count; the link is compared ignoring letter case.
                auto thread = std::find_if(watched.cbegin(), watched.cend(), [&row](const WatchRecord &w) {
                    return w.TopicLink.compare(row.Links[0], Qt::CaseInsensitive) == 0;
                });
                if (thread == watched.cend())
                    continue;
                // Stored as the cell shows it, or as its upper case: either is no news.
                if (equalIgnoringAsciiCase(thread->ReplyUser, row.Cells[2])
                    || equalIgnoringAsciiCase(thread->ReplyUser, lastPoster))
                    continue;
                m_report.addNewReply(row.Cells[0] + QStringLiteral("    ") + row.Cells[2],
                                     ForumPageUrl(account.IPHost, row.Links[0]));
            }
            if (m_forum.checkInbox(account.IPHost))
                m_report.addNewReply(Texts::newPrivateMessages().arg(account.BBS), InboxUrl(account.IPHost));
        }
        // Runs after every account, AutoWatch or not.
        BlockingPause(500);
    }
    accounts.first();
    m_report.addLog(Texts::allChecksDone(), false);
}
