#include "forms/TfrmTopicManager.h"

#include "automation/AutomationPasses.h"
#include "browser/ForumSession.h"
#include "browser/core/BrowserUtils.h"
#include "forms/AccountEditors.h"
#include "forms/Guard.h"
#include "forms/ListDoubleClicks.h"
#include "forms/MessageBox.h"
#include "forms/TfrmMain.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/DataSource.h"
#include "store/Database.h"
#include "store/Fields.h"
#include "store/MessageFile.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QScopeGuard>

static void initQuenloResources()
{
    Q_INIT_RESOURCE(resources);
}

TfrmTopicManager *frmTopicManager = nullptr;

namespace {

QString &messageIniFolderOverride()
{
    static QString folder;
    return folder;
}

// Beside the executable, whatever the current directory is.
QString messageIniPath()
{
    const QString &folder = messageIniFolderOverride();
    return (folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder) + QStringLiteral("/Message.ini");
}

} // namespace

TfrmTopicManager::TfrmTopicManager(QWidget *parent) : QMainWindow(parent)
{
    initQuenloResources();
    setObjectName(QStringLiteral("frmTopicManager"));
    buildForm();
    m_forum = std::make_unique<ForumSession>(wbbMain, [this] { return PageChangeSeconds(); });
    AutomationReport &report = *this;
    m_passes = std::make_unique<AutomationPasses>(*m_forum, *dsBBS, report);
    bindEvents();
}

TfrmTopicManager::~TfrmTopicManager()
{
    if (!m_destroyed)
        guarded(this, [this] { FormDestroy(); });
    // Pages go before their profile.
    m_passes.reset();
    m_forum.reset();
    // Release DB.mdb; nothing reads the tables after the window is gone.
    Database::close();
}

void TfrmTopicManager::bindEvents()
{
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Hosts that speak StatusNotifierItem report every click as Trigger and never a double
        // click; the icon has no menu, so a plain click is the only way back to the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            guarded(this, [this] { RestoreApp(); });
    });

    connectGuarded(btnExit, &QPushButton::clicked, this, &TfrmTopicManager::btnExitClick);
    connectGuarded(actAddnew, &QAction::triggered, this, &TfrmTopicManager::actAddnewExecute);
    connectGuarded(actSave, &QAction::triggered, this, &TfrmTopicManager::actSaveExecute);
    connectGuarded(actCancel, &QAction::triggered, this, &TfrmTopicManager::actCancelExecute);
    connectGuarded(actDelete, &QAction::triggered, this, &TfrmTopicManager::actDeleteExecute);
    // A pass ends inside one of these three; a manual window asked for meanwhile opens once the
    // handler is over, so after the pass's error box too (connections run in their order).
    connectGuarded(dsAuto, &QAction::triggered, this, &TfrmTopicManager::btnAutoClick);
    connectGuarded(tmCheck, &QTimer::timeout, this, &TfrmTopicManager::tmCheckTimer);
    connectGuarded(tmReply, &QTimer::timeout, this, &TfrmTopicManager::tmReplyTimer);
    // A pass that failed left its timer off while its error box was open; the box is closed now.
    connect(dsAuto, &QAction::triggered, this, [this] { rearmAfterFailedPass(tmCheck); });
    connect(tmCheck, &QTimer::timeout, this, [this] { rearmAfterFailedPass(tmCheck); });
    connect(tmReply, &QTimer::timeout, this, [this] { rearmAfterFailedPass(tmReply); });
    connect(dsAuto, &QAction::triggered, this, &TfrmTopicManager::openManualAfterHandler);
    connect(tmCheck, &QTimer::timeout, this, &TfrmTopicManager::openManualAfterHandler);
    connect(tmReply, &QTimer::timeout, this, &TfrmTopicManager::openManualAfterHandler);
    // A left double click on an account opens its manual window; another button's only presses.
    ListDoubleClicks::limitItemDoubleClicks(DBGrid1, Qt::LeftButton);
    connectGuarded(DBGrid1, &QTableView::doubleClicked, this, &TfrmTopicManager::DBGrid1DblClick);
    // Left button only. The new-replies entry goes; the common reply is edited, and a double
    // click on the empty part of the list (which clears the selection) opens the editor for a
    // new reply.
    const auto leftDoubleClicks = [](QListWidget *list) {
        return ListDoubleClicks::watch(list, Qt::LeftButton, ListDoubleClicks::Reaction::Swallowed);
    };
    connectGuarded(leftDoubleClicks(lsbNew), &ListDoubleClicks::doubleClicked, this,
                   &TfrmTopicManager::lsbNewDblClick);
    connectGuarded(leftDoubleClicks(lsbCommond), &ListDoubleClicks::doubleClicked, this,
                   &TfrmTopicManager::lsbCommondDblClick);
    connectGuarded(Button1, &QPushButton::clicked, this, &TfrmTopicManager::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TfrmTopicManager::Button2Click);

    dsBBS->beforePost = [this] { dsBBSBeforePost(); };
    dsBBS->onNewRecord = [this] { dsBBSNewRecord(); };
    m_accountEditors = new AccountEditors(dsBBS, {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6,
                                                  DBCheckBox1, DBCheckBox2}, DBGrid1, this);

    // Action update handlers run whenever the application becomes idle.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TfrmTopicManager::updateActions);
    updateActions();
}

