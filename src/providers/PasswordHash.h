#pragma once

#include <QString>

// Argon2id password hashes (libsodium crypto_pwhash_str, interactive limits). Both calls are
// slow on purpose: run them off the UI thread.
namespace PasswordHash {

// Throws std::runtime_error when libsodium cannot work (no memory).
QString hash(const QString& password);
// False for an empty or malformed hash as well as for a wrong password.
bool verify(const QString& hash, const QString& password);

// `bytes` random bytes from libsodium, as lower-case hex.
QString randomHex(int bytes);

} // namespace PasswordHash
