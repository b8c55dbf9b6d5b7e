/*
 * Enciphers and deciphers the stored passwords with libsodium's secretbox under a key stretched
 * from the eight-hex-digit password key, and loads or creates that key in an INI file. deriveKey
 * checks the key's form, starts the library and runs Argon2id, keeping the last result so repeated
 * calls with one key cost one derivation. VanduEncrypt and VanduDecrypt both derive first, so a
 * malformed key throws even for an empty text, then pack or unpack nonce, tag and ciphertext as
 * base64. PasswordKey::load reads the key from the file, or on first use writes a random one with
 * owner-only permissions.
 */
#include "store/Cipher.h"

#include "store/Errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <sodium.h>

namespace {

QByteArray deriveKey(const QString &key)
{
    if (!PasswordKey::isValid(key))
        throw QuenloError(QStringLiteral("The password key must be eight upper-case hexadecimal digits"));
    if (sodium_init() < 0)
        throw QuenloError(QStringLiteral("The cipher library cannot start"));
    // The key has only 32 bits, so a fast hash would let anyone holding DB.mdb try every key
    // in minutes; a memory-hard derivation makes each guess cost a tenth of a second. The
    // result is kept, as the password box deciphers on every move to another account.
    static QString cachedKey;
    static QByteArray cachedDerived;
    // The cache holds a single key; a call with another key derives afresh and replaces it.
    if (!cachedDerived.isEmpty() && cachedKey == key)
        return cachedDerived;
    // A fixed salt, the same on every install, so one password key always yields one derived key
    // and stored passwords stay readable from run to run.
    static const unsigned char salt[crypto_pwhash_SALTBYTES] = {'Q', 'u', 'e', 'n', 'l', 'o', ' ', 'p',
                                                                'a', 's', 's', 'w', 'o', 'r', 'd', '1'};
    const QByteArray material = key.toLatin1();
    QByteArray derived(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    // Argon2id with the library's interactive limits; any nonzero return is reported as running
    // out of memory.
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(derived.data()), derived.size(), material.constData(),
                      material.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw QuenloError(QStringLiteral("Not enough memory to derive the password key"));
    cachedKey = key;
    cachedDerived = derived;
    return derived;
}

} // namespace

QString VanduEncrypt(const QString &Text, const QString &Key)
{
    const QByteArray key = deriveKey(Key);
    if (Text.isEmpty())
        return QString();
    const QByteArray plain = Text.toUtf8();
    // Layout is nonce, then the tag and ciphertext that crypto_secretbox_easy writes together: a
    // 5-byte text gives 24 + 16 + 5 = 45 bytes, which is 60 base64 characters.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The box is written right after the nonce in the same buffer, so the nonce travels with it
    // and decryption reads it back from the front.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return QString::fromLatin1(out.toBase64());
}

QString VanduDecrypt(const QString &Text, const QString &Key)
{
    const QByteArray key = deriveKey(Key);
    if (Text.isEmpty())
        return QString();
    const auto decoded = QByteArray::fromBase64Encoding(Text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray box = decoded.decoded;
    // Anything shorter than a nonce plus a tag cannot hold a box, even of an empty text; this
    // check also keeps the sizes computed below from going negative.
    if (!decoded || box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw QuenloError(QStringLiteral("The stored password is not an enciphered password"));
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // cipherSize counts tag and ciphertext together; the plain text is that length less the tag.
    const int cipherSize = box.size() - int(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // Fails on a wrong key as well as on altered bytes, since the tag covers both.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        throw QuenloError(QStringLiteral("The stored password cannot be deciphered with this password key"));
    return QString::fromUtf8(plain);
}

namespace PasswordKey {

bool isValid(const QString &key)
{
    // Lower-case digits or any other length are refused, so "1a2b3c4d" is not a valid key.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{8}$"));
    return pattern.match(key).hasMatch();
}

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/quenlo.ini");
}

QString load()
{
    const QString path = filePath();
    QFile file(path);
    if (file.exists()) {
        // The key deciphers every stored password: keep it the user's alone, also when the
        // file was copied in or created by hand.
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Any permission bit beyond read and write for the owner, such as group or other access,
        // resets the file to owner-only before it is read.
        if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            file.setPermissions(ownerOnly);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw QuenloError(QStringLiteral("Cannot read the password key from %1").arg(path));
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // A quick filter that skips section headers and other settings; the exact name is
            // checked once the '=' is found, so a line such as "PasswordKeyOld=..." is passed over
            // and the first exact match wins.
            if (!line.startsWith(QStringLiteral("PasswordKey"), Qt::CaseInsensitive))
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq).trimmed().compare(QStringLiteral("PasswordKey"), Qt::CaseInsensitive) != 0)
                continue;
            const QString key = line.mid(eq + 1).trimmed();
            // A malformed key throws; it is not replaced with a new one here, so the file is left
            // as it is.
            if (!isValid(key))
                throw QuenloError(
                    QStringLiteral("The password key in %1 is malformed: it must be eight upper-case hexadecimal digits")
                        .arg(path));
            return key;
        }
        throw QuenloError(QStringLiteral("%1 holds no PasswordKey").arg(path));
    }

    // First run: a random key, in a file that only the user can read.
    if (sodium_init() < 0)
        throw QuenloError(QStringLiteral("The cipher library cannot start"));
    // randombytes_random gives 32 bits, and "%08X" pads them to eight upper-case digits, e.g.
    // 0x1A2B becomes "00001A2B", which isValid accepts.
    const QString key = QString::asprintf("%08X", randombytes_random());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial key file behind.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        throw QuenloError(QStringLiteral("Unable to write to %1").arg(path));
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write("[Cipher]\n");
    out.write(QStringLiteral("PasswordKey=%1\n").arg(key).toLatin1());
    if (!out.commit())
        throw QuenloError(QStringLiteral("Unable to write to %1").arg(path));
    // Owner-only access is applied again, by path, to the file the commit put in place.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

} // namespace PasswordKey
