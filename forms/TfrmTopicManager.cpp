#include "forms/TfrmTopicManager.h"

#include "automation/AutomationPasses.h"
#include "browser/ForumSession.h"
#include "browser/core/BrowserUtils.h"
#include "forms/Guard.h"
#include "forms/FormParts.h"
#include "forms/TfrmMain.h"
#include "forms/TfrmTopicModal.h"
#include "forms/UpDown.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/Cipher.h"
#include "store/DataSource.h"
#include "store/Fields.h"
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QWebEngineView>

#include <functional>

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

// Runs `handler` on every left-button double click inside `widget`, after the click before it has
// moved the selection.
class DoubleClickFilter : public QObject
{
public:
    DoubleClickFilter(QObject *parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler)) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_handler();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_handler;
};

void onDoubleClick(QWidget *widget, std::function<void()> handler)
{
    widget->installEventFilter(new DoubleClickFilter(widget, std::move(handler)));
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
    m_passes.reset();
    m_forum.reset();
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
    memLog = named(new QPlainTextEdit(TabSheet1), "memLog");
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Keeps appending quick and memory bounded in a run of weeks: the oldest lines go first.
    // This also switches off the undo history, which would grow with every line.
    memLog->setMaximumBlockCount(logLineLimit);
    fillSheet(TabSheet1, memLog);

    TabSheet3 = named(new QWidget, "TabSheet3");
    lsbNew = named(new QListWidget(TabSheet3), "lsbNew");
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

    m_forum = std::make_unique<ForumSession>(wbbMain, [this] { return PageChangeSeconds(); });
    AutomationReport &report = *this;
    m_passes = std::make_unique<AutomationPasses>(*m_forum, *dsBBS, report);

    // Event bindings.
    connect(btnExit, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnExitClick(); }); });
    connect(actAddnew, &QAction::triggered, this, [this] { guarded(this, [this] { actAddnewExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { guarded(this, [this] { actSaveExecute(); }); });
    connect(actCancel, &QAction::triggered, this, [this] { guarded(this, [this] { actCancelExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { guarded(this, [this] { actDeleteExecute(); }); });
    // A pass ends inside one of these three; a manual window asked for meanwhile opens once the
    // handler is over, so after the pass's error box too.
    connect(dsAuto, &QAction::triggered, this, [this] {
        guarded(this, [this] { btnAutoClick(); });
        openManualAfterHandler();
    });
    connect(tmCheck, &QTimer::timeout, this, [this] {
        guarded(this, [this] { tmCheckTimer(); });
        openManualAfterHandler();
    });
    connect(tmReply, &QTimer::timeout, this, [this] {
        guarded(this, [this] { tmReplyTimer(); });
        openManualAfterHandler();
    });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded(this, [this] { DBGrid1DblClick(); }); });
    onDoubleClick(lsbNew->viewport(), [this] { guarded(this, [this] { lsbNewDblClick(); }); });
    // Anywhere in the list, not only on an item: on the empty part (which clears the
    // selection) it opens the editor for a new reply.
    onDoubleClick(lsbCommond->viewport(), [this] { guarded(this, [this] { lsbCommondDblClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button2Click(); }); });

    bindAccounts();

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
    m_passes->reset();
    m_forum->openHostList();
    FMsgIni = std::make_unique<MessageFile>(messageIniPath());
    QStringList replies = itemTexts(lsbCommond);
    LoadMsgSection(QStringLiteral("AutoMsg"), replies);
    lsbCommond->clear();
    lsbCommond->addItems(replies);
    m_passes->setRunning(false);
    btnAuto->setText(Texts::startCaption());
}

void TfrmTopicManager::FormDestroy()
{
    m_destroyed = true;
    SaveMsgSection(QStringLiteral("AutoMsg"), itemTexts(lsbCommond));
    FMsgIni.reset();
    m_forum->closeHostList();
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

void TfrmTopicManager::bindAccounts()
{
    dsBBS->beforePost = [this] { dsBBSBeforePost(); };
    dsBBS->onNewRecord = [this] { dsBBSNewRecord(); };

    const std::pair<QLineEdit *, const char *> boxes[] = {
        {DBEdit1, "BBS"}, {DBEdit2, "IPHost"}, {DBEdit3, "UserID"},
        {DBEdit4, "Password"}, {DBEdit5, "ReplyLimit"}, {DBEdit6, "Interval"}};
    for (const auto &[box, field] : boxes) {
        box->setProperty("dataField", QString::fromLatin1(field));
        // Every change, not only typed ones: text also arrives by paste, input method or a
        // screen reader's set-text, which give no textEdited.
        connect(box, &QLineEdit::textChanged, this, [this, box = box] {
            if (!m_fillingBoxes)
                accountEdited(box);
        });
    }
    for (const auto &[check, field] : {std::pair{DBCheckBox1, "AutoReply"}, {DBCheckBox2, "AutoWatch"}}) {
        // toggled, not clicked: assistive technology toggles the box without a click.
        connect(check, &QCheckBox::toggled, this, [this, check = check, field = QString::fromLatin1(field)](bool on) {
            if (m_fillingBoxes)
                return;
            guarded(this, [&] {
                if (dsBBS->state() == CachedTable::State::Browse) {
                    dsBBS->edit();
                    // Starting a row in an empty table shows its defaults; the user's mark stays.
                    const QScopedValueRollback filling(m_fillingBoxes, true);
                    check->setChecked(on);
                }
                dsBBS->setValue(field, on);
            });
        });
    }

    // The grid shows only; accounts are edited in the boxes above it.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Rows removed or reset inside the dataset move the grid's current index too; only
        // act once the dataset has finished what it was doing.
        if (!m_syncingGrid)
            QMetaObject::invokeMethod(this, [this] { moveAccountToGrid(); }, Qt::QueuedConnection);
    });
    auto *deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), DBGrid1);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        guarded(this, [this] {
            // Like any posted change, the deletion waits in the cache for the next Save or Delete.
            if (dsBBS->isActive() && dsBBS->recordCount() > 0
                && MessageBox::confirm(this, Texts::confirmDeleteRecord(), Texts::confirmCaption()))
                dsBBS->deleteCurrent();
        });
    });

    connect(dsBBS, &CachedTable::currentRowChanged, this, [this] {
        showCurrentAccount();
        syncGridToAccount();
    });
    connect(dsBBS, &CachedTable::stateChanged, this, [this] {
        // Entering an edit keeps what is being typed; a post, a cancel or a close shows the row
        // as it now stands.
        const CachedTable::State state = dsBBS->state();
        if (state == CachedTable::State::Browse || state == CachedTable::State::Inactive)
            showCurrentAccount();
    });
    connect(dsBBS, &QAbstractItemModel::modelReset, this, [this] {
        DBGrid1->resizeColumnsToContents();
        syncGridToAccount();
    });
    showCurrentAccount();
}

