// The account database as the user meets it in the main window: validation, defaults, the
// batch write, deletion, the detail link, and one run through the real buttons.

#include "support/WindowFixture.h"

#include "forms/QuitOnSignals.h"
#include "forms/UpDown.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/Cipher.h"
#include "store/Database.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>

namespace {

using State = CachedTable::State;

void seedAccounts(const QStringList &names)
{
    Database::open();
    Database::close();
    // An INSERT returns no rows. queryFile's own EXPECTs turn a refused insert into a test
    // failure.
    for (const QString &name : names)
        queryFile(QStringLiteral("INSERT INTO BBS VALUES ('%1', 'http://%1/logging.php', 'me', 'x', 5, 30, 0, 1)")
                      .arg(name));
}

// Fixture for the account tests that work on the dataset. start() runs the window's start-up and
// keeps its account dataset in ds, which fill and the tests write through.
class Accounts : public WindowFixture
{
protected:
    // ds stays null until start() has run, so every test seeds first if it needs to, then calls
    // start() before fill or save.
    void start() { ds = startWindow().dsBBS; }

    // Sets the four text fields straight on the dataset, bypassing the boxes. Together with a new
    // row's defaults this makes a row that passes validation, as the "all filled" case shows.
    // "sealed" is stored as given, not enciphered.
    void fill(const QString &bbs)
    {
        ds->setValue(QStringLiteral("BBS"), bbs);
        ds->setValue(QStringLiteral("IPHost"), QStringLiteral("http://f.example/logging.php"));
        ds->setValue(QStringLiteral("UserID"), QStringLiteral("张三"));
        ds->setValue(QStringLiteral("Password"), QStringLiteral("sealed"));
    }
    // The bool from guarded is what these tests read as the row accepted (true) or refused with a
    // message (false).
    bool save() { return guarded(&window(), [this] { window().actSaveExecute(); }); }

    CachedTable *ds = nullptr;
};

// Each case adds a row, fills it and then replaces one field. An accepted case must end in Browse
// with no message. A refused case must show exactly its one message and keep the row in Insert.
// After each case the file's row count must equal the cases accepted so far.
TEST_F(Accounts, ValidationFollowsFieldOrderAndRefusesWithoutWriting)
{
    start();
    struct Case
    {
        const char *what;
        QString field;
        QVariant value;
        QString message;  // empty: accepted
    };
    // %1 takes the field's label, the same labels the grid shows as column titles.
    const QString empty = QStringLiteral("字段：%1不能为空...");
    const QString interval = QStringLiteral("时间不能低于10分钟，否则容易被封号哦!");
    // The interval cases fix the bound at 10: 9 and -5 are refused with the interval message, and
    // 10 passes. ReplyLimit 0 passes, while a null ReplyLimit is reported as an empty field. "\x01
    // " holds only codes 1 and 32, both blanks, so it counts as empty.
    const Case cases[] = {
        {"all filled", {}, {}, {}},
        {"blank-only name", "BBS", QStringLiteral(" \t\r\n "), empty.arg(QStringLiteral("论坛名称"))},
        {"empty login page", "IPHost", QVariant(), empty.arg(QStringLiteral("登录页面"))},
        {"blank user", "UserID", QStringLiteral("\x01 "), empty.arg(QStringLiteral("用户名"))},
        {"no password", "Password", QVariant(), empty.arg(QStringLiteral("密码"))},
        {"no reply limit", "ReplyLimit", QVariant(), empty.arg(QStringLiteral("时间限制(秒)"))},
        {"reply limit 0", "ReplyLimit", 0, {}},
        {"no interval", "Interval", QVariant(), empty.arg(QStringLiteral("间隔(分)"))},
        {"interval 9", "Interval", 9, interval},
        {"interval 10", "Interval", 10, {}},
        {"interval -5", "Interval", -5, interval},
        // Only codes 32 and below are blanks: an ideographic space is a character.
        {"ideographic space", "BBS", QStringLiteral("\u3000"), {}},
    };
    // Counts the accepted rows and also numbers the names, so accepted rows get distinct names
    // 论坛0, 论坛1 and so on. A refused case reuses the number, since its row is cancelled.
    int saved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window().actAddnewExecute();
        fill(QStringLiteral("论坛%1").arg(saved));
        // "all filled" names no field and saves fill's row unchanged.
        if (!c.field.isEmpty())
            ds->setValue(c.field, c.value);
        const bool ok = save();
        // shownTexts takes the recorded boxes, so each case sees only its own messages.
        const QStringList shown = shownTexts();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(ds->state(), State::Browse);
            ++saved;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(shown, QStringList{c.message});
            // The row stays in its insert state with what was typed; nothing reached the file.
            EXPECT_EQ(ds->state(), State::Insert);
            // The typed UserID survives a refusal: "blank user" keeps the "\x01 " it set, and
            // every other case keeps fill's 张三.
            EXPECT_EQ(ds->text(QStringLiteral("UserID")), c.field == "UserID" ? c.value.toString() : QStringLiteral("张三"));
            // Cancelling drops the refused insert, so the next case starts from Browse.
            window().actCancelExecute();
        }
        // Read through a connection of its own, so only what reached the file counts, not the
        // cache.
        EXPECT_EQ(queryFile(QStringLiteral("SELECT count(*) FROM BBS")).value(0).value(0).toInt(), saved);
    }

    // With several empty fields the first in field order is named.
    window().actAddnewExecute();
    // Only the name is set. ReplyLimit and Interval carry their defaults, so 登录页面 is the first
    // empty field in order, ahead of 用户名 and 密码.
    ds->setValue(QStringLiteral("BBS"), QStringLiteral("只有名字"));
    EXPECT_FALSE(save());
    EXPECT_EQ(shownTexts(), QStringList{empty.arg(QStringLiteral("登录页面"))});
}