void TfrmTopicManager::updateActions()
{
    // Runs from the event dispatcher, outside every handler's guard: an update handler's error
    // must neither cross the event loop nor raise a box at every idle moment.
    for (auto handler : {&TfrmTopicManager::actAddnewUpdate, &TfrmTopicManager::actSaveUpdate,
                         &TfrmTopicManager::actCancelUpdate, &TfrmTopicManager::actDeleteUpdate,
                         &TfrmTopicManager::dsAutoUpdate}) {
        try {
            (this->*handler)();
        } catch (const std::exception &e) {
            qWarning("Action update failed: %s", e.what());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TfrmTopicManager::FormCreate()
{
    ClearBrowserSession();
    Database::open();
    dsBBS->open();
    dsWatch->open();
    DataSource2->linkDetail(dsWatch, AccountField::bbs, WatchField::bbs);
    m_passes->reset();
    m_forum->openHostList();
    FMsgIni = std::make_unique<MessageFile>(messageIniPath());
    QStringList replies = lsbCommond->texts();
    try {
        LoadMsgSection(QStringLiteral("AutoMsg"), replies);
    } catch (const QuenloError &) {
        // Saving this run's replies, or the manual message, would replace what the file holds
        // with what little this run knows: the file is left alone until the next start. The
        // start-up goes on, without a message file.
        const QString path = QFileInfo(FMsgIni->path()).absoluteFilePath();
        FMsgIni.reset();
        MessageBox::showError(this, Texts::messageFileUnread().arg(path));
    }
    lsbCommond->setTexts(replies);
    m_passes->setRunning(false);
    btnAuto->setText(Texts::startCaption());
}

void TfrmTopicManager::FormDestroy()
{
    m_destroyed = true;
    saveCommonReplies();
    FMsgIni.reset();
    m_forum->closeHostList();
    ClearNewReplies();
}

void TfrmTopicManager::btnExitClick()
{
    close();
}

void TfrmTopicManager::closeEvent(QCloseEvent *event)
{
    // Asked when the window closes, by 退出 or its close box; a quit by a signal closes no window,
    // so it asks nothing and writes nothing. A close refused here keeps the whole program open:
    // the window is the last one, and the application quits only when it really closes.
    if (m_accountEditors->hasUnsavedChanges()) {
        switch (MessageBox::askToSave(this, Texts::saveAccountsQuestion(), Texts::saveAccountsCaption())) {
        case MessageBox::Answer::Ok:
            // A refused validation or write shows its message, and the user stays with the changes.
            if (!guarded(this, [this] { actSaveExecute(); })) {
                event->ignore();
                return;
            }
            break;
        case MessageBox::Answer::Discard:
            break;
        case MessageBox::Answer::Cancel:
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void TfrmTopicManager::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimised into the notification area; without one the window stays on the taskbar, or
    // the user could not get it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && RzTrayIcon1->isVisible()
        && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

// ---------------------------------------------------------------------------------------------
// Accounts

void TfrmTopicManager::dsBBSBeforePost() { m_accountEditors->checkRow(); }
void TfrmTopicManager::dsBBSNewRecord() { m_accountEditors->fillDefaults(); }
QString TfrmTopicManager::dsBBSPasswordGetText() { return m_accountEditors->passwordText(); }
void TfrmTopicManager::dsBBSPasswordSetText(const QString &Text) { m_accountEditors->setPasswordText(Text); }
void TfrmTopicManager::actAddnewExecute() { m_accountEditors->addNew(); }
void TfrmTopicManager::actSaveExecute() { m_accountEditors->save(); }
void TfrmTopicManager::actCancelExecute() { m_accountEditors->cancel(); }
void TfrmTopicManager::actDeleteExecute() { m_accountEditors->removeCurrent(); }
void TfrmTopicManager::actAddnewUpdate() { btnAddnew->setEnabled(m_accountEditors->browsing()); }
void TfrmTopicManager::actSaveUpdate() { btnSave->setEnabled(m_accountEditors->canSave()); }
void TfrmTopicManager::actCancelUpdate() { btnCancel->setEnabled(m_accountEditors->editing()); }
void TfrmTopicManager::actDeleteUpdate() { btnDelete->setEnabled(m_accountEditors->browsing()); }

// ---------------------------------------------------------------------------------------------
// Message file and common replies

void TfrmTopicManager::setMessageIniFolder(const QString &Folder)
{
    messageIniFolderOverride() = Folder;
}

void TfrmTopicManager::LoadMsgSection(const QString &Section, QStringList &Strings)
{
    if (!FMsgIni)
        return;
    const QStringList values = FMsgIni->readSection(Section);
    if (values.isEmpty())
        return;  // no file, no section or no key: the caller's default stays
    Strings = values;
}

void TfrmTopicManager::SaveMsgSection(const QString &Section, const QStringList &Strings)
{
    if (!FMsgIni)
        return;
    FMsgIni->writeSection(Section, Strings);
}

// Each change reaches the file at once: a program that lives in the tray for days is often
// ended with no quit at all (a crash, SIGKILL, a power cut), and the replies typed hours before
// must not go with it. A failed write leaves the change in the list; the guard's box tells.
void TfrmTopicManager::saveCommonReplies()
{
    SaveMsgSection(QStringLiteral("AutoMsg"), lsbCommond->texts());
}

void TfrmTopicManager::lsbCommondDblClick()
{
    if (lsbCommond->openEditor(this))
        saveCommonReplies();
}

void TfrmTopicManager::Button1Click()
{
    lsbCommond->clearSelection();
    lsbCommondDblClick();
}

void TfrmTopicManager::Button2Click()
{
    if (lsbCommond->removeSelected())
        saveCommonReplies();
}

// ---------------------------------------------------------------------------------------------
// Log pane and new-replies list

QString TfrmTopicManager::FormatLogLine(const QString &Msg, const QDateTime &When)
{
    return LogPane::formatLine(Msg, When);
}

void TfrmTopicManager::AddLog(const QString &Msg, bool IsError) { memLog->addLine(Msg, IsError); }

void TfrmTopicManager::AddNewReply(const QString &Text, const QString &URL)
{
    lsbNew->addReply(Text, URL);
    lblHint->show();
}

void TfrmTopicManager::AddFailureEntry(const QString &Text) { lsbNew->addFailure(Text); }
bool TfrmTopicManager::IsNewReplyLink(const QString &URL) const { return lsbNew->listsAddress(URL); }
void TfrmTopicManager::ClearNewReplies() { lsbNew->clear(); }

void TfrmTopicManager::lsbNewDblClick()
{
    QString url;
    if (!lsbNew->selectedAddress(url))
        return;
    // An address that could not be opened keeps its entry: the entry is its only copy, and it
    // keeps the reply pass off that thread.
    if (!url.isEmpty())
        RzURLLabel1->open(url);
    lsbNew->removeSelected();
    if (lsbNew->count() == 0)
        lblHint->hide();
}

void TfrmTopicManager::RestoreApp()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Page driver

PageDriver *TfrmTopicManager::pageDriver() const { return &m_forum->driver(); }
void TfrmTopicManager::WaitBrowser(bool WithRefresh) { m_forum->waitBrowser(WithRefresh); }

bool TfrmTopicManager::IsLoginHost(const QString &Host, const QString &UserID) const
{
    return m_forum->isLoginHost(Host, UserID);
}

void TfrmTopicManager::AddLoginHost(const QString &Host, const QString &UserID) { m_forum->addLoginHost(Host, UserID); }

void TfrmTopicManager::RemoveLoginHost(const QString &Host, const QString &UserID)
{
    m_forum->removeLoginHost(Host, UserID);
}

bool TfrmTopicManager::Login(const QString &IPHost, const QString &UserID, const QString &StoredPassword)
{
    return m_forum->login(IPHost, UserID, StoredPassword);
}

int TfrmTopicManager::ReadTopicTable(const QString &IPHost, bool IsThreads, TTopicRows &Rows, int &RowCount)
{
    return m_forum->readTopicTable(IPHost, IsThreads, Rows, RowCount);
}

bool TfrmTopicManager::CheckInbox(const QString &IPHost) { return m_forum->checkInbox(IPHost); }
bool TfrmTopicManager::PostReply(const QString &URL, const QString &Text) { return m_forum->postReply(URL, Text); }

int TfrmTopicManager::PageChangeSeconds() const
{
    bool ok = false;
    const int seconds = edtExchange->text().trimmed().toInt(&ok, 10);
    if (!ok)
        throw QuenloError(Texts::notAnInteger().arg(edtExchange->text()));
    // The up-down offers 2 to 10; a typed number outside is held to that range, so that a
    // zero or negative pause cannot let the next page start before the login settled.
    return qBound(2, seconds, 10);
}

// ---------------------------------------------------------------------------------------------
// Automation

bool TfrmTopicManager::isRunning() const { return m_passes->isRunning(); }
bool TfrmTopicManager::isBusy() const { return m_passes->isBusy(); }

void TfrmTopicManager::btnAutoClick()
{
    lblHint->hide();
    if (lsbCommond->count() == 0)
        throw QuenloError(Texts::needCommonReply());
    if (isRunning()) {
        StopAuto();
        return;
    }
    // The button is disabled while a stopped pass is finishing; a start that still gets here
    // (a queued click) must not swap the datasets under that pass.
    if (isBusy())
        return;

    m_passes->takeAccounts();
    tmCheck->setInterval(300000);
    tmCheck->start();
    dsBBS->first();
    if (dsBBS->recordCount() > 0)
        tmReply->setInterval(dsBBS->value(AccountField::interval).toInt() * 60 * 1000);
    tmReply->start();
    ClearNewReplies();
    m_passes->setRunning(true);
    btnAuto->setText(Texts::stopCaption());
    tmCheckTimer();
}

void TfrmTopicManager::dsAutoUpdate()
{
    const bool accountsReady = dsBBS->isActive() && dsBBS->recordCount() > 0
        && dsBBS->state() == CachedTable::State::Browse;
    // A stopped pass that has not reached its next stop test still walks the datasets that a
    // start would make again.
    const bool stoppedPassFinishing = isBusy() && !isRunning();
    btnAuto->setEnabled(accountsReady && !stoppedPassFinishing && !m_manualPending);
}

void TfrmTopicManager::StopAuto()
{
    tmCheck->stop();
    tmReply->stop();
    m_passes->setRunning(false);
    btnAuto->setText(Texts::startCaption());
}

void TfrmTopicManager::tmCheckTimer() { runTimedPass(tmCheck, &AutomationPasses::runWatchPass); }
void TfrmTopicManager::tmReplyTimer() { runTimedPass(tmReply, &AutomationPasses::runReplyPass); }

void TfrmTopicManager::runTimedPass(QTimer *timer, void (AutomationPasses::*pass)())
{
    timer->stop();
    m_failedPassTimers.removeAll(timer);
    // A pass that fails leaves its timer off until its error box, which the handler's guard
    // shows after this has returned, is closed: rearmAfterFailedPass then takes over.
    auto failed = qScopeGuard([this, timer] { m_failedPassTimers.append(timer); });
    (m_passes.get()->*pass)();
    failed.dismiss();
    if (isRunning())
        timer->start();
}

void TfrmTopicManager::rearmAfterFailedPass(QTimer *timer)
{
    if (m_failedPassTimers.removeAll(timer) == 0)
        return;
    // Stopped while the box was open (a failed login of the other pass, a grid double click):
    // it stays stopped.
    if (isRunning())
        timer->start();
}

void TfrmTopicManager::ReplyPass(AccountSnapshot &Accounts) { m_passes->replyPass(Accounts); }
void TfrmTopicManager::WatchPass(AccountSnapshot &Accounts) { m_passes->watchPass(Accounts); }

void TfrmTopicManager::DBGrid1DblClick()
{
    // The window serves the account the user double-clicked, with what was typed into its boxes.
    // A double click that arrives whole (after the window was frozen in a pause) comes before
    // the accounts have followed the grid's press: they follow now. A refused move or a typed
    // value that does not convert shows its message, and nothing else happens.
    m_accountEditors->applyShown();
    StopAuto();
    if (isBusy()) {
        // This handler runs inside the pass's own wait for a page, so waiting here for the pass
        // would wait for ourselves. The window opens once the pass has ended instead, and only
        // for the account double-clicked: the user may pick another row meanwhile.
        if (!m_manualPending)
            AddLog(Texts::manualWaitsForPass(), false);
        m_manualPending = true;
        m_manualAccount = dsBBS->rowKey(dsBBS->currentRow());
        return;
    }
    // A request deferred during a pass that has just ended is served by this window: its
    // opening, queued behind this double click, must not open a second one over it.
    m_manualPending = false;
    emit manualWindowOpening();
    openManualWindow();
}

void TfrmTopicManager::openManualWhenIdle()
{
    if (!m_manualPending)
        return;
    StopAuto();
    if (isBusy())
        return;  // another pass began meanwhile: its end brings us back here
    m_manualPending = false;
    if (frmMain)
        return;  // one manual window at a time: the one open serves the request
    m_accountEditors->applyShown();
    if (!dsBBS->isActive() || dsBBS->rowKey(dsBBS->currentRow()) != m_manualAccount) {
        AddLog(Texts::manualNotOpened(), false);
        return;
    }
    emit manualWindowOpening();
    openManualWindow();
}

void TfrmTopicManager::openManualWindow()
{
    // Deleted first, then forgotten, also when something in between throws.
    const auto forget = qScopeGuard([] { frmMain = nullptr; });
    std::unique_ptr<TfrmMain> window(new TfrmMain(this));
    frmMain = window.get();
    window->exec();
}

void TfrmTopicManager::openManualAfterHandler()
{
    if (!m_manualPending || isBusy())
        return;
    // A real timer, not a posted event: the manual window waits for pages in nested loops,
    // which must not start from a posted event.
    QTimer::singleShot(1, this, [this] { guarded(this, [this] { openManualWhenIdle(); }); });
}

void TfrmTopicManager::addLog(const QString &message, bool isError) { AddLog(message, isError); }
void TfrmTopicManager::addNewReply(const QString &text, const QString &url) { AddNewReply(text, url); }
void TfrmTopicManager::addFailureEntry(const QString &text) { AddFailureEntry(text); }
bool TfrmTopicManager::isNewReplyLink(const QString &url) const { return IsNewReplyLink(url); }
// The window itself may be hidden in the tray; the hint is what tells of news.
bool TfrmTopicManager::hasNews() const { return !lblHint->isHidden(); }
void TfrmTopicManager::restoreApp() { RestoreApp(); }
void TfrmTopicManager::stopAuto() { StopAuto(); }
QStringList TfrmTopicManager::commonReplies() const { return lsbCommond->texts(); }

void TfrmTopicManager::passBusy(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}
