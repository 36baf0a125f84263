#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

// A row that cannot become its record: a required column is missing or NULL. One bad row
// fails the whole list that reads it.
class RecordError : public std::runtime_error {
public:
    explicit RecordError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Reading a database row (column name -> value) into record fields, with each field's default.
namespace Row {

inline bool present(const QVariantMap& row, const char* key)
{
    const auto it = row.constFind(QLatin1String(key));
    return it != row.cend() && it->isValid() && !it->isNull();
}

// A required column: missing or NULL throws RecordError.
inline QString required(const QVariantMap& row, const char* key)
{
    if (!present(row, key))
        throw RecordError(QStringLiteral("Falta la columna requerida: ") + QLatin1String(key));
    return row.value(QLatin1String(key)).toString();
}

inline QString text(const QVariantMap& row, const char* key, const QString& fallback = QString())
{
    return present(row, key) ? row.value(QLatin1String(key)).toString() : fallback;
}

inline std::optional<QString> optText(const QVariantMap& row, const char* key)
{
    if (!present(row, key))
        return std::nullopt;
    return row.value(QLatin1String(key)).toString();
}

inline double real(const QVariantMap& row, const char* key, double fallback = 0.0)
{
    if (!present(row, key))
        return fallback;
    bool ok = false;
    const double value = row.value(QLatin1String(key)).toDouble(&ok);
    return ok ? value : fallback;
}

inline int integer(const QVariantMap& row, const char* key, int fallback = 0)
{
    if (!present(row, key))
        return fallback;
    bool ok = false;
    const QVariant value = row.value(QLatin1String(key));
    const int whole = value.toInt(&ok);
    if (ok)
        return whole;
    const double asReal = value.toDouble(&ok);
    return ok ? static_cast<int>(asReal) : fallback;
}

// Stored booleans are 1 or 0: true only for the value 1; missing or NULL gives the fallback.
inline bool flag(const QVariantMap& row, const char* key, bool fallback)
{
    if (!present(row, key))
        return fallback;
    bool ok = false;
    const int value = row.value(QLatin1String(key)).toInt(&ok);
    return ok && value == 1;
}

// Row form of an optional text: NULL (an invalid QVariant) when absent. A present but null
// QString is written as the empty text (see Sql's binding).
inline QVariant nullable(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

inline int flagValue(bool value)
{
    return value ? 1 : 0;
}

} // namespace Row
