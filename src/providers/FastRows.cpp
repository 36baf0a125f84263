#include "providers/FastRows.h"

#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"
#include "models/RowReader.h"
#include "providers/SharedTexts.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <type_traits>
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

// The text of the previous row in one column, kept for the next row: a value that repeats in
// neighbouring rows (a stay's payments, a guest's stays) is then shared instead of built again.
class PreviousText {
public:
    QString text(const char* utf8, qsizetype size)
    {
        if (!m_seen || m_bytes.size() != static_cast<size_t>(size)
            || std::memcmp(m_bytes.data(), utf8, m_bytes.size()) != 0) {
            m_bytes.assign(utf8, static_cast<size_t>(size));
            m_text = QString::fromUtf8(utf8, size);
            m_seen = true;
        }
        return m_text;
    }

private:
    std::string m_bytes;
    QString m_text;
    bool m_seen = false;
};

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

    // The stored type of a column of the current row; a column the table lacks reads as NULL.
    // Each reader asks once per value: every call into SQLite counts over a whole table.
    int typeOf(int column) const { return column >= 0 ? sqlite3_column_type(m_statement, column) : SQLITE_NULL; }
    bool present(int column) const { return typeOf(column) != SQLITE_NULL; }

    // The text readers take a cache of the column's texts where its values repeat (SharedTexts,
    // PreviousText); without one each value is built on its own.
    struct NoCache {};

    template <typename Cache = NoCache>
    QString required(int column, const char* name, Cache* cache = nullptr) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            missing(name);
        return string(column, type, cache);
    }

    template <typename Cache = NoCache>
    QString text(int column, const QString& fallback = QString(), Cache* cache = nullptr) const
    {
        const int type = typeOf(column);
        return type == SQLITE_NULL ? fallback : string(column, type, cache);
    }

    template <typename Cache = NoCache>
    std::optional<QString> optText(int column, Cache* cache = nullptr) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            return std::nullopt;
        return string(column, type, cache);
    }

    // A present value of that type as text.
    template <typename Cache = NoCache>
    QString string(int column, int type, Cache* cache = nullptr) const
    {
        if (type != SQLITE_TEXT)
            return value(column, type).toString();
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        const int size = sqlite3_column_bytes(m_statement, column);
        if constexpr (std::is_same_v<Cache, NoCache>)
            return QString::fromUtf8(chars, size);
        else
            return cache->text(chars, size);
    }

    // A required text that is `same` when its bytes spell it (an update stamp equal to the
    // creation stamp), so that the two share one string.
    QString requiredOrSame(int column, const char* name, const QString& same) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            missing(name);
        if (type != SQLITE_TEXT)
            return value(column, type).toString();
        const auto* chars = reinterpret_cast<const unsigned char*>(sqlite3_column_text(m_statement, column));
        const int size = sqlite3_column_bytes(m_statement, column);
        if (same.size() == size) {
            const ushort* units = same.utf16();
            int at = 0;
            while (at < size && chars[at] < 0x80 && units[at] == chars[at])
                ++at;
            if (at == size)
                return same;
        }
        return QString::fromUtf8(reinterpret_cast<const char*>(chars), size);
    }

    // A present value as a number; ok is false for text that is not one. NULL is not a number.
    double number(int column, bool& ok) const
    {
        const int type = typeOf(column);
        switch (type) {
        case SQLITE_FLOAT:
            ok = true;
            return sqlite3_column_double(m_statement, column);
        case SQLITE_INTEGER:
            ok = true;
            return static_cast<double>(sqlite3_column_int64(m_statement, column));
        case SQLITE_NULL:
            ok = false;
            return 0.0;
        default:
            return value(column, type).toDouble(&ok);
        }
    }

    double real(int column, double fallback = 0.0) const
    {
        bool ok = false;
        const double result = number(column, ok);
        return ok ? result : fallback;
    }

    int integer(int column, int fallback = 0) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            return fallback;
        bool ok = false;
        const QVariant stored = value(column, type);
        const int whole = stored.toInt(&ok);
        if (ok)
            return whole;
        const double asReal = stored.toDouble(&ok);
        return ok ? static_cast<int>(asReal) : fallback;
    }

    // Stored booleans are 1 or 0: true only for the value 1; NULL gives the fallback.
    bool flag(int column, bool fallback) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            return fallback;
        bool ok = false;
        const int stored = value(column, type).toInt(&ok);
        return ok && stored == 1;
    }