void TfrmTopicManager::showCurrentAccount()
{
    // The row's own values: nothing the user changed.
    const QScopedValueRollback filling(m_fillingBoxes, true);
    const bool active = dsBBS->isActive();
    for (QLineEdit *box : {DBEdit1, DBEdit2, DBEdit3, DBEdit5, DBEdit6}) {
        // Nothing to type into while the accounts table is closed.
        box->setReadOnly(!active);
        box->setText(active ? dsBBS->text(box->property("dataField").toString()) : QString());
    }
    DBEdit4->setReadOnly(!active);
    DBEdit4->setText(active ? dsBBSPasswordGetText() : QString());
    DBCheckBox1->setEnabled(active);
    DBCheckBox2->setEnabled(active);
    DBCheckBox1->setChecked(active && dsBBS->value(QStringLiteral("AutoReply")).toBool());
    DBCheckBox2->setChecked(active && dsBBS->value(QStringLiteral("AutoWatch")).toBool());
    m_pendingBoxes.clear();
}

void TfrmTopicManager::accountEdited(QLineEdit *box)
{
    guarded(this, [&] {
        const QString typed = box->text();
        const int cursor = box->cursorPosition();
        if (dsBBS->state() == CachedTable::State::Browse) {
            // Typing into an empty table starts a new row, which shows its defaults.
            dsBBS->edit();
            if (box->text() != typed) {
                const QScopedValueRollback filling(m_fillingBoxes, true);
                box->setText(typed);
                box->setCursorPosition(cursor);
            }
        }
        if (box == DBEdit4 || box == DBEdit5 || box == DBEdit6) {
            if (!m_pendingBoxes.contains(box))
                m_pendingBoxes.append(box);
        } else {
            dsBBS->setValue(box->property("dataField").toString(), typed.isEmpty() ? QVariant() : QVariant(typed));
        }
    });
}

