// The password cipher and its key file: store alone, without a QApplication.

#include "support/DatabaseFile.h"
#include "support/HomeSandbox.h"

#include "store/CachedTable.h"
#include "store/Cipher.h"
#include "store/Database.h"
#include "store/Errors.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Shared key for every cipher test; the malformed-key cases below are small variants of it, and
// each of them must be rejected.
const QString kKey = QStringLiteral("5E09D3F4");

// Returns the permission bits of path, e.g. 0600 for owner read and write, or -1 when stat fails,
// so a missing file never matches an expected mode.
int fileMode(const QString &path)
{
    struct stat info {};
    // Masking with 0777 drops the file-type and setuid, setgid and sticky bits, so the result
    // compares directly with octal literals such as 0600.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

TEST(Cipher, RoundTripsAndNeverRepeatsItself)
{
    // The cases cover non-Latin text, quotes and a semicolon, a character outside the basic plane,
    // and the empty string, which must round-trip as well.
    for (const QString &text : {QStringLiteral("密码"), QStringLiteral("p@ss w0rd;'\""), QStringLiteral("混合 mixed 🙂"),
                                QString()}) {
        const QString sealed = VanduEncrypt(text, kKey);
        EXPECT_EQ(VanduDecrypt(sealed, kKey), text);
        // The sealed form must not carry the plaintext verbatim; the check is skipped for empty
        // text, which every string contains.
        EXPECT_FALSE(!text.isEmpty() && sealed.contains(text));
        // Printable text only, so it survives any text column.
        for (const QChar ch : sealed)
            EXPECT_TRUE(ch.unicode() > 32 && ch.unicode() < 127) << sealed.toStdString();
    }
    // Two seals of the same text under the same key differ, so each encryption mixes in something
    // fresh, yet decryption still recovers the text as checked above.
    EXPECT_NE(VanduEncrypt(QStringLiteral("同一个"), kKey), VanduEncrypt(QStringLiteral("同一个"), kKey));
}

TEST(Cipher, WrongKeyGarbageAndMalformedKeysFailCleanly)
{
    const QString sealed = VanduEncrypt(QStringLiteral("秘密"), kKey);
    // A key differing only in its last character must throw QuenloError rather than return some
    // other text.
    EXPECT_THROW(VanduDecrypt(sealed, QStringLiteral("5E09D3F5")), QuenloError);

    QString tampered = sealed;
    // Swaps the middle character for A, or for B when it already is A, so the tampered copy always
    // differs from the sealed one in exactly one place.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Plain text, short base64, tampered output, well-formed base64 of 60 bytes that were never
    // sealed, and non-ASCII text must all be refused.
    const QString garbage[] = {QStringLiteral("plain old password"), QStringLiteral("QUJD"), tampered,
                               QString::fromLatin1(QByteArray(60, '\x7f').toBase64()), QStringLiteral("秘密")};
    for (const QString &text : garbage)
        EXPECT_THROW(VanduDecrypt(text, kKey), QuenloError) << text.toStdString();

    // Each key differs from kKey in letter case, in length (one character short, one over), by a
    // leading blank, or is empty; encryption and decryption must both throw.
    for (const QString &key : {QStringLiteral("5e09d3f4"), QStringLiteral("5E09D3F"), QStringLiteral("5E09D3F4A"),
                               QStringLiteral(" 5E09D3F4"), QString()}) {
        EXPECT_THROW(VanduEncrypt(QStringLiteral("x"), key), QuenloError) << key.toStdString();
        EXPECT_THROW(VanduDecrypt(sealed, key), QuenloError) << key.toStdString();
    }
}

// Checks that the longest passwords the box allows still fit the Password column once sealed, and
// come back intact after being written to the file.
TEST(Cipher, TwentyCharacterPasswordsFitTheColumn)
{
    HomeSandbox sandbox;
    Database::open();
    // Opens the BBS table through the program's own connection name and field list, so the column
    // definitions are the ones the program uses.
    CachedTable accounts(QString::fromLatin1(Database::connectionName), QStringLiteral("BBS"), Database::accountFields());
    accounts.open();
    // The password box takes 20 UTF-16 units; characters outside the basic plane take two.
    const QString passwords[] = {QStringLiteral("a").repeated(20), QStringLiteral("密").repeated(20),
                                 QStringLiteral("🙂").repeated(10)};
    for (const QString &password : passwords) {
        accounts.append();
        accounts.setValue(QStringLiteral("BBS"), QStringLiteral("f"));
        accounts.setValue(QStringLiteral("Password"), VanduEncrypt(password, kKey));
        accounts.post();
    }
    // The three posted rows reach the file only here, and the test expects no exception from this
    // write.
    EXPECT_NO_THROW(accounts.applyUpdates());
    // Reads back from the database file itself, not from the cached table, ordered by rowid so the
    // rows line up with passwords by index.
    const auto rows = queryFile(QStringLiteral("SELECT Password FROM BBS ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VanduDecrypt(rows[i][0].toString(), kKey), passwords[i]);
    Database::close();
}

TEST(PasswordKey, FirstUseCreatesPrivateRandomKeyThatStays)
{
    HomeSandbox sandbox;
    const QString path = PasswordKey::filePath();
    // The key file must lie under the sandboxed home, so the test never touches a real key file.
    EXPECT_TRUE(path.startsWith(sandbox.path(QString())));
    ASSERT_FALSE(QFile::exists(path));
    const QString key = PasswordKey::load();
    EXPECT_TRUE(PasswordKey::isValid(key)) << key.toStdString();
    // The first load creates the file readable and writable by its owner only.
    EXPECT_EQ(fileMode(path), 0600);
    // A second load reads the same key back instead of making a new one.
    EXPECT_EQ(PasswordKey::load(), key);

    // A key file made by hand with looser rights is made private.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // After the mode is widened to others-readable, loading returns the same key and puts the mode
    // back to 0600.
    EXPECT_EQ(PasswordKey::load(), key);
    EXPECT_EQ(fileMode(path), 0600);
}

TEST(PasswordKey, MalformedKeyFileIsAClearErrorAndStaysAsItWas)
{
    // A lower-case key, a seven-character key, an empty value, and a section with no key entry:
    // each must make load throw.
    const QByteArray contents[] = {"[Cipher]\nPasswordKey=5e09d3f4\n", "[Cipher]\nPasswordKey=5E09D3F\n",
                                   "[Cipher]\nPasswordKey=\n", "[Cipher]\nSomethingElse=1\n"};
    for (const QByteArray &content : contents) {
        // A fresh sandbox for each case, so every case starts without a key file.
        HomeSandbox sandbox;
        // Create the folder and file through a first load, then spoil it.
        PasswordKey::load();
        QFile file(PasswordKey::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // load must throw a QuenloError whose message names the key file path; returning any key
        // counts as a failure.
        try {
            PasswordKey::load();
            ADD_FAILURE() << "accepted " << content.constData();
        } catch (const QuenloError &e) {
            EXPECT_TRUE(e.message().contains(PasswordKey::filePath())) << e.message().toStdString();
        }
        // The spoiled file must be left byte for byte as written, so load neither repairs nor
        // replaces it.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
    }
}

} // namespace
