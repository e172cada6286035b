#include "password.h"

#include "platform/base/exception.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace {

void InitSodium()
{
    // Idempotent and thread-safe; -1 only when no random source exists.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw Exception(QStringLiteral("libsodium cannot be initialised"));
}

// Both sides of a plain-text comparison are reduced to digests of one fixed
// length, so the comparison's time depends neither on where the texts differ
// nor on their lengths.
std::array<unsigned char, crypto_generichash_BYTES> Digest(const QByteArray &text, const unsigned char *key)
{
    std::array<unsigned char, crypto_generichash_BYTES> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char *>(text.constData()),
                       size_t(text.size()), key, crypto_generichash_KEYBYTES);
    return out;
}

}  // namespace

QString HashPassword(const QString &password)
{
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception(QStringLiteral("Недостаточно памяти для хеширования пароля"));
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool VerifyPassword(const QString &stored, const QString &password)
{
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    if (IsPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) == 0;
    }
    // A fresh key per comparison: the digests mean nothing outside this call.
    unsigned char key[crypto_generichash_KEYBYTES];
    randombytes_buf(key, sizeof key);
    const auto a = Digest(stored.toUtf8(), key);
    const auto b = Digest(utf8, key);
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}