void TfrmTopicManager::applyAccountEditors()
{
    // In field order, so that the first failing box is the one reported.
    for (QLineEdit *box : {DBEdit4, DBEdit5, DBEdit6}) {
        if (!m_pendingBoxes.contains(box))
            continue;
        if (box == DBEdit4) {
            dsBBSPasswordSetText(box->text());
        } else {
            const QString field = box->property("dataField").toString();
            const QString text = trimBlanks(box->text());
            QVariant value;
            if (!text.isEmpty()) {
                bool ok = false;
                const int number = text.toInt(&ok);
                if (!ok) {
                    box->setFocus();
                    throw QuenloError(Texts::notAnInteger().arg(box->text()));
                }
                if (number < -32768 || number > 32767) {
                    box->setFocus();
                    throw QuenloError(Texts::valueOutOfRange().arg(number).arg(field).arg(-32768).arg(32767));
                }
                value = number;
            }
            dsBBS->setValue(field, value);
        }
        m_pendingBoxes.removeAll(box);
    }
}

void TfrmTopicManager::syncGridToAccount()
{
    if (m_syncingGrid)
        return;
    m_syncingGrid = true;
    const int row = dsBBS->isActive() ? dsBBS->currentRow() : -1;
    if (row >= 0 && row < dsBBS->rowCount()) {
        const QModelIndex index = dsBBS->index(row, 0);
        DBGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
        DBGrid1->scrollTo(index);
    } else {
        DBGrid1->selectionModel()->clear();
    }
    m_syncingGrid = false;
}

void TfrmTopicManager::moveAccountToGrid()
{
    const int row = DBGrid1->currentIndex().row();
    if (dsBBS->isActive() && row >= 0 && row != dsBBS->currentRow()) {
        // A refused post keeps the row and what was typed; the grid goes back to it.
        guarded(this, [&] {
            applyAccountEditors();
            dsBBS->setCurrentRow(row);
        });
    }
    syncGridToAccount();
}

void TfrmTopicManager::dsBBSBeforePost()
{
    for (const CachedTable::Field &field : dsBBS->fields()) {
        if (trimBlanks(dsBBS->text(field.name)).isEmpty())
            throw QuenloError(Texts::fieldEmpty().arg(field.label));
    }
    if (dsBBS->value(QStringLiteral("Interval")).toInt() < 10)
        throw QuenloError(Texts::intervalTooShort().arg(10));
}

void TfrmTopicManager::dsBBSNewRecord()
{
    dsBBS->setValue(QStringLiteral("ReplyLimit"), 5);
    dsBBS->setValue(QStringLiteral("Interval"), 30);
    dsBBS->setValue(QStringLiteral("AutoReply"), false);
    dsBBS->setValue(QStringLiteral("AutoWatch"), true);
}

