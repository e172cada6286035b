#pragma once

#include <QString>

// User passwords are kept as argon2id hash strings (with their salt and cost
// in the string itself). A stored value that is no such hash comes from a
// database made before hashing: it is the password in plain text, compared
// without revealing by timing where it differs or how long it is.

// A new argon2id hash string of the password. Throws Exception when the
// hashing cannot get its memory.
QString HashPassword(const QString &password);

// True when the stored value is an argon2id hash string.
bool IsPasswordHash(const QString &stored);

// True when the password matches the stored value: a hash is verified, any
// other value (a plain-text password, or empty for NULL) is compared in
// constant time.
bool VerifyPassword(const QString &stored, const QString &password);
