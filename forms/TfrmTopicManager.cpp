#include "forms/TfrmTopicManager.h"

#include "browser/PageDriver.h"
#include "browser/core/Addresses.h"
#include "browser/core/BlockingPause.h"
#include "browser/core/BrowserUtils.h"
#include "browser/core/LoginHosts.h"
#include "forms/AccountEditors.h"
#include "forms/FormParts.h"
#include "forms/Guard.h"
#include "forms/ListDoubleClicks.h"
#include "forms/TfrmMain.h"
#include "forms/TfrmTopicModal.h"
#include "forms/UpDown.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/Cipher.h"
#include "store/DataSource.h"
#include "store/TextRules.h"
#include "store/Database.h"
#include "store/MessageFile.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <QWebEngineView>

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

QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Shows the tray icon for the whole run. A desktop panel may come up after us, so keep
// looking for a notification area for a while before giving up.
void showTrayIcon(QSystemTrayIcon *icon)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon->show();
        return;
    }
    auto *retry = new QTimer(icon);
    retry->setInterval(5000);
    QObject::connect(retry, &QTimer::timeout, icon, [icon, retry, tries = 0]() mutable {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            icon->show();
        if (icon->isVisible() || ++tries >= 12)
            retry->deleteLater();
    });
    retry->start();
}

} // namespace

TfrmTopicManager::TfrmTopicManager(QWidget *parent) : QMainWindow(parent)
{
    initQuenloResources();
    setObjectName(QStringLiteral("frmTopicManager"));
    buildForm();
}

TfrmTopicManager::~TfrmTopicManager()
{
    if (!m_destroyed)
        guarded(this, [this] { FormDestroy(); });
    // Pages go before their profile.
    delete m_driver;
    m_driver = nullptr;
    // Release DB.mdb; nothing reads the tables after the window is gone.
    Database::close();
}

