#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>

// A row that cannot become its record: a required column is missing or NULL, or a value is
// damaged (text where a number belongs, a date that does not parse, an unknown status, bytes
// where a text belongs). One bad row fails the whole list that reads it.
class RecordError : public std::runtime_error {
public:
    explicit RecordError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

    // The same failure, naming the table and the row's id, as the log should show it.
    static RecordError inRow(const RecordError& error, const char* table, const QString& id)
    {
        return RecordError(QStringLiteral("Fila dañada en la tabla %1 (id %2): %3")
                               .arg(QLatin1String(table), id.isEmpty() ? QStringLiteral("desconocido") : id,
                                    error.message()));
    }

private:
    QString m_message;
};

// Reading a database row (column name -> value) into record fields, with each field's default.
// A NULL or missing column gives the default; a present value must be of the field's kind.
namespace Row {

[[noreturn]] inline void damaged(const char* key, const char* what)
{
    throw RecordError(QStringLiteral("Valor dañado en la columna %1: %2").arg(QLatin1String(key), QString::fromUtf8(what)));
}

// A business date: "YYYY-MM-DD" of a real day, possibly followed by a time of day (rows of
// earlier versions; every reader takes the first ten characters).
inline bool isDate(const QString& text)
{
    if (text.size() > 10 && text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' '))
        return false;
    if (text.size() < 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return false;
    for (const int at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text.at(at) < QLatin1Char('0') || text.at(at) > QLatin1Char('9'))
            return false;
    }
    return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt()).isValid();
}

// A present value as a number: a stored number, or a text that spells one (a row written
// through a column without numeric affinity). Bytes, other texts and infinities are damage.
inline double numberOf(const QVariant& value, const char* key)
{
    bool ok = false;
    const double number = value.typeId() == QMetaType::QByteArray ? 0.0 : value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        damaged(key, "no es un número");
    return number;
}

inline int wholeOf(const QVariant& value, const char* key)
{
    const double number = numberOf(value, key);
    if (number != std::trunc(number) || number < double(INT_MIN) || number > double(INT_MAX))
        damaged(key, "no es un número entero");
    return static_cast<int>(number);
}

inline QString textOf(const QVariant& value, const char* key)
{
    if (value.typeId() == QMetaType::QByteArray)
        damaged(key, "no es un texto");
    return value.toString();
}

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
    return textOf(row.value(QLatin1String(key)), key);
}

// A required business date ("YYYY-MM-DD").
inline QString date(const QVariantMap& row, const char* key)
{
    QString text = required(row, key);
    if (!isDate(text))
        damaged(key, "no es una fecha");
    return text;
}

inline QString text(const QVariantMap& row, const char* key, const QString& fallback = QString())
{
    return present(row, key) ? textOf(row.value(QLatin1String(key)), key) : fallback;
}

inline std::optional<QString> optText(const QVariantMap& row, const char* key)
{
    if (!present(row, key))
        return std::nullopt;
    return textOf(row.value(QLatin1String(key)), key);
}

inline double real(const QVariantMap& row, const char* key, double fallback = 0.0)
{
    return present(row, key) ? numberOf(row.value(QLatin1String(key)), key) : fallback;
}

inline int integer(const QVariantMap& row, const char* key, int fallback = 0)
{
    return present(row, key) ? wholeOf(row.value(QLatin1String(key)), key) : fallback;
}

// Stored booleans are 1 or 0: true only for the value 1; missing or NULL gives the fallback.
inline bool flag(const QVariantMap& row, const char* key, bool fallback)
{
    return present(row, key) ? numberOf(row.value(QLatin1String(key)), key) == 1.0 : fallback;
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
