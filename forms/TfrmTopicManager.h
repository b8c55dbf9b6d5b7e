#pragma once

#include "automation/AutomationReport.h"
#include "browser/core/TopicRow.h"
#include "forms/CommonRepliesList.h"
#include "forms/LogPane.h"
#include "forms/NewRepliesList.h"
#include "store/AccountSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class AccountEditors;
class AutomationPasses;
class CachedTable;
class DataSource;
class ForumSession;
class MessageFile;
class PageDriver;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;
class QTimer;
class QWebEngineView;
class UpDown;
class UrlLabel;

// The main window: the accounts, the common replies, the log, the new-replies list, the
// embedded browser that every page operation drives, and the automation with its two timers.
class TfrmTopicManager : public QMainWindow, private AutomationReport
{
    Q_OBJECT

public:
    explicit TfrmTopicManager(QWidget *parent = nullptr);
    ~TfrmTopicManager() override;

    // Start-up and shutdown. FormCreate runs once after construction; FormDestroy when the
    // window closes for good. A failing step ends the handler there and shows its message.
    void FormCreate();
    void FormDestroy();
    void btnExitClick();

    // Accounts
    void dsBBSBeforePost();
    void dsBBSNewRecord();
    QString dsBBSPasswordGetText();
    void dsBBSPasswordSetText(const QString &Text);
    void actAddnewExecute();
    void actSaveExecute();
    void actCancelExecute();
    void actDeleteExecute();
    void actAddnewUpdate();
    void actSaveUpdate();
    void actCancelUpdate();
    void actDeleteUpdate();

    // Message file and common replies
    // Message.ini lives beside the executable; tests point it at a folder of their own
    // (an empty folder restores the executable's).
    static void setMessageIniFolder(const QString &Folder);
    void LoadMsgSection(const QString &Section, QStringList &Strings);
    void SaveMsgSection(const QString &Section, const QStringList &Strings);
    void lsbCommondDblClick();
    void Button1Click();
    void Button2Click();

    // Log pane and new-replies list
    // The log keeps its newest lines only: beyond this many the oldest are dropped.
    static constexpr int logLineLimit = LogPane::lineLimit;
    static QString FormatLogLine(const QString &Msg, const QDateTime &When);
    void AddLog(const QString &Msg, bool IsError);
    void AddNewReply(const QString &Text, const QString &URL);
    // An entry without an address (a failed login): no duplicate test, no hint.
    void AddFailureEntry(const QString &Text);
    bool IsNewReplyLink(const QString &URL) const;
    void ClearNewReplies();
    void lsbNewDblClick();
    // Brings the window back from the notification area: un-minimised, shown and raised.
    void RestoreApp();

    // Page driver: the program's one browser and host list, which the manual window reaches
    // through these names too (see ForumSession for what each step does and throws).
    void WaitBrowser(bool WithRefresh);
    // The logins of this run: which user is logged in at which forum host.
    bool IsLoginHost(const QString &Host, const QString &UserID) const;
    void AddLoginHost(const QString &Host, const QString &UserID);
    void RemoveLoginHost(const QString &Host, const QString &UserID);
    bool Login(const QString &IPHost, const QString &UserID, const QString &StoredPassword);
    int ReadTopicTable(const QString &IPHost, bool IsThreads, TTopicRows &Rows, int &RowCount);
    bool CheckInbox(const QString &IPHost);
    bool PostReply(const QString &URL, const QString &Text);
    PageDriver *pageDriver() const;
    // The page-change pause in seconds from edtExchange, held to 2..10.
    int PageChangeSeconds() const;

    // Automation
    void btnAutoClick();
    void dsAutoUpdate();
    void StopAuto();
    void tmCheckTimer();
    void tmReplyTimer();
    void DBGrid1DblClick();
    void ReplyPass(AccountSnapshot &Accounts);
    void WatchPass(AccountSnapshot &Accounts);
    bool isRunning() const;
    bool isBusy() const;

signals:
    // The grid double click is about to open the manual reply window: the automation is stopped
    // and no pass is running.
    void manualWindowOpening();

public:

    // Components, named as in the form.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QLineEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit6;
    QCheckBox *DBCheckBox1, *DBCheckBox2;
    QLineEdit *edtExchange;
    UpDown *UpDown1;
    QLabel *lblHint;
    QPushButton *btnAddnew, *btnSave, *btnCancel, *btnDelete, *btnAuto, *btnExit;
    UrlLabel *RzURLLabel1;
    QWebEngineView *wbbMain;
    QTabWidget *PageControl1;
    QWidget *tsBBS, *TabSheet1, *TabSheet3, *tsNormalReply;
    QTableView *DBGrid1;
    LogPane *memLog;
    NewRepliesList *lsbNew;
    CommonRepliesList *lsbCommond;
    QPushButton *Button1, *Button2;
    QObject *dbConn;
    CachedTable *dsBBS;
    DataSource *DataSource2;
    CachedTable *dsWatch;
    QObject *ActionList1;
    QAction *actAddnew, *actSave, *actDelete, *dsAuto, *actCancel;
    QTimer *tmCheck, *tmReply;
    QSystemTrayIcon *RzTrayIcon1;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Makes the components and lays them out (TfrmTopicManagerForm.cpp).
    void buildForm();
    void bindEvents();
    void updateActions();
    void saveCommonReplies();

    // Automation
    void runTimedPass(QTimer *timer, void (AutomationPasses::*pass)());
    void rearmAfterFailedPass(QTimer *timer);
    void openManualAfterHandler();
    void openManualWhenIdle();
    void openManualWindow();
    // What the passes report.
    void addLog(const QString &message, bool isError) override;
    void addNewReply(const QString &text, const QString &url) override;
    void addFailureEntry(const QString &text) override;
    bool isNewReplyLink(const QString &url) const override;
    bool hasNews() const override;
    void restoreApp() override;
    void stopAuto() override;
    QStringList commonReplies() const override;
    void passBusy(bool busy) override;

    std::unique_ptr<ForumSession> m_forum;
    std::unique_ptr<AutomationPasses> m_passes;
    bool m_manualPending = false;  // a grid double click waits for the running pass to end
    qint64 m_manualAccount = 0;    // the row key of the account double-clicked meanwhile
    QList<QTimer *> m_failedPassTimers;  // their pass failed; its error box may still be open
    std::unique_ptr<MessageFile> FMsgIni;

    bool m_destroyed = false;
    AccountEditors *m_accountEditors = nullptr;
};

// The one main window, filled by the program entry before FormCreate runs.
extern TfrmTopicManager *frmTopicManager;
