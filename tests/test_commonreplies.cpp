// The common replies: the list on its tab, the modal editor it opens, and Message.ini across
// restarts.

#include "support/WindowFixture.h"

#include "forms/TfrmTopicModal.h"
#include "resources/Texts.h"
#include "store/CachedTable.h"
#include "store/MessageFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

// Fixture that opens a window on the common-replies tab and drives the modal editor from inside
// that editor's own event loop.
class CommonRepliesTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // makeWindow builds the window without the program's start-up; CommonRepliesStarted uses
        // startWindow instead.
        showTab(makeWindow());
    }

    void showTab(TfrmTopicManager &window)
    {
        window.show();
        // Makes the common-replies tab current and keeps its list in list for the helpers and
        // tests.
        window.PageControl1->setCurrentWidget(window.tsNormalReply);
        list = window.lsbCommond;
    }

    // Runs `inEditor` on the modal editor as soon as `open` has shown it; the editor must be
    // closed by then. Returns false when no editor came up.
    bool withEditor(const std::function<void()> &open, const std::function<void(TfrmTopicModal *)> &inEditor)
    {
        bool seen = false;
        QObject scope;  // the look goes with this call when no editor ran the event loop
        // A zero-delay timer fires at the next pass of an event loop, which is the editor's modal
        // loop once open() has shown it.
        QTimer::singleShot(0, &scope, [&] {
            // The active modal widget is the editor only if open() has shown it; otherwise the
            // callback does nothing and seen stays false.
            auto *editor = qobject_cast<TfrmTopicModal *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            seen = true;
            // The editor must be the one held in frmTopicModal, and its parent must be the
            // fixture's window.
            EXPECT_EQ(editor, frmTopicModal);
            EXPECT_EQ(editor->parentWidget(), &window());
            inEditor(editor);
            // An editor left open would keep open() from returning, so it is rejected here after a
            // failure is recorded.
            if (editor->isVisible()) {
                ADD_FAILURE() << "editor still open";
                editor->reject();
            }
        });
        // open() stays in the editor's modal loop until inEditor closes it, so seen is read only
        // after the callback has run or been dropped.
        open();
        return seen;
    }

    // Types through key events on the focused memo, so the editor receives the text as a user
    // would enter it.
    static void type(TfrmTopicModal *editor, const QString &text)
    {
        auto *memo = findNamed<QPlainTextEdit>(editor, "memModal");
        memo->setFocus();
        QTest::keyClicks(memo, text);
    }
    // Presses OK with a mouse click on the button found by its object name.
    static void ok(TfrmTopicModal *editor) { click(findNamed<QPushButton>(editor, "btnOK")); }

    // Double-clicks the centre of the item's rectangle on the viewport, where the list receives
    // its mouse events.
    void doubleClickItem(int row) { doubleClick(list->viewport(), list->visualItemRect(list->item(row)).center()); }

    QListWidget *list = nullptr;
};

// The window as the program starts it, with its message file.
class CommonRepliesStarted : public CommonRepliesTest
{
protected:
    void SetUp() override
    {
        // Calls WindowFixture::SetUp directly, skipping CommonRepliesTest::SetUp, so only the
        // started window is created.
        WindowFixture::SetUp();
        showTab(startWindow());
    }
};

using CommonRepliesRestart = WindowFixture;

// Adds `text` as a common reply through 加贴 and the editor it opens.
void addThroughEditor(TfrmTopicManager &window, const QString &text)
{
    // The editor is modal: its OK comes from inside its loop.
    QTimer::singleShot(0, &window, [text] {
        // When the click opens no editor, frmTopicModal is null and the callback leaves everything
        // as it is.
        if (frmTopicModal) {
            frmTopicModal->memModal->setPlainText(text);
            // OK is triggered by calling its handler directly rather than by clicking the button.
            frmTopicModal->btnOKClick();
        }
    });
    // The click enters the editor's modal loop, inside which the timer above fires and closes the
    // editor.
    click(window.Button1);
}

} // namespace

