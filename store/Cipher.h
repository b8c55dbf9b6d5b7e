#pragma once

#include <QString>

// The password cipher: authenticated encryption (libsodium secretbox) under a key derived from
// the eight-hex-digit password key. Every call uses a fresh random nonce, so two encryptions of
// one text differ. The enciphered form is printable text (base64 of nonce and box).

// Throws QuenloError when the key is malformed. An empty text gives an empty text.
QString VanduEncrypt(const QString &Text, const QString &Key);
// Throws QuenloError when the text is not ours, was made under another key, or was altered.
// An empty text gives an empty text.
QString VanduDecrypt(const QString &Text, const QString &Key);

namespace PasswordKey {
// The password key setting: eight upper-case hexadecimal digits kept in quenlo.ini in the
// user's config folder (XDG), created with a random key on first use, readable by the user
// alone. Throws QuenloError when the file holds a malformed key.
QString load();
// The file that holds it.
QString filePath();
bool isValid(const QString &key);
} // namespace PasswordKey
