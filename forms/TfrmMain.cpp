#include "forms/TfrmMain.h"

#include "browser/core/Addresses.h"
#include "browser/core/BlockingPause.h"
#include "browser/core/BrowserUtils.h"
#include "browser/core/TopicRow.h"
#include "forms/CheckListView.h"
#include "forms/FormParts.h"
#include "forms/Guard.h"
#include "forms/MessageBox.h"
#include "forms/TfrmTopicManager.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/DataSource.h"
#include "store/Database.h"
#include "store/Errors.h"
#include "store/Fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

TfrmMain *frmMain = nullptr;

namespace {

const QString manualSection = QStringLiteral("ManualMsg");

// The row's own last-post cell, kept on the item whatever columns the list shows.
constexpr int lastPosterRole = CheckListView::linkRole + 1;

// Characters as the database counts them (code points, not UTF-16 units).
int storedLength(const QString &text)
{
    return int(text.toUcs4().size());
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    buildForm();
    guarded(this, [this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    if (!m_destroyed)
        guarded(this, [this] { FormDestroy(); });
}

void TfrmMain::buildForm()
{
    setWindowTitle(QStringLiteral("论坛回贴工具"));
    resize(870, 469);
    setSizeGripEnabled(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    // The account's forum and what can be done with it.
    Label1 = named(new QLabel(QStringLiteral("登录论坛："), this), "Label1");
    edtUrl = named(new QLineEdit(this), "edtUrl");
    labelFor(Label1, edtUrl);
    btnLogin = named(new QPushButton(QStringLiteral("登录"), this), "btnLogin");
    btnRefresh = named(new QPushButton(QStringLiteral("载入我的主题..."), this), "btnRefresh");
    chkLoadType = named(new QCheckBox(QStringLiteral("载入全部"), this), "chkLoadType");
    addRow(outer, {Label1, edtUrl, btnLogin, btnRefresh, chkLoadType}, edtUrl);

    // The two lists.
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    TabSheet1 = named(new QWidget, "TabSheet1");
    lsvThreads = named(new CheckListView(TabSheet1), "lsvThreads");
    lsvThreads->setHeaderSorting(true);
    fillSheet(TabSheet1, lsvThreads);
    TabSheet2 = named(new QWidget, "TabSheet2");
    lsvPosts = named(new CheckListView(TabSheet2), "lsvPosts");
    fillSheet(TabSheet2, lsvPosts);
    PageControl1->addTab(TabSheet1, QStringLiteral("我的主题"));
    PageControl1->addTab(TabSheet2, QStringLiteral("我的回复"));
    PageControl1->setCurrentWidget(TabSheet1);
    outer->addWidget(PageControl1, 1);

    // Selection and progress.
    CheckBox1 = named(new QCheckBox(QStringLiteral("全选"), this), "CheckBox1");
    prgbReply = named(new QProgressBar(this), "prgbReply");
    prgbReply->setRange(0, 100);
    prgbReply->setValue(0);
    btnWatch = named(new QPushButton(QStringLiteral("所选自动盯/回贴"), this), "btnWatch");
    addRow(outer, {CheckBox1, prgbReply, btnWatch}, prgbReply);

    // The message.
    Label6 = named(new QLabel(QStringLiteral("内容："), this), "Label6");
    mmMessage = named(new QPlainTextEdit(this), "mmMessage");
    mmMessage->setPlainText(Texts::manualDefaultMessage());
    mmMessage->setMaximumHeight(90);
    labelFor(Label6, mmMessage);
    btnReply = named(new QPushButton(QStringLiteral("回贴"), this), "btnReply");
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label6, 0, Qt::AlignTop);
    bottom->addWidget(mmMessage, 1);
    bottom->addWidget(btnReply, 0, Qt::AlignBottom);
    outer->addLayout(bottom);

    // Only hands addresses to the desktop; never looked at.
    RzURLLabel1 = named(new UrlLabel(this), "RzURLLabel1");
    RzURLLabel1->hide();

    // A dialog's default button would fire on Enter in the edit box; none of these is one.
    for (QPushButton *button : {btnLogin, btnRefresh, btnWatch, btnReply}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connectGuarded(btnLogin, &QPushButton::clicked, this, &TfrmMain::btnLoginClick);
    connectGuarded(btnRefresh, &QPushButton::clicked, this, &TfrmMain::btnRefreshClick);
    // A change of state made by the program runs the handler too.
    connectGuarded(chkLoadType, &QCheckBox::toggled, this, &TfrmMain::chkLoadTypeClick);
    connectGuarded(CheckBox1, &QCheckBox::toggled, this, &TfrmMain::CheckBox1Click);
    connectGuarded(btnWatch, &QPushButton::clicked, this, &TfrmMain::btnWatchClick);
    connectGuarded(btnReply, &QPushButton::clicked, this, &TfrmMain::btnReplyClick);
    // A close asked for during one of these handlers' page waits takes effect once the handler
    // and its error box are over (connections run in their order).
    connect(btnLogin, &QPushButton::clicked, this, &TfrmMain::closeIfAsked);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmMain::closeIfAsked);
    connect(chkLoadType, &QCheckBox::toggled, this, &TfrmMain::closeIfAsked);
    connect(btnReply, &QPushButton::clicked, this, &TfrmMain::closeIfAsked);
    for (CheckListView *view : {lsvThreads, lsvPosts})
        connectGuarded(view, &CheckListView::doubleClickedAnywhere, this, [this, view] { lsvThreadsDblClick(view); });
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

void TfrmMain::FormCreate()
{
    btnRefresh->setEnabled(false);
    m_account = currentAccount(*frmTopicManager->dsBBS);
    chkLoadType->setChecked(watchedThreads()->recordCount() == 0);
    chkLoadType->setEnabled(true);
    setWindowTitle(m_account.BBS);
    edtUrl->setText(m_account.IPHost);
    QStringList lines = memoLines();
    frmTopicManager->LoadMsgSection(manualSection, lines);
    setMemoLines(lines);
}

void TfrmMain::FormDestroy()
{
    m_destroyed = true;
    // The watched threads follow the accounts' saved names again.
    frmTopicManager->DataSource2->syncDetail();
    // The list items own their links: nothing to release by hand before saving.
    frmTopicManager->SaveMsgSection(manualSection, memoLines());
}

void TfrmMain::done(int result)
{
    if (m_busy > 0) {
        m_closeAsked = true;
        return;
    }
    QDialog::done(result);
}

void TfrmMain::closeIfAsked()
{
    if (!m_closeAsked || m_busy > 0)
        return;
    m_closeAsked = false;
    done(QDialog::Rejected);
}

// The main window's watched threads, shown for this window's forum name: an unsaved new name
// of the account has none of the saved name's threads.
CachedTable *TfrmMain::watchedThreads() const
{
    CachedTable *watch = frmTopicManager->dsWatch;
    watch->setMasterFilter(WatchField::bbs, m_account.BBS);
    return watch;
}

// The memo's lines as a list of lines counts them: a final line break starts no new line, and
// an empty memo has none.
QStringList TfrmMain::memoLines() const
{
    const QString text = mmMessage->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmMain::setMemoLines(const QStringList &lines)
{
    mmMessage->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------------------------
// Login, the boxes and the wait

// While a login, a load or a reply walk runs, its waits still handle the user's clicks: the
// controls that would reload the lists or start a second walk are disabled until it ends, also
// when it ends with an error, and a close waits for it.
auto TfrmMain::busyScope()
{
    ++m_busy;
    updateBusyControls();
    return qScopeGuard([this] {
        --m_busy;
        updateBusyControls();
    });
}

void TfrmMain::btnLoginClick()
{
    const auto busy = busyScope();
    if (frmTopicManager->Login(m_account.IPHost, m_account.UserID, m_account.Password)) {
        m_loggedIn = true;
        updateBusyControls();
    }
}

void TfrmMain::updateBusyControls()
{
    const bool idle = m_busy == 0;
    btnRefresh->setEnabled(m_loggedIn && idle);
    chkLoadType->setEnabled(idle);
    btnReply->setEnabled(idle);
}

void TfrmMain::WaitBrowserReady()
{
    frmTopicManager->WaitBrowser(false);
}

void TfrmMain::CheckBox1Click()
{
    const Qt::CheckState state = CheckBox1->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < lsvThreads->topLevelItemCount(); ++i)
        lsvThreads->topLevelItem(i)->setCheckState(0, state);
}

void TfrmMain::chkLoadTypeClick()
{
    if (btnRefresh->isEnabled())
        btnRefreshClick();
}

// ---------------------------------------------------------------------------------------------
// The lists

int TfrmMain::LoadTopics(CheckListView *View, bool IsThreads, bool LoadAll)
{
    // Rebuilt out of sight and shown once, when the load ends (also after an error).
    View->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([View] { View->setUpdatesEnabled(true); });

    View->clear();  // the items own their link texts; clearing releases them

    TTopicRows rows{};
    int rowCount = int(rows.size());
    const int read = frmTopicManager->ReadTopicTable(m_account.IPHost, IsThreads, rows, rowCount);
    if (read <= 0 || rowCount <= 0)
        return 0;
    const int cells = std::min(read, int(rows[0].Cells.size()));

    if (!View->hasColumns()) {
        QStringList captions;
        for (int k = 0; k < cells; ++k)
            captions << rows[0].Cells[k];
        View->makeColumns(captions);
    }

    // The account's watched threads as they stand now, compared without letter case. Reading
    // the rows leaves the watched-thread dataset where it is.
    QSet<QString> watched;
    CachedTable *watch = watchedThreads();
    for (int row = 0; row < watch->recordCount(); ++row)
        watched.insert(CachedTable::valueText(watch->value(row, WatchField::topicLink)).toCaseFolded());

    QList<QTreeWidgetItem *> items;
    const int last = std::min(rowCount, int(rows.size()));
    for (int s = 1; s < last; ++s) {
        const TTopicRow &row = rows[s];
        const bool isWatched = watched.contains(row.Links[0].toCaseFolded());
        if (!(LoadAll || isWatched || !IsThreads))
            continue;
        auto *item = new QTreeWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(0, row.Cells[0]);
        item->setCheckState(0, (IsThreads && isWatched) ? Qt::Checked : Qt::Unchecked);
        if (!row.Links[0].isEmpty())
            item->setData(0, CheckListView::linkRole, row.Links[0]);
        item->setData(0, lastPosterRole, row.Cells[2]);
        for (int j = 1; j < cells; ++j) {
            item->setText(j, row.Cells[j]);
            item->setData(j, CheckListView::linkRole, row.Links[j]);
        }
        items.append(item);
    }
    View->addTopLevelItems(items);
    View->sortByCaption();
    for (int k = 0; k < View->columnCount(); ++k)
        View->resizeColumnToContents(k);
    return cells;
}

void TfrmMain::btnRefreshClick()
{
    const auto busy = busyScope();
    const bool threadsRead = LoadTopics(lsvThreads, true, chkLoadType->isChecked()) > 0;
    BlockingPause(500);  // gives the forum a moment between two pages; handles nothing
    const bool postsRead = LoadTopics(lsvPosts, false, chkLoadType->isChecked()) > 0;
    if (threadsRead && postsRead)
        return;
    // A page without the listing is the forum's answer to a session it does not know: the lists
    // say nothing about the user's threads. Forgotten, the host is logged in again by 登录.
    frmTopicManager->RemoveLoginHost(ForumHostOf(m_account.IPHost), m_account.UserID);
    throw QuenloError(Texts::loginFailed().arg(m_account.BBS));
}

QString TfrmMain::threadUrl(const QString &link) const
{
    return ForumPageUrl(m_account.IPHost, link);
}

void TfrmMain::lsvThreadsDblClick(CheckListView *Sender)
{
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < Sender->topLevelItemCount() && !first; ++i)
        if (Sender->topLevelItem(i)->isSelected())
            first = Sender->topLevelItem(i);
    if (!first || !CheckListView::hasThreadLink(first))
        return;
    RzURLLabel1->open(threadUrl(CheckListView::threadLink(first)));
}

// ---------------------------------------------------------------------------------------------
// Watched-thread selection and manual replies

void TfrmMain::btnWatchClick()
{
    if (lsvThreads->topLevelItemCount() == 0)
        return;

    struct Watched
    {
        QString link;
        QString replyUser;
    };
    QList<Watched> chosen;
    for (int i = 0; i < lsvThreads->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lsvThreads->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked || !CheckListView::hasThreadLink(item))
            continue;
        // The row's own third cell, as the watch pass reads it, however wide the list is: a row
        // of fewer than three cells has none, and the thread is watched with an empty last replier.
        const Watched w{CheckListView::threadLink(item), item->data(0, lastPosterRole).toString()};
        // The database would refuse an over-long value in the middle of the batch; refuse the
        // whole choice first, so the account keeps its watched threads as they were.
        if (storedLength(w.link) > Database::topicLinkWidth)
            throw QuenloError(Texts::watchValueTooLong()
                                  .arg(item->text(0), WatchField::topicLink,
                                       QString::number(Database::topicLinkWidth)));
        if (storedLength(w.replyUser) > Database::replyUserWidth)
            throw QuenloError(Texts::watchValueTooLong()
                                  .arg(item->text(0), WatchField::replyUser,
                                       QString::number(Database::replyUserWidth)));
        chosen.append(w);
    }

    const QString forum = m_account.BBS;
    CachedTable *watch = watchedThreads();
    // Taken before anything changes: a refused save goes back to it, since reading the table
    // again can fail for the reason the save did.
    const CachedTable::Saved before = watch->saved();
    try {
        while (watch->recordCount() > 0) {
            watch->first();
            watch->deleteCurrent();
        }
        for (const Watched &w : chosen) {
            watch->append();
            watch->setValue(WatchField::bbs, forum);
            watch->setValue(WatchField::topicLink, w.link);
            watch->setValue(WatchField::replyUser, w.replyUser);
            watch->post();
        }
        watch->applyUpdates();
    } catch (const WriteRefused &e) {
        // Nothing was written: drop the half-made replacement, or a later save would write it.
        watch->restore(before);
        throw QuenloError(Texts::watchNotSaved().arg(e.reason()));
    } catch (...) {
        watch->restore(before);
        throw;
    }
    MessageBox::showInformation(this, Texts::watchSaved());
}

void TfrmMain::btnReplyClick()
{
    // The walk goes over the items in the order shown when it starts; a header click during
    // one of its waits reorders the list but not the walk.
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < lsvThreads->topLevelItemCount(); ++i)
        items.append(lsvThreads->topLevelItem(i));
    const auto isCheckedThread = [](const QTreeWidgetItem *item) {
        return item->checkState(0) == Qt::Checked && CheckListView::hasThreadLink(item);
    };
    QStringList missed;  // the titles of the checked threads that got no reply
    int current = 0;     // the item being walked

    try {
        const auto busy = busyScope();
        // The bar shows how many items have been walked: none yet. An empty range would draw
        // the busy animation instead of an empty bar.
        prgbReply->setRange(0, std::max(1, int(items.size())));
        prgbReply->setValue(0);
        setCursor(Qt::WaitCursor);
        const auto cursor = qScopeGuard([this] { unsetCursor(); });
        // The account's pause between replies (a negative limit would be an endless sleep; it
        // means no pause).
        const int pause = std::max(0, m_account.ReplyLimit) * 1000;

        for (current = 0; current < items.size(); ++current) {
            QTreeWidgetItem *item = items[current];
            if (isCheckedThread(item)) {
                const QString url = threadUrl(CheckListView::threadLink(item));
                // The memo as the user sees it now, with CR LF line breaks, then unescaped.
                QString text = mmMessage->toPlainText();
                text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
                if (!frmTopicManager->PostReply(url, DecodeCRLF(text)))
                    missed << item->text(0);
                WaitBrowserReady();
                BlockingPause(pause);
            }
            prgbReply->setValue(current + 1);
        }
    } catch (const QuenloError &e) {
        // The error names the page it stopped at; the box also names what the user would
        // otherwise have to find out thread by thread: the threads before it that got nothing,
        // and those the walk never reached. Whether the thread it stopped at got its reply
        // depends on where the error came, so it is in neither list.
        QStringList notReached;
        for (int i = current + 1; i < items.size(); ++i)
            if (isCheckedThread(items[i]))
                notReached << items[i]->text(0);
        QString message = e.message();
        if (!missed.isEmpty())
            message += QStringLiteral("\n\n")
                + Texts::repliesMissed().arg(QString::number(missed.size()), missed.join(QLatin1Char('\n')));
        if (!notReached.isEmpty())
            message += QStringLiteral("\n\n")
                + Texts::repliesNotReached().arg(QString::number(notReached.size()), notReached.join(QLatin1Char('\n')));
        throw QuenloError(message);
    }
    if (missed.isEmpty())
        MessageBox::showInformation(this, Texts::complete());
    else
        MessageBox::showError(this, Texts::repliesMissed().arg(QString::number(missed.size()),
                                                               missed.join(QLatin1Char('\n'))));
}
