#include "providers/StayReload.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "providers/FastRows.h"

#include <algorithm>
#include <utility>

namespace StayReload {

namespace {

// The keys the changed rows have in the database now (none for a deleted row).
QStringList storedKeys(const QSqlDatabase& db, const char* sql, const QStringList& ids)
{
    QStringList keys;
    for (const QString& id : ids) {
        const QList<QVariantMap> rows = Sql::select(db, QString::fromLatin1(sql), {id});
        for (const QVariantMap& row : rows)
            keys << row.value(QStringLiteral("k")).toString();
    }
    return keys;
}

// The keys, newest first, each once.
void sortKeys(QStringList& keys)
{
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) > 0; });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// `current` is sorted by key, descending, table order among equal keys. Every day whose key is one
// the changed rows had before or have now gets that key's rows as stored now (read in table order
// by `readBlock`); the other days keep their rows, shared with `current`.
template <typename T, typename ReadBlock>
DayRows<T> patchSorted(const DayRows<T>& current, const QStringList& ids, QStringList keys, ReadBlock readBlock,
                       QStringList* readKeys)
{
    for (const T& row : current) {
        for (const QString& id : ids) {
            if (row.id == id) {
                keys << DayOf<T>::of(row);
                break;
            }
        }
    }
    sortKeys(keys);
    if (readKeys)
        *readKeys = keys;
    DayRows<T> result = current;
    for (const QString& key : std::as_const(keys))
        result.replaceDay(key, readBlock(key));
    return result;
}

} // namespace

DayRows<Reservation> patchReservations(const QSqlDatabase& db, const DayRows<Reservation>& current,
                                       const QStringList& ids, QStringList* readDays)
{
    const QStringList keys =
        storedKeys(db, "SELECT check_in_date AS k FROM reservations WHERE id = ?", ids);
    return patchSorted(
        current, ids, keys, [&db](const QString& day) { return FastRows::reservationsOn(db, day); }, readDays);
}

DayRows<Payment> patchPayments(const QSqlDatabase& db, const DayRows<Payment>& current, const QStringList& ids,
                               QStringList* readDays)
{
    const QStringList keys = storedKeys(db, "SELECT date AS k FROM payments WHERE id = ?", ids);
    return patchSorted(
        current, ids, keys, [&db](const QString& day) { return FastRows::paymentsOn(db, day); }, readDays);
}

namespace {

// The database's text order (bytes of UTF-8): code point order, which UTF-16 units give except
// that surrogates sort above U+E000..U+FFFF.
int compareStored(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype at = 0; at < common; ++at) {
        char16_t x = a.at(at).unicode();
        char16_t y = b.at(at).unicode();
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = char16_t(x >= 0xE000 ? x - 0x800 : x + 0x2000);
            y = char16_t(y >= 0xE000 ? y - 0x800 : y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool sortsBefore(const Guest& a, const Guest& b)
{
    const int last = compareStored(a.lastName, b.lastName);
    return last != 0 ? last < 0 : compareStored(a.firstName, b.firstName) < 0;
}

} // namespace

GuestList withGuests(const GuestList& current, const QList<Guest>& added)
{
    GuestList result = current;
    QList<Guest> adding = added;
    std::stable_sort(adding.begin(), adding.end(), sortsBefore);
    qsizetype from = 0;
    for (const Guest& guest : std::as_const(adding)) {
        const auto place = std::upper_bound(result.cbegin() + from, result.cend(), guest, sortsBefore);
        from = place - result.cbegin();
        // A list read after the write (a load's) holds the guest already, among those of its names.
        bool listed = false;
        for (qsizetype row = from - 1; row >= 0 && !sortsBefore(result.at(row), guest) && !listed; --row)
            listed = result.at(row).id == guest.id;
        if (!listed)
            result.insert(from++, guest);
    }
    return result;
}

namespace {

// The day each row is filed under now, and those days' rows, latest day first.
template <typename T, typename ReadBlock>
QList<DayRead<T>> readStoredDays(const QSqlDatabase& db, const char* sql, const QStringList& ids,
                                 QHash<QString, QString>& dayOf, ReadBlock readBlock)
{
    QStringList days;
    for (const QString& id : ids) {
        const QList<QVariantMap> rows = Sql::select(db, QString::fromLatin1(sql), {id});
        if (rows.isEmpty())
            continue;
        const QString day = rows.constFirst().value(QStringLiteral("k")).toString();
        dayOf.insert(id, day);
        days << day;
    }
    sortKeys(days);
    QList<DayRead<T>> read;
    read.reserve(days.size());
    for (const QString& day : std::as_const(days))
        read.append({day, readBlock(day)});
    return read;
}

template <typename T>
Patched<T> patchedWith(const DayRows<T>& current, const QList<DayRead<T>>& days)
{
    Patched<T> result;
    result.list = current;
    for (const DayRead<T>& day : days) {
        result.before << current.rowsOn(day.day);
        result.after << day.rows;
        result.days << day.day;
        result.list.replaceDay(day.day, day.rows);
    }
    return result;
}

template <typename T>
bool covers(const DayRows<T>& current, const QStringList& ids, const QStringList& added,
            const QHash<QString, QString>& dayOf)
{
    for (const QString& id : ids) {
        if (added.contains(id))
            continue;
        const auto day = dayOf.constFind(id);
        if (day == dayOf.constEnd())
            return false; // no longer stored
        const qsizetype block = current.blockOf(*day);
        if (block >= current.dayCount() || current.dayAt(block) != *day)
            return false;
        const qsizetype first = current.dayStart(block);
        bool found = false;
        for (qsizetype at = first; at < first + current.dayRows(block) && !found; ++at)
            found = current.at(at).id == id;
        if (!found)
            return false;
    }
    return true;
}

} // namespace

Read readDays(const QSqlDatabase& db, const Changes& changes)
{
    Read read;
    read.reservationDays = readStoredDays<Reservation>(
        db, "SELECT check_in_date AS k FROM reservations WHERE id = ?", changes.reservationIds, read.reservationDayOf,
        [&db](const QString& day) { return FastRows::reservationsOn(db, day); });
    read.paymentDays = readStoredDays<Payment>(db, "SELECT date AS k FROM payments WHERE id = ?", changes.paymentIds,
                                               read.paymentDayOf,
                                               [&db](const QString& day) { return FastRows::paymentsOn(db, day); });
    if (changes.rooms)
        read.rooms = Queries::getRooms(db);
    if (changes.guests)
        read.guests = GuestList(Queries::getGuests(db));
    return read;
}

Patched<Reservation> patched(const DayRows<Reservation>& current, const QList<DayRead<Reservation>>& days)
{
    return patchedWith(current, days);
}

Patched<Payment> patched(const DayRows<Payment>& current, const QList<DayRead<Payment>>& days)
{
    return patchedWith(current, days);
}

bool readCovers(const DayRows<Reservation>& current, const QStringList& ids, const QStringList& added,
                const QHash<QString, QString>& dayOf)
{
    return covers(current, ids, added, dayOf);
}

bool readCovers(const DayRows<Payment>& current, const QStringList& ids, const QStringList& added,
                const QHash<QString, QString>& dayOf)
{
    return covers(current, ids, added, dayOf);
}

} // namespace StayReload