void TfrmTopicManager::buildForm()
{
    setWindowTitle(Texts::appCaption());
    setWindowIcon(QIcon(QStringLiteral(":/quenlo.png")));
    resize(754, 415);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);

    // First row: forum name and login page.
    Label1 = named(new QLabel(QStringLiteral("论坛名称"), central), "Label1");
    DBEdit1 = named(new QLineEdit(central), "DBEdit1");
    DBEdit1->setMaxLength(Database::bbsWidth);
    Label2 = named(new QLabel(QStringLiteral("登录页面"), central), "Label2");
    DBEdit2 = named(new QLineEdit(central), "DBEdit2");
    DBEdit2->setMaxLength(Database::ipHostWidth);
    DBEdit2->setMinimumWidth(425);
    labelFor(Label1, DBEdit1);
    labelFor(Label2, DBEdit2);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(Label1);
    row1->addWidget(DBEdit1);
    row1->addSpacing(12);
    row1->addWidget(Label2);
    row1->addWidget(DBEdit2, 1);
    outer->addLayout(row1);

    // Second row: user, password and timings.
    Label3 = named(new QLabel(QStringLiteral("用户名"), central), "Label3");
    DBEdit3 = named(new QLineEdit(central), "DBEdit3");
    DBEdit3->setMaxLength(Database::userIdWidth);
    Label4 = named(new QLabel(QStringLiteral("密码"), central), "Label4");
    DBEdit4 = named(new QLineEdit(central), "DBEdit4");
    DBEdit4->setMaxLength(20);
    DBEdit4->setEchoMode(QLineEdit::Password);
    Label5 = named(new QLabel(QStringLiteral("时间限制(秒)"), central), "Label5");
    DBEdit5 = named(new QLineEdit(central), "DBEdit5");
    DBEdit5->setMaximumWidth(60);
    Label6 = named(new QLabel(QStringLiteral("间隔(分)"), central), "Label6");
    DBEdit6 = named(new QLineEdit(central), "DBEdit6");
    DBEdit6->setMaximumWidth(60);
    Label7 = named(new QLabel(QStringLiteral("网页切换(秒)"), central), "Label7");
    edtExchange = named(new QLineEdit(central), "edtExchange");
    edtExchange->setMaximumWidth(40);
    UpDown1 = named(new UpDown(central), "UpDown1");
    UpDown1->setRange(2, 10);
    UpDown1->setAssociate(edtExchange);
    UpDown1->setPosition(2);
    for (auto [label, edit] : {std::pair{Label3, DBEdit3}, {Label4, DBEdit4}, {Label5, DBEdit5},
                               {Label6, DBEdit6}, {Label7, edtExchange}})
        labelFor(label, edit);
    auto *row2 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, DBEdit3, Label4, DBEdit4, Label5, DBEdit5,
                                                       Label6, DBEdit6, Label7, edtExchange})
        row2->addWidget(w);
    row2->addWidget(UpDown1);
    row2->addStretch(1);
    outer->addLayout(row2);

    // Third row: automation flags, hint and the buttons.
    DBCheckBox1 = named(new QCheckBox(QStringLiteral("自动回贴"), central), "DBCheckBox1");
    DBCheckBox2 = named(new QCheckBox(QStringLiteral("自动盯贴"), central), "DBCheckBox2");
    lblHint = named(new QLabel(Texts::newRepliesHint(), central), "lblHint");
    lblHint->setStyleSheet(QStringLiteral("color: #ff0000; font-weight: bold"));
    lblHint->hide();
    // Its place stays reserved, so the window does not grow when news comes in.
    QSizePolicy hintPolicy = lblHint->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    lblHint->setSizePolicy(hintPolicy);

    ActionList1 = named(new QObject(this), "ActionList1");
    auto makeAction = [this](const char *name, const QString &caption) {
        auto *action = named(new QAction(caption, ActionList1), name);
        return action;
    };
    actAddnew = makeAction("actAddnew", QStringLiteral("新增"));
    actSave = makeAction("actSave", QStringLiteral("保存"));
    actDelete = makeAction("actDelete", QStringLiteral("删除"));
    dsAuto = makeAction("dsAuto", Texts::startCaption());
    actCancel = makeAction("actCancel", QStringLiteral("取消"));

    auto makeButton = [central](const char *name, QAction *action) {
        auto *button = named(new QPushButton(action->text(), central), name);
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        return button;
    };
    btnAddnew = makeButton("btnAddnew", actAddnew);
    btnSave = makeButton("btnSave", actSave);
    btnCancel = makeButton("btnCancel", actCancel);
    btnDelete = makeButton("btnDelete", actDelete);
    btnAuto = makeButton("btnAuto", dsAuto);
    btnExit = named(new QPushButton(QStringLiteral("退出"), central), "btnExit");

    RzURLLabel1 = named(new UrlLabel(central), "RzURLLabel1");
    RzURLLabel1->hide();  // lies under btnAuto: only used to hand addresses to the desktop

    wbbMain = named(new QWebEngineView(central), "wbbMain");
    wbbMain->setFixedSize(25, 17);
    wbbMain->setFocusPolicy(Qt::NoFocus);

    auto *row3 = new QHBoxLayout;
    row3->addWidget(DBCheckBox1);
    row3->addWidget(DBCheckBox2);
    row3->addSpacing(12);
    row3->addWidget(lblHint);
    row3->addStretch(1);
    for (QWidget *w : std::initializer_list<QWidget *>{btnAddnew, btnSave, btnCancel, btnDelete, btnAuto})
        row3->addWidget(w);
    row3->addWidget(wbbMain);
    row3->addWidget(btnExit);
    outer->addLayout(row3);

    // The page control, account grid in front.
    PageControl1 = named(new QTabWidget(central), "PageControl1");
    PageControl1->setMinimumHeight(267);
    tsBBS = named(new QWidget, "tsBBS");
    DBGrid1 = named(new QTableView(tsBBS), "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setAlternatingRowColors(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    fillSheet(tsBBS, DBGrid1);

    TabSheet1 = named(new QWidget, "TabSheet1");
    memLog = named(new LogPane(TabSheet1), "memLog");
    fillSheet(TabSheet1, memLog);

    TabSheet3 = named(new QWidget, "TabSheet3");
    lsbNew = named(new NewRepliesList(TabSheet3), "lsbNew");
    fillSheet(TabSheet3, lsbNew);

    tsNormalReply = named(new QWidget, "tsNormalReply");
    lsbCommond = named(new QListWidget(tsNormalReply), "lsbCommond");
    lsbCommond->setFixedWidth(609);
    Button1 = named(new QPushButton(QStringLiteral("加贴"), tsNormalReply), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("删除"), tsNormalReply), "Button2");
    auto *replyButtons = new QVBoxLayout;
    replyButtons->addWidget(Button1);
    replyButtons->addWidget(Button2);
    replyButtons->addStretch(1);
    auto *replyLayout = new QHBoxLayout(tsNormalReply);
    replyLayout->setContentsMargins(0, 0, 0, 0);
    replyLayout->addWidget(lsbCommond);
    replyLayout->addLayout(replyButtons);
    replyLayout->addStretch(1);

    PageControl1->addTab(tsBBS, QStringLiteral("论坛列表"));
    PageControl1->addTab(TabSheet1, QStringLiteral("日志"));
    PageControl1->addTab(TabSheet3, QStringLiteral("最新回复"));
    PageControl1->addTab(tsNormalReply, QStringLiteral("常用回贴"));
    PageControl1->setCurrentWidget(tsBBS);
    outer->addWidget(PageControl1, 1);

    // Data access.
    dbConn = named(new QObject(this), "dbConn");
    dsBBS = named(new CachedTable(QString::fromLatin1(Database::connectionName), QStringLiteral("BBS"),
                                  Database::accountFields(), this),
                  "dsBBS");
    DataSource2 = named(new DataSource(dsBBS, this), "DataSource2");
    dsWatch = named(new CachedTable(QString::fromLatin1(Database::connectionName), QStringLiteral("WatchData"),
                                    Database::watchFields(), this),
                    "dsWatch");
    DBGrid1->setModel(dsBBS);

    // Timers, disabled until the automation starts.
    tmCheck = named(new QTimer(this), "tmCheck");
    tmCheck->setInterval(5000);
    tmReply = named(new QTimer(this), "tmReply");
    tmReply->setInterval(1000);

    RzTrayIcon1 = named(new QSystemTrayIcon(windowIcon(), this), "RzTrayIcon1");
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Hosts that speak StatusNotifierItem report every click as Trigger and never a double
        // click; the icon has no menu, so a plain click is the only way back to the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            guarded(this, [this] { RestoreApp(); });
    });
    showTrayIcon(RzTrayIcon1);

    m_driver = new PageDriver(wbbMain);

    // Event bindings.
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
    connect(dsAuto, &QAction::triggered, this, &TfrmTopicManager::openManualAfterHandler);
    connect(tmCheck, &QTimer::timeout, this, &TfrmTopicManager::openManualAfterHandler);
    connect(tmReply, &QTimer::timeout, this, &TfrmTopicManager::openManualAfterHandler);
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
    DataSource2->linkDetail(dsWatch, QStringLiteral("BBS"), QStringLiteral("BBS"));
    FReplySet = std::make_unique<AccountSnapshot>();
    FCheckSet = std::make_unique<AccountSnapshot>();
    FWatchSet = std::make_unique<WatchSnapshot>();
    FLoginHosts = std::make_unique<LoginHosts>();
    FMsgIni = std::make_unique<MessageFile>(messageIniPath());
    QStringList replies = itemTexts(lsbCommond);
    LoadMsgSection(QStringLiteral("AutoMsg"), replies);
    lsbCommond->clear();
    lsbCommond->addItems(replies);
    FRunning = false;
    btnAuto->setText(Texts::startCaption());
}