// One account is seeded first, so each drop of an untouched new row can be checked against a count
// that stays at 1.
TEST_F(Accounts, NewRowGetsDefaultsAndVanishesWhenUntouched)
{
    seedAccounts({QStringLiteral("甲")});
    start();
    ASSERT_EQ(ds->recordCount(), 1);

    window().actAddnewExecute();
    EXPECT_EQ(ds->state(), State::Insert);
    // isModified stays false even though the defaults are set. The steps below show such a row
    // dropped both on Save and on moving away.
    EXPECT_FALSE(ds->isModified());
    EXPECT_EQ(ds->text(QStringLiteral("ReplyLimit")), QStringLiteral("5"));
    EXPECT_EQ(ds->text(QStringLiteral("Interval")), QStringLiteral("30"));
    EXPECT_EQ(ds->text(QStringLiteral("AutoReply")), QStringLiteral("False"));
    EXPECT_EQ(ds->text(QStringLiteral("AutoWatch")), QStringLiteral("True"));
    // The boxes already show the new row: DBEdit6 the interval 30, and DBCheckBox2 checked as
    // AutoWatch True is.
    EXPECT_EQ(window().DBEdit6->text(), QStringLiteral("30"));
    EXPECT_TRUE(window().DBCheckBox2->isChecked());
    // The new row has no watched threads yet.
    EXPECT_EQ(window().dsWatch->recordCount(), 0);

    // Save at once: gone without a message, nothing written.
    EXPECT_TRUE(save());
    // Saving an untouched new row is no refusal: it returns true, shows no message, and removes
    // the row instead of writing it.
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->state(), State::Browse);

    // Moving to another row drops an untouched new row the same way.
    window().actAddnewExecute();
    // Moving to row 0, the seeded 甲, drops the untouched insert in the same way.
    ds->setCurrentRow(0);
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->state(), State::Browse);

    // Saved with its texts filled in, the defaults are what reaches the file.
    window().actAddnewExecute();
    // With fill's texts set the row is no longer untouched, and the file gets 5, 30, 0, 1 for the
    // four defaulted columns, the flags stored as 0 and 1.
    fill(QStringLiteral("乙"));
    EXPECT_TRUE(save());
    EXPECT_EQ(queryFile(QStringLiteral("SELECT ReplyLimit, Interval, AutoReply, AutoWatch FROM BBS WHERE BBS = '乙'")),
              (QVector<QVector<QVariant>>{{5, 30, 0, 1}}));
}

TEST_F(Accounts, RefusedBatchWriteKeepsFileAndCacheThenSucceedsWhenMended)
{
    seedAccounts({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    // Includes rowid, so any rewrite, reordering or partial write of the three seeded rows would
    // show up.
    const auto before = queryFile(QStringLiteral("SELECT rowid, * FROM BBS ORDER BY rowid"));
    start();

    // A deletion, a change, a good new row, and a new row whose name is too long for its column.
    ds->setCurrentRow(0);
    // Deletes "one", so "two" becomes row 0.
    ds->deleteCurrent();
    ds->setCurrentRow(0);  // "two"
    ds->setValue(QStringLiteral("UserID"), QStringLiteral("changed"));
    // post only moves the change into the cache; nothing reaches the file until Save.
    ds->post();
    window().actAddnewExecute();
    fill(QStringLiteral("good"));
    ds->post();
    window().actAddnewExecute();
    // One character over the BBS width, so this new row is the one the file refuses; the message
    // names the limit as 20 characters.
    fill(QStringLiteral("x").repeated(Database::bbsWidth + 1));

    // Save writes the batch as one: the deletion, the change to "two" and the row "good" must not
    // reach the file either, so the file still equals `before`.
    EXPECT_FALSE(save());
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("BBS longer than 20 characters"))) << shown[0].toStdString();
    EXPECT_EQ(queryFile(QStringLiteral("SELECT rowid, * FROM BBS ORDER BY rowid")), before);

    // Every cached change is still there, a second failed try changes nothing either.
    EXPECT_TRUE(ds->hasPendingUpdates());
    // Four rows in the cache: two, three, good and the overlong one. The deleted "one" is out of
    // view but still pending.
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_FALSE(save());
    shownTexts();
    EXPECT_EQ(queryFile(QStringLiteral("SELECT rowid, * FROM BBS ORDER BY rowid")), before);

    // Row 3 is the overlong new row (0 two, 1 three, 2 good, 3 overlong). Renaming it lets the
    // same kept batch go through.
    ds->setCurrentRow(3);
    ds->setValue(QStringLiteral("BBS"), QStringLiteral("mended"));
    EXPECT_TRUE(save());
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_FALSE(ds->hasPendingUpdates());
    // The file has lost "one" and holds the rows in cache order. UserID shows the change to "two",
    // and fill's 张三 for both new rows.
    EXPECT_EQ(queryFile(QStringLiteral("SELECT BBS, UserID FROM BBS ORDER BY rowid")),
              (QVector<QVector<QVariant>>{{QStringLiteral("two"), QStringLiteral("changed")},
                                          {QStringLiteral("three"), QStringLiteral("me")},
                                          {QStringLiteral("good"), QStringLiteral("张三")},
                                          {QStringLiteral("mended"), QStringLiteral("张三")}}));
}

TEST_F(Accounts, DeleteAsksThenWritesAndKeepsWatchedThreads)
{
    seedAccounts({QStringLiteral("甲"), QStringLiteral("乙")});
    queryFile(QStringLiteral("INSERT INTO WatchData VALUES ('t1.php', 'u', '甲'), ('t2.php', 'v', '甲'), "
                             "('t3.php', 'w', '乙')"));
    start();
    ASSERT_EQ(ds->recordCount(), 2);

    // In test mode this answers the coming question with no, so the first delete only asks.
    MessageBox::setNextAnswer(false);
    EXPECT_TRUE(guarded(&window(), [this] { window().actDeleteExecute(); }));
    auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, MessageBox::Kind::Question);
    EXPECT_EQ(shown[0].text, QStringLiteral("确定删除？"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(ds->recordCount(), 2);

    MessageBox::setNextAnswer(true);
    EXPECT_TRUE(guarded(&window(), [this] { window().actDeleteExecute(); }));
    EXPECT_EQ(MessageBox::takeShown().size(), 1);
    // 甲 is gone from both the cache and the file, yet both of its WatchData rows remain.
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(queryFile(QStringLiteral("SELECT BBS FROM BBS")), (QVector<QVector<QVariant>>{{QStringLiteral("乙")}}));
    EXPECT_EQ(queryFile(QStringLiteral("SELECT count(*) FROM WatchData WHERE BBS = '甲'")).value(0).value(0).toInt(), 2);

    // With no account left, OK fails with the dataset's error and nothing changes.
    MessageBox::setNextAnswer(true);
    // The third delete removes 乙 with one question. The fourth, on an empty dataset, still asks
    // and then fails: guarded returns false, and its error is the third recorded box.
    EXPECT_TRUE(guarded(&window(), [this] { window().actDeleteExecute(); }));
    MessageBox::setNextAnswer(true);
    EXPECT_FALSE(guarded(&window(), [this] { window().actDeleteExecute(); }));
    shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].kind, MessageBox::Kind::Error);
    // All three watched threads, of both deleted accounts, are still in the file.
    EXPECT_EQ(queryFile(QStringLiteral("SELECT count(*) FROM WatchData")).value(0).value(0).toInt(), 3);
}

