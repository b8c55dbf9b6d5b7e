#pragma once

#include "store/AccountSnapshot.h"

#include <QDialog>

class CachedTable;
class CheckListView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class UrlLabel;

// The manual reply window: one forum account (the main window's current account when it opens)
// worked by hand. Log in, load the own threads and posts into two check-box lists, choose the
// threads the automation watches, and post one message to the checked threads. It keeps no
// data beyond its controls; the account, the watched threads and the browser belong to the
// main window, reached through frmTopicManager.
class TfrmMain : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    void FormCreate();
    void FormDestroy();
    void btnLoginClick();
    void btnRefreshClick();
    void chkLoadTypeClick();
    void CheckBox1Click();
    void btnWatchClick();
    void btnReplyClick();
    void lsvThreadsDblClick(CheckListView *Sender);

    // Fills View from the forum's own-threads (IsThreads) or own-posts listing; with LoadAll
    // false the threads list shows only the account's watched threads. Returns the number of
    // cells taken from each row, 0 when the page held no listing.
    int LoadTopics(CheckListView *View, bool IsThreads, bool LoadAll);
    // Returns once the main window's browser has completed its page.
    void WaitBrowserReady();

    // Components, named as in the form.
    QLabel *Label1;
    QLineEdit *edtUrl;
    QPushButton *btnLogin;
    QPushButton *btnRefresh;
    QCheckBox *chkLoadType;
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2;
    CheckListView *lsvThreads, *lsvPosts;
    QCheckBox *CheckBox1;
    QProgressBar *prgbReply;
    QPushButton *btnWatch;
    QLabel *Label6;
    QPlainTextEdit *mmMessage;
    QPushButton *btnReply;
    UrlLabel *RzURLLabel1;

protected:
    // Closing while a login, a load or a reply walk waits for a page would end the modal state
    // under it; such a close takes effect once that handler is over.
    void done(int result) override;

private:
    void buildForm();
    // Marks a login, a load or a reply walk under way until the returned guard goes.
    auto busyScope();
    void updateBusyControls();
    QStringList memoLines() const;
    void setMemoLines(const QStringList &lines);
    QString threadUrl(const QString &link) const;
    CachedTable *watchedThreads() const;
    void closeIfAsked();

    bool m_loggedIn = false;  // the login button has run a login: loading is possible
    int m_busy = 0;           // a load or a reply walk is under way (they can nest)
    bool m_destroyed = false;
    bool m_closeAsked = false;  // a close came while busy
    // The account as the window opened on it, with what was typed into its boxes: what the
    // window shows, logs in with, loads, saves the watched threads under and replies to, whatever
    // the main window's accounts do meanwhile.
    AccountRecord m_account;
};

// The manual reply window while it is open, null otherwise.
extern TfrmMain *frmMain;
