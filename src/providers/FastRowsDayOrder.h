#pragma once

#include "models/Payment.h"
#include "models/Reservation.h"
#include "providers/FastRows.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

// A large list put in its order: latest day first, equal days in table order, as a stable sort on
// the day's text would put them, from the days kept as the records were built.
namespace FastRows {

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

// A row's sort key: its first twelve UTF-16 units packed into three words (missing units are
// zero), so that nearly every comparison is a few integer compares. Keys that tie on those and
// do not fit them are compared in full.
struct SortKey {
    std::array<quint64, 3> words{};
    qsizetype length = 0;
    qsizetype row = 0;
};

constexpr qsizetype kPackedUnits = 12;

SortKey sortKeyOf(const QString& text, qsizetype row);

// The day a key spells as a Julian day, which orders as the texts do, for a key that is a real day
// in the usual form and nothing more; -1 for any other text (a stamp sorts after its bare day).
qint64 dayCountOf(const QString& text);

// Each built record's day kept at its row's place in `keys`, on whichever thread built it, until
// a key turns out not to be a day (then the order is made from the texts).
template <typename T>
class DaysKept {
public:
    DaysKept(OrderKeys& keys, const QString& (*keyOf)(const T&)) : m_keys(keys), m_keyOf(keyOf) {}
    void resize(qsizetype rows) { m_keys.days.resize(size_t(rows)); }
    void operator()(const T& record, qsizetype row)
    {
        const qint64 day = dayCountOf(m_keyOf(record));
        if (day < 0)
            m_notAllDays.store(true, std::memory_order_relaxed);
        else
            m_keys.days[size_t(row)] = quint32(day);
    }
    // Once every record is built.
    void finish()
    {
        if (m_notAllDays.load(std::memory_order_relaxed)) {
            m_keys.allDays = false;
            m_keys.days.clear();
        }
    }

private:
    OrderKeys& m_keys;
    const QString& (*m_keyOf)(const T&);
    std::atomic<bool> m_notAllDays = false;
};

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
bool latestDayFirst(const std::vector<quint32>& days, std::vector<quint32>& order);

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

inline const QString& checkInOf(const Reservation& r)
{
    return r.checkInDate;
}

inline const QString& dateOf(const Payment& p)
{
    return p.date;
}

} // namespace FastRows
