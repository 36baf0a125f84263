/*
 * Makes and checks password hashes with libsodium and produces random hex strings. Callers need no
 * set-up step: libsodium is initialised on first need, and verify() skips even that for an empty
 * hash. A password is held as UTF-8 in a local buffer that is wiped as soon as libsodium returns,
 * before the result is acted on.
 */
#include "providers/PasswordHash.h"

#include <QByteArray>

#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace PasswordHash {

namespace {
void ensureSodium()
{
    static std::once_flag once;
    // An exception leaves the once_flag unset, so the next call tries again. sodium_init() returns
    // 1 when already initialised, so only a negative value is a failure.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium no se pudo inicializar");
    });
}
} // namespace

Cost Cost::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

Cost Cost::minimal()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

QString hash(const QString& password, Cost cost)
{
    ensureSodium();
    QByteArray secret = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int result = crypto_pwhash_str(out, secret.constData(), static_cast<unsigned long long>(secret.size()),
                                         cost.opsLimit, cost.memLimit);
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    if (result != 0)
        throw std::runtime_error("no hay memoria suficiente para calcular la clave");
    return QString::fromLatin1(out);
}

bool verify(const QString& hash, const QString& password)
{
    if (hash.isEmpty())
        return false;
    ensureSodium();
    const QByteArray stored = hash.toLatin1();
    // crypto_pwhash_STRBYTES counts the closing NUL, so text this long cannot have come from
    // hash().
    if (stored.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    QByteArray secret = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(stored.constData(), secret.constData(),
                                             static_cast<unsigned long long>(secret.size()))
                    == 0;
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    return ok;
}

QString randomHex(int bytes)
{
    ensureSodium();
    QByteArray raw(bytes, '\0');
    randombytes_buf(raw.data(), static_cast<size_t>(raw.size()));
    // Two digits per byte plus the NUL that sodium_bin2hex writes: 16 bytes need 33, and chop(1)
    // leaves 32.
    QByteArray hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), static_cast<size_t>(hex.size()), reinterpret_cast<const unsigned char*>(raw.constData()),
                   static_cast<size_t>(raw.size()));
    sodium_memzero(raw.data(), static_cast<size_t>(raw.size()));
    hex.chop(1);
    return QString::fromLatin1(hex);
}

} // namespace PasswordHash
