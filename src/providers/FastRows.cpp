#include "providers/FastRows.h"

#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"
#include "core/platform/MemoryTuning.h"
#include "models/RowReader.h"
#include "providers/DayTexts.h"
#include "providers/OffThreadRelease.h"
#include "providers/RackIndex.h"
#include "providers/SharedTexts.h"

#include <QSqlDriver>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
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

// One forward-only statement over the worker's connection, stepped row by row. Its values are
// read through a RowCursor, straight from the current row or from a copy of it (CapturedRows).
class Statement {
public:
    Statement(const QSqlDatabase& db, const char* sql) : m_connection(connectionOf(db)), m_sql(sql)
    {
        if (sqlite3_prepare_v2(m_connection, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    // The same with one text parameter bound to the statement's first placeholder.
    Statement(const QSqlDatabase& db, const char* sql, const QString& parameter) : Statement(db, sql)
    {
        const QByteArray utf8 = parameter.toUtf8();
        if (sqlite3_bind_text(m_statement, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Matched like QSqlRecord::indexOf: the first column of that name, case aside. A column that
    // the table lacks has position -1 and reads as absent.
    int column(const char* name) const
    {
        const QString wanted = QLatin1String(name);
        const int count = columnCount();
        for (int i = 0; i < count; ++i) {
            if (wanted.compare(QString::fromUtf8(sqlite3_column_name(m_statement, i)), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    int columnCount() const { return sqlite3_column_count(m_statement); }
    // The current row's value in `column`, to read its type, value and size without going
    // through the connection's lock for each (the connection is only ever used on this thread).
    sqlite3_value* value(int column) const { return sqlite3_column_value(m_statement, column); }
    const char* name(int column) const { return sqlite3_column_name(m_statement, column); }

    bool next()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            fail();
        return false;
    }

    // The current row's values. Each reader asks for a value's type once: every call into SQLite
    // counts over a whole table.
    int type(int column) const { return column >= 0 ? sqlite3_column_type(m_statement, column) : SQLITE_NULL; }
    qint64 whole(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    const char* text(int column) const { return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)); }
    const char* blob(int column) const { return static_cast<const char*>(sqlite3_column_blob(m_statement, column)); }
    // Of a text, after text(); of a blob, after blob().
    int bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }

private:
    [[noreturn]] void fail() const
    {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_connection)) + QStringLiteral(" [")
                            + QString::fromUtf8(m_sql) + QLatin1Char(']'));
    }

    sqlite3* m_connection;
    const char* m_sql;
    sqlite3_stmt* m_statement = nullptr;
};

// The statement's column names, to name a damaged value as the records' fromMap does.
using ColumnNames = std::vector<QByteArray>;

ColumnNames namesOf(const Statement& statement)
{
    ColumnNames names;
    for (int column = 0; column < statement.columnCount(); ++column)
        names.emplace_back(statement.name(column));
    return names;
}

// Rows copied out of a statement as it steps: every column's type and value, the texts and blobs
// in one buffer. Filled on the database worker and turned into records on another thread, so that
// the worker steps on meanwhile. Cleared, it keeps its room for the next rows.
class CapturedRows {
private:
    // Left uninitialised until captured: the copy is the worker's part of every row.
    struct Value {
        union {
            qint64 whole;
            double real;
            size_t offset; // of a text's or a blob's bytes
        };
        int size;
        int type;
    };

public:
    // Room for at most `rows` rows.
    CapturedRows(int columns, qsizetype rows)
        : m_columns(columns),
          m_capacity(rows),
          m_values(new Value[size_t(std::max(columns, 1)) * size_t(std::max<qsizetype>(rows, 1))]),
          m_bytesCapacity(size_t(std::max<qsizetype>(rows, 1)) * 256),
          m_bytes(new char[m_bytesCapacity])
    {
    }

    bool full() const { return m_count == m_capacity; }

    void capture(const Statement& statement)
    {
        Q_ASSERT(!full());
        Value* const values = m_values.get() + size_t(m_count) * size_t(m_columns);
        for (int column = 0; column < m_columns; ++column) {
            Value& value = values[column];
            sqlite3_value* const stepped = statement.value(column);
            value.type = sqlite3_value_type(stepped);
            value.size = 0;
            switch (value.type) {
            case SQLITE_INTEGER:
                value.whole = sqlite3_value_int64(stepped);
                break;
            case SQLITE_FLOAT:
                value.real = sqlite3_value_double(stepped);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void* data = value.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(stepped))
                                                             : sqlite3_value_blob(stepped);
                value.size = sqlite3_value_bytes(stepped);
                value.offset = m_bytesUsed;
                if (value.size > 0) {
                    reserveBytes(size_t(value.size));
                    std::memcpy(m_bytes.get() + m_bytesUsed, data, size_t(value.size));
                    m_bytesUsed += size_t(value.size);
                }
                break;
            }
            default:
                break;
            }
        }
        ++m_count;
    }

    qsizetype rows() const { return m_count; }
    // The table row its first row is (counted from 0 as the rows were stepped).
    qsizetype first() const { return m_first; }
    void setFirst(qsizetype first) { m_first = first; }
    void clear()
    {
        m_count = 0;
        m_bytesUsed = 0;
    }

    // One row of the copy, read as the statement's own row would be.
    class Row {
    public:
        Row(const CapturedRows& rows, qsizetype row) : m_rows(&rows), m_first(row * rows.m_columns) {}
        int type(int column) const { return column >= 0 ? at(column).type : SQLITE_NULL; }
        qint64 whole(int column) const { return at(column).whole; }
        double real(int column) const { return at(column).real; }
        // As SQLite gives them: an empty text is "", an empty blob a null pointer.
        const char* text(int column) const { return at(column).size > 0 ? bytesOf(column) : ""; }
        const char* blob(int column) const { return at(column).size > 0 ? bytesOf(column) : nullptr; }
        int bytes(int column) const { return at(column).size; }

    private:
        const char* bytesOf(int column) const { return m_rows->m_bytes.get() + at(column).offset; }
        const Value& at(int column) const { return m_rows->m_values[static_cast<size_t>(m_first + column)]; }
        const CapturedRows* m_rows;
        qsizetype m_first;
    };

private:
    void reserveBytes(size_t more)
    {
        if (m_bytesUsed + more <= m_bytesCapacity)
            return;
        const size_t capacity = std::max(m_bytesCapacity * 2, m_bytesUsed + more);
        std::unique_ptr<char[]> grown(new char[capacity]);
        std::memcpy(grown.get(), m_bytes.get(), m_bytesUsed);
        m_bytes = std::move(grown);
        m_bytesCapacity = capacity;
    }

    int m_columns;
    qsizetype m_capacity;
    qsizetype m_count = 0;
    qsizetype m_first = 0;
    std::unique_ptr<Value[]> m_values;
    size_t m_bytesCapacity;
    size_t m_bytesUsed = 0;
    std::unique_ptr<char[]> m_bytes;
};

// The values of one row (a Statement's current row or a CapturedRows::Row) read by column
// position. Every value reads as Qt's SQLite driver would give it, so the fields get exactly the
// records' fromMap values.
template <typename Source>
class RowCursor {
public:
    RowCursor(const Source& source, const ColumnNames& names) : m_source(source), m_names(names) {}

    int typeOf(int column) const { return m_source.type(column); }

    // The text readers take a cache of the column's texts where its values repeat (SharedTexts,
    // DayTexts); without one each value is built on its own.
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
            return nonText(column, type);
        const char* chars = m_source.text(column);
        const int size = m_source.bytes(column);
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
            return nonText(column, type);
        const auto* chars = reinterpret_cast<const unsigned char*>(m_source.text(column));
        const int size = m_source.bytes(column);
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

    // A required id or stamp (IdText, StampText), packed straight from the row's bytes.
    template <typename Packed>
    Packed packed(int column, const char* name) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            missing(name);
        if (type != SQLITE_TEXT)
            return Packed(nonText(column, type));
        return Packed::fromUtf8(m_source.text(column), m_source.bytes(column));
    }
    IdText id(int column, const char* name) const { return packed<IdText>(column, name); }
    StampText stamp(int column, const char* name) const { return packed<StampText>(column, name); }

    // A required stamp that is a copy of `same` (read from `sameColumn` of this row) when the two
    // columns hold the same text: an unchanged record's update stamp is its creation stamp.
    StampText stampOrSame(int column, const char* name, int sameColumn, const StampText& same) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_TEXT && typeOf(sameColumn) == SQLITE_TEXT) {
            const int size = m_source.bytes(column);
            if (size == m_source.bytes(sameColumn)
                && (size == 0 || std::memcmp(m_source.text(column), m_source.text(sameColumn), size_t(size)) == 0))
                return same;
        }
        return stamp(column, name);
    }

    // A present value as a number: a stored number or a text that spells one; anything else
    // (NULL included) is a damaged value.
    double number(int column) const
    {
        const int type = typeOf(column);
        bool ok = true;
        double result = 0.0;
        switch (type) {
        case SQLITE_FLOAT:
            result = m_source.real(column);
            break;
        case SQLITE_INTEGER:
            result = static_cast<double>(m_source.whole(column));
            break;
        case SQLITE_TEXT:
            result = value(column, type).toDouble(&ok);
            break;
        default:
            ok = false;
            break;
        }
        if (!ok || !std::isfinite(result))
            damaged(column, "no es un número");
        return result;
    }

    double real(int column, double fallback = 0.0) const
    {
        return typeOf(column) == SQLITE_NULL ? fallback : number(column);
    }

    int integer(int column, int fallback = 0) const
    {
        if (typeOf(column) == SQLITE_NULL)
            return fallback;
        const double result = number(column);
        if (result != std::trunc(result) || result < double(INT_MIN) || result > double(INT_MAX))
            damaged(column, "no es un número entero");
        return static_cast<int>(result);
    }

    // Stored booleans are 1 or 0: true only for the value 1; NULL gives the fallback.
    bool flag(int column, bool fallback) const
    {
        return typeOf(column) == SQLITE_NULL ? fallback : number(column) == 1.0;
    }

    [[noreturn]] void damaged(int column, const char* what) const
    {
        Row::damaged(column >= 0 && size_t(column) < m_names.size() ? m_names[size_t(column)].constData() : "?", what);
    }