TEST_F(CommonRepliesTest, NewReplyIsAppendedEscapedAndReopensAsLines)
{
    auto *add = findNamed<QPushButton>(&window(), "Button1");
    ASSERT_TRUE(withEditor([&] { click(add); },
                           [](TfrmTopicModal *editor) {
                               EXPECT_EQ(editor->windowTitle(), QStringLiteral("常用回贴"));
                               // The editor offers a single button, OK.
                               EXPECT_EQ(editor->findChildren<QPushButton *>().size(), 1);  // no cancel
                               EXPECT_TRUE(editor->memModal->toPlainText().isEmpty());
                               type(editor, QStringLiteral("a"));
                               // Return inside the memo adds a line break rather than pressing OK.
                               QTest::keyClick(editor->memModal, Qt::Key_Return);
                               type(editor, QStringLiteral("b"));
                               ok(editor);
                           }));
    // Line breaks are stored in the item as the literal #$D#$A, so typing a, Return, b yields the
    // single item a#$D#$Ab.
    EXPECT_EQ(itemTexts(list), QStringList{QStringLiteral("a#$D#$Ab")});
    // After OK the editor is gone: frmTopicModal is back to null and no editor remains among the
    // window's children.
    EXPECT_EQ(frmTopicModal, nullptr);
    EXPECT_TRUE(window().findChildren<TfrmTopicModal *>().isEmpty());  // freed after use

    // Double click: the editor shows the two lines; OK without a change keeps the item.
    ASSERT_TRUE(withEditor([&] { doubleClickItem(0); },
                           [](TfrmTopicModal *editor) {
                               // The stored #$D#$A is turned back into a real break, so the memo
                               // holds two blocks.
                               EXPECT_EQ(editor->memModal->blockCount(), 2);
                               EXPECT_EQ(editor->memModal->toPlainText(), QStringLiteral("a\nb"));
                               ok(editor);
                           }));
    EXPECT_EQ(itemTexts(list), QStringList{QStringLiteral("a#$D#$Ab")});

    // A trailing line break and blanks around the text are stored as typed.
    list->clearSelection();
    // With nothing selected, the double-click handler opens an empty editor for a new reply.
    ASSERT_TRUE(withEditor([&] { window().lsbCommondDblClick(); },
                           [](TfrmTopicModal *editor) {
                               // Leading and trailing blanks and a no-break space are kept, and
                               // the Return that follows shows as #$D#$A at the end of the item.
                               type(editor, QStringLiteral("  c\u00a0d  "));
                               QTest::keyClick(editor->memModal, Qt::Key_Return);
                               ok(editor);
                           }));
    EXPECT_EQ(itemTexts(list), (QStringList{QStringLiteral("a#$D#$Ab"), QStringLiteral("  c\u00a0d  #$D#$A")}));
}

TEST_F(CommonRepliesTest, EditingReplacesInPlaceAndKeepsTheSelection)
{
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    ASSERT_TRUE(withEditor([&] { doubleClickItem(1); },
                           [](TfrmTopicModal *editor) {
                               EXPECT_EQ(editor->memModal->toPlainText(), QStringLiteral("two"));
                               // Selecting all before typing replaces the old text, as a user
                               // overwriting it would.
                               editor->memModal->selectAll();
                               type(editor, QStringLiteral("zwei"));
                               ok(editor);
                           }));
    EXPECT_EQ(itemTexts(list), (QStringList{QStringLiteral("one"), QStringLiteral("zwei"), QStringLiteral("three")}));
    // The edited row is still the one selected.
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().first()), 1);

    // "加贴" with a reply selected: the selection goes and the new reply lands at the end.
    ASSERT_TRUE(withEditor([&] { click(window().Button1); },
                           [](TfrmTopicModal *editor) {
                               EXPECT_TRUE(editor->memModal->toPlainText().isEmpty());
                               type(editor, QStringLiteral("four"));
                               ok(editor);
                           }));
    EXPECT_EQ(itemTexts(list), (QStringList{QStringLiteral("one"), QStringLiteral("zwei"), QStringLiteral("three"),
                                            QStringLiteral("four")}));

    // A double click on the empty part of the list, with a reply selected before: new reply.
    list->setCurrentRow(0);
    // A point 20 pixels below the last item hits no item, so the double click lands on empty
    // space.
    const QPoint below(10, list->visualItemRect(list->item(3)).bottom() + 20);
    ASSERT_TRUE(withEditor(
        [&] { doubleClick(list->viewport(), below); },
        [](TfrmTopicModal *editor) {
            EXPECT_TRUE(editor->memModal->toPlainText().isEmpty());
            type(editor, QStringLiteral("five"));
            ok(editor);
        }));
    EXPECT_EQ(itemTexts(list).last(), QStringLiteral("five"));
    // Row 0, which was selected before the click, is left untouched.
    EXPECT_EQ(itemTexts(list).first(), QStringLiteral("one"));
}

