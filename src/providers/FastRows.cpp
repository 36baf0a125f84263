#include "providers/FastRows.h"

#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"
#include "models/RowReader.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace FastRows {

namespace {

// The worker's SQLite connection underneath Qt's driver. Reading the two large tables straight
// from SQLite skips the driver's QVariant per value, which was most of the full load's time.
sqlite3* connectionOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("La conexión no es de SQLite"));
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        throw DatabaseError(QStringLiteral("La conexión a la base de datos está cerrada"));
    return connection;
}

// One forward-only statement, read row by row by column position. Every value reads as Qt's
// SQLite driver would give it, so the fields get exactly the records' fromMap values. A column
// that the table lacks has position -1 and reads as absent.
class RowCursor {
public:
    RowCursor(const QSqlDatabase& db, const char* sql) : m_connection(connectionOf(db)), m_sql(sql)
    {
        if (sqlite3_prepare_v2(m_connection, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    // The same with one text parameter bound to the statement's first placeholder.
    RowCursor(const QSqlDatabase& db, const char* sql, const QString& parameter) : RowCursor(db, sql)
    {
        const QByteArray utf8 = parameter.toUtf8();
        if (sqlite3_bind_text(m_statement, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail();
    }
    ~RowCursor() { sqlite3_finalize(m_statement); }
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    // Matched like QSqlRecord::indexOf: the first column of that name, case aside.
    int column(const char* name) const
    {
        const QString wanted = QLatin1String(name);
        const int count = sqlite3_column_count(m_statement);
        for (int i = 0; i < count; ++i) {
            if (wanted.compare(QString::fromUtf8(sqlite3_column_name(m_statement, i)), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    bool next()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            fail();
        return false;
    }

    bool present(int column) const { return column >= 0 && sqlite3_column_type(m_statement, column) != SQLITE_NULL; }

    QString required(int column, const char* name) const
    {
        if (!present(column))
            throw RecordError(QStringLiteral("Falta la columna requerida: ") + QLatin1String(name));
        return string(column);
    }

    QString text(int column, const QString& fallback = QString()) const
    {
        return present(column) ? string(column) : fallback;
    }

    std::optional<QString> optText(int column) const
    {
        if (!present(column))
            return std::nullopt;
        return string(column);
    }

    // A present value as text.
    QString string(int column) const
    {
        if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
            return value(column).toString();
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(chars, sqlite3_column_bytes(m_statement, column));
    }

    // A present value as a number; ok is false for text that is not one.
    double number(int column, bool& ok) const
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_FLOAT:
            ok = true;
            return sqlite3_column_double(m_statement, column);
        case SQLITE_INTEGER:
            ok = true;
            return static_cast<double>(sqlite3_column_int64(m_statement, column));
        default:
            return value(column).toDouble(&ok);
        }
    }

    double real(int column, double fallback = 0.0) const
    {
        if (!present(column))
            return fallback;
        bool ok = false;
        const double result = number(column, ok);
        return ok ? result : fallback;
    }

    int integer(int column, int fallback = 0) const
    {
        if (!present(column))
            return fallback;
        bool ok = false;
        const QVariant stored = value(column);
        const int whole = stored.toInt(&ok);
        if (ok)
            return whole;
        const double asReal = stored.toDouble(&ok);
        return ok ? static_cast<int>(asReal) : fallback;
    }

private:
    // The value as Qt's SQLite driver holds it (default numerical precision).
    QVariant value(int column) const
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_statement, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                       sqlite3_column_bytes(m_statement, column)));
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return QVariant(string(column));
        }
    }

    [[noreturn]] void fail() const
    {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_connection)) + QStringLiteral(" [")
                            + QString::fromUtf8(m_sql) + QLatin1Char(']'));
    }

    sqlite3* m_connection;
    const char* m_sql;
    sqlite3_stmt* m_statement = nullptr;
};

QString originFromNotes(const std::optional<QString>& notes)
{
    if (notes) {
        const QString lower = notes->toLower();
        if (lower.contains(QLatin1String("whatsapp")) || lower.contains(QLatin1String("bot")))
            return QStringLiteral("bot_whatsapp");
    }
    return QStringLiteral("puerta");
}

} // namespace