private:
    // The value as Qt's SQLite driver holds it (default numerical precision).
    QVariant value(int column, int type) const
    {
        switch (type) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(m_source.whole(column)));
        case SQLITE_FLOAT:
            return QVariant(m_source.real(column));
        case SQLITE_BLOB: {
            const char* data = m_source.blob(column);
            return QVariant(QByteArray(data, m_source.bytes(column)));
        }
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

    // A number stored where a text belongs reads as its text; bytes are a damaged value.
    QString nonText(int column, int type) const
    {
        if (type == SQLITE_BLOB)
            damaged(column, "no es un texto");
        return value(column, type).toString();
    }

    const Source& m_source;
    const ColumnNames& m_names;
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

// A row's sort key: its first twelve UTF-16 units packed into three words (missing units are
// zero), so that nearly every comparison is a few integer compares. Keys that tie on those and
// do not fit them are compared in full.
struct SortKey {
    std::array<quint64, 3> words{};
    qsizetype length = 0;
    qsizetype row = 0;
};

// A large list's order, made beside its records as they are built: each row's day while every
// key is a day in the usual form (the lists' dates are), then the row that goes to each place.
// Their room is taken before the rows are read: taken afterwards, while the lists a load replaces
// are being freed on another thread, the request for it would first merge every block freed so
// far. Keys of any other form are compared as texts once the rows are in.
struct OrderKeys {
    std::vector<quint32> days;
    bool allDays = true;
    std::vector<quint32> order;
};