TEST_F(CommonRepliesTest, BlankTextOrCloseBoxStoresNothing)
{
    list->addItems({QStringLiteral("keep")});
    // Three ways to leave the editor without a reply: OK on empty text, OK on only whitespace and
    // a control character, and closing the window after typing.
    const std::function<void(TfrmTopicModal *)> blanks[] = {
        [](TfrmTopicModal *editor) { ok(editor); },
        [](TfrmTopicModal *editor) {
            editor->memModal->setPlainText(QStringLiteral("  \t\n\n \x01"));
            ok(editor);
        },
        [](TfrmTopicModal *editor) {
            type(editor, QStringLiteral("typed, then closed"));
            // close() instead of OK discards what was typed.
            editor->close();
        },
    };
    for (const auto &blank : blanks) {
        list->clearSelection();
        ASSERT_TRUE(withEditor([&] { window().lsbCommondDblClick(); }, blank));
        list->setCurrentRow(0);  // and with the reply selected: no replacement either
        // This run edits the selected reply; the memo is cleared first, so each blank outcome is
        // also tried as a replacement for keep.
        ASSERT_TRUE(withEditor([&] { window().lsbCommondDblClick(); }, [&](TfrmTopicModal *editor) {
            editor->memModal->clear();
            blank(editor);
        }));
        // Neither the new-reply run nor the edit run changed the list.
        EXPECT_EQ(itemTexts(list), QStringList{QStringLiteral("keep")});
    }
}

TEST_F(CommonRepliesTest, DeleteRemovesTheSelectedReplyOnly)
{
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    list->clearSelection();
    // Delete with nothing selected leaves all three replies.
    click(window().Button2);
    EXPECT_EQ(list->count(), 3);

    // One selection, three clicks: one reply goes, whichever place it had.
    for (const int row : {1, 1, 0}) {
        SCOPED_TRACE(row);
        const QStringList before = itemTexts(list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        ASSERT_EQ(list->selectedItems().size(), 1);
        // Three clicks remove only the one selected reply, because deleting also clears the
        // selection.
        for (int times = 0; times < 3; ++times)
            click(window().Button2);
        QStringList expected = before;
        expected.removeAt(row);
        EXPECT_EQ(itemTexts(list), expected);
        EXPECT_TRUE(list->selectedItems().isEmpty());
    }
    // Deleting asks no confirmation: no message box was recorded.
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());  // no question asked
}