QString TfrmTopicManager::dsBBSPasswordGetText()
{
    try {
        const QString stored = dsBBS->text(QStringLiteral("Password"));
        if (stored.isEmpty())
            return QString();
        return VanduDecrypt(stored, PasswordKey::load());
    } catch (...) {
        // A password that cannot be deciphered shows as an empty box.
        return QString();
    }
}

void TfrmTopicManager::dsBBSPasswordSetText(const QString &Text)
{
    QString stored;
    try {
        stored = VanduEncrypt(Text, PasswordKey::load());
    } catch (...) {
        DBEdit4->setFocus();
        throw;
    }
    dsBBS->setValue(QStringLiteral("Password"), stored.isEmpty() ? QVariant() : QVariant(stored));
}

void TfrmTopicManager::actAddnewExecute()
{
    dsBBS->append();
    DBEdit1->setFocus();
}

void TfrmTopicManager::actSaveExecute()
{
    applyAccountEditors();
    const CachedTable::State state = dsBBS->state();
    if (state == CachedTable::State::Edit || state == CachedTable::State::Insert) {
        // An untouched row is not posted: a new one vanishes without a message.
        if (dsBBS->isModified())
            dsBBS->post();
        else
            dsBBS->cancel();
    }
    dsBBS->applyUpdates();
}

void TfrmTopicManager::actCancelExecute()
{
    m_pendingBoxes.clear();
    dsBBS->cancel();
}

void TfrmTopicManager::actDeleteExecute()
{
    if (!MessageBox::confirm(this, Texts::confirmDelete(), Texts::confirmCaption()))
        return;
    // The account's watched threads stay in WatchData under its name.
    dsBBS->deleteCurrent();
    dsBBS->applyUpdates();
}

void TfrmTopicManager::actAddnewUpdate()
{
    btnAddnew->setEnabled(dsBBS->state() == CachedTable::State::Browse);
}

void TfrmTopicManager::actSaveUpdate()
{
    const CachedTable::State state = dsBBS->state();
    btnSave->setEnabled(state == CachedTable::State::Edit || state == CachedTable::State::Insert);
}

void TfrmTopicManager::actCancelUpdate()
{
    const CachedTable::State state = dsBBS->state();
    btnCancel->setEnabled(state == CachedTable::State::Edit || state == CachedTable::State::Insert);
}

void TfrmTopicManager::actDeleteUpdate()
{
    btnDelete->setEnabled(dsBBS->state() == CachedTable::State::Browse);
}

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

namespace {

constexpr int newReplyUrlRole = Qt::UserRole;

// The address of a new-reply entry; empty for one that has none (a failed login).
QString entryUrl(const QListWidgetItem *item)
{
    return item->data(newReplyUrlRole).toString();
}

// The locale's long time format without the time-zone name that Qt's long formats carry
// ("HH:mm:ss t", "t HH:mm:ss"): on every line of a local log it is only noise.
QString longTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            result += c;
    }
    return result.simplified();
}

} // namespace

QString TfrmTopicManager::FormatLogLine(const QString &Msg, const QDateTime &When)
{
    const QLocale locale;
    QString stamp = locale.toString(When.date(), QLocale::ShortFormat);
    const QTime time = When.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        stamp += QLatin1Char(' ') + locale.toString(time, longTimeFormat(locale));
    return Msg + QLatin1String("      ") + stamp;
}

void TfrmTopicManager::AddLog(const QString &Msg, bool IsError)
{
    const QString line = FormatLogLine(Msg, QDateTime::currentDateTime());
    const QColor colour = IsError ? QColor(255, 0, 0) : QColor(0, 0, 255);
    QTextCharFormat format;
    format.setForeground(colour);

    // The newest line stays selected; while the pane has no focus that selection is drawn
    // in the line's own colour on the plain background, so the user sees the line red or blue
    // rather than in the selection colours.
    QPalette palette = memLog->palette();
    if (palette.color(QPalette::Inactive, QPalette::HighlightedText) != colour) {
        palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Inactive, QPalette::Base));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, colour);
        memLog->setPalette(palette);
    }

    QTextDocument *document = memLog->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock(cursor.blockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    cursor.insertText(line, format);
    // Positions of the document, not of screen rows, so a wrapped line is selected whole;
    // taken from the block after the insertion, since the line limit may have dropped the
    // oldest line and shifted every position.
    const QTextBlock block = cursor.block();
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    memLog->setTextCursor(cursor);
    memLog->ensureCursorVisible();
}