namespace {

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

// The day a key spells as a Julian day, which orders as the texts do, for a key that is a real day
// in the usual form and nothing more; -1 for any other text (a stamp sorts after its bare day).
qint64 dayCountOf(const QString& text)
{
    const qint64 day = text.size() == 10 ? RackIndex::dayOf(text) : 0;
    return day > 0 ? day : -1;
}

// Puts each row at its place within the list itself, following the permutation's cycles: every
// record is moved once and no second list is built. order[i] is the row that goes to place i;
// each is set to its own place once it is there.
template <typename T>
void arrange(QList<T>& rows, std::vector<quint32>& order)
{
    T* const items = rows.data();
    for (quint32 start = 0; start < quint32(order.size()); ++start) {
        if (order[start] == start)
            continue;
        T held = std::move(items[start]);
        quint32 place = start;
        while (order[place] != start) {
            const quint32 from = order[place];
            // The next record of the cycle is somewhere else in the list: fetch it meanwhile.
            const char* upcoming = reinterpret_cast<const char*>(items + order[from]);
            for (size_t offset = 0; offset < sizeof(T); offset += 64)
                __builtin_prefetch(upcoming + offset, 1);
            items[place] = std::move(items[from]);
            order[place] = place;
            place = from;
        }
        items[place] = std::move(held);
        order[place] = place;
    }
}

// Latest day first, equal days in table order, when the days span at most four centuries: the
// rows are counted into one bucket per day, a stable sort in two passes over them (comparing the
// dates took as long as moving the records into place). False for a wider span.
bool latestDayFirst(const std::vector<quint32>& days, std::vector<quint32>& order)
{
    constexpr quint32 kMostDays = 400 * 366;
    if (days.empty())
        return true;
    const auto [first, last] = std::minmax_element(days.cbegin(), days.cend());
    if (*last - *first >= kMostDays)
        return false;
    const quint32 latest = *last;
    // Where each day's rows start, the latest day first.
    std::vector<quint32> starts(size_t(latest - *first) + 2, 0);
    for (const quint32 day : days)
        ++starts[size_t(latest - day) + 1];
    for (size_t bucket = 1; bucket < starts.size(); ++bucket)
        starts[bucket] += starts[bucket - 1];
    order.resize(days.size());
    for (size_t row = 0; row < days.size(); ++row)
        order[starts[size_t(latest - days[row])]++] = quint32(row);
    return true;
}

// Latest first by a text key, as a stable sort on QString::compare puts them.
template <typename T, typename KeyOf>
void latestTextFirst(const QList<T>& rows, KeyOf keyOf, std::vector<quint32>& order)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(rows.size()));
    for (qsizetype row = 0; row < rows.size(); ++row)
        keys.push_back(sortKeyOf(keyOf(rows.at(row)), row));
    std::sort(keys.begin(), keys.end(), [&rows, &keyOf](const SortKey& a, const SortKey& b) {
        // Word by word: comparing the arrays whole goes through memcmp, a call per comparison.
        for (size_t word = 0; word < a.words.size(); ++word) {
            if (a.words[word] != b.words[word])
                return a.words[word] > b.words[word];
        }
        if (a.length > kPackedUnits || b.length > kPackedUnits) {
            const int compared = QString::compare(keyOf(rows.at(a.row)), keyOf(rows.at(b.row)));
            if (compared != 0)
                return compared > 0;
        } else if (a.length != b.length) {
            return a.length > b.length;
        }
        return a.row < b.row;
    });
    order.resize(keys.size());
    for (size_t place = 0; place < keys.size(); ++place)
        order[place] = quint32(keys[place].row);
}