TEST_F(CommonRepliesRestart, RepliesAreKeptAcrossRestarts)
{
    startWindow();
    EXPECT_EQ(window().lsbCommond->count(), 0);  // no Message.ini yet
    window().lsbCommond->addItems({QStringLiteral("a#$D#$Ab"), QStringLiteral("回复二"), QStringLiteral("three")});
    // Closing the window saves the list to Message.ini.
    closeWindow();  // closing saves

    startWindow();
    EXPECT_EQ(itemTexts(window().lsbCommond),
              (QStringList{QStringLiteral("a#$D#$Ab"), QStringLiteral("回复二"), QStringLiteral("three")}));
    window().lsbCommond->setCurrentRow(2);
    // Calls the delete handler directly, with row 2 current.
    window().Button2Click();
    closeWindow();

    startWindow();
    EXPECT_EQ(itemTexts(window().lsbCommond), (QStringList{QStringLiteral("a#$D#$Ab"), QStringLiteral("回复二")}));
    window().lsbCommond->clear();
    closeWindow();

    // An emptied list leaves an empty section, which loads as no replies.
    startWindow();
    EXPECT_EQ(window().lsbCommond->count(), 0);
    closeWindow();

    QFile ini(path(QStringLiteral("Message.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // An emptied list writes only the section header, with LF line ends.
    EXPECT_EQ(ini.readAll(), QByteArray("[AutoMsg]\n"));
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(CommonRepliesRestart, RepliesInTheChineseCodePageSurviveTheFirstShutdown)
{
    QFile ini(path(QStringLiteral("Message.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // 顶一顶 / 谢谢楼主 and 好贴，支持！ in the Chinese code page (GBK) with CR LF line ends.
    ini.write("[AutoMsg]\r\n0=\xb6\xa5\xd2\xbb\xb6\xa5#$D#$A\xd0\xbb\xd0\xbb\xc2\xa5\xd6\xf7\r\n"
              "1=\xba\xc3\xcc\xf9\xa3\xac\xd6\xa7\xb3\xd6\xa3\xa1\r\n");
    ini.close();
    const QStringList replies = {QStringLiteral("顶一顶#$D#$A谢谢楼主"), QStringLiteral("好贴，支持！")};

    // Two runs: the first reads the code-page file and saves it, the second must read back exactly
    // what the first saved.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        startWindow();
        EXPECT_EQ(itemTexts(window().lsbCommond), replies);
        closeWindow();  // closing saves
    }
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // After saving, the file is UTF-8 with LF ends and keys numbered from 0 in list order.
    EXPECT_EQ(QString::fromUtf8(ini.readAll()),
              QStringLiteral("[AutoMsg]\n0=顶一顶#$D#$A谢谢楼主\n1=好贴，支持！\n"));
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(CommonRepliesRestart, NoMessageFileObjectMeansNoLoadAndNoSave)
{
    TfrmTopicManager &window = makeWindow();  // start-up never ran: no message file object
    QStringList strings{QStringLiteral("default")};
    // Without a message file object, LoadMsgSection leaves the passed list as it was.
    window.LoadMsgSection(QStringLiteral("ManualMsg"), strings);
    EXPECT_EQ(strings, QStringList{QStringLiteral("default")});
    window.lsbCommond->addItem(QStringLiteral("x"));
    closeWindow();
    // Closing writes nothing either, so no Message.ini appears.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Message.ini"))));
}

TEST_F(CommonRepliesRestart, UnwritableMessageFileIsReportedAtShutdown)
{
    // With a plain file standing where the message folder should be, Message.ini cannot be written
    // inside it.
    QFile blocker(path(QStringLiteral("blocked")));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmTopicManager::setMessageIniFolder(blocker.fileName());
    startWindow();
    window().lsbCommond->addItem(QStringLiteral("lost"));
    closeWindow();
    // Exactly one error box is shown, at shutdown, naming the full path of Message.ini.
    const QList<MessageBox::Shown> shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().kind, MessageBox::Kind::Error);
    EXPECT_EQ(shown.first().text, QStringLiteral("Unable to write to %1/Message.ini").arg(blocker.fileName()));
}

TEST_F(CommonRepliesStarted, EachChangeIsWrittenWhenMade)
{
    // What is on disk while the program still runs is all that a crash or SIGKILL leaves.
    const auto onDisk = [this] { return MessageFile(path(QStringLiteral("Message.ini"))).readSection(QStringLiteral("AutoMsg")); };
    ASSERT_TRUE(withEditor([&] { click(window().Button1); },
                           [](TfrmTopicModal *editor) {
                               type(editor, QStringLiteral("one"));
                               ok(editor);
                           }));
    EXPECT_EQ(onDisk(), QStringList{QStringLiteral("one")});
    ASSERT_TRUE(withEditor([&] { click(window().Button1); },
                           [](TfrmTopicModal *editor) {
                               type(editor, QStringLiteral("two"));
                               ok(editor);
                           }));
    ASSERT_TRUE(withEditor([&] { doubleClickItem(0); },
                           [](TfrmTopicModal *editor) {
                               editor->memModal->selectAll();
                               type(editor, QStringLiteral("eins"));
                               ok(editor);
                           }));
    // The edit replaced row 0 in the file too, keeping the order.
    EXPECT_EQ(onDisk(), (QStringList{QStringLiteral("eins"), QStringLiteral("two")}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    click(window().Button2);
    // A deletion also reaches the file at once.
    EXPECT_EQ(onDisk(), QStringList{QStringLiteral("eins")});
    EXPECT_TRUE(MessageBox::takeShown().isEmpty());
}

TEST_F(CommonRepliesRestart, FailedWriteOfAChangeKeepsItAndSaysSoOnce)
{
    QFile blocker(path(QStringLiteral("blocked")));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmTopicManager::setMessageIniFolder(blocker.fileName());
    startWindow().show();
    const QString unableToWrite = QStringLiteral("Unable to write to %1/Message.ini").arg(blocker.fileName());

    // The add cannot be written, yet the reply stays in the list and one error box is shown.
    addThroughEditor(window(), QStringLiteral("kept in the list"));
    EXPECT_EQ(itemTexts(window().lsbCommond), QStringList{QStringLiteral("kept in the list")});
    EXPECT_EQ(shownTexts(), QStringList{unableToWrite});

    window().lsbCommond->setCurrentRow(0);
    click(window().Button2);
    EXPECT_EQ(window().lsbCommond->count(), 0);
    // The failed write of the deletion adds no second message, so the error is said once.
    EXPECT_EQ(shownTexts(), QStringList{unableToWrite});
}

TEST_F(CommonRepliesRestart, UnreadableMessageFileIsReportedAtStartAndNeverWritten)
{
    // Each case spoils Message.ini in one way; asRootToo tells whether the case still applies when
    // the tests run as root.
    struct Case
    {
        const char *what;
        bool asRootToo;
        std::function<void(const QString &)> make;
    };
    const Case cases[] = {
        {"a folder in its place", true, [](const QString &ini) { ASSERT_TRUE(QDir().mkdir(ini)); }},
        {"no read permission", false, [](const QString &ini) {
             QFile file(ini);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[AutoMsg]\n0=unseen reply\n[ManualMsg]\n0=unseen message\n");
             file.close();
             // Leaves only owner write permission, so the file exists but cannot be read.
             ASSERT_TRUE(QFile::setPermissions(ini, QFile::WriteOwner));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the no-read case is skipped under root, since a folder in place of the file still
        // cannot be read as one.
        if (!c.asRootToo && geteuid() == 0)
            continue;  // root reads every file
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("Message.ini"));
        c.make(ini);
        // The state before start-up, compared afterwards to show that nothing was written.
        const QFileInfo before(ini);
        TfrmTopicManager::setMessageIniFolder(folder.path());

        startWindow().show();
        // Waits until the window is exposed before taking the recorded message boxes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        const QList<MessageBox::Shown> shown = MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, MessageBox::Kind::Error);
        EXPECT_EQ(shown[0].text, Texts::messageFileUnread().arg(ini));
        EXPECT_EQ(window().lsbCommond->count(), 0);
        // The unreadable file does not stop start-up: the dataset is active and the auto button
        // shows its start caption.
        EXPECT_TRUE(window().dsBBS->isActive()) << "the start-up went on";
        EXPECT_EQ(window().btnAuto->text(), Texts::startCaption());

        // A reply added, the manual message saved, the program quit: nothing is written, and
        // nothing more is said.
        addThroughEditor(window(), QStringLiteral("added"));
        EXPECT_EQ(itemTexts(window().lsbCommond), QStringList{QStringLiteral("added")});
        // Saving the manual message section is tried as well, and it must not write either.
        window().SaveMsgSection(QStringLiteral("ManualMsg"), {QStringLiteral("message")});
        closeWindow();
        EXPECT_TRUE(MessageBox::takeShown().isEmpty());
        // Owner read and write are given back before the file is examined and the temporary folder
        // is removed.
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        const QFileInfo after(ini);
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        // Only Message.ini is in the folder: no temporary or extra file was left beside it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Message.ini")});
        // In the folder case it must still be empty, so nothing was written into it.
        if (after.isDir())
            EXPECT_TRUE(QDir(ini).isEmpty());
    }
}