void TfrmTopicManager::AddNewReply(const QString &Text, const QString &URL)
{
    bool listed = false;
    for (int i = 0; i < lsbNew->count() && !listed; ++i)
        listed = QString::compare(lsbNew->item(i)->text(), Text, Qt::CaseInsensitive) == 0;
    if (!listed) {
        auto *item = new QListWidgetItem(Text);
        item->setData(newReplyUrlRole, URL);
        lsbNew->addItem(item);
    }
    lblHint->show();
}

void TfrmTopicManager::AddFailureEntry(const QString &Text)
{
    lsbNew->addItem(Text);
}

bool TfrmTopicManager::IsNewReplyLink(const QString &URL) const
{
    if (URL.isEmpty())
        return false;  // an entry without an address never matches
    for (int i = 0; i < lsbNew->count(); ++i)
        if (equalIgnoringAsciiCase(entryUrl(lsbNew->item(i)), URL))
            return true;
    return false;
}

void TfrmTopicManager::ClearNewReplies()
{
    lsbNew->clear();
}

void TfrmTopicManager::lsbNewDblClick()
{
    if (lsbNew->count() == 0)
        return;
    const QList<QListWidgetItem *> selected = lsbNew->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *entry = selected.first();
    const QString url = entryUrl(entry);
    if (!url.isEmpty()) {
        RzURLLabel1->setUrl(url);
        RzURLLabel1->click();  // the entry goes whether or not a browser could be started
    }
    delete entry;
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
bool TfrmTopicManager::IsLoginHost(const QString &Host) const { return m_forum->isLoginHost(Host); }
void TfrmTopicManager::AddLoginHost(const QString &Host) { m_forum->addLoginHost(Host); }
void TfrmTopicManager::RemoveLoginHost(const QString &Host) { m_forum->removeLoginHost(Host); }

bool TfrmTopicManager::Login(const QString &IPHost, const QString &UserID, const QString &StoredPassword)
{
    return m_forum->login(IPHost, UserID, StoredPassword);
}

int TfrmTopicManager::ReadTopicTable(const QString &IPHost, bool IsThreads, TTopicRows &Rows, int &RowCount)
{
    return m_forum->readTopicTable(IPHost, IsThreads, Rows, RowCount);
}

bool TfrmTopicManager::CheckInbox(const QString &IPHost) { return m_forum->checkInbox(IPHost); }
void TfrmTopicManager::PostReply(const QString &URL, const QString &Text) { m_forum->postReply(URL, Text); }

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

void TfrmTopicManager::tmCheckTimer()
{
    tmCheck->stop();
    m_passes->runWatchPass();
    if (isRunning())
        tmCheck->start();
}

void TfrmTopicManager::tmReplyTimer()
{
    tmReply->stop();
    m_passes->runReplyPass();
    if (isRunning())
        tmReply->start();
}

void TfrmTopicManager::ReplyPass(AccountSnapshot &Accounts) { m_passes->replyPass(Accounts); }
void TfrmTopicManager::WatchPass(AccountSnapshot &Accounts) { m_passes->watchPass(Accounts); }

void TfrmTopicManager::DBGrid1DblClick()
{
    StopAuto();
    if (isBusy()) {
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
    if (isBusy())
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
QStringList TfrmTopicManager::commonReplies() const { return itemTexts(lsbCommond); }

void TfrmTopicManager::passBusy(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}
