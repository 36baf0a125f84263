#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Where the vendor's cloud API lives: the setting `cloud_api_url` when it holds an address,
// otherwise the built-in one. Read afresh on every call.
class CloudApiConfig {
public:
    // The vendor's own address, built into the program.
    static QString builtInBaseUrl();
    // The base used when the setting holds none: the built-in one, or the tests' local one.
    static QString defaultBaseUrl();
    // Tests: keeps every test process off the vendor's real address (empty restores it).
    static void setDefaultBaseForTests(const QString& base);

    // The base without a trailing "/". A database error reaches the caller.
    static QCoro::Task<QString> getApiBaseUrl();

    // The base for a stored value: blank or missing gives the default; otherwise the value
    // trimmed, without any "/" at its end.
    static QString baseFor(const std::optional<QString>& stored);
};
