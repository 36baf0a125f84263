#pragma once

#include <QString>

#include <cstddef>

// Argon2id password hashes (libsodium crypto_pwhash_str). Both calls are slow on purpose: run
// them off the UI thread.
namespace PasswordHash {

// The work a new hash costs; a hash keeps its own, so verify() costs what its hash was made with.
struct Cost {
    unsigned long long opsLimit;
    std::size_t memLimit;
    // libsodium's interactive limits: the program's.
    static Cost interactive();
    // libsodium's minimum: for test stores, whose sign-ins would otherwise take most of their time.
    static Cost minimal();
};

// Throws std::runtime_error when libsodium cannot work (no memory).
QString hash(const QString& password, Cost cost = Cost::interactive());
// False for an empty or malformed hash as well as for a wrong password.
bool verify(const QString& hash, const QString& password);

// `bytes` random bytes from libsodium, as lower-case hex.
QString randomHex(int bytes);

} // namespace PasswordHash
