/*
 * Exercises MessageFile, which reads and rewrites one section of keys in an INI-style message
 * file, against real files in a fresh temporary folder per test. The fixture hands each test a
 * fixed path and raw byte helpers, so a test can plant exact bytes and then inspect exact output.
 * Reading checks cover key order, trimming and quote rules, missing files and sections, and
 * per-line encoding detection. Writing checks cover section replacement, preserved text, the .bak
 * copies of non-UTF-8 originals and error messages. Checks that depend on permission bits run in a
 * forked child that has given up root, because root ignores those bits.
 */
#include "resources/Texts.h"
#include "store/Errors.h"
#include "store/MessageFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every test gets its own QTemporaryDir, which is removed along with the fixture, so no file
// carries over from one test to the next.
class MessageFileTest : public ::testing::Test
{
protected:
    // Always the same file name inside the test's folder; the tests that list the folder expect
    // exactly this name, plus its .bak siblings where they apply.
    QString path() const { return m_dir.filePath(QStringLiteral("Message.ini")); }

    // Writes the bytes unchanged and replaces any earlier content. ASSERT_TRUE inside a void
    // helper only returns from the helper, so a failed open skips the write but does not end the
    // calling test.
    void writeRaw(const QByteArray &bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as an empty array, so callers can compare contents
    // without first checking that the file exists.
    QByteArray readRaw() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// Runs `body` in a child process that has given up root, so that permission bits count.
// Returns the child's exit code; 0 means every check inside passed.
template<typename Body>
int asUnprivilegedChild(Body body)
{
    // The child runs in a copy of the test process, but its gtest results never reach the parent,
    // so the body has to report what it found through the exit code.
    const pid_t pid = fork();
    if (pid == 0) {
        // Only a root process drops privileges. The group is changed before the user, because once
        // the user id is no longer root the process can no longer set an arbitrary group. Exit
        // code 90 means the drop failed, and callers turn that into a skipped test.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        // _exit skips atexit handlers and static destructors, so the copied process does not run
        // the framework's shutdown a second time.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child stopped by a signal, for instance one that crashed inside body, reports 99, a code
    // that none of the bodies here return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

// The byte-order mark is skipped and key 0 of [Other] is not read. Keys come back in file order, 5
// before 2, not sorted by number. Values lose surrounding whitespace and one matching pair of
// quotes. An unmatched quote stays, and of the doubled quotes only the outer pair goes. Everything
// after the first '=' belongs to the value.
TEST_F(MessageFileTest, ReadsKeysInFileOrderWithProfileValueRules)
{
    writeRaw(QByteArrayLiteral("\xEF\xBB\xBF"  // a byte-order mark from another editor
                               "[Other]\n0=not this\n"
                               "[AutoMsg]\n"
                               "5=first\n"
                               "2=  padded value \t\n"
                               "x=\"double quoted\"\n"
                               "y='single quoted'\n"
                               "z=\"only one side\n"
                               "q=\"\"two pairs\"\"\n"
                               "e=a=b=c\n"
                               "c=中文回复\n"));
    const QStringList expected = {QStringLiteral("first"),         QStringLiteral("padded value"),
                                  QStringLiteral("double quoted"), QStringLiteral("single quoted"),
                                  QStringLiteral("\"only one side"), QStringLiteral("\"two pairs\""),
                                  QStringLiteral("a=b=c"),         QStringLiteral("中文回复")};
    EXPECT_EQ(MessageFile(path()).readSection(QStringLiteral("AutoMsg")), expected);
}

TEST_F(MessageFileTest, MissingFileSectionOrKeysReadAsNothing)
{
    // Built before the file exists. The later calls see bytes written after construction, so each
    // readSection is expected to look at the file afresh.
    MessageFile file(path());
    EXPECT_TRUE(file.readSection(QStringLiteral("AutoMsg")).isEmpty());
    // The AutoMsg header here has no keys under it, and ManualMsg's key must not leak into it.
    writeRaw("[ManualMsg]\n0=line\n[AutoMsg]\n");
    EXPECT_TRUE(file.readSection(QStringLiteral("AutoMsg")).isEmpty());
    EXPECT_TRUE(file.readSection(QStringLiteral("Nowhere")).isEmpty());
}

TEST_F(MessageFileTest, FileThatCannotBeReadIsAnErrorNotAnEmptyFile)
{
    // A folder in its place, and a file without read permission, which only counts for a user
    // that is not root: both checks run in a child that has given up root.
    QDir(m_dir.path()).mkdir(QStringLiteral("folder"));
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    writeRaw("[AutoMsg]\n0=hidden reply\n");
    // Only the owner may write and no one may read, so the unprivileged child cannot open the
    // file.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::WriteOwner));
    // Others may list and enter the temporary folder, so the child's failure on the file comes
    // from the file's own bits and not from the folder's.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadOther | QFile::ExeOther));
    const QString unreadable = path();
    const int code = asUnprivilegedChild([&] {
        int failed = 0;
        for (const QString &target : {folder, unreadable}) {
            // failed is raised before each try. A target that reads without error therefore
            // returns 1 for the folder and 2 for the file, and a wrong message returns 11 or 12,
            // which matches the legend printed below.
            ++failed;
            try {
                MessageFile(target).readSection(QStringLiteral("AutoMsg"));
                return failed;
            } catch (const QuenloError &e) {
                // The error must carry the exact path that was asked for, formatted into the
                // unableToRead text.
                if (e.message() != Texts::unableToRead().arg(target))
                    return 10 + failed;
            }
        }
        return 0;
    });
    if (code == 90)
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(code, 0) << "1, 2: no error for the folder, the file; 11, 12: wrong message";
}

// Saving replaces the whole AutoMsg section with keys numbered 0, 1, 2 in list order. Hand-written
// keys such as old and 7 are dropped, while the leading comment line and ManualMsg survive. The
// #$D#$A sequences inside a value are stored as they are.
TEST_F(MessageFileTest, SaveLeavesExactlyTheSavedKeysAndOtherSectionsAlone)
{
    writeRaw("; kept comment\n[ManualMsg]\n0=hello\n[AutoMsg]\nold=by hand\n7=seven\n");
    MessageFile file(path());
    file.writeSection(QStringLiteral("AutoMsg"), {QStringLiteral("a#$D#$Ab"), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(file.readSection(QStringLiteral("AutoMsg")),
              (QStringList{QStringLiteral("a#$D#$Ab"), QStringLiteral("c"), QStringLiteral("d")}));

    // The last reply deleted: the next load sees two, read from the file again.
    file.writeSection(QStringLiteral("AutoMsg"), {QStringLiteral("a#$D#$Ab"), QStringLiteral("c")});
    // A fresh MessageFile reads the disk again, so the shorter list must have been written and not
    // just held in memory.
    EXPECT_EQ(MessageFile(path()).readSection(QStringLiteral("AutoMsg")),
              (QStringList{QStringLiteral("a#$D#$Ab"), QStringLiteral("c")}));
    EXPECT_EQ(file.readSection(QStringLiteral("ManualMsg")), QStringList{QStringLiteral("hello")});

    const QByteArray raw = readRaw();
    // Saving writes no byte-order mark at the start of the file.
    EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF"));
    // With two replies the section holds exactly 0=a#$D#$Ab and 1=c. The later checks confirm that
    // neither the old hand-written keys nor the earlier third reply remain.
    EXPECT_TRUE(raw.contains("[AutoMsg]\n0=a#$D#$Ab\n1=c\n")) << raw.constData();
    EXPECT_TRUE(raw.contains("; kept comment")) << raw.constData();
    EXPECT_FALSE(raw.contains("old=")) << raw.constData();
    EXPECT_FALSE(raw.contains("7=")) << raw.constData();
}

// Writing an empty list keeps the [ManualMsg] header with no keys under it instead of removing the
// section, and the section reads back empty.
TEST_F(MessageFileTest, EmptyListLeavesAnEmptySection)
{
    MessageFile file(path());
    file.writeSection(QStringLiteral("ManualMsg"), {QStringLiteral("one"), QStringLiteral("two")});
    file.writeSection(QStringLiteral("ManualMsg"), {});
    EXPECT_TRUE(file.readSection(QStringLiteral("ManualMsg")).isEmpty());
    EXPECT_TRUE(readRaw().contains("[ManualMsg]")) << readRaw().constData();
}

TEST_F(MessageFileTest, EachLineIsReadInItsOwnEncodingAndSavedAsUtf8)
{
    // The same message and replies in each file: 手动消息; 谢谢 (in GBK D0 BB D0 BB, which is
    // also valid UTF-8, as "лл"); 顶一顶 / 谢谢楼主; 好贴，支持！; 你好谢谢 (in UTF-8 also valid
    // GB18030, as 浣犲ソ璋㈣阿).
    const QByteArray gbk = QByteArrayLiteral("[ManualMsg]\r\n0=\xca\xd6\xb6\xaf\xcf\xfb\xcf\xa2\r\n"
                                             "[AutoMsg]\r\n0=\xd0\xbb\xd0\xbb\r\n"
                                             "1=\xb6\xa5\xd2\xbb\xb6\xa5#$D#$A\xd0\xbb\xd0\xbb\xc2\xa5\xd6\xf7\r\n"
                                             "2=\xba\xc3\xcc\xf9\xa3\xac\xd6\xa7\xb3\xd6\xa3\xa1\r\n"
                                             "3=\xc4\xe3\xba\xc3\xd0\xbb\xd0\xbb\r\n");
    // UTF-8 but for the one line 2, pasted in from a GBK file.
    const QByteArray mixed = QStringLiteral("[ManualMsg]\n0=手动消息\n[AutoMsg]\n0=谢谢\n1=顶一顶#$D#$A谢谢楼主\n").toUtf8()
        + QByteArrayLiteral("2=\xba\xc3\xcc\xf9\xa3\xac\xd6\xa7\xb3\xd6\xa3\xa1\n") + QStringLiteral("3=你好谢谢\n").toUtf8();
    const QStringList chinese = {QStringLiteral("谢谢"), QStringLiteral("顶一顶#$D#$A谢谢楼主"),
                                 QStringLiteral("好贴，支持！"), QStringLiteral("你好谢谢")};
    // keptAside marks input that is not valid UTF-8 as a whole. Only for those cases does saving
    // leave Message.ini.bak holding the original bytes.
    struct Case { const char *name; QByteArray bytes; QStringList replies; bool keptAside; };
    const Case cases[] = {
        // Valid UTF-8 as a whole: read as it stands, two-byte characters included.
        {"UTF-8", QStringLiteral("[ManualMsg]\n0=手动消息\n[AutoMsg]\n0=café\n1=谢谢\n").toUtf8(),
         {QStringLiteral("café"), QStringLiteral("谢谢")}, false},
        {"GBK", gbk, chinese, true},
        {"GBK behind a UTF-8 byte-order mark", QByteArrayLiteral("\xEF\xBB\xBF") + gbk, chinese, true},
        {"UTF-8 with a GBK line", mixed, chinese, true},
        // A character cut at the end of a line is marked; the next line is read whole. The "0"
        // of a cut four-byte character is a character on its own.
        {"GBK, a lead byte cut before CR LF",
         QByteArrayLiteral("[ManualMsg]\r\n0=\xca\xd6\xb6\xaf\xcf\xfb\xcf\xa2\r\n"
                           "[AutoMsg]\r\n0=\xb6\xa5\xd2\r\n1=\xba\xc3\xcc\xf9\r\n"),
         {QStringLiteral("顶\uFFFD"), QStringLiteral("好贴")}, true},
        {"GBK, two bytes of a four-byte character before LF",
         QByteArrayLiteral("[ManualMsg]\n0=\xca\xd6\xb6\xaf\xcf\xfb\xcf\xa2\n"
                           "[AutoMsg]\n0=\xb6\xa5\x81\x30\n1=\xba\xc3\xcc\xf9\n"),
         {QStringLiteral("顶\uFFFD0"), QStringLiteral("好贴")}, true},
        {"GBK, a lead byte cut at the end of the file",
         QByteArrayLiteral("[ManualMsg]\n0=\xca\xd6\xb6\xaf\xcf\xfb\xcf\xa2\n[AutoMsg]\n0=\xba\xc3\xcc\xf9\xd2"),
         {QStringLiteral("好贴\uFFFD")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so the entry list of each case starts empty and a .bak made by one
        // case cannot satisfy the check of another.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Message.ini"));
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        MessageFile file(target);
        EXPECT_EQ(file.readSection(QStringLiteral("AutoMsg")), c.replies);
        EXPECT_EQ(file.readSection(QStringLiteral("ManualMsg")), QStringList{QStringLiteral("手动消息")});

        // The second save runs on a file that is now UTF-8. It must neither make a second backup
        // nor overwrite the first with converted bytes, as the checks on .bak below show.
        for (int save = 0; save < 2; ++save)
            file.writeSection(QStringLiteral("AutoMsg"), c.replies);
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray raw = saved.readAll();
        // The expected text is built from the replies in order as 0=…, 1=…, with LF endings, so CR
        // LF input must come out with LF line ends, in UTF-8.
        QString section = QStringLiteral("[AutoMsg]\n");
        for (int i = 0; i < c.replies.size(); ++i)
            section += QStringLiteral("%1=%2\n").arg(i).arg(c.replies.at(i));
        EXPECT_TRUE(raw.contains(section.toUtf8())) << raw.constData();
        EXPECT_TRUE(raw.contains(QStringLiteral("[ManualMsg]\n0=手动消息\n").toUtf8())) << raw.constData();
        EXPECT_EQ(file.readSection(QStringLiteral("AutoMsg")), c.replies);

        // The original bytes of a file that was not UTF-8 are kept once, whatever a line was taken for.
        QStringList files = {QStringLiteral("Message.ini")};
        if (c.keptAside) {
            files << QStringLiteral("Message.ini.bak");
            QFile kept(target + QStringLiteral(".bak"));
            EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.bytes);
        }
        // QDir::Hidden is included so that any dot-file left behind by saving would also fail the
        // comparison.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
}

TEST_F(MessageFileTest, BytesNoEncodingReadsAreKeptBesideTheSavedFile)
{
    // A GBK file with a cut character in its first reply (0xFF leads nothing in either encoding).
    const QByteArray original = QByteArrayLiteral("[AutoMsg]\r\n0=\xb6\xa5\xff\xd2\r\n"
                                                          "1=\xba\xc3\xcc\xf9\r\n");  // 好贴
    writeRaw(original);
    {
        QFile earlier(path() + QStringLiteral(".bak"));  // another file's copy is not replaced
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    MessageFile file(path());
    // The cut character turns into U+FFFD inside reply 0, while reply 1 still decodes in full.
    const QStringList replies = file.readSection(QStringLiteral("AutoMsg"));
    ASSERT_EQ(replies.size(), 2);
    EXPECT_TRUE(replies[0].startsWith(QStringLiteral("顶"))) << replies[0].toStdString();
    EXPECT_TRUE(replies[0].contains(QChar::ReplacementCharacter));
    EXPECT_EQ(replies[1], QStringLiteral("好贴"));

    for (int save = 0; save < 2; ++save)
        file.writeSection(QStringLiteral("AutoMsg"), replies);
    // Saved as UTF-8, the replacement character reads back as itself, so the round trip gives the
    // same list.
    EXPECT_EQ(file.readSection(QStringLiteral("AutoMsg")), replies);
    QFile kept(path() + QStringLiteral(".1.bak"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Message.ini"), QStringLiteral("Message.ini.1.bak"),
                           QStringLiteral("Message.ini.bak")}));
}

TEST_F(MessageFileTest, LongValueComesBackWhole)
{
    QString value;
    // Cycles a…z for 3000 characters, then sets index 2046 to a character outside Latin-1, so a
    // chunked read at that length would split it.
    for (int i = 0; i < 3000; ++i)
        value += QChar(u'a' + i % 26);
    value[2046] = u'回';  // a multi-byte character where a 2047-character read buffer would cut it
    MessageFile file(path());
    file.writeSection(QStringLiteral("AutoMsg"), {value});
    EXPECT_EQ(file.readSection(QStringLiteral("AutoMsg")), QStringList{value});
}

TEST_F(MessageFileTest, FolderThatIsAFileGivesUnableToWrite)
{
    // Fails for root as well: nothing can be created below a plain file.
    QFile blocker(m_dir.filePath(QStringLiteral("notafolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = m_dir.filePath(QStringLiteral("notafolder/Message.ini"));
    try {
        MessageFile(target).writeSection(QStringLiteral("AutoMsg"), {QStringLiteral("x")});
        // FAIL() returns from the test, so reaching it means writeSection did not throw.
        FAIL() << "no error";
    } catch (const QuenloError &e) {
        EXPECT_EQ(e.message(), Texts::unableToWrite().arg(target));
    }
}

TEST_F(MessageFileTest, FailedWriteLeavesTheOldFileWhole)
{
    // A full disk, which stops root too: the file size limit refuses the new file's bytes.
    writeRaw("[AutoMsg]\n0=old reply\n");
    const QByteArray before = readRaw();
    // SIGXFSZ is ignored so that going over the size limit fails the write instead of killing the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    // A 16-byte limit is far below the 200-character reply plus its header, so the new content
    // cannot be written in full.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        MessageFile(path()).writeSection(QStringLiteral("AutoMsg"), {QString(200, u'n')});
    } catch (const QuenloError &e) {
        message = e.message();
    }
    // The limit and the signal handler are restored before any expectation runs, so a failing
    // check cannot leave later tests under the limit.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, Texts::unableToWrite().arg(path()));
    // The old bytes are unchanged and nothing else is left beside the file, neither a partial copy
    // nor a temporary.
    EXPECT_EQ(readRaw(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Message.ini")});
}

TEST_F(MessageFileTest, ReadOnlyFileOrFolderGivesUnableToWrite)
{
    // Root ignores permission bits, so the writes run in a child that is an ordinary user.
    struct Case { const char *name; QFile::Permissions file; QFile::Permissions folder; };
    // rx allows reading and entering but no writing; rwx adds writing for all classes; r is
    // read-only.
    const QFile::Permissions rx = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner
        | QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions rwx = rx | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const QFile::Permissions r = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // In the first case the folder is writable but the file is not. In the second the file is
    // writable but the folder allows no new entries, and the save is still expected to fail.
    const Case cases[] = {{"read-only file", r, rwx}, {"read-only folder", r | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther, rx}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Message.ini"));
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[AutoMsg]\n0=old reply\n");
        }
        ASSERT_TRUE(QFile::setPermissions(target, c.file));
        ASSERT_TRUE(QFile::setPermissions(dir.path(), c.folder));
        // Exit codes: 1 means the write succeeded, 2 a wrong message, 3 that the old file changed,
        // and 90 that root could not be given up.
        const int code = asUnprivilegedChild([&target] {
            try {
                MessageFile(target).writeSection(QStringLiteral("AutoMsg"), {QStringLiteral("new")});
                return 1;
            } catch (const QuenloError &e) {
                if (e.message() != Texts::unableToWrite().arg(target))
                    return 2;
            }
            // After the refused write, the child reads the file back; the old reply must still be
            // there.
            return MessageFile(target).readSection(QStringLiteral("AutoMsg")) == QStringList{QStringLiteral("old reply")} ? 0 : 3;
        });
        // Write access comes back in the parent before any skip or check, so QTemporaryDir can
        // still remove the folder.
        QFile::setPermissions(dir.path(), rwx);
        if (code == 90)
            GTEST_SKIP() << "cannot give up root here";
        EXPECT_EQ(code, 0) << c.name << " (1: no error, 2: wrong message, 3: old file changed)";
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Checked once more from the parent, byte for byte.
        EXPECT_EQ(file.readAll(), QByteArray("[AutoMsg]\n0=old reply\n")) << c.name;
    }
}