private:
    // The value as Qt's SQLite driver holds it (default numerical precision).
    QVariant value(int column, int type) const
    {
        switch (type) {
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
            return QVariant(string(column, type));
        }
    }

    [[noreturn]] static void missing(const char* name)
    {
        throw RecordError(QStringLiteral("Falta la columna requerida: ") + QLatin1String(name));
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

// A row's sort key: its first twelve UTF-16 units packed into three words (missing units are
// zero), so that nearly every comparison is a few integer compares. Keys that tie on those and
// do not fit them are compared in full.
struct SortKey {
    std::array<quint64, 3> words{};
    qsizetype length = 0;
    qsizetype row = 0;
};

constexpr qsizetype kPackedUnits = 12;

SortKey sortKeyOf(const QString& text, qsizetype row)
{
    SortKey key;
    key.length = text.size();
    key.row = row;
    const ushort* units = text.utf16();
    for (qsizetype at = 0; at < std::min(key.length, kPackedUnits); ++at)
        key.words[static_cast<size_t>(at / 4)] |= quint64(units[at]) << (16 * (3 - at % 4));
    return key;
}

// The order of `rows` by a text key, latest first, as a stable sort on QString::compare gives
// it (equal keys keep table order): position i of the result is the row that goes there.
template <typename T, typename KeyOf>
std::vector<qsizetype> latestFirstOrder(const QList<T>& rows, KeyOf keyOf)
{
    std::vector<SortKey> keys;
    keys.reserve(static_cast<size_t>(rows.size()));
    for (qsizetype row = 0; row < rows.size(); ++row)
        keys.push_back(sortKeyOf(keyOf(rows.at(row)), row));
    std::stable_sort(keys.begin(), keys.end(), [&rows, &keyOf](const SortKey& a, const SortKey& b) {
        if (a.words != b.words)
            return a.words > b.words;
        if (a.length <= kPackedUnits && b.length <= kPackedUnits)
            return a.length > b.length;
        return QString::compare(keyOf(rows.at(a.row)), keyOf(rows.at(b.row))) > 0;
    });
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const SortKey& key : keys)
        order.push_back(key.row);
    return order;
}

// Puts each row at its place in `order` within the list itself, following the permutation's
// cycles: every record is moved once and no second list is built.
template <typename T>
void arrange(QList<T>& rows, std::vector<qsizetype> order)
{
    T* const items = rows.data();
    for (qsizetype start = 0; start < qsizetype(order.size()); ++start) {
        if (order[size_t(start)] == start)
            continue;
        T held = std::move(items[start]);
        qsizetype place = start;
        while (order[size_t(place)] != start) {
            const qsizetype from = order[size_t(place)];
            // The next record of the cycle is somewhere else in the list: fetch it meanwhile.
            const char* upcoming = reinterpret_cast<const char*>(items + order[size_t(from)]);
            for (size_t offset = 0; offset < sizeof(T); offset += 64)
                __builtin_prefetch(upcoming + offset, 1);
            items[place] = std::move(items[from]);
            order[size_t(place)] = place;
            place = from;
        }
        items[place] = std::move(held);
        order[size_t(place)] = place;
    }
}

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

    // Shared across the whole table: the rooms, states, origins, plans and seasons (a handful
    // of values each). Shared with the previous row: a guest's and a day's texts, which repeat
    // in neighbouring rows. An unchanged stay's update stamp shares its creation stamp.
    SharedTexts roomIds, roomNumbers, states, planIds, planNames, seasonIds, seasonNames, origins;
    PreviousText guestIds, guestNames, guestPhones, checkIns, checkOuts;

    const QString defaultGuestName = QStringLiteral("Huésped");
    const QString defaultStatus = QStringLiteral("confirmed");
    QList<Reservation> list;
    list.reserve(expected);
    while (row.next()) {
        Reservation& r = list.emplace_back();
        r.id = row.required(id, "id");
        r.reservationCode = row.required(code, "reservation_code");
        r.guestId = row.required(guestId, "guest_id", &guestIds);
        r.guestName = row.text(guestName, defaultGuestName, &guestNames);
        r.guestPhone = row.text(guestPhone, QString(), &guestPhones);
        r.roomId = row.required(roomId, "room_id", &roomIds);
        r.roomNumber = row.text(roomNumber, QString(), &roomNumbers);
        r.checkInDate = row.required(checkIn, "check_in_date", &checkIns);
        r.checkOutDate = row.required(checkOut, "check_out_date", &checkOuts);
        r.nights = row.integer(nights, 1);
        r.adults = row.integer(adults, 2);
        r.children = row.integer(children);
        r.roomRate = row.real(roomRate, 50.0);
        r.totalAmount = row.real(totalAmount, 50.0);
        r.paidAmount = row.real(paidAmount);
        r.status = row.text(status, defaultStatus, &states);
        r.planId = row.optText(planId, &planIds);
        r.planName = row.optText(planName, &planNames);
        r.seasonId = row.optText(seasonId, &seasonIds);
        r.seasonName = row.optText(seasonName, &seasonNames);
        r.notes = row.optText(notes);
        const int originType = row.typeOf(origin);
        r.origin = originType != SQLITE_NULL ? row.string(origin, originType, &origins) : originFromNotes(r.notes);
        r.paymentReceiptPath = row.optText(receipt);
        r.createdAt = row.required(createdAt, "created_at");
        r.updatedAt = row.requiredOrSame(updatedAt, "updated_at", r.createdAt);
        r.isSynced = row.integer(isSynced);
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
        const double amount = row.number(column, ok);
        if (!ok)
            throw RecordError(QStringLiteral("Columna requerida sin importe válido: ") + QLatin1String(name));
        return amount;
    };

    // The few methods and currencies are shared across the table; a stay's payments, which
    // neighbour each other, share its id and day. An unchanged payment's update stamp shares
    // its creation stamp.
    SharedTexts methods, currencies;
    PreviousText reservationIds, dates;

    const QString defaultCurrency = QStringLiteral("USD");
    QList<Payment> list;
    list.reserve(expected);
    while (row.next()) {
        Payment& p = list.emplace_back();
        p.id = row.required(id, "id");
        p.reservationId = row.required(reservationId, "reservation_id", &reservationIds);
        p.method = row.required(method, "method", &methods);
        p.amountUsd = requiredAmount(amountUsd, "amount_usd");
        p.amountOriginal = requiredAmount(amountOriginal, "amount_original");
        p.currency = row.text(currency, defaultCurrency, &currencies);
        p.exchangeRate = row.real(exchangeRate, 1.0);
        p.reference = row.optText(reference);
        p.date = row.required(date, "date", &dates);
        p.notes = row.optText(notes);
        p.createdAt = row.required(createdAt, "created_at");
        p.updatedAt = row.requiredOrSame(updatedAt, "updated_at", p.createdAt);
        p.isSynced = row.integer(isSynced);
    }
    return list;
}

