#include "providers/StayReload.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "providers/FastRows.h"
#include "providers/ReservationDirectory.h"
#include "providers/SortedRowsPatch.h"

#include <algorithm>
#include <atomic>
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

// Puts `block` (the rows of `key`) in place of that key's rows in `rows`, which nothing else holds.
template <typename T, typename KeyOf>
void replaceBlock(QList<T>& rows, const QString& key, QList<T> block, KeyOf keyOf)
{
    const auto [first, end] = SortedRowsPatch::blockOf(std::as_const(rows), key, keyOf);
    const qsizetype had = end - first;
    const qsizetype kept = std::min(had, block.size());
    if (block.size() > had)
        rows.insert(first + had, block.size() - had, T());
    else if (had > block.size())
        rows.remove(first + kept, had - kept);
    std::move(block.begin(), block.end(), rows.begin() + first);
}

// `current` is sorted by key, descending, table order among equal keys. Every block of rows whose
// key is one the changed rows had before or have now is replaced by that key's rows as stored
// now (read in table order by `readBlock`); the other rows are kept as they are.
template <typename T, typename KeyOf, typename ReadBlock>
QList<T> patchSorted(const QList<T>& current, const QStringList& ids, QStringList keys, KeyOf keyOf,
                     ReadBlock readBlock, QStringList* readKeys, Spare<T>* spare)
{
    for (const T& row : current) {
        for (const QString& id : ids) {
            if (row.id == id) {
                keys << keyOf(row);
                break;
            }
        }
    }
    sortKeys(keys);
    if (readKeys)
        *readKeys = keys;

    // The spare's reference may have been the last but one until a moment ago (a model's copy
    // dropped on the pool): what that thread read of the rows happened before its drop.
    if (spare && spare->rows.isDetached()) {
        std::atomic_thread_fence(std::memory_order_acquire);
        QStringList stale = keys + spare->staleKeys;
        sortKeys(stale);
        QList<T> rows = std::exchange(spare->rows, {});
        for (const QString& key : std::as_const(stale))
            replaceBlock(rows, key, readBlock(key), keyOf);
        return rows;
    }

    QList<QList<T>> blocks;
    qsizetype added = 0;
    for (const QString& key : std::as_const(keys)) {
        blocks << readBlock(key);
        added += blocks.last().size();
    }

    QList<T> result;
    result.reserve(current.size() + added + FastRows::kRoomForWrites);
    qsizetype next = 0;
    const auto flushBefore = [&](const QString* key) {
        while (next < keys.size() && (!key || QString::compare(keys.at(next), *key) > 0)) {
            for (const T& row : std::as_const(blocks[next]))
                result.append(row);
            ++next;
        }
    };
    for (const T& row : current) {
        const QString& key = keyOf(row);
        flushBefore(&key);
        if (next < keys.size() && keys.at(next) == key)
            continue; // part of a block read again
        result.append(row);
    }
    flushBefore(nullptr);
    return result;
}

} // namespace

QList<Reservation> patchReservations(const QSqlDatabase& db, const QList<Reservation>& current,
                                     const QStringList& ids, QStringList* readDays, Spare<Reservation>* spare)
{
    const QStringList keys =
        storedKeys(db, "SELECT check_in_date AS k FROM reservations WHERE id = ?", ids);
    return patchSorted(
        current, ids, keys, [](const Reservation& r) -> const QString& { return r.checkInDate; },
        [&db](const QString& day) { return FastRows::reservationsOn(db, day); }, readDays, spare);
}

QList<Payment> patchPayments(const QSqlDatabase& db, const QList<Payment>& current, const QStringList& ids,
                             QStringList* readDays, Spare<Payment>* spare)
{
    const QStringList keys = storedKeys(db, "SELECT date AS k FROM payments WHERE id = ?", ids);
    return patchSorted(
        current, ids, keys, [](const Payment& p) -> const QString& { return p.date; },
        [&db](const QString& day) { return FastRows::paymentsOn(db, day); }, readDays, spare);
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
        QList<Reservation> reservations =
            patchReservations(db, base.reservations, changes.reservationIds, &result.reservationDays,
                              base.spares ? &base.spares->reservations : nullptr);
        result.stayFigures = DayFigures::staysOf(reservations, base.today);
        result.directory = ReservationDirectory::narrow(reservations, base.directoryFilter, base.directorySearch);
        result.reservations = std::move(reservations);
    }
    if (!changes.paymentIds.isEmpty()) {
        QList<Payment> payments = patchPayments(db, base.payments, changes.paymentIds, &result.paymentDays,
                                                base.spares ? &base.spares->payments : nullptr);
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
