#pragma once

#include "store/AccountSnapshot.h"

#include <memory>

class AutomationReport;
class CachedTable;
class ForumSession;

// The reply pass and the watch pass, and what they share: one pass runs at a time (FBusy), a
// stop (FRunning false) ends a pass at its next thread or row, and each timer's pass walks a
// copy of the accounts of its own (FReplySet, FCheckSet). Each pass takes the accounts as they
// stand when it starts and goes on at the account where the previous pass of its kind ended.
class AutomationPasses
{
public:
    AutomationPasses(ForumSession &forum, const CachedTable &accounts, AutomationReport &report);
    ~AutomationPasses();

    // Both passes on the first account and no watched threads. Before this, a tick does nothing
    // at all.
    void reset();
    // A start of the automation: both passes back on the first account, and the watched threads
    // read afresh. Throws QuenloError, leaving everything as it was.
    void takeAccounts();

    bool isRunning() const { return FRunning; }
    bool isBusy() const { return FBusy; }
    void setRunning(bool running) { FRunning = running; }

    // The passes of the two timers, over the copies the last start made.
    void runReplyPass();
    void runWatchPass();

    // Posts a common reply to every watched thread of each AutoReply account.
    void replyPass(AccountSnapshot &accounts);
    // Reads each AutoWatch account's thread listing and inbox for replies of others.
    void watchPass(AccountSnapshot &accounts);

private:
    void passEnded();
    QString pickCommonReply() const;

    ForumSession &m_forum;
    const CachedTable &m_accounts;
    AutomationReport &m_report;

    std::unique_ptr<AccountSnapshot> FCheckSet;
    std::unique_ptr<AccountSnapshot> FReplySet;
    std::unique_ptr<WatchSnapshot> FWatchSet;
    bool FBusy = false;
    bool FRunning = false;
};