void TfrmTopicManager::FormDestroy()
{
    m_destroyed = true;
    SaveMsgSection(QStringLiteral("AutoMsg"), itemTexts(lsbCommond));
    FMsgIni.reset();
    FLoginHosts.reset();
    ClearNewReplies();
}

void TfrmTopicManager::btnExitClick()
{
    close();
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
void TfrmTopicManager::actSaveUpdate() { btnSave->setEnabled(m_accountEditors->editing()); }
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

void TfrmTopicManager::lsbCommondDblClick()
{
    // Parented to this window so it is centred on it and freed with it at the latest.
    std::unique_ptr<TfrmTopicModal> editor = std::make_unique<TfrmTopicModal>(lsbCommond, this);
    frmTopicModal = editor.get();
    const QList<QListWidgetItem *> selected = lsbCommond->selectedItems();
    if (!selected.isEmpty())
        editor->setReply(selected.first()->text());
    editor->exec();
    frmTopicModal = nullptr;
}

void TfrmTopicManager::Button1Click()
{
    lsbCommond->clearSelection();
    lsbCommondDblClick();
}

void TfrmTopicManager::Button2Click()
{
    const QList<QListWidgetItem *> selected = lsbCommond->selectedItems();
    if (selected.isEmpty())
        return;
    delete selected.first();
    // The list would select the next reply, and deletion asks nothing: repeated clicks would
    // empty the list. Each deletion needs its own selection.
    lsbCommond->setCurrentItem(nullptr);
    lsbCommond->clearSelection();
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
    if (!lsbNew->takeSelected(url))
        return;
    if (!url.isEmpty()) {
        RzURLLabel1->setUrl(url);
        RzURLLabel1->click();  // the entry went whether or not a browser could be started
    }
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

void TfrmTopicManager::WaitBrowser(bool WithRefresh)
{
    m_driver->waitReady();
    if (WithRefresh) {
        m_driver->reload();
        m_driver->waitReady();
    }
}

bool TfrmTopicManager::IsLoginHost(const QString &Host) const { return FLoginHosts && FLoginHosts->contains(Host); }
void TfrmTopicManager::AddLoginHost(const QString &Host) { if (FLoginHosts) FLoginHosts->add(Host); }
void TfrmTopicManager::RemoveLoginHost(const QString &Host) { if (FLoginHosts) FLoginHosts->remove(Host); }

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

bool TfrmTopicManager::Login(const QString &IPHost, const QString &UserID, const QString &StoredPassword)
{
    const QString host = HostOf(IPHost);
    if (IsLoginHost(host))
        return true;
    m_driver->navigate(IPHost);
    WaitBrowser(false);
    if (m_driver->hasLoginForm()) {
        // Deciphered only once the form is known to be there, and before anything is filled.
        const QString password = VanduDecrypt(StoredPassword, PasswordKey::load());
        m_driver->submitLogin(UserID, password);
        WaitBrowser(false);
        AddLoginHost(host);
    }
    BlockingPause(PageChangeSeconds() * 1000);
    return true;
}

int TfrmTopicManager::ReadTopicTable(const QString &IPHost, bool IsThreads, TTopicRows &Rows, int &RowCount)
{
    const QString url = ListingUrl(IPHost, IsThreads);
    // Without a listing address whatever page is shown would be read as this account's.
    if (url.isEmpty())
        return 0;
    m_driver->navigate(url);
    WaitBrowser(true);
    return m_driver->readTopicTable(Texts::listingMarker(), Rows, RowCount);
}

bool TfrmTopicManager::CheckInbox(const QString &IPHost)
{
    m_driver->navigate(InboxUrl(IPHost));
    WaitBrowser(true);
    return InboxLinkShowsNew(m_driver->inboxLinkText(Texts::inboxMarker()));
}

void TfrmTopicManager::PostReply(const QString &URL, const QString &Text)
{
    m_driver->navigate(URL);
    WaitBrowser(false);
    if (!m_driver->fillReply(Text))
        return;
    BlockingPause(500);
    m_driver->submitReply();
    WaitBrowser(false);
}

// ---------------------------------------------------------------------------------------------
// Automation

void TfrmTopicManager::btnAutoClick()
{
    lblHint->hide();
    if (lsbCommond->count() == 0)
        throw QuenloError(Texts::needCommonReply());
    if (FRunning) {
        StopAuto();
        return;
    }
    // The button is disabled while a stopped pass is finishing; a start that still gets here
    // (a queued click) must not swap the datasets under that pass.
    if (FBusy)
        return;

    auto checkSet = std::make_unique<AccountSnapshot>(*dsBBS);
    auto replySet = std::make_unique<AccountSnapshot>(*dsBBS);
    auto watchSet = std::make_unique<WatchSnapshot>(WatchSnapshot::read(QString::fromLatin1(Database::connectionName)));
    FCheckSet = std::move(checkSet);
    FCheckSet->first();
    FReplySet = std::move(replySet);
    FReplySet->first();
    FWatchSet = std::move(watchSet);

    tmCheck->setInterval(300000);
    tmCheck->start();
    dsBBS->first();
    if (dsBBS->recordCount() > 0)
        tmReply->setInterval(dsBBS->value(QStringLiteral("Interval")).toInt() * 60 * 1000);
    tmReply->start();
    ClearNewReplies();
    FRunning = true;
    btnAuto->setText(Texts::stopCaption());
    tmCheckTimer();
}

void TfrmTopicManager::dsAutoUpdate()
{
    const bool accountsReady = dsBBS->isActive() && dsBBS->recordCount() > 0
        && dsBBS->state() == CachedTable::State::Browse;
    // A stopped pass that has not reached its next stop test still walks the datasets that a
    // start would make again.
    const bool stoppedPassFinishing = FBusy && !FRunning;
    btnAuto->setEnabled(accountsReady && !stoppedPassFinishing && !m_manualPending);
}

void TfrmTopicManager::StopAuto()
{
    tmCheck->stop();
    tmReply->stop();
    FRunning = false;
    btnAuto->setText(Texts::startCaption());
}

void TfrmTopicManager::tmCheckTimer()
{
    tmCheck->stop();
    if (FCheckSet)
        WatchPass(*FCheckSet);
    if (FRunning)
        tmCheck->start();
}

void TfrmTopicManager::tmReplyTimer()
{
    tmReply->stop();
    if (FReplySet)
        ReplyPass(*FReplySet);
    if (FRunning)
        tmReply->start();
}

void TfrmTopicManager::DBGrid1DblClick()
{
    StopAuto();
    if (FBusy) {
        // This handler runs inside the pass's own wait for a page, so waiting here for the pass
        // would wait for ourselves. The window opens once the pass has ended instead, and only
        // for the account double-clicked: the user may pick another row meanwhile.
        if (!m_manualPending)
            AddLog(Texts::manualWaitsForPass(), false);
        m_manualPending = true;
        // The grid's row: the account may not have followed the click yet.
        const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : dsBBS->currentRow();
        m_manualAccount = dsBBS->rowKey(row);
        return;
    }
    emit manualWindowOpening();
    openManualWindow();
}

void TfrmTopicManager::openManualWhenIdle()
{
    if (!m_manualPending)
        return;
    StopAuto();
    if (FBusy)
        return;  // another pass began meanwhile: its end brings us back here
    m_manualPending = false;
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

void TfrmTopicManager::passEnded()
{
    FBusy = false;
    unsetCursor();
}

void TfrmTopicManager::openManualAfterHandler()
{
    if (!m_manualPending || FBusy)
        return;
    // A real timer, not a posted event: the manual window waits for pages in nested loops,
    // which must not start from a posted event.
    QTimer::singleShot(1, this, [this] { guarded(this, [this] { openManualWhenIdle(); }); });
}

QString TfrmTopicManager::pickCommonReply() const
{
    const int count = lsbCommond->count();
    if (count == 0)
        throw QuenloError(Texts::needCommonReply());
    return lsbCommond->item(int(QRandomGenerator::global()->bounded(count)))->text();
}

void TfrmTopicManager::ReplyPass(AccountSnapshot &Accounts)
{
    if (FBusy)
        return;
    FBusy = true;
    setCursor(Qt::WaitCursor);
    const auto finish = qScopeGuard([this] { passEnded(); });
    Accounts.refresh(*dsBBS);

    for (; !Accounts.eof(); Accounts.next()) {
        const AccountRecord account = Accounts.current();
        if (!account.AutoReply)
            continue;
        Login(account.IPHost, account.UserID, account.Password);
        AddLog(Texts::replyingForum().arg(account.BBS), false);
        const QVector<WatchRecord> threads = FWatchSet->forForum(account.BBS);
        for (const WatchRecord &thread : threads) {
            if (!FRunning)
                return;
            const QString url = ForumPageUrl(account.IPHost, thread.TopicLink);
            if (IsNewReplyLink(url))
                continue;
            PostReply(url, DecodeCRLF(pickCommonReply()));
            BlockingPause(qMax(0, account.ReplyLimit) * 1000);
        }
    }
    Accounts.first();
    AddLog(Texts::allRepliesDone(), false);
}

void TfrmTopicManager::WatchPass(AccountSnapshot &Accounts)
{
    if (FBusy)
        return;
    FBusy = true;
    setCursor(Qt::WaitCursor);
    const auto finish = qScopeGuard([this] {
        const bool restore = !lblHint->isHidden();  // the window itself may be hidden in the tray
        passEnded();
        if (restore)
            RestoreApp();
    });
    Accounts.refresh(*dsBBS);

    for (; !Accounts.eof(); Accounts.next()) {
        const AccountRecord account = Accounts.current();
        if (account.AutoWatch) {
            Login(account.IPHost, account.UserID, account.Password);
            TTopicRows rows{};
            int rowCount = int(rows.size());
            if (ReadTopicTable(account.IPHost, true, rows, rowCount) == 0) {
                // No listing: the forum did not take the login.
                const QString text = Texts::loginFailed().arg(account.BBS);
                AddFailureEntry(text);
                RemoveLoginHost(HostOf(account.IPHost));
                StopAuto();
                AddLog(text, true);
                RestoreApp();
                return;
            }
            AddLog(Texts::checkingForum().arg(account.BBS), false);
            const QString user = account.UserID.toUpper();
            const QVector<WatchRecord> watched = FWatchSet->forForum(account.BBS);
            const int lastRow = std::min(rowCount, int(rows.size()));
            for (int r = 1; r < lastRow; ++r) {
                if (!FRunning)
                    return;
                const TTopicRow &row = rows[r];
                const QString lastPoster = row.Cells[2].toUpper();
                if (!user.isEmpty() && lastPoster.contains(user))
                    continue;  // the user's own post
                auto thread = std::find_if(watched.cbegin(), watched.cend(), [&row](const WatchRecord &w) {
                    return w.TopicLink.compare(row.Links[0], Qt::CaseInsensitive) == 0;
                });
                if (thread == watched.cend())
                    continue;
                // Stored as the cell shows it, or as its upper case: either is no news.
                if (equalIgnoringAsciiCase(thread->ReplyUser, row.Cells[2])
                    || equalIgnoringAsciiCase(thread->ReplyUser, lastPoster))
                    continue;
                AddNewReply(row.Cells[0] + QStringLiteral("    ") + row.Cells[2],
                            ForumPageUrl(account.IPHost, row.Links[0]));
            }
            if (CheckInbox(account.IPHost))
                AddNewReply(Texts::newPrivateMessages().arg(account.BBS), InboxUrl(account.IPHost));
        }
        BlockingPause(500);
    }
    Accounts.first();
    AddLog(Texts::allChecksDone(), false);
}