// Latest first by a text key, as a stable sort on QString::compare puts them (equal keys keep
// table order), from the days kept as the rows were built where every key is one.
template <typename T, typename KeyOf>
QList<T> latestFirst(TableRows<T> read, KeyOf keyOf)
{
    QList<T>& rows = read.rows;
    OrderKeys& keys = *read.keys;
    Q_ASSERT(!keys.allDays || qsizetype(keys.days.size()) == rows.size());
    if (!keys.allDays || !latestDayFirst(keys.days, keys.order))
        latestTextFirst(rows, keyOf, keys.order);
    arrange(rows, keys.order);
    read.keys.reset();
    return std::move(rows);
}

const QString& checkInOf(const Reservation& r)
{
    return r.checkInDate;
}

const QString& dateOf(const Payment& p)
{
    return p.date;
}

// Each reader finds its columns in the statement once, then fills one record per row. Its text
// caches carry over from row to row, so the rows must come to it in table order.
class ReservationReader {
public:
    static constexpr const char* kTable = "reservations";
    explicit ReservationReader(const Statement& statement)
        : id(statement.column("id")), code(statement.column("reservation_code")),
          guestId(statement.column("guest_id")), guestName(statement.column("guest_name")),
          guestPhone(statement.column("guest_phone")), roomId(statement.column("room_id")),
          roomNumber(statement.column("room_number")), checkIn(statement.column("check_in_date")),
          checkOut(statement.column("check_out_date")), nights(statement.column("nights")),
          adults(statement.column("adults")), children(statement.column("children")),
          roomRate(statement.column("room_rate")), totalAmount(statement.column("total_amount")),
          paidAmount(statement.column("paid_amount")), status(statement.column("status")),
          planId(statement.column("plan_id")), planName(statement.column("plan_name")),
          seasonId(statement.column("season_id")), seasonName(statement.column("season_name")),
          notes(statement.column("notes")), origin(statement.column("origin")),
          receipt(statement.column("payment_receipt_path")), createdAt(statement.column("created_at")),
          updatedAt(statement.column("updated_at")), isSynced(statement.column("is_synced"))
    {
    }

    template <typename Source>
    void read(const RowCursor<Source>& row, Reservation& r)
    {
        r.id = row.id(id, "id");
        r.reservationCode = row.required(code, "reservation_code");
        r.guestId = row.id(guestId, "guest_id");
        r.guestName = row.text(guestName, defaultGuestName, &guestNames);
        r.guestPhone = row.text(guestPhone, QString(), &guestPhones);
        r.roomId = row.required(roomId, "room_id", &roomIds);
        r.roomNumber = row.text(roomNumber, QString(), &roomNumbers);
        r.checkInDate = row.required(checkIn, "check_in_date", &checkIns);
        if (!Row::isDate(r.checkInDate))
            row.damaged(checkIn, "no es una fecha");
        r.checkOutDate = row.required(checkOut, "check_out_date", &checkOuts);
        if (!Row::isDate(r.checkOutDate))
            row.damaged(checkOut, "no es una fecha");
        r.nights = row.integer(nights, 1);
        r.adults = row.integer(adults, 2);
        r.children = row.integer(children);
        r.roomRate = row.real(roomRate, 50.0);
        r.totalAmount = row.real(totalAmount, 50.0);
        r.paidAmount = row.real(paidAmount);
        r.status = row.text(status, defaultStatus, &states);
        if (!Reservation::isKnownStatus(r.status))
            row.damaged(status, "estado desconocido");
        r.planId = row.optText(planId, &planIds);
        r.planName = row.optText(planName, &planNames);
        r.seasonId = row.optText(seasonId, &seasonIds);
        r.seasonName = row.optText(seasonName, &seasonNames);
        r.notes = row.optText(notes);
        const int originType = row.typeOf(origin);
        r.origin = originType != SQLITE_NULL ? row.string(origin, originType, &origins) : originFromNotes(r.notes);
        r.paymentReceiptPath = row.optText(receipt);
        r.createdAt = row.stamp(createdAt, "created_at");
        r.updatedAt = row.stampOrSame(updatedAt, "updated_at", createdAt, r.createdAt);
        r.isSynced = row.integer(isSynced);
    }

private:
    const int id, code, guestId, guestName, guestPhone, roomId, roomNumber, checkIn, checkOut, nights, adults,
        children, roomRate, totalAmount, paidAmount, status, planId, planName, seasonId, seasonName, notes, origin,
        receipt, createdAt, updatedAt, isSynced;

    // Shared across the whole table: the rooms, states, origins, plans and seasons (a handful
    // of values each), the days, and a guest's name and phone (a guest's stays lie apart in
    // table order). An unchanged stay's update stamp shares its creation stamp.
    SharedTexts roomIds, roomNumbers, states, planIds, planNames, seasonIds, seasonNames, origins;
    SharedTexts guestNames, guestPhones;
    DayTexts checkIns, checkOuts;