QList<Guest> readGuests(RowCursor& row)
{
    const int id = row.column("id");
    const int firstName = row.column("first_name");
    const int lastName = row.column("last_name");
    const int documentType = row.column("document_type");
    const int documentNumber = row.column("document_number");
    const int email = row.column("email");
    const int phone = row.column("phone");
    const int nationality = row.column("nationality");
    const int address = row.column("address");
    const int isVip = row.column("is_vip");
    const int notes = row.column("notes");
    const int allergies = row.column("allergies");
    const int dietaryPreference = row.column("dietary_preference");
    const int specialConditions = row.column("special_conditions");
    const int birthDate = row.column("birth_date");
    const int createdAt = row.column("created_at");
    const int updatedAt = row.column("updated_at");
    const int isSynced = row.column("is_synced");

    SharedTexts firstNames, documentTypes, nationalities;
    const QString defaultDocumentType = QStringLiteral("V");
    const QString defaultNationality = QStringLiteral("Venezolana");
    QList<Guest> list;
    while (row.next()) {
        Guest& g = list.emplace_back();
        g.id = row.required(id, "id");
        g.firstName = row.required(firstName, "first_name", &firstNames);
        g.lastName = row.required(lastName, "last_name");
        g.documentType = row.text(documentType, defaultDocumentType, &documentTypes);
        g.documentNumber = row.required(documentNumber, "document_number");
        g.email = row.text(email);
        g.phone = row.text(phone);
        g.nationality = row.text(nationality, defaultNationality, &nationalities);
        g.address = row.optText(address);
        g.isVip = row.flag(isVip, false);
        g.notes = row.optText(notes);
        g.allergies = row.optText(allergies);
        g.dietaryPreference = row.optText(dietaryPreference);
        g.specialConditions = row.optText(specialConditions);
        g.birthDate = row.optText(birthDate);
        g.createdAt = row.required(createdAt, "created_at");
        g.updatedAt = row.requiredOrSame(updatedAt, "updated_at", g.createdAt);
        g.isSynced = row.integer(isSynced);
    }
    return list;
}

} // namespace

QList<Reservation> reservations(const QSqlDatabase& db)
{
    const qsizetype expected = Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM reservations"));
    RowCursor row(db, "SELECT * FROM reservations");
    QList<Reservation> list = readReservations(row, expected + kRoomForWrites);
    arrange(list, latestFirstOrder(list, [](const Reservation& r) -> const QString& { return r.checkInDate; }));
    return list;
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
    QList<Payment> list = readPayments(row, expected + kRoomForWrites);
    arrange(list, latestFirstOrder(list, [](const Payment& p) -> const QString& { return p.date; }));
    return list;
}

QList<Payment> paymentsOn(const QSqlDatabase& db, const QString& date)
{
    RowCursor row(db, "SELECT * FROM payments WHERE date = ? ORDER BY rowid", date);
    return readPayments(row, 0);
}

QList<Guest> guests(const QSqlDatabase& db)
{
    RowCursor row(db, "SELECT * FROM guests ORDER BY last_name ASC, first_name ASC");
    return readGuests(row);
}

} // namespace FastRows
