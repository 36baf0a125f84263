#pragma once

#include "models/DayRows.h"
#include "models/Reservation.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <atomic>
#include <compare>
#include <iterator>
#include <utility>

// The reservations directory's narrowed view, computed from the store's complete list with the
// same rule as the database search: a status other than "all" must match exactly, and a search
// text that is not blank, trimmed, must occur in the code, the guest name or the room number.
// Matching follows SQL LIKE ("%" and "_" are wildcards), but letters compare without case and
// without accents, whatever the alphabet.
namespace ReservationDirectory {

// The rows shown: the complete list (shared, not copied) and, when narrowed, the places in it of
// the rows that pass, so that a narrowing of forty years of stays costs four bytes a row shown
// and copies no record. Read-only, like the list it views.
class Rows {
public:
    using value_type = Reservation;
    using size_type = qsizetype;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Reservation;
        using difference_type = qsizetype;
        using pointer = const Reservation*;
        using reference = const Reservation&;

        const_iterator() = default;
        const_iterator(const Rows* rows, qsizetype at) : m_rows(rows), m_at(at) {}
        reference operator*() const { return m_rows->at(m_at); }
        pointer operator->() const { return &m_rows->at(m_at); }
        reference operator[](difference_type n) const { return m_rows->at(m_at + n); }
        const_iterator& operator++() { return ++m_at, *this; }
        const_iterator operator++(int) { return {m_rows, m_at++}; }
        const_iterator& operator--() { return --m_at, *this; }
        const_iterator operator--(int) { return {m_rows, m_at--}; }
        const_iterator& operator+=(difference_type n) { return m_at += n, *this; }
        const_iterator& operator-=(difference_type n) { return m_at -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_at <=> b.m_at; }

    private:
        const Rows* m_rows = nullptr;
        qsizetype m_at = 0;
    };
    using iterator = const_iterator;

    Rows() = default;
    // Every row of `all`.
    Rows(DayRows<Reservation> all) : m_all(std::move(all)) {}
    // The rows of `all` at `places` (ascending).
    Rows(DayRows<Reservation> all, QList<qint32> places)
        : m_all(std::move(all)), m_places(std::move(places)), m_narrowed(true)
    {
    }

    qsizetype size() const { return m_narrowed ? m_places.size() : m_all.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    const Reservation& at(qsizetype index) const { return m_narrowed ? m_all.at(m_places.at(index)) : m_all.at(index); }
    const Reservation& operator[](qsizetype index) const { return at(index); }
    const Reservation& first() const { return at(0); }
    const Reservation& last() const { return at(size() - 1); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Whether the rows are a narrowing (rather than the whole list).
    bool isNarrowed() const { return m_narrowed; }
    // The list the rows are taken from, and (when narrowed) the places in it of the rows shown.
    const DayRows<Reservation>& all() const { return m_all; }
    const QList<qint32>& places() const { return m_places; }
    // Both are the same copy of one view (no write or narrowing came between them).
    bool isSharedWith(const Rows& other) const
    {
        return m_narrowed == other.m_narrowed && m_all.isSharedWith(other.m_all) &&
               m_places.isSharedWith(other.m_places);
    }
    // Tells views apart for as long as both are held: equal for copies shared as above.
    const void* identity() const { return m_narrowed ? m_places.constData() : m_all.identity(); }

    // Lets go of the view: answers the list it viewed, for the caller to free where it likes.
    DayRows<Reservation> releaseDays() &&
    {
        m_places = {};
        m_narrowed = false;
        return std::exchange(m_all, {});
    }

private:
    DayRows<Reservation> m_all;
    QList<qint32> m_places;
    bool m_narrowed = false;
};

// The rows of `all` that pass. A scan that learns it is no longer wanted (`ask` is no longer
// `wanted`'s value) stops where it is and answers an empty view, which nobody will show.
Rows narrow(const DayRows<Reservation>& all, const QString& status, const QString& search,
            const std::atomic<quint64>* wanted = nullptr, quint64 ask = 0);

// The view `shown` (narrowed from its list with `status` and `search`) after a write replaced the
// rows of `days` (latest first): the same view of `all`, that list with those days read again.
// Only those days' rows are matched; the other places move by the rows the days gained or lost.
Rows patched(const Rows& shown, const DayRows<Reservation>& all, const QStringList& days, const QString& status,
             const QString& search);

// The LIKE pattern of a search text: the trimmed text between "%" signs, folded as TextFold does
// (once for every row it is matched with), empty for a blank text.
QString searchPattern(const QString& search);
// The directory's rule for one row; `pattern` as searchPattern() gives it.
bool accepts(const Reservation& reservation, const QString& status, const QString& pattern);

} // namespace ReservationDirectory