    const QString defaultGuestName = QStringLiteral("Huésped");
    const QString defaultStatus = QStringLiteral("confirmed");
};

class PaymentReader {
public:
    static constexpr const char* kTable = "payments";
    explicit PaymentReader(const Statement& statement)
        : id(statement.column("id")), reservationId(statement.column("reservation_id")),
          method(statement.column("method")), amountUsd(statement.column("amount_usd")),
          amountOriginal(statement.column("amount_original")), currency(statement.column("currency")),
          exchangeRate(statement.column("exchange_rate")), reference(statement.column("reference")),
          date(statement.column("date")), notes(statement.column("notes")),
          createdAt(statement.column("created_at")), updatedAt(statement.column("updated_at")),
          isSynced(statement.column("is_synced"))
    {
    }

    template <typename Source>
    void read(const RowCursor<Source>& row, Payment& p)
    {
        p.id = row.id(id, "id");
        p.reservationId = row.id(reservationId, "reservation_id");
        p.method = row.required(method, "method", &methods);
        p.amountUsd = requiredAmount(row, amountUsd, "amount_usd");
        p.amountOriginal = requiredAmount(row, amountOriginal, "amount_original");
        p.currency = row.text(currency, defaultCurrency, &currencies);
        p.exchangeRate = row.real(exchangeRate, 1.0);
        p.reference = row.optText(reference);
        p.date = row.required(date, "date", &dates);
        if (!Row::isDate(p.date))
            row.damaged(date, "no es una fecha");
        p.notes = row.optText(notes);
        p.createdAt = row.stamp(createdAt, "created_at");
        p.updatedAt = row.stampOrSame(updatedAt, "updated_at", createdAt, p.createdAt);
        p.isSynced = row.integer(isSynced);
    }

private:
    template <typename Source>
    static double requiredAmount(const RowCursor<Source>& row, int column, const char* name)
    {
        if (row.typeOf(column) == SQLITE_NULL)
            throw RecordError(QStringLiteral("Columna requerida sin importe válido: ") + QLatin1String(name));
        return row.number(column);
    }

    const int id, reservationId, method, amountUsd, amountOriginal, currency, exchangeRate, reference, date, notes,
        createdAt, updatedAt, isSynced;

    // The few methods and currencies and the days are shared across the table. An unchanged
    // payment's update stamp shares its creation stamp.
    SharedTexts methods, currencies;
    DayTexts dates;

    const QString defaultCurrency = QStringLiteral("USD");
};

class GuestReader {
public:
    static constexpr const char* kTable = "guests";
    explicit GuestReader(const Statement& statement)
        : id(statement.column("id")), firstName(statement.column("first_name")),
          lastName(statement.column("last_name")), documentType(statement.column("document_type")),
          documentNumber(statement.column("document_number")), email(statement.column("email")),
          phone(statement.column("phone")), nationality(statement.column("nationality")),
          address(statement.column("address")), isVip(statement.column("is_vip")), notes(statement.column("notes")),
          allergies(statement.column("allergies")), dietaryPreference(statement.column("dietary_preference")),
          specialConditions(statement.column("special_conditions")), birthDate(statement.column("birth_date")),
          createdAt(statement.column("created_at")), updatedAt(statement.column("updated_at")),
          isSynced(statement.column("is_synced"))
    {
    }

    template <typename Source>
    void read(const RowCursor<Source>& row, Guest& g)
    {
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

private:
    const int id, firstName, lastName, documentType, documentNumber, email, phone, nationality, address, isVip, notes,
        allergies, dietaryPreference, specialConditions, birthDate, createdAt, updatedAt, isSynced;

    SharedTexts firstNames, documentTypes, nationalities;
    const QString defaultDocumentType = QStringLiteral("V");
    const QString defaultNationality = QStringLiteral("Venezolana");
};

// What is done with each record once it is built: nothing, or its sort key kept.
struct NothingMore {
    template <typename T>
    void operator()(const T&, qsizetype) const
    {
    }
};

// Each row's day kept, until a key is not a day.
template <typename T>
auto keepingDays(OrderKeys& keys, const QString& (*keyOf)(const T&))
{
    return [&keys, keyOf](const T& record, qsizetype) {
        if (!keys.allDays)
            return;
        const qint64 day = dayCountOf(keyOf(record));
        if (day < 0)
            keys.allDays = false;
        else
            keys.days.push_back(quint32(day));
    };
}

// One row into its record; a failure names the table and the row's id, as the queries' lists do.
template <typename Reader, typename Source, typename T>
void readOne(Reader& reader, const RowCursor<Source>& row, T& record)
{
    try {
        reader.read(row, record);
    } catch (const RecordError& error) {
        throw RecordError::inRow(error, Reader::kTable, record.id);
    }
}

// Every row of `statement` into a record of `list`, on this thread.
template <typename Reader, typename T, typename Built = NothingMore>
void readHere(Statement& statement, QList<T>& list, Built built = {})
{
    Reader reader(statement);
    const ColumnNames names = namesOf(statement);
    const RowCursor<Statement> row(statement, names);
    while (statement.next()) {
        readOne(reader, row, list.emplace_back());
        built(list.constLast(), list.size() - 1);
    }
}

// Batches of captured rows between the thread that steps a statement and the one that turns
// them into records. At most kBatchesInFlight exist: the stepping waits for one to come back
// when the records fall behind.
class BatchHandoff {
public:
    static constexpr qsizetype kBatchRows = 1024;