TEST_F(Accounts, WatchedThreadsFollowTheCurrentAccount)
{
    seedAccounts({QStringLiteral("甲"), QStringLiteral("乙")});
    // Includes a row with a NULL BBS. The watch dataset shows only the current account's rows: 2
    // for 甲, 1 for 乙, and never that row.
    queryFile(QStringLiteral("INSERT INTO WatchData VALUES ('t1.php', 'u', '甲'), ('t2.php', 'v', '甲'), "
                             "('t3.php', 'w', '乙'), ('orphan.php', 'x', NULL)"));
    start();
    CachedTable *watch = window().dsWatch;
    EXPECT_EQ(watch->recordCount(), 2);
    ds->setCurrentRow(1);
    ASSERT_EQ(watch->recordCount(), 1);
    EXPECT_EQ(watch->text(QStringLiteral("TopicLink")), QStringLiteral("t3.php"));

    watch->append();
    watch->setValue(QStringLiteral("TopicLink"), QStringLiteral("new.php"));
    watch->post();
    // A row appended while 乙 is current takes 乙 as its BBS when posted.
    EXPECT_EQ(watch->text(QStringLiteral("BBS")), QStringLiteral("乙"));

    // A new account not yet posted has no watched threads, not those without a forum name.
    window().actAddnewExecute();
    EXPECT_EQ(watch->recordCount(), 0);
    window().actCancelExecute();
    EXPECT_EQ(watch->recordCount(), 2);
}

TEST_F(Accounts, PasswordKeyProblemsShowEmptyBoxAndRefuseTypedPassword)
{
    start();
    window().actAddnewExecute();
    fill(QStringLiteral("甲"));
    // The password is set already enciphered under the current key, as the file holds it, so
    // DBEdit4 can show it deciphered as "secret".
    ds->setValue(QStringLiteral("Password"), VanduEncrypt(QStringLiteral("secret"), PasswordKey::load()));
    ASSERT_TRUE(save());
    EXPECT_EQ(window().DBEdit4->text(), QStringLiteral("secret"));
    // The ciphertext, compared again after the refusal.
    const QString stored = ds->text(QStringLiteral("Password"));

    // A malformed key: the box shows nothing, and a typed password is refused with the focus
    // back in the box and the stored value untouched.
    QFile keyFile(PasswordKey::filePath());
    // Overwrites the key file in place; the later message calls the key malformed.
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write("[Cipher]\nPasswordKey=12ab\n");
    keyFile.close();
    // Adding a row and cancelling it makes the window show row 0 again, now read under the
    // malformed key.
    ds->setCurrentRow(0);
    window().actAddnewExecute();
    window().actCancelExecute();
    EXPECT_EQ(window().DBEdit4->text(), QString());

    // setText emits textChanged but not textEdited, which Qt emits only for user edits, so the
    // test emits textEdited itself to stand for typing.
    window().DBEdit4->setText(QStringLiteral("typed"));
    emit window().DBEdit4->textEdited(QStringLiteral("typed"));
    // Refused with one message containing "malformed". The focus returns to DBEdit4, the typed
    // text stays in the box, and neither the cached value nor the file's value is replaced.
    EXPECT_FALSE(save());
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("malformed"))) << shown[0].toStdString();
    EXPECT_EQ(window().focusWidget(), window().DBEdit4);
    EXPECT_EQ(ds->text(QStringLiteral("Password")), stored);
    EXPECT_EQ(window().DBEdit4->text(), QStringLiteral("typed"));
    EXPECT_EQ(queryFile(QStringLiteral("SELECT Password FROM BBS")).value(0).value(0).toString(), stored);
}

// DBEdit5 edits ReplyLimit, and its text is converted only on Save. "abc" is no number; 40000 lies
// outside the 16-bit range -32768 to 32767; a blank gives the empty-field message; " 12 " is
// trimmed to 12 and shown back as "12".
TEST_F(Accounts, NumberBoxesConvertWhenTheRowIsSaved)
{
    start();
    struct Case
    {
        QString typed;
        QString shown;       // error shown on Save; empty when accepted
        QString stored;      // ReplyLimit as written
    };
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("'abc' is not a valid integer value"), {}},
        {QStringLiteral("40000"), QStringLiteral("40000 is not a valid value for field 'ReplyLimit'. The allowed range is -32768 to 32767"), {}},
        {QStringLiteral(" "), QStringLiteral("字段：时间限制(秒)不能为空..."), {}},
        {QStringLiteral(" 12 "), {}, QStringLiteral("12")},
        {QStringLiteral("0"), {}, QStringLiteral("0")},
    };
    // Accepted rows stay in the file, so the newest row (highest rowid) is the one this case
    // saved.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        window().actAddnewExecute();
        fill(QStringLiteral("f"));
        window().DBEdit5->setText(c.typed);
        emit window().DBEdit5->textEdited(c.typed);
        EXPECT_EQ(save(), c.shown.isEmpty());
        EXPECT_EQ(shownTexts(), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        if (c.shown.isEmpty()) {
            EXPECT_EQ(queryFile(QStringLiteral("SELECT ReplyLimit FROM BBS ORDER BY rowid DESC LIMIT 1")).value(0).value(0).toString(),
                      c.stored);
            EXPECT_EQ(window().DBEdit5->text(), c.stored);
        } else {
            EXPECT_EQ(window().DBEdit5->text(), c.typed);
            // A refused case keeps the typed text, then cancels its row for the next case.
            window().actCancelExecute();
        }
    }
}

