#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppDatabase;

// Where the vendor's cloud API lives: the setting `cloud_api_url` when it holds an address,
// otherwise the base its client was given (the built-in one in the program). Read afresh on
// every call.
class CloudApiConfig {
public:
    // The vendor's own address, built into the program.
    static QString builtInBaseUrl();

    // The base without a trailing "/"; `fallback` when the setting holds none. A database error
    // reaches the caller.
    static QCoro::Task<QString> getApiBaseUrl(AppDatabase& database, QString fallback);

    // The base for a stored value: blank or missing gives `fallback`; otherwise the value
    // trimmed, without any "/" at its end.
    static QString baseFor(const std::optional<QString>& stored, const QString& fallback);
};
