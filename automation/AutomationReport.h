#pragma once

#include <QString>
#include <QStringList>

// What the automatic passes tell the user, and the little they need from the window that
// shows it: the window implements this, so the passes never reach for its widgets.
class AutomationReport
{
public:
    virtual void addLog(const QString &message, bool isError) = 0;
    // A thread with news, or new private messages; `url` opens it.
    virtual void addNewReply(const QString &text, const QString &url) = 0;
    // An entry without an address (a failed login).
    virtual void addFailureEntry(const QString &text) = 0;
    // Whether `url` already stands in the new-replies list: the reply pass leaves such a thread
    // alone until the user has read it.
    virtual bool isNewReplyLink(const QString &url) const = 0;
    // Whether news waits for the user; a watch pass that ends with news brings the window back.
    virtual bool hasNews() const = 0;
    virtual void restoreApp() = 0;
    // A forum did not take the login: the whole automation stops, not only the pass.
    virtual void stopAuto() = 0;
    virtual QStringList commonReplies() const = 0;
    // A pass began (true) or ended (false), however it ended.
    virtual void passBusy(bool busy) = 0;

protected:
    ~AutomationReport() = default;
};