// Showing rows must leave them unchanged, while edits made without keys or clicks must still count
// as edits.
TEST_F(Accounts, ChangesWithoutKeysOrClicksAreSavedAndShowingARowChangesNothing)
{
    seedAccounts({QStringLiteral("甲"), QStringLiteral("乙")});
    start();

    // Moving between rows fills the boxes: the rows stay unchanged.
    for (const int row : {1, 0}) {
        ds->setCurrentRow(row);
        EXPECT_EQ(ds->state(), State::Browse);
        EXPECT_FALSE(ds->hasPendingUpdates());
    }

    // A screen reader sets text and toggles marks through the accessibility interfaces: no key
    // press, no click.
    const auto setText = [](QLineEdit *box, const QString &text) {
        // Goes through the accessible interface, so no key event reaches the box; the ASSERT
        // checks that the text arrived.
        QAccessible::queryAccessibleInterface(box)->setText(QAccessible::Value, text);
        ASSERT_EQ(box->text(), text);
    };
    const auto toggle = [](QCheckBox *box) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        // The box must offer the toggle action, or the test stops here.
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    setText(window().DBEdit3, QStringLiteral("读屏用户"));
    setText(window().DBEdit4, QStringLiteral("读屏密码"));
    setText(window().DBEdit6, QStringLiteral("45"));
    toggle(window().DBCheckBox1);
    EXPECT_TRUE(window().DBCheckBox1->isChecked());
    // One save writes every change to 甲: user, enciphered password, interval 45, and AutoReply 1
    // from DBCheckBox1.
    EXPECT_TRUE(save());
    EXPECT_TRUE(shownTexts().isEmpty());

    // A row whose only change is a toggled mark is written too, not cancelled as unchanged.
    ds->setCurrentRow(1);
    // On 乙 only DBCheckBox2 changes, and the file shows AutoWatch 0 there where the seed had 1.
    toggle(window().DBCheckBox2);
    EXPECT_TRUE(save());
    EXPECT_TRUE(shownTexts().isEmpty());

    const auto rows = queryFile(QStringLiteral("SELECT BBS, UserID, Password, Interval, AutoReply, AutoWatch FROM BBS "
                                               "ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("读屏用户"));
    // The password is compared after deciphering it under the current key.
    EXPECT_EQ(VanduDecrypt(rows[0][2].toString(), PasswordKey::load()), QStringLiteral("读屏密码"));
    EXPECT_EQ(rows[0][3].toInt(), 45);
    EXPECT_EQ(rows[0][4].toInt(), 1);
    EXPECT_EQ(rows[0][5].toInt(), 1);
    // 乙's other columns are the seed's, including the raw password "x".
    EXPECT_EQ(rows[1], (QVector<QVariant>{QStringLiteral("乙"), QStringLiteral("me"), QStringLiteral("x"), 30, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Through the real widgets, as a user would.

using AccountsGui = Accounts;

// The buttons follow the dataset's state whenever the application becomes idle.
void clickWhenEnabled(QPushButton *button)
{
    // Waits through pollUntil, up to its default 60 s. A button still off then fails the test with
    // the button's name.
    ASSERT_TRUE(pollUntil([button] { return button->isEnabled(); })) << button->objectName().toStdString();
    click(button);
}

// Clears the box with select-all and Delete, then sends each QChar as the text of a key event with
// no key code.
void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // Chinese has no key of its own: send each character as the text of a key press.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// edtExchange starts at 2 and stays between 2 and 10. A down click at 2 leaves 2, and twelve up
// clicks (2 + 12 = 14) stop at 10.
TEST_F(AccountsGui, PageChangeArrowsAreNamedAndStepFromTwoToTen)
{
    startWindow();
    window().show();
    auto *up = window().UpDown1->findChild<QToolButton *>(QStringLiteral("up"));
    auto *down = window().UpDown1->findChild<QToolButton *>(QStringLiteral("down"));
    ASSERT_TRUE(up && down);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(up)->text(QAccessible::Name), QStringLiteral("增加"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(down)->text(QAccessible::Name), QStringLiteral("减少"));

    EXPECT_EQ(window().edtExchange->text(), QStringLiteral("2"));
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(window().edtExchange->text(), QStringLiteral("2"));
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(window().edtExchange->text(), QStringLiteral("10"));
}

// Changes the user made are not lost without a word when Quenlo closes.
class ClosingWithChanges : public AccountsGui
{
protected:
    // DB.mdb with the accounts 甲 and 乙, shown in a fresh window standing on 甲.
    void startOnTwoAccounts()
    {
        // The window, and with it the database, is closed before DB.mdb is removed, so every round
        // starts from a fresh file.
        closeWindow();
        QFile::remove(QStringLiteral("DB.mdb"));
        // Both accounts are seeded as me / pw with ReplyLimit 5, Interval 30, AutoReply off and
        // AutoWatch on. seedDatabase enciphers the password under the key.
        writeDatabase({{QStringLiteral("甲"), QStringLiteral("http://a.cn/logging.php"), QStringLiteral("me"),
                        QStringLiteral("pw"), 5, 30, false, true},
                       {QStringLiteral("乙"), QStringLiteral("http://b.cn/logging.php"), QStringLiteral("me"),
                        QStringLiteral("pw"), 5, 30, false, true}},
                      {});
        startWindow();
        ds = window().dsBBS;
        window().show();
        // Clicks on the grid need the window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        grid = window().DBGrid1;
    }
    void pickRow(int row)
    {
        // The name is read before the click. The poll then waits until DBEdit1 shows it and the
        // dataset's current row is that row.
        const QString name = ds->value(row, QStringLiteral("BBS")).toString();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, row));
        ASSERT_TRUE(pollUntil([&] { return window().DBEdit1->text() == name && ds->currentRow() == row; }));
    }
    // 退出, with the question answered in advance; what the boxes said.
    QList<MessageBox::Shown> exitAnswering(std::optional<MessageBox::Answer> answer)
    {
        // Without an answer none is set beforehand; the shown boxes are taken either way.
        if (answer)
            MessageBox::setNextAnswer(*answer);
        click(window().btnExit);
        return MessageBox::takeShown();
    }
    // The first account as the file holds it, its password deciphered.
    QStringList firstInFile()
    {
        // Returns UserID, the deciphered password, Interval and AutoReply of the first row as
        // text. Exactly two rows are expected, and an empty file gives an empty list.
        const auto rows = queryFile(QStringLiteral("SELECT UserID, Password, Interval, AutoReply FROM BBS ORDER BY rowid"));
        EXPECT_EQ(rows.size(), 2);
        if (rows.isEmpty())
            return {};
        return {rows[0][0].toString(), VanduDecrypt(rows[0][1].toString(), PasswordKey::load()), rows[0][2].toString(),
                rows[0][3].toString()};
    }

    // Whether Save is enabled once the buttons have followed the state: they do so when the
    // application becomes idle, so a button switched off here is switched on again only if
    // the state says so.
    bool saveOffered()
    {
        // A false result costs pollUntil's full 60 s.
        window().btnSave->setEnabled(false);
        return pollUntil([this] { return window().btnSave->isEnabled(); });
    }

    QTableView *grid = nullptr;
};

// The first account as seeded, in firstInFile's form: AutoReply false is stored as 0.
const QStringList unchanged{QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("30"), QStringLiteral("0")};

// Another program's write lock on DB.mdb in the current directory, held until it goes.
class WriteLock
{
public:
    // A second connection begins an exclusive SQLite transaction on DB.mdb. held() is true only if
    // both the open and BEGIN EXCLUSIVE succeeded.
    WriteLock()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(QStringLiteral("DB.mdb"));
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    // ROLLBACK ends the transaction and with it the lock. The handle lives in its own scope, so no
    // QSqlDatabase copy is left when removeDatabase runs.
    ~WriteLock()
    {
        {
            // false: fetch the connection without opening it again.
            QSqlDatabase db = QSqlDatabase::database(name(), false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name());
    }
    bool held() const { return m_held; }

private:
    static QString name() { return QStringLiteral("otherProgram"); }
    bool m_held = false;
};

TEST_F(ClosingWithChanges, AnEditPostedByPickingAnotherRowIsOfferedForSavingAndTheAnswerHolds)
{
    using A = MessageBox::Answer;
    struct Case
    {
        const char *what;
        A answer;
        bool closes;
        QString userInFile;
    };
    const Case cases[] = {
        {"save", A::Ok, true, QStringLiteral("新用户")},
        {"discard", A::Discard, true, QStringLiteral("me")},
        {"go back", A::Cancel, false, QStringLiteral("me")},
    };
    for (const Case &c : cases) {
        // In each round DBEdit3 is typed on 甲 and 乙 is picked, which posts the change to the
        // cache. Ok writes it, Discard and Cancel do not, and only Cancel keeps the window open.
        SCOPED_TRACE(c.what);
        startOnTwoAccounts();
        typeInto(window().DBEdit3, QStringLiteral("新用户"));
        pickRow(1);
        // Posted to the cache: Save stays on to write it.
        ASSERT_EQ(ds->state(), State::Browse);
        EXPECT_TRUE(saveOffered());

        const auto shown = exitAnswering(c.answer);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, MessageBox::Kind::SaveQuestion);
        EXPECT_EQ(shown[0].text, Texts::saveAccountsQuestion());
        // Visibility is read only after a short run of the event loop.
        idle();
        EXPECT_NE(window().isVisible(), c.closes);
        // The program then ends as after a quit by a signal, which writes no account change.
        closeWindow();
        EXPECT_EQ(firstInFile().value(0), c.userInFile);
    }
}

TEST_F(ClosingWithChanges, APendingChangeOfAnyBoxAsksAndNothingChangedAsksNothing)
{
    // A local copy, so the case lambdas and the comparisons below use the same list.
    const QStringList untouched = unchanged;
    struct Case
    {
        const char *what;
        std::function<void()> act;
        QStringList inFile;  // the first account after 退出 answered Save; `untouched`: nothing asked
    };
    const Case cases[] = {
        {"typed password", [this] { typeInto(window().DBEdit4, QStringLiteral("新密码")); },
         {QStringLiteral("me"), QStringLiteral("新密码"), QStringLiteral("30"), QStringLiteral("0")}},
        {"typed interval", [this] { typeInto(window().DBEdit6, QStringLiteral("45")); },
         {QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("45"), QStringLiteral("0")}},
        {"toggled mark", [this] { click(window().DBCheckBox1); },
         {QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("30"), QStringLiteral("1")}},
        {"untouched new row", [this] { window().actAddnew->trigger(); }, untouched},
        {"rows browsed", [this] { pickRow(1); pickRow(0); }, untouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOnTwoAccounts();
        // Each act runs on the fresh window that startOnTwoAccounts just opened.
        c.act();
        // Derived from the expected row: a case whose row differs from `untouched` must be asked
        // about and saved by Ok, and an untouched case must close with no box at all.
        const bool asks = c.inFile != untouched;
        const auto shown = exitAnswering(MessageBox::Answer::Ok);
        EXPECT_EQ(shown.size(), asks ? 1 : 0);
        // Whether it asked or not, 退出 closes the window here.
        EXPECT_FALSE(window().isVisible());
        closeWindow();
        EXPECT_EQ(firstInFile(), c.inFile);
    }

    // A refused validation keeps Quenlo open with its message and what was typed.
    startOnTwoAccounts();
    // 9 is below the interval's bound of 10. Answering Save shows the question, then the
    // validation message, and the window stays open.
    typeInto(window().DBEdit6, QStringLiteral("9"));
    const auto shown = exitAnswering(MessageBox::Answer::Ok);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, Texts::saveAccountsQuestion());
    EXPECT_EQ(shown[1].text, Texts::intervalTooShort().arg(10));
    idle();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().DBEdit6->text(), QStringLiteral("9"));
    closeWindow();
    // Nothing was written.
    EXPECT_EQ(firstInFile(), unchanged);
}

// The desktop ends Quenlo: the same changes that 退出 asks about above are neither asked about
// nor written, and the quit ends by itself as the program entry's does (the loop, then the window).
TEST_F(ClosingWithChanges, AQuitBySignalAsksNothingAndWritesNoAccountChange)
{
    struct Case
    {
        const char *what;
        bool posted;  // by picking another row, into the cache; else still in the box
    };
    // "typed" leaves the change only in DBEdit3; "posted" moves it into the cache by picking 乙.
    // Save is offered in both.
    for (const Case &c : {Case{"typed", false}, Case{"posted", true}}) {
        SCOPED_TRACE(c.what);
        startOnTwoAccounts();
        // Set up before the signal is raised; it lives only for this round.
        QuitOnSignals quitOnSignals;
        typeInto(window().DBEdit3, QStringLiteral("新用户"));
        if (c.posted)
            pickRow(1);
        ASSERT_TRUE(saveOffered());

        // Raised inside the process; exec must then return 0 from the quit that the signal starts.
        std::raise(SIGTERM);
        QObject failSafe;
        // If nothing quits within 60 s, exec returns 1 and the test fails instead of hanging.
        QTimer::singleShot(60000, &failSafe, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        closeWindow();
        // No box appeared, and the file still holds the seeded row.
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
        EXPECT_EQ(firstInFile(), unchanged);
    }
}

TEST_F(ClosingWithChanges, ASaveRefusedByALockIsOfferedAgainAndWritesOnceTheLockIsGone)
{
    startOnTwoAccounts();
    typeInto(window().DBEdit3, QStringLiteral("新用户"));

    // Another program holds DB.mdb locked for writing.
    std::optional<WriteLock> lock(std::in_place);
    // Without the lock this test would check nothing, so it stops here.
    ASSERT_TRUE(lock->held());
    // This Save runs while the lock is held. The message must mention "locked", and the change
    // stays pending.
    clickWhenEnabled(window().btnSave);
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("locked"))) << shown[0].toStdString();
    EXPECT_TRUE(ds->hasPendingUpdates());
    // The kept change can be saved again.
    ASSERT_TRUE(saveOffered());

    // Dropping the lock rolls back the other connection's transaction. The next Save then writes,
    // and Save later turns off.
    lock.reset();
    click(window().btnSave);
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(firstInFile().value(0), QStringLiteral("新用户"));
    EXPECT_TRUE(pollUntil([this] { return !window().btnSave->isEnabled(); }));
}

// A key that changes nothing is no change of the account: no edit, nothing to save, and 退出
// asks nothing.
TEST_F(ClosingWithChanges, AKeyThatChangesNothingLeavesTheAccountUntouched)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const QString name = QStringLiteral("论").repeated(20);
    const QString host = QStringLiteral("http://a.cn/") + QStringLiteral("x").repeated(48);
    const QString user = emoji.repeated(20);
    const QString password = QStringLiteral("p").repeated(20);
    // A key event with text and no key code, as typeInto sends.
    const auto typeKey = [](QLineEdit *box, const QString &text) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    };
    struct Case
    {
        const char *what;
        // A pointer to member, so each case reads its box from the fresh window started for it.
        QLineEdit *TfrmTopicManager::*box;
        std::function<void(QLineEdit *)> act;
        bool quiet;  // not even a change signal (a character typed over itself reports one)
    };
    const Case cases[] = {
        {"a letter at the end of the full forum name", &TfrmTopicManager::DBEdit1,
         [&](QLineEdit *box) { typeKey(box, QStringLiteral("a")); }, true},
        {"a Chinese character inside the full login page", &TfrmTopicManager::DBEdit2,
         [&](QLineEdit *box) {
             // Position 10 lies inside the full host, so the character would be inserted there,
             // not appended.
             box->setCursorPosition(10);
             typeKey(box, QStringLiteral("中"));
         },
         true},
        {"an emoji in the user name full of emoji", &TfrmTopicManager::DBEdit3,
         [&](QLineEdit *box) { typeKey(box, emoji); }, true},
        {"a letter in the full password", &TfrmTopicManager::DBEdit4,
         [&](QLineEdit *box) { typeKey(box, QStringLiteral("a")); }, true},
        {"a paste into the full forum name", &TfrmTopicManager::DBEdit1,
         [&](QLineEdit *box) {
             QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
             QTest::keySequence(box, QKeySequence::Paste);
         },
         true},
        {"an input method's text in the full forum name", &TfrmTopicManager::DBEdit1,
         [&](QLineEdit *box) {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("中文"));
             QCoreApplication::sendEvent(box, &commit);
         },
         true},
        {"the selected character typed over itself", &TfrmTopicManager::DBEdit1,
         [&](QLineEdit *box) {
             // Selects the fourth 论 and types 论 over it. The text stays the same but the box may
             // report a change, so quiet is false.
             box->setSelection(3, 1);
             typeKey(box, QStringLiteral("论"));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        closeWindow();
        QFile::remove(QStringLiteral("DB.mdb"));
        writeDatabase({{name, host, user, password, 5, 30, false, true}}, {});
        startWindow();
        ds = window().dsBBS;
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // btnAuto is awaited first and checked again after the key: it must stay enabled while
        // Save stays off.
        ASSERT_TRUE(pollUntil([this] { return window().btnAuto->isEnabled(); }));
        QLineEdit *box = window().*c.box;
        const QString before = box->text();
        box->setFocus();
        // Counts textChanged from here on, after start-up and focus.
        QSignalSpy changed(box, &QLineEdit::textChanged);

        c.act(box);
        EXPECT_EQ(box->text(), before);
        if (c.quiet)
            EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(ds->state(), State::Browse);
        idle();
        EXPECT_FALSE(window().btnSave->isEnabled());
        EXPECT_TRUE(window().btnAuto->isEnabled());

        // No answer is set, because no question may be asked.
        EXPECT_TRUE(exitAnswering(std::nullopt).isEmpty());
        EXPECT_FALSE(window().isVisible());
        closeWindow();
        // The single row keeps all four texts, the password compared deciphered.
        const auto rows = queryFile(QStringLiteral("SELECT BBS, IPHost, UserID, Password FROM BBS"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ((QStringList{rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(),
                               VanduDecrypt(rows[0][3].toString(), PasswordKey::load())}),
                  (QStringList{name, host, user, password}));
    }
}

// What the user reads on the real boxes: test mode records no buttons.
TEST_F(ClosingWithChanges, TheQuestionAtExitAndItsAnswersReadInChineseAndTheDeleteQuestionKeepsItsOwn)
{
    // With test mode off the real QMessageBox opens. The scope guard turns test mode back on
    // however the test ends.
    MessageBox::setTestMode(false);
    const auto testMode = qScopeGuard([] { MessageBox::setTestMode(true); });
    struct Seen
    {
        QString caption;
        QStringList buttons;  // sorted
        QString defaultButton;
    };
    // From the test's own timer, once the box shows: reads it, then clicks its button `label`.
    const auto answerWhenShown = [](QTimer &poll, Seen &seen, const QString &label) {
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &seen, label] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            seen.caption = box->windowTitle();
            QAbstractButton *answer = nullptr;
            // Collects every button text, clicks the one equal to label, and rejects the box when
            // no button matches.
            for (QAbstractButton *button : box->buttons()) {
                seen.buttons << button->text();
                if (button->text() == label)
                    answer = button;
            }
            // Sorted, so the comparison does not depend on button order.
            seen.buttons.sort();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            if (answer)
                QTest::mouseClick(answer, Qt::LeftButton);
            else
                box->reject();
        });
        poll.start();
    };
    const auto sorted = [](QStringList texts) {
        texts.sort();
        return texts;
    };

    struct Case
    {
        QString answer;
        bool closes;
        QString userInFile;
    };
    // The Chinese answers act as Ok, Discard and Cancel did in test mode: only 保存 writes the user,
    // and only 取消 keeps the window open.
    const Case cases[] = {
        {QStringLiteral("保存"), true, QStringLiteral("新用户")},
        {QStringLiteral("不保存"), true, QStringLiteral("me")},
        {QStringLiteral("取消"), false, QStringLiteral("me")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        startOnTwoAccounts();
        typeInto(window().DBEdit3, QStringLiteral("新用户"));
        Seen seen;
        QTimer poll;
        answerWhenShown(poll, seen, c.answer);
        click(window().btnExit);
        EXPECT_EQ(seen.caption, QStringLiteral("确认"));
        EXPECT_EQ(seen.buttons, sorted({QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")}));
        // 保存 is the default button.
        EXPECT_EQ(seen.defaultButton, QStringLiteral("保存"));
        idle();
        EXPECT_NE(window().isVisible(), c.closes);
        closeWindow();
        EXPECT_EQ(firstInFile().value(0), c.userInFile);
    }

    // Deleting an account asks as before.
    startOnTwoAccounts();
    Seen seen;
    QTimer poll;
    // The delete question keeps its English caption and OK / Cancel buttons. Cancel leaves both
    // accounts.
    answerWhenShown(poll, seen, QStringLiteral("Cancel"));
    clickWhenEnabled(window().btnDelete);
    EXPECT_EQ(seen.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(seen.buttons, sorted({QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_EQ(ds->recordCount(), 2);
}

// The widths count characters as the file does: an emoji is one, and never kept in half.
TEST_F(AccountsGui, PastesBeyondTheWidthKeepWholeCharactersAndReachTheFileIntact)
{
    // Widths count characters as the file does: 20 for the name and 60 for the login page.
    startWindow();
    window().show();
    ds = window().dsBBS;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString x = QStringLiteral("x");
    struct Case
    {
        const char *what;
        QLineEdit *box;
        QString field;
        QString before;  // the box's text, the cursor at `at`, before the paste
        int at;
        QString pasted;
        QString kept;
    };
    QLineEdit *name = window().DBEdit1, *host = window().DBEdit2;
    const QString url = QStringLiteral("http://");
    const Case cases[] = {
        {"limit inside the emoji", name, "BBS", {}, 0, x.repeated(19) + emoji, x.repeated(19) + emoji},
        {"emoji beyond the limit", name, "BBS", {}, 0, x.repeated(20) + emoji, x.repeated(20)},
        {"twenty emoji", name, "BBS", {}, 0, emoji.repeated(20), emoji.repeated(20)},
        {"twenty-one emoji", name, "BBS", {}, 0, emoji.repeated(21), emoji.repeated(20)},
        {"into the middle", name, "BBS", x.repeated(18), 9, emoji.repeated(3), x.repeated(9) + emoji.repeated(2) + x.repeated(9)},
        {"a lone half", name, "BBS", {}, 0, QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("c"), QStringLiteral("abc")},
        {"login page, limit inside the emoji", host, "IPHost", {}, 0, url + x.repeated(52) + emoji, url + x.repeated(52) + emoji},
        {"login page, sixty emoji", host, "IPHost", {}, 0, emoji.repeated(60), emoji.repeated(60)},
        {"login page, emoji beyond the limit", host, "IPHost", {}, 0, url + emoji.repeated(60), url + emoji.repeated(53)},
    };
    // Every case saves a new row, so the newest row in the file is the case's own.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window().actAddnewExecute();
        fill(QStringLiteral("论坛"));
        c.box->setFocus();
        c.box->setText(c.before);
        c.box->setCursorPosition(c.at);
        QGuiApplication::clipboard()->setText(c.pasted);
        // Checking the clipboard first makes a refused clipboard text fail here, not at the paste.
        ASSERT_EQ(QGuiApplication::clipboard()->text(), c.pasted);
        QTest::keySequence(c.box, QKeySequence::Paste);
        EXPECT_EQ(c.box->text(), c.kept);
        EXPECT_EQ(ds->text(c.field), c.kept);
        EXPECT_TRUE(save());
        EXPECT_TRUE(shownTexts().isEmpty());
        EXPECT_EQ(queryFile(QStringLiteral("SELECT %1 FROM BBS ORDER BY rowid DESC LIMIT 1").arg(c.field)).value(0).value(0).toString(),
                  c.kept);
    }
}

// Input cut at the width is one edit like any other: Ctrl+Z takes it back whole, and redo gives
// the cut text again, never what was cut away.
TEST_F(AccountsGui, AnInputCutAtTheWidthIsUndoneAndRedoneWhole)
{
    startWindow();
    window().show();
    ds = window().dsBBS;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString x = QStringLiteral("x"), jia = QStringLiteral("甲"), yi = QStringLiteral("乙");
    const QString url = QStringLiteral("http://");
    struct Case
    {
        const char *what;
        QLineEdit *box;
        QString field;
        QString typed;            // typed key by key first
        int selectFrom, selected; // then this much selected (0: the cursor stays at the end)
        QString pasted;
        bool byMenu;              // through the context menu's Paste entry, not Ctrl+V
        QString kept;
    };
    const Case cases[] = {
        {"behind typed text", window().DBEdit1, "BBS", QStringLiteral("abc"), 0, 0, x.repeated(25), false,
         QStringLiteral("abc") + x.repeated(17)},
        {"over a selection in a full box", window().DBEdit1, "BBS", jia.repeated(20), 5, 2, yi.repeated(5), false,
         jia.repeated(5) + yi.repeated(2) + jia.repeated(13)},
        {"emoji into the login page", window().DBEdit2, "IPHost", url, 0, 0, emoji.repeated(60), false,
         url + emoji.repeated(53)},
        {"through the menu", window().DBEdit3, "UserID", QStringLiteral("abc"), 0, 0, x.repeated(25), true,
         QStringLiteral("abc") + x.repeated(17)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window().actAddnewExecute();
        // Typed key by key, so undo returns to exactly this text.
        typeInto(c.box, c.typed);
        ASSERT_EQ(c.box->text(), c.typed);
        if (c.selected > 0)
            c.box->setSelection(c.selectFrom, c.selected);
        QGuiApplication::clipboard()->setText(c.pasted);
        ASSERT_EQ(QGuiApplication::clipboard()->text(), c.pasted);
        if (c.byMenu)
            c.box->paste();  // what the menu's entry calls
        else
            QTest::keySequence(c.box, QKeySequence::Paste);
        // The cut text is awaited through the event loop, up to 60 s, rather than read at once.
        EXPECT_TRUE(pollUntil([&] { return c.box->text() == c.kept; })) << c.box->text().toStdString();
        EXPECT_EQ(ds->text(c.field), c.kept);

        // One undo restores the typed text in both the box and the dataset, and one redo gives the
        // cut text, never the full paste.
        QTest::keySequence(c.box, QKeySequence::Undo);
        EXPECT_EQ(c.box->text(), c.typed);
        EXPECT_EQ(ds->text(c.field), c.typed);
        QTest::keySequence(c.box, QKeySequence::Redo);
        EXPECT_EQ(c.box->text(), c.kept);
        EXPECT_EQ(ds->text(c.field), c.kept);
        // Cancels the row, so the next case starts on a new one.
        window().actCancelExecute();
    }
}

// A paste that is cut and the keys typed after it, handed over in one batch (as after a pause
// that froze the program): the keys land behind the paste.
TEST_F(AccountsGui, KeysInOneBatchWithACutPasteLandBehindIt)
{
    startWindow();
    window().show();
    ds = window().dsBBS;
    window().actAddnewExecute();
    QLineEdit *box = window().DBEdit1;
    typeInto(box, QStringLiteral("abc"));
    // A lone half makes the paste one to cut, though it is not too long.
    QGuiApplication::clipboard()->setText(QStringLiteral("x").repeated(16) + QChar(0xD83D));
    // Ctrl+V and then y are posted and delivered together by sendPostedEvents. "abc" plus 16 x is
    // 19 characters, the lone half is dropped, and y makes 20.
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")));
    QCoreApplication::sendPostedEvents(box);
    const QString expected = QStringLiteral("abc") + QStringLiteral("x").repeated(16) + QStringLiteral("y");
    EXPECT_EQ(box->text(), expected);
    // A further run of the event loop must not move the y, and the dataset must hold the same
    // text.
    idle();
    EXPECT_EQ(box->text(), expected);
    EXPECT_EQ(ds->text(QStringLiteral("BBS")), expected);
}

TEST_F(AccountsGui, AddSaveEditDeleteThroughTheButtonsSurvivesReopening)
{
    startWindow();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    auto *grid = findNamed<QTableView>(&window(), "DBGrid1");
    auto *name = findNamed<QLineEdit>(&window(), "DBEdit1");
    auto *host = findNamed<QLineEdit>(&window(), "DBEdit2");
    auto *user = findNamed<QLineEdit>(&window(), "DBEdit3");
    auto *password = findNamed<QLineEdit>(&window(), "DBEdit4");
    auto *replyLimit = findNamed<QLineEdit>(&window(), "DBEdit5");
    auto *interval = findNamed<QLineEdit>(&window(), "DBEdit6");
    auto *autoReply = findNamed<QCheckBox>(&window(), "DBCheckBox1");
    auto *addnew = findNamed<QPushButton>(&window(), "btnAddnew");
    auto *save = findNamed<QPushButton>(&window(), "btnSave");
    auto *remove = findNamed<QPushButton>(&window(), "btnDelete");
    // A missing widget has already failed in findNamed; this stops the test before a null is used.
    ASSERT_TRUE(grid && name && host && user && password && replyLimit && interval && autoReply && addnew && save && remove);

    // The grid: display labels as titles, no password column.
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    // Seven columns, and Password is not among them.
    EXPECT_EQ(titles, (QStringList{"论坛名称", "登录页面", "用户名", "时间限制(秒)", "间隔(分)", "自动回贴", "自动盯贴"}));

    idle();
    // Save is off while nothing is pending.
    EXPECT_FALSE(save->isEnabled());
    for (const QString &forum : {QStringLiteral("水木"), QStringLiteral("一塌糊涂")}) {
        clickWhenEnabled(addnew);
        // The boxes refuse characters beyond their columns' widths.
        for (auto [box, most] : {std::pair{name, 20}, {host, 60}, {user, 20}, {password, 20}}) {
            typeInto(box, QStringLiteral("长").repeated(most + 5));
            EXPECT_EQ(box->text().size(), most) << box->objectName().toStdString();
        }
        typeInto(name, forum);
        typeInto(host, QStringLiteral("http://127.0.0.1/bbs/logging.php"));
        typeInto(user, QStringLiteral("用户") + forum);
        typeInto(password, QStringLiteral("密码pass") + forum);
        // Checks DBCheckBox1, which the file later shows as AutoReply 1.
        QTest::mouseClick(autoReply, Qt::LeftButton);
        clickWhenEnabled(save);
        EXPECT_TRUE(shownTexts().isEmpty());
    }
    EXPECT_EQ(grid->model()->rowCount(), 2);
    // After the second save the grid stands on the new row, row 1.
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // The password box shows the typed password back, masked.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), QStringLiteral("密码pass一塌糊涂"));

    // Edit the first account: pick it in the grid, change the interval, save.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    ASSERT_TRUE(pollUntil([&] { return name->text() == QStringLiteral("水木"); }));
    // 9 is below the interval's bound of 10.
    typeInto(interval, QStringLiteral("9"));
    clickWhenEnabled(save);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("时间不能低于10分钟，否则容易被封号哦!")});
    EXPECT_EQ(interval->text(), QStringLiteral("9"));
    // Leaving the refused row is refused too: the row and its typed text stay.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    // A longer idle run gives the refused row change time to show its message.
    idle(20);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("时间不能低于10分钟，否则容易被封号哦!")});
    // The grid stays on row 0, and the typed 9 remains.
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(interval->text(), QStringLiteral("9"));
    typeInto(interval, QStringLiteral("45"));
    // 0 is a valid reply limit, as in the validation cases.
    typeInto(replyLimit, QStringLiteral("0"));
    clickWhenEnabled(save);
    EXPECT_TRUE(shownTexts().isEmpty());

    // Delete the second account through its button.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    ASSERT_TRUE(pollUntil([&] { return name->text() == QStringLiteral("一塌糊涂"); }));
    MessageBox::setNextAnswer(true);
    // The button asks 确定删除？ and writes the deletion at once.
    clickWhenEnabled(remove);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("确定删除？")});

    // The grid's own delete key only caches the deletion, which Save then offers to write;
    // closing the window asks, and discarded it writes nothing.
    window().activateWindow();
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    MessageBox::setNextAnswer(true);
    // Ctrl+Delete on the grid asks its own English question and only caches the deletion. The grid
    // is left empty, and Save is offered.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // Same check as saveOffered: Save comes back on only if the pending deletion makes it so.
    save->setEnabled(false);
    EXPECT_TRUE(pollUntil([save] { return save->isEnabled(); }));

    // Discard at close, so the cached deletion of 水木 is never written.
    MessageBox::setNextAnswer(MessageBox::Answer::Discard);
    window().close();
    EXPECT_EQ(shownTexts(), QStringList{Texts::saveAccountsQuestion()});
    EXPECT_FALSE(window().isVisible());
    closeWindow();

    // What reached the file: one account, its password enciphered only.
    const auto rows = queryFile(QStringLiteral("SELECT BBS, IPHost, UserID, Password, ReplyLimit, Interval, AutoReply, "
                                               "AutoWatch FROM BBS"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("水木"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("用户水木"));
    const QString stored = rows[0][3].toString();
    // The stored password contains no "pass", yet it deciphers to the typed text.
    EXPECT_FALSE(stored.contains(QStringLiteral("pass")));
    EXPECT_EQ(VanduDecrypt(stored, PasswordKey::load()), QStringLiteral("密码pass水木"));
    EXPECT_EQ(rows[0][4].toInt(), 0);
    EXPECT_EQ(rows[0][5].toInt(), 45);
    EXPECT_EQ(rows[0][6].toInt(), 1);
    EXPECT_EQ(rows[0][7].toInt(), 1);
    QFile file(QStringLiteral("DB.mdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw file bytes do not contain the clear password's UTF-8 either.
    EXPECT_FALSE(file.readAll().contains(QStringLiteral("密码pass").toUtf8()));

    // A new start shows it again.
    TfrmTopicManager &again = startWindow();
    // A fresh window over the same file shows no message and one account, with its password box
    // deciphered.
    EXPECT_TRUE(shownTexts().isEmpty());
    auto *againName = findNamed<QLineEdit>(&again, "DBEdit1");
    EXPECT_EQ(again.dsBBS->recordCount(), 1);
    EXPECT_EQ(againName->text(), QStringLiteral("水木"));
    EXPECT_EQ(findNamed<QLineEdit>(&again, "DBEdit4")->text(), QStringLiteral("密码pass水木"));
}

} // namespace
