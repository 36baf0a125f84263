#include "providers/StayReload.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "providers/FastRows.h"
#include "providers/ReservationDirectory.h"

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

QList<Guest> withGuests(const QList<Guest>& current, const QList<Guest>& added)
{
    QList<Guest> result;
    result.reserve(current.size() + added.size());
    QList<Guest> adding = added;
    std::stable_sort(adding.begin(), adding.end(), sortsBefore);
    auto from = current.cbegin();
    for (const Guest& guest : std::as_const(adding)) {
        const auto place = std::upper_bound(from, current.cend(), guest, sortsBefore);
        for (; from != place; ++from)
            result.append(*from);
        result.append(guest);
    }
    for (; from != current.cend(); ++from)
        result.append(*from);
    return result;
}

Result read(const QSqlDatabase& db, const Changes& changes, const Base& base)
{
    Result result;
    if (changes.touchesReservations()) {
        DayRows<Reservation> reservations =
            patchReservations(db, base.reservations, changes.reservationIds, &result.reservationDays);
        result.stayFigures = DayFigures::staysOf(reservations, base.today);
        result.directory = ReservationDirectory::narrow(reservations, base.directoryFilter, base.directorySearch);
        result.reservations = std::move(reservations);
    }
    if (!changes.paymentIds.isEmpty()) {
        DayRows<Payment> payments = patchPayments(db, base.payments, changes.paymentIds, &result.paymentDays);
        result.incomeFigures = DayFigures::incomeOf(payments, base.today);
        result.payments = std::move(payments);
    }
    if (changes.rooms)
        result.rooms = Queries::getRooms(db);
    if (changes.guests)
        result.guests = Queries::getGuests(db);
    else if (!changes.addedGuests.isEmpty())
        result.guests = withGuests(base.guests, changes.addedGuests);
    return result;
}

} // namespace StayReload