namespace {

QList<Reservation> readReservations(RowCursor& row, qsizetype expected)
{
    const int id = row.column("id");
    const int code = row.column("reservation_code");
    const int guestId = row.column("guest_id");
    const int guestName = row.column("guest_name");
    const int guestPhone = row.column("guest_phone");
    const int roomId = row.column("room_id");
    const int roomNumber = row.column("room_number");
    const int checkIn = row.column("check_in_date");
    const int checkOut = row.column("check_out_date");
    const int nights = row.column("nights");
    const int adults = row.column("adults");
    const int children = row.column("children");
    const int roomRate = row.column("room_rate");
    const int totalAmount = row.column("total_amount");
    const int paidAmount = row.column("paid_amount");
    const int status = row.column("status");
    const int planId = row.column("plan_id");
    const int planName = row.column("plan_name");
    const int seasonId = row.column("season_id");
    const int seasonName = row.column("season_name");
    const int notes = row.column("notes");
    const int origin = row.column("origin");
    const int receipt = row.column("payment_receipt_path");
    const int createdAt = row.column("created_at");
    const int updatedAt = row.column("updated_at");
    const int isSynced = row.column("is_synced");

    const QString defaultGuestName = QStringLiteral("Huésped");
    const QString defaultStatus = QStringLiteral("confirmed");
    QList<Reservation> list;
    list.reserve(expected);
    while (row.next()) {
        Reservation r;
        r.id = row.required(id, "id");
        r.reservationCode = row.required(code, "reservation_code");
        r.guestId = row.required(guestId, "guest_id");
        r.guestName = row.text(guestName, defaultGuestName);
        r.guestPhone = row.text(guestPhone);
        r.roomId = row.required(roomId, "room_id");
        r.roomNumber = row.text(roomNumber);
        r.checkInDate = row.required(checkIn, "check_in_date");
        r.checkOutDate = row.required(checkOut, "check_out_date");
        r.nights = row.integer(nights, 1);
        r.adults = row.integer(adults, 2);
        r.children = row.integer(children);
        r.roomRate = row.real(roomRate, 50.0);
        r.totalAmount = row.real(totalAmount, 50.0);
        r.paidAmount = row.real(paidAmount);
        r.status = row.text(status, defaultStatus);
        r.planId = row.optText(planId);
        r.planName = row.optText(planName);
        r.seasonId = row.optText(seasonId);
        r.seasonName = row.optText(seasonName);
        r.notes = row.optText(notes);
        r.origin = row.present(origin) ? row.string(origin) : originFromNotes(r.notes);
        r.paymentReceiptPath = row.optText(receipt);
        r.createdAt = row.required(createdAt, "created_at");
        r.updatedAt = row.required(updatedAt, "updated_at");
        r.isSynced = row.integer(isSynced);
        list.append(std::move(r));
    }
    return list;
}

QList<Payment> readPayments(RowCursor& row, qsizetype expected)
{
    const int id = row.column("id");
    const int reservationId = row.column("reservation_id");
    const int method = row.column("method");
    const int amountUsd = row.column("amount_usd");
    const int amountOriginal = row.column("amount_original");
    const int currency = row.column("currency");
    const int exchangeRate = row.column("exchange_rate");
    const int reference = row.column("reference");
    const int date = row.column("date");
    const int notes = row.column("notes");
    const int createdAt = row.column("created_at");
    const int updatedAt = row.column("updated_at");
    const int isSynced = row.column("is_synced");

    const auto requiredAmount = [&row](int column, const char* name) {
        bool ok = false;
        const double amount = row.present(column) ? row.number(column, ok) : 0.0;
        if (!ok)
            throw RecordError(QStringLiteral("Columna requerida sin importe válido: ") + QLatin1String(name));
        return amount;
    };

    const QString defaultCurrency = QStringLiteral("USD");
    QList<Payment> list;
    list.reserve(expected);
    while (row.next()) {
        Payment p;
        p.id = row.required(id, "id");
        p.reservationId = row.required(reservationId, "reservation_id");
        p.method = row.required(method, "method");
        p.amountUsd = requiredAmount(amountUsd, "amount_usd");
        p.amountOriginal = requiredAmount(amountOriginal, "amount_original");
        p.currency = row.text(currency, defaultCurrency);
        p.exchangeRate = row.real(exchangeRate, 1.0);
        p.reference = row.optText(reference);
        p.date = row.required(date, "date");
        p.notes = row.optText(notes);
        p.createdAt = row.required(createdAt, "created_at");
        p.updatedAt = row.required(updatedAt, "updated_at");
        p.isSynced = row.integer(isSynced);
        list.append(std::move(p));
    }
    return list;
}

} // namespace

QList<Reservation> reservations(const QSqlDatabase& db)
{
    const qsizetype expected = Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM reservations"));
    RowCursor row(db, "SELECT * FROM reservations");
    return readReservations(row, expected);
}

QList<Reservation> reservationsOn(const QSqlDatabase& db, const QString& checkInDate)
{
    RowCursor row(db, "SELECT * FROM reservations WHERE check_in_date = ? ORDER BY rowid", checkInDate);
    return readReservations(row, 0);
}

QList<Payment> payments(const QSqlDatabase& db)
{
    const qsizetype expected = Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM payments"));
    RowCursor row(db, "SELECT * FROM payments");
    return readPayments(row, expected);
}

QList<Payment> paymentsOn(const QSqlDatabase& db, const QString& date)
{
    RowCursor row(db, "SELECT * FROM payments WHERE date = ? ORDER BY rowid", date);
    return readPayments(row, 0);
}

namespace {
// Sorts by one text key, descending, keeping table order among equal keys. The records are
// moved once, in their final order, instead of being shuffled by the sort.
template <typename T, typename Key>
void sortDescending(QList<T>& list, Key key)
{
    std::vector<qsizetype> order(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&list, &key](qsizetype a, qsizetype b) {
        return QString::compare(key(list.at(a)), key(list.at(b)), Qt::CaseSensitive) > 0;
    });
    QList<T> sorted;
    sorted.reserve(list.size());
    for (const qsizetype index : order)
        sorted.append(std::move(list[index]));
    list = std::move(sorted);
}
} // namespace

void sortReservations(QList<Reservation>& list)
{
    sortDescending(list, [](const Reservation& r) -> const QString& { return r.checkInDate; });
}

void sortPayments(QList<Payment>& list)
{
    sortDescending(list, [](const Payment& p) -> const QString& { return p.date; });
}

} // namespace FastRows
