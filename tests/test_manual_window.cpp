// The manual reply window, driven as a user drives it: opened by a double click on the
// account grid, worked from inside its modal loop, against the test forum on 127.0.0.1.

#include "browser/core/Addresses.h"
#include "forms/CheckListView.h"
#include "forms/Guard.h"
#include "forms/MessageBox.h"
#include "forms/TfrmMain.h"
#include "forms/TfrmTopicManager.h"
#include "forms/UrlLabel.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/Cipher.h"
#include "store/Database.h"
#include "store/MessageFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Readable texts in the failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

struct Account
{
    QString bbs;
    QString ipHost;
    QString user;
    QString password;
    int replyLimit = 0;
};

struct Watch
{
    QString bbs;
    QString topicLink;
    QString replyUser;
};

using Rows = QList<QStringList>;

// Every row of a query on DB.mdb, read through a connection of its own: what really reached the file.
Rows queryFile(const QString &sql)
{
    Rows rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QStringLiteral("DB.mdb"));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

QStringList captions(const QTreeWidget *view)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts << view->topLevelItem(i)->text(0);
    return texts;
}

QStringList checkedCaptions(const QTreeWidget *view)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->checkState(0) == Qt::Checked)
            texts << view->topLevelItem(i)->text(0);
    return texts;
}

QTreeWidgetItem *itemWithCaption(const QTreeWidget *view, const QString &caption)
{
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->text(0) == caption)
            return view->topLevelItem(i);
    return nullptr;
}

QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBox::Shown &shown : MessageBox::takeShown())
        texts << shown.text;
    return texts;
}

} // namespace

class ManualWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());  // DB.mdb is looked for in the current directory
        MessageBox::setTestMode(true);
        setMessageIniPath(m_dir.filePath(QStringLiteral("Message.ini")));
    }

    void TearDown() override
    {
        m_main.reset();
        Database::close();
        UrlLabel::setOpener({});
        QDir::setCurrent(m_oldCwd);
    }

    static void setMessageIniPath(const QString &) {}  // TEMP until the seam lands

    QString iniPath() const { return m_dir.filePath(QStringLiteral("Message.ini")); }

    // DB.mdb with these accounts and watched threads, before the main window opens it.
    void seed(const QList<Account> &accounts, const QList<Watch> &watches)
    {
        const QString key = PasswordKey::load();
        Database::open(QStringLiteral("DB.mdb"), QStringLiteral("seed"));
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("seed"));
            QSqlQuery query(db);
            for (const Account &a : accounts) {
                query.prepare(QStringLiteral("INSERT INTO BBS (BBS, IPHost, UserID, Password, ReplyLimit, "
                                             "Interval, AutoReply, AutoWatch) VALUES (?, ?, ?, ?, ?, 30, 0, 1)"));
                query.addBindValue(a.bbs);
                query.addBindValue(a.ipHost);
                query.addBindValue(a.user);
                query.addBindValue(VanduEncrypt(a.password, key));
                query.addBindValue(a.replyLimit);
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
            for (const Watch &w : watches) {
                query.prepare(QStringLiteral("INSERT INTO WatchData (TopicLink, ReplyUser, BBS) VALUES (?, ?, ?)"));
                query.addBindValue(w.topicLink);
                query.addBindValue(w.replyUser);
                query.addBindValue(w.bbs);
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
        }
        Database::close(QStringLiteral("seed"));
    }

    // The main window as the program entry makes it.
    void startMain()
    {
        m_main = std::make_unique<TfrmTopicManager>();
        frmTopicManager = m_main.get();
        guarded(m_main.get(), [this] { m_main->FormCreate(); });
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
        MessageBox::takeShown();
    }

    // Double-clicks the account's row in the grid and runs `steps` inside the window's modal
    // loop, from a timer tick as a user's action would come; then closes the window with its
    // close box. False when the window never opened.
    bool inWindow(int accountRow, const std::function<void(TfrmMain &)> &steps)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *window = qobject_cast<TfrmMain *>(QApplication::activeModalWidget());
            if (!window || window != frmMain || !window->isVisible())
                return;
            poll.stop();
            steps(*window);
            ran = true;
            window->close();
        });
        poll.start();
        QTableView *grid = m_main->DBGrid1;
        m_main->dsBBS->setCurrentRow(accountRow);
        const QRect cell = grid->visualRect(grid->model()->index(accountRow, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        poll.stop();
        EXPECT_EQ(frmMain, nullptr) << "the window is forgotten once it closes";
        return ran;
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TfrmTopicManager> m_main;
};

TEST_F(ManualWindow, OpensOnTheAccountWithItsControlsAndLoadsNothingBeforeALogin)
{
    seed({{QStringLiteral("论坛甲"), QStringLiteral("http://127.0.0.1:9/logging.php?action=login"),
           QStringLiteral("alice"), QStringLiteral("pw")},
          {QStringLiteral("论坛乙"), QStringLiteral("http://127.0.0.1:9/bbs/logging.php"), QStringLiteral("bob"),
           QStringLiteral("pw")}},
         {{QStringLiteral("论坛甲"), QStringLiteral("viewthread.php?tid=1"), QStringLiteral("carol")}});
    startMain();

    // An account with a watched thread: only its watched threads are listed at first.
    EXPECT_TRUE(inWindow(0, [](TfrmMain &w) {
        struct Named { const char *name; QString text; };
        const Named texts[] = {
            {"Label1", QStringLiteral("登录论坛：")}, {"btnLogin", QStringLiteral("登录")},
            {"btnRefresh", QStringLiteral("载入我的主题...")}, {"chkLoadType", QStringLiteral("载入全部")},
            {"CheckBox1", QStringLiteral("全选")}, {"btnWatch", QStringLiteral("所选自动盯/回贴")},
            {"Label6", QStringLiteral("内容：")}, {"btnReply", QStringLiteral("回贴")},
        };
        for (const Named &n : texts) {
            QObject *child = w.findChild<QObject *>(QString::fromLatin1(n.name));
            ASSERT_NE(child, nullptr) << n.name;
            EXPECT_EQ(child->property("text").toString(), n.text) << n.name;
        }
        EXPECT_EQ(w.Label1->buddy(), w.edtUrl);
        EXPECT_EQ(w.Label6->buddy(), w.mmMessage);
        EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("我的主题"));
        EXPECT_EQ(w.PageControl1->tabText(1), QStringLiteral("我的回复"));
        EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
        EXPECT_TRUE(w.TabSheet1->isAncestorOf(w.lsvThreads));
        EXPECT_TRUE(w.TabSheet2->isAncestorOf(w.lsvPosts));
        EXPECT_EQ(w.prgbReply->value(), 0);
        EXPECT_EQ(w.prgbReply->maximum(), 100);

        EXPECT_EQ(w.windowTitle(), QStringLiteral("论坛甲"));
        EXPECT_EQ(w.edtUrl->text(), QStringLiteral("http://127.0.0.1:9/logging.php?action=login"));
        EXPECT_FALSE(w.btnRefresh->isEnabled());
        EXPECT_FALSE(w.chkLoadType->isChecked());
        EXPECT_TRUE(w.chkLoadType->isEnabled());
        EXPECT_FALSE(w.CheckBox1->isChecked());
        EXPECT_EQ(w.mmMessage->toPlainText(), Texts::manualDefaultMessage());

        // Before a login the box changes and nothing is loaded.
        QTest::mouseClick(w.chkLoadType, Qt::LeftButton);
        EXPECT_TRUE(w.chkLoadType->isChecked());
        EXPECT_EQ(w.lsvThreads->topLevelItemCount(), 0);
        EXPECT_EQ(w.lsvPosts->topLevelItemCount(), 0);
        EXPECT_FALSE(w.lsvThreads->hasColumns());
    }));
    // An account without watched threads starts with "载入全部" checked.
    EXPECT_TRUE(inWindow(1, [](TfrmMain &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("论坛乙"));
        EXPECT_TRUE(w.chkLoadType->isChecked());
        EXPECT_FALSE(w.btnRefresh->isEnabled());
    }));
    EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(ManualWindow, MessageIsKeptInItsSectionLineByLine)
{
    seed({{QStringLiteral("甲"), QStringLiteral("http://127.0.0.1:9/logging.php"), QStringLiteral("alice"),
           QStringLiteral("pw")}},
         {});
    startMain();
    const QStringList five = {QStringLiteral("一"), QStringLiteral("two = 2"), QString(), QStringLiteral("#$D#$A"),
                              QStringLiteral("五")};
    const QStringList two = {QStringLiteral("first"), QStringLiteral("第二")};

    // No section yet: the default line, saved under "0" when the window closes.
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.mmMessage->toPlainText(), Texts::manualDefaultMessage());
    }));
    EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")),
              QStringList{Texts::manualDefaultMessage()});

    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) { w.mmMessage->setPlainText(five.join(QLatin1Char('\n'))); }));
    EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")), five);
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.mmMessage->toPlainText(), five.join(QLatin1Char('\n')));
        w.mmMessage->setPlainText(two.join(QLatin1Char('\n')) + QLatin1Char('\n'));  // a final line break adds no line
    }));
    EXPECT_EQ(MessageFile(iniPath()).readSection(QStringLiteral("ManualMsg")), two);
    EXPECT_TRUE(inWindow(0, [&](TfrmMain &w) {
        EXPECT_EQ(w.mmMessage->toPlainText(), two.join(QLatin1Char('\n')));
    }));
    EXPECT_TRUE(shownTexts().isEmpty());
}