    explicit BatchHandoff(int columns) : m_columns(columns) {}

    // Stepping side.
    std::unique_ptr<CapturedRows> emptyBatch()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty() || m_made < kBatchesInFlight; });
        if (m_free.empty()) {
            ++m_made;
            return std::make_unique<CapturedRows>(m_columns, kBatchRows);
        }
        std::unique_ptr<CapturedRows> batch = std::move(m_free.back());
        m_free.pop_back();
        return batch;
    }
    void hand(std::unique_ptr<CapturedRows> batch)
    {
        batch->setFirst(m_handed);
        m_handed += batch->rows();
        {
            const std::lock_guard lock(m_mutex);
            m_full.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
    void end()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    // The records failed: stepping on is of no use.
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    // Rows handed so far.
    qsizetype handed() const { return m_handed; }

    // Converting side. nullptr once every batch has been taken and the stepping has ended. While
    // no batch is ready, `idle` is called for as long as it finds work.
    template <typename Idle>
    std::unique_ptr<CapturedRows> nextBatch(Idle idle)
    {
        std::unique_lock lock(m_mutex);
        while (m_full.empty() && !m_ended) {
            lock.unlock();
            const bool worked = idle();
            lock.lock();
            if (!worked)
                break;
        }
        m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty())
            return nullptr;
        std::unique_ptr<CapturedRows> batch = std::move(m_full.front());
        m_full.pop_front();
        return batch;
    }
    void giveBack(std::unique_ptr<CapturedRows> batch)
    {
        batch->clear();
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
    // A batch the converting side keeps rather than giving back: another may be made for it.
    void keep()
    {
        {
            const std::lock_guard lock(m_mutex);
            --m_made;
        }
        m_changed.notify_all();
    }
    void stop() { m_stopped.store(true, std::memory_order_relaxed); }

private:
    // Enough for two builders to have one each while the worker fills the next ones.
    static constexpr int kBatchesInFlight = 6;

    const int m_columns;
    qsizetype m_handed = 0; // stepping side only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CapturedRows>> m_full;
    std::vector<std::unique_ptr<CapturedRows>> m_free;
    int m_made = 0;
    bool m_ended = false;
    std::atomic<bool> m_stopped = false;
};

// Every row of `statement` captured and handed over in batches, until the rows end or the
// records have failed. Answers the failure of a step, if one failed.
std::exception_ptr stepInto(Statement& statement, BatchHandoff& handoff)
{
    try {
        std::unique_ptr<CapturedRows> batch = handoff.emptyBatch();
        while (!handoff.stopped() && statement.next()) {
            batch->capture(statement);
            if (batch->full()) {
                handoff.hand(std::move(batch));
                batch = handoff.emptyBatch();
            }
        }
        if (batch->rows() > 0)
            handoff.hand(std::move(batch));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A thread that builds records, named as such; false when none is to be had (Qt has said why).
bool startBuilder(QThread& thread)
{
    thread.setObjectName(QStringLiteral("tavelo-rows"));
    thread.start();
    return thread.isRunning() || thread.isFinished();
}

// The same as readHere for a whole large table, with the records built on a thread of their own
// while this one steps on: stepping SQLite and building the records' texts then take about the
// time of the slower of the two instead of both. The first failure in table order is thrown, as
// readHere would: a record's before a later row's step.
template <typename Reader, typename T, typename Built = NothingMore>
void readAlongside(Statement& statement, QList<T>& list, Built built = {})
{
    Reader reader(statement);
    const ColumnNames names = namesOf(statement);
    BatchHandoff handoff(statement.columnCount());
    std::exception_ptr recordFailure;
    std::unique_ptr<QThread> building(QThread::create([&reader, &names, &list, &built, &handoff, &recordFailure] {
        // Lists the store replaces meanwhile are freed here while no rows are waiting.
        OffThreadRelease::FreeingWhileIdle freeing;
        while (std::unique_ptr<CapturedRows> batch = handoff.nextBatch([&freeing] { return freeing.freeSome(); })) {
            if (!recordFailure) {
                try {
                    for (qsizetype at = 0; at < batch->rows(); ++at) {
                        const CapturedRows::Row captured(*batch, at);
                        readOne(reader, RowCursor<CapturedRows::Row>(captured, names), list.emplace_back());
                        built(list.constLast(), list.size() - 1);
                    }
                } catch (...) {
                    recordFailure = std::current_exception();
                    handoff.stop();
                }
            }
            handoff.giveBack(std::move(batch));
        }
    }));
    if (!startBuilder(*building)) {
        // Every record built here, as for a small read, rather than a worker left waiting for
        // batches that nothing takes.
        readHere<Reader>(statement, list, built);
        return;
    }
    const std::exception_ptr stepFailure = stepInto(statement, handoff);
    handoff.end();
    building->wait();
    if (recordFailure)
        std::rethrow_exception(recordFailure);
    if (stepFailure)
        std::rethrow_exception(stepFailure);
}

// The first failure in table order among the records that builders built at once.
class FirstFailure {
public:
    // Whether a row at `row` or later is still worth building.
    bool before(qsizetype row) const { return row < m_row.load(std::memory_order_relaxed); }
    void keep(qsizetype row, std::exception_ptr failure)
    {
        const std::lock_guard lock(m_mutex);
        if (row < m_row.load(std::memory_order_relaxed)) {
            m_row.store(row, std::memory_order_relaxed);
            m_failure = std::move(failure);
        }
    }
    std::exception_ptr failure() const { return m_failure; }

private:
    std::mutex m_mutex;
    std::atomic<qsizetype> m_row = std::numeric_limits<qsizetype>::max();
    std::exception_ptr m_failure;
};

// How many threads build a large table's records: two where the processors leave room for them
// beside the worker, the UI thread and the one that faults the records' pages in.
int builderCount()
{
    return QThread::idealThreadCount() >= 4 ? 2 : 1;
}

// A whole large table of `expected` rows (its count just before) into `rows`, each record built
// in its place by whichever builder takes its batch, and its day kept in `keys` at the same place:
// with two builders, the records are no longer the slower side of the read. Rows past `expected`
// (a write between the count and the read) are built here once the builders are done, in table
// order after the others; places left over are dropped. The first failure in table order is
// thrown, a record's before a later row's step.
template <typename Reader, typename T>
void readIntoPlaces(Statement& statement, qsizetype expected, QList<T>& rows, OrderKeys& keys,
                    const QString& (*keyOf)(const T&))
{
    rows.resize(expected);
    keys.days.resize(size_t(expected));
    const ColumnNames names = namesOf(statement);
    BatchHandoff handoff(statement.columnCount());
    FirstFailure failure;
    std::atomic<bool> notAllDays = false;
    T* const places = rows.data();
    quint32* const days = keys.days.data();
    // Past the places: kept whole for this thread, each batch with the table row it starts at.
    std::mutex pastMutex;
    std::vector<std::unique_ptr<CapturedRows>> past;

    // A built record's day, at its row's place among the days.
    const auto keepDay = [&notAllDays, keyOf](const T& record, quint32& place) {
        const qint64 day = dayCountOf(keyOf(record));
        if (day < 0)
            notAllDays.store(true, std::memory_order_relaxed);
        else
            place = quint32(day);
    };
    const auto build = [&](Reader& reader, const CapturedRows& batch) {
        for (qsizetype at = 0; at < batch.rows(); ++at) {
            const qsizetype row = batch.first() + at;
            if (!failure.before(row))
                return;
            T& record = places[row];
            try {
                readOne(reader, RowCursor<CapturedRows::Row>(CapturedRows::Row(batch, at), names), record);
            } catch (...) {
                failure.keep(row, std::current_exception());
                handoff.stop();
                return;
            }
            keepDay(record, days[row]);
        }
    };
    const auto builder = [&](Reader* reader) {
        OffThreadRelease::FreeingWhileIdle freeing;
        while (std::unique_ptr<CapturedRows> batch = handoff.nextBatch([&freeing] { return freeing.freeSome(); })) {
            if (batch->first() + batch->rows() > expected) {
                {
                    const std::lock_guard lock(pastMutex);
                    past.push_back(std::move(batch));
                }
                handoff.keep();
                continue;
            }
            if (failure.before(batch->first()))
                build(*reader, *batch);
            handoff.giveBack(std::move(batch));
        }
    };
    // Each builder its own reader (its text caches are its own), found in the statement here.
    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<std::unique_ptr<QThread>> builders;
    for (int made = 0; made < builderCount(); ++made) {
        readers.push_back(std::make_unique<Reader>(statement));
        builders.push_back(std::unique_ptr<QThread>(QThread::create(builder, readers.back().get())));
        if (!startBuilder(*builders.back())) {
            builders.pop_back();
            break;
        }
    }
    if (builders.empty()) {
        rows.clear();
        keys.days.clear();
        readHere<Reader>(statement, rows, keepingDays(keys, keyOf));
        return;
    }
    const std::exception_ptr stepFailure = stepInto(statement, handoff);
    handoff.end();
    for (const std::unique_ptr<QThread>& thread : builders)
        thread->wait();
    const qsizetype stepped = handoff.handed();
    if (!failure.failure() && !stepFailure && stepped != expected) {
        // The count no longer holds: the places the table no longer fills go, and the rows past
        // them are built onto the end, the part of a batch that had its places first.
        rows.resize(std::min(stepped, expected));
        keys.days.resize(size_t(stepped));
        std::sort(past.begin(), past.end(), [](const auto& a, const auto& b) { return a->first() < b->first(); });
        Reader reader(statement);
        for (const std::unique_ptr<CapturedRows>& batch : past) {
            for (qsizetype at = 0; at < batch->rows(); ++at) {
                const qsizetype row = batch->first() + at;
                T& record = row < expected ? rows[row] : rows.emplace_back();
                readOne(reader, RowCursor<CapturedRows::Row>(CapturedRows::Row(*batch, at), names), record);
                keepDay(record, keys.days[size_t(row)]);
            }
        }
    }
    if (notAllDays.load(std::memory_order_relaxed)) {
        keys.allDays = false;
        keys.days.clear();
    }
    if (const std::exception_ptr recordFailure = failure.failure())
        std::rethrow_exception(recordFailure);
    if (stepFailure)
        std::rethrow_exception(stepFailure);
}

// A whole large table in table order, each row's day kept as its record is built. Room for
// the records and for their order is taken from the table's count before the read (later writes
// never add to this array: the list keeps the days they read again apart, DayRows), and its pages
// are faulted in on another thread meanwhile, ahead of the builders.
template <typename Reader, typename T>
TableRows<T> readInTableOrder(const QSqlDatabase& db, const char* countSql, const char* sql,
                              const QString& (*keyOf)(const T&))
{
    const qsizetype expected = Sql::scalarInt(db, QString::fromLatin1(countSql));
    Statement statement(db, sql);
    TableRows<T> read{{}, std::make_shared<OrderKeys>()};
    read.rows.reserve(expected);
    read.keys->days.reserve(size_t(expected));
    read.keys->order.reserve(size_t(expected));
    const MemoryTuning::PagesFaultedAhead ahead(
        {{read.rows.constData(), size_t(read.rows.capacity()) * sizeof(T)},
         {read.keys->days.data(), read.keys->days.capacity() * sizeof(quint32)},
         {read.keys->order.data(), read.keys->order.capacity() * sizeof(quint32)}});
    readIntoPlaces<Reader>(statement, expected, read.rows, *read.keys, keyOf);
    return read;
}

} // namespace

TableRows<Reservation> reservationsInTableOrder(const QSqlDatabase& db)
{
    return readInTableOrder<ReservationReader>(db, "SELECT COUNT(*) FROM reservations", "SELECT * FROM reservations",
                                               &checkInOf);
}

QList<Reservation> inListOrder(TableRows<Reservation> read)
{
    return latestFirst(std::move(read), &checkInOf);
}

QList<Reservation> reservations(const QSqlDatabase& db)
{
    return inListOrder(reservationsInTableOrder(db));
}

QList<Reservation> reservationsOn(const QSqlDatabase& db, const QString& checkInDate)
{
    Statement statement(db, "SELECT * FROM reservations WHERE check_in_date = ? ORDER BY rowid", checkInDate);
    QList<Reservation> list;
    readHere<ReservationReader>(statement, list);
    return list;
}

TableRows<Payment> paymentsInTableOrder(const QSqlDatabase& db)
{
    return readInTableOrder<PaymentReader>(db, "SELECT COUNT(*) FROM payments", "SELECT * FROM payments", &dateOf);
}

QList<Payment> inListOrder(TableRows<Payment> read)
{
    return latestFirst(std::move(read), &dateOf);
}

QList<Payment> payments(const QSqlDatabase& db)
{
    return inListOrder(paymentsInTableOrder(db));
}

QList<Payment> paymentsOn(const QSqlDatabase& db, const QString& date)
{
    Statement statement(db, "SELECT * FROM payments WHERE date = ? ORDER BY rowid", date);
    QList<Payment> list;
    readHere<PaymentReader>(statement, list);
    return list;
}

const char* reservationsOfDayStatement()
{
    // Latest check-in first, equal dates in table order, as the whole list is. One search per
    // reason a stay is shown (each has its index), so the read does not grow with the history.
    return "SELECT * FROM reservations WHERE rowid IN ("
           "SELECT rowid FROM reservations WHERE check_out_date >= ?1"
           " UNION SELECT rowid FROM reservations WHERE status = 'checked_in'"
           " UNION SELECT rowid FROM reservations WHERE substr(created_at, 1, 10) = ?1"
           " UNION SELECT rowid FROM reservations WHERE check_in_date >= coalesce((SELECT check_in_date"
           " FROM reservations ORDER BY check_in_date DESC LIMIT 1 OFFSET 31), ''))"
           " ORDER BY check_in_date DESC, rowid";
}

QList<Reservation> reservationsOfDay(const QSqlDatabase& db, const QString& day)
{
    Statement statement(db, reservationsOfDayStatement(), day);
    QList<Reservation> list;
    readHere<ReservationReader>(statement, list);
    return list;
}

QList<Payment> paymentsOfDay(const QSqlDatabase& db, const QString& day)
{
    // The day's payments are dated from the day on to the next one, with or without a time.
    Statement statement(db,
                        "SELECT * FROM payments WHERE date >= ?1 AND date < date(?1, '+1 day')"
                        " ORDER BY date DESC, rowid",
                        day);
    QList<Payment> list;
    readHere<PaymentReader>(statement, list);
    return list;
}

QList<Guest> guests(const QSqlDatabase& db)
{
    Statement statement(db, "SELECT * FROM guests ORDER BY last_name ASC, first_name ASC");
    QList<Guest> list;
    readAlongside<GuestReader>(statement, list);
    return list;
}

} // namespace FastRows
