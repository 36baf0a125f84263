#pragma once

#include "models/Payment.h"
#include "models/Reservation.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <utility>

// The day a row of one of the two large lists is filed under (latest first in the list).
template <typename T> struct DayOf;
template <> struct DayOf<Reservation> {
    static const QString& of(const Reservation& r) { return r.checkInDate; }
};
template <> struct DayOf<Payment> {
    static const QString& of(const Payment& p) { return p.date; }
};

// A large list sorted by day (latest first, table order within a day) held as one block of rows per
// day, so that a copy costs three reference counts and a write's reload replaces only the blocks of
// the days it read again: the other days' rows stay where they are, shared by the copy before the
// write and the one after. The rows of a full read stay in that read's one array; a day read again
// gets an array of its own. Read-only: rows are reached by index or by a random-access iterator.
template <typename T>
class DayRows {
    struct Block {
        const T* rows = nullptr;
        qsizetype count = 0;
        QList<T> own; // the day's rows when they were read again; empty while they lie in m_read
    };

public:
    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = const T&;
    using const_reference = const T&;
    using pointer = const T*;
    using const_pointer = const T*;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return *m_at; }
        pointer operator->() const { return m_at; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++m_index;
            if (++m_at == m_blockEnd)
                enterBlock(m_block + 1);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator& operator--() { return *this -= 1; }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            *this -= 1;
            return was;
        }
        const_iterator& operator+=(difference_type n)
        {
            if (n != 0)
                seek(m_index + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_index - b.m_index; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

    private:
        friend class DayRows;
        const_iterator(const DayRows* list, qsizetype index) : m_list(list) { seek(index); }

        void seek(qsizetype index)
        {
            m_index = index;
            const QList<qsizetype>& ends = m_list->m_ends;
            const qsizetype block = std::upper_bound(ends.cbegin(), ends.cend(), index) - ends.cbegin();
            enterBlock(block);
        }
        void enterBlock(qsizetype block)
        {
            m_block = block;
            if (block >= m_list->m_blocks.size()) {
                m_at = m_blockEnd = nullptr;
                return;
            }
            const Block& b = m_list->m_blocks.at(block);
            m_at = b.rows + (m_index - m_list->startOf(block));
            m_blockEnd = b.rows + b.count;
        }

        const DayRows* m_list = nullptr;
        qsizetype m_index = 0;
        qsizetype m_block = 0;
        const T* m_at = nullptr;
        const T* m_blockEnd = nullptr;
    };
    using iterator = const_iterator;

    DayRows() = default;
    // The rows of `rows` (sorted by day as above), shared with it rather than copied.
    DayRows(QList<T> rows) : m_read(std::move(rows))
    {
        const T* data = m_read.constData();
        qsizetype first = 0;
        for (qsizetype at = 1; at <= m_read.size(); ++at) {
            if (at == m_read.size() || DayOf<T>::of(data[at]) != DayOf<T>::of(data[first])) {
                m_blocks.append(Block{data + first, at - first, {}});
                m_ends.append(at);
                first = at;
            }
        }
        m_blocks.squeeze();
        m_ends.squeeze();
    }
    DayRows(std::initializer_list<T> rows) : DayRows(QList<T>(rows)) {}

    qsizetype size() const { return m_ends.isEmpty() ? 0 : m_ends.constLast(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    const T& at(qsizetype index) const
    {
        Q_ASSERT(index >= 0 && index < size());
        const qsizetype block = std::upper_bound(m_ends.cbegin(), m_ends.cend(), index) - m_ends.cbegin();
        return m_blocks.at(block).rows[index - startOf(block)];
    }
    const T& operator[](qsizetype index) const { return at(index); }
    const T& first() const { return m_blocks.constFirst().rows[0]; }
    const T& constFirst() const { return first(); }
    const T& last() const
    {
        const Block& b = m_blocks.constLast();
        return b.rows[b.count - 1];
    }
    const T& constLast() const { return last(); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    QList<T> mid(qsizetype pos, qsizetype length = -1) const
    {
        pos = std::clamp<qsizetype>(pos, 0, size());
        const qsizetype end = length < 0 ? size() : std::min(size(), pos + length);
        QList<T> part;
        part.reserve(end - pos);
        std::copy(begin() + pos, begin() + end, std::back_inserter(part));
        return part;
    }
    QList<T> toList() const { return mid(0); }

    // Whether both are the same copy of one list (no write came between them).
    bool isSharedWith(const DayRows& other) const { return m_blocks.isSharedWith(other.m_blocks); }
    // Tells copies apart for as long as both are held: equal for copies shared as above.
    const void* identity() const { return m_blocks.constData(); }

    // The days, latest first: how many there are, each one's key, first row and number of rows.
    qsizetype dayCount() const { return m_blocks.size(); }
    const QString& dayAt(qsizetype block) const { return DayOf<T>::of(m_blocks.at(block).rows[0]); }
    qsizetype dayStart(qsizetype block) const { return startOf(block); }
    qsizetype dayRows(qsizetype block) const { return m_blocks.at(block).count; }
    // The block of `day`, or where it would go (dayCount() past the last), found by halving.
    qsizetype blockOf(const QString& day) const
    {
        const auto place = std::partition_point(m_blocks.cbegin(), m_blocks.cend(), [&day](const Block& b) {
            return QString::compare(DayOf<T>::of(b.rows[0]), day) > 0;
        });
        return place - m_blocks.cbegin();
    }
    // The rows filed under `day` (none when it has none), copied.
    QList<T> rowsOn(const QString& day) const
    {
        const qsizetype block = blockOf(day);
        if (block >= m_blocks.size() || dayAt(block) != day)
            return {};
        const Block& b = m_blocks.at(block);
        return QList<T>(b.rows, b.rows + b.count);
    }

    // The rows of `day` from now on are `rows` (all of them, in table order; none drops the day).
    void replaceDay(const QString& day, QList<T> rows)
    {
        const auto place = std::partition_point(m_blocks.cbegin(), m_blocks.cend(), [&day](const Block& b) {
            return QString::compare(DayOf<T>::of(b.rows[0]), day) > 0;
        });
        qsizetype block = place - m_blocks.cbegin();
        const bool had = block < m_blocks.size() && DayOf<T>::of(m_blocks.at(block).rows[0]) == day;
        if (rows.isEmpty()) {
            if (!had)
                return;
            m_blocks.remove(block);
        } else {
            Block replacement{rows.constData(), rows.size(), rows};
            if (had)
                m_blocks[block] = std::move(replacement);
            else
                m_blocks.insert(block, std::move(replacement));
        }
        m_ends.resize(m_blocks.size());
        qsizetype end = startOf(block);
        for (qsizetype at = block; at < m_blocks.size(); ++at) {
            end += m_blocks.at(at).count;
            m_ends[at] = end;
        }
    }

    // Lets go of the rows: answers the array of the full read they came from, for the caller to
    // free where it likes (it frees nothing while another copy shares it).
    QList<T> releaseRows() &&
    {
        m_blocks = {};
        m_ends = {};
        return std::exchange(m_read, {});
    }

private:
    qsizetype startOf(qsizetype block) const { return block == 0 ? 0 : m_ends.at(block - 1); }

    QList<T> m_read;           // the rows of the full read the list came from
    QList<Block> m_blocks;     // one per day, latest first
    QList<qsizetype> m_ends;   // the row after each block's last
};
