/*
 * Creates every component of the main window, tags each with its form name through named, and lays
 * them out as three rows of fields and buttons above a four-tab page control. The action buttons
 * only trigger their QAction, so handlers hung on the actions also answer the buttons. The account
 * grid is bound to the accounts table, and a second table is made for the watched entries. Both
 * automation timers get their intervals here but are not started. The tray icon is made last, from
 * the window icon set at the top.
 */
#include "forms/TfrmTopicManager.h"

#include "forms/FormParts.h"
#include "forms/LimitedLineEdit.h"
#include "forms/UpDown.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/DataSource.h"
#include "store/Database.h"
#include "store/Fields.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

// The main window's components, named as in the form, and their places on it.

namespace {

// Shows the tray icon for the whole run. A desktop panel may come up after us, so keep
// looking for a notification area for a while before giving up.
void showTrayIcon(QSystemTrayIcon *icon)
{
    // A notification area that is present now gets the icon at once, and no retry timer is made.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon->show();
        return;
    }
    // The timer is a child of the icon, so it goes with the icon even if it never deletes itself.
    // It fires every 5000 ms.
    auto *retry = new QTimer(icon);
    retry->setInterval(5000);
    // tries lives inside the mutable lambda, so the count carries from one timeout to the next.
    // Twelve tries at 5 seconds give up after about one minute.
    QObject::connect(retry, &QTimer::timeout, icon, [icon, retry, tries = 0]() mutable {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            icon->show();
        // Visibility is tested after the show attempt, so a successful show ends the retries on
        // the same tick. deleteLater is used because this code runs inside the timer's own
        // timeout.
        if (icon->isVisible() || ++tries >= 12)
            retry->deleteLater();
    });
    retry->start();
}

} // namespace

void TfrmTopicManager::buildForm()
{
    setWindowTitle(Texts::appCaption());
    setWindowIcon(QIcon(QStringLiteral(":/quenlo.png")));
    // Only the starting size; the layouts below still set the minimums.
    resize(754, 415);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);

    // First row: forum name and login page.
    Label1 = named(new QLabel(QStringLiteral("论坛名称"), central), "Label1");
    // Each account edit is built with the Database width constant of its column.
    DBEdit1 = named(new LimitedLineEdit(Database::bbsWidth, central), "DBEdit1");
    Label2 = named(new QLabel(QStringLiteral("登录页面"), central), "Label2");
    DBEdit2 = named(new LimitedLineEdit(Database::ipHostWidth, central), "DBEdit2");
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
    DBEdit3 = named(new LimitedLineEdit(Database::userIdWidth, central), "DBEdit3");
    Label4 = named(new QLabel(QStringLiteral("密码"), central), "Label4");
    // The password edit uses a literal 20 rather than a Database width, and masks what is typed.
    DBEdit4 = named(new LimitedLineEdit(20, central), "DBEdit4");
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
    // The range 2..10 matches the clamp that PageChangeSeconds applies to edtExchange. The
    // position starts at the minimum, 2 seconds.
    UpDown1->setRange(2, 10);
    UpDown1->setAssociate(edtExchange);
    UpDown1->setPosition(2);
    // Pairs each caption with the edit beside it, reading the list as (label, edit) through a
    // structured binding.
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
    // The actions are owned by the plain ActionList1 object rather than by a widget.
    auto makeAction = [this](const char *name, const QString &caption) {
        auto *action = named(new QAction(caption, ActionList1), name);
        return action;
    };
    actAddnew = makeAction("actAddnew", QStringLiteral("新增"));
    actSave = makeAction("actSave", QStringLiteral("保存"));
    actDelete = makeAction("actDelete", QStringLiteral("删除"));
    dsAuto = makeAction("dsAuto", Texts::startCaption());
    actCancel = makeAction("actCancel", QStringLiteral("取消"));

    // The caption is copied from the action once, at creation. A later change to an action's text,
    // such as the start/stop caption of dsAuto, does not reach its button by itself.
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
    // Exit has no action, so its click must be connected on its own.
    btnExit = named(new QPushButton(QStringLiteral("退出"), central), "btnExit");

    RzURLLabel1 = named(new UrlLabel(central), "RzURLLabel1");
    RzURLLabel1->hide();  // lies under btnAuto: only used to hand addresses to the desktop

    wbbMain = named(new QWebEngineView(central), "wbbMain");
    // The browser keeps a tiny fixed size in the button row and takes no focus, so typing in the
    // form never lands in the page it drives.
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
    // The tab pages are made without a parent; addTab below reparents each one to PageControl1.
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
    lsbCommond = named(new CommonRepliesList(tsNormalReply), "lsbCommond");
    // The fixed width leaves the space to the right for the add and delete buttons and the
    // stretch.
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
    // The account grid is the page shown at start-up.
    PageControl1->setCurrentWidget(tsBBS);
    outer->addWidget(PageControl1, 1);

    // Data access.
    dbConn = named(new QObject(this), "dbConn");
    // The accounts table and the watched table share the connection named by
    // Database::connectionName.
    dsBBS = named(new CachedTable(QString::fromLatin1(Database::connectionName), Tables::accounts,
                                  Database::accountFields(), this),
                  "dsBBS");
    DataSource2 = named(new DataSource(dsBBS, this), "DataSource2");
    dsWatch = named(new CachedTable(QString::fromLatin1(Database::connectionName), Tables::watched,
                                    Database::watchFields(), this),
                    "dsWatch");
    // The grid shows the accounts table directly as its model, so a row in the grid is a row of
    // dsBBS.
    DBGrid1->setModel(dsBBS);

    // Timers, disabled until the automation starts.
    tmCheck = named(new QTimer(this), "tmCheck");
    // tmCheck ticks every 5 seconds and tmReply every second once started; nothing here starts
    // them.
    tmCheck->setInterval(5000);
    tmReply = named(new QTimer(this), "tmReply");
    tmReply->setInterval(1000);

    // The icon copies windowIcon(), so this line must stay after the setWindowIcon call at the
    // top.
    RzTrayIcon1 = named(new QSystemTrayIcon(windowIcon(), this), "RzTrayIcon1");
    showTrayIcon(RzTrayIcon1);
}
