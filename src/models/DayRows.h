#pragma once

#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/SegmentIterator.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <memory>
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
// day, so that a copy costs a few reference counts and a write's reload replaces only the blocks of
// the days it read again: the other days' rows stay where they are, shared by the copy before the
// write and the one after. The rows of a full read stay in that read's one array; a day read again
// gets an array of its own. The days are kept in chunks of at most 2 * kChunkDays, each shared
// between copies as well, so that replacing a day copies one chunk and the short list of chunks,
// not an entry per day of the history. Read-only: rows are reached by index or by a random-access
// iterator.
template <typename T>
class DayRows {
    struct Block {
        const T* rows = nullptr;
        qsizetype count = 0;
        QList<T> own; // the day's rows when they were read again; empty while they lie in m_read
    };
    struct Chunk {
        QList<Block> blocks;   // latest first
        QList<qsizetype> ends; // the row after each block's last, counted from the chunk's first row
    };
    using ChunkPtr = std::shared_ptr<const Chunk>;

public:
    static constexpr qsizetype kChunkDays = 64;

    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = const T&;
    using const_reference = const T&;
    using pointer = const T*;
    using const_pointer = const T*;

    // Finds a row's day block and the block after it (in the next chunk past a chunk's last), for
    // the list's iterator.
    class Walker {
    public:
        Walker() = default;
        explicit Walker(const DayRows* list) : m_list(list) {}
        SegmentSpan<T> seek(qsizetype index)
        {
            m_chunk = m_list->chunkOfRow(index);
            if (m_chunk >= m_list->m_chunks.size())
                return {};
            const Chunk& chunk = *m_list->m_chunks.at(m_chunk);
            const qsizetype local = index - m_list->rowStartOf(m_chunk);
            m_block = std::upper_bound(chunk.ends.cbegin(), chunk.ends.cend(), local) - chunk.ends.cbegin();
            return rowsFrom(chunk, local - (m_block == 0 ? 0 : chunk.ends.at(m_block - 1)));
        }
        SegmentSpan<T> next()
        {
            const Chunk* chunk = m_list->m_chunks.at(m_chunk).get();
            if (++m_block >= chunk->blocks.size()) {
                m_block = 0;
                if (++m_chunk >= m_list->m_chunks.size())
                    return {};
                chunk = m_list->m_chunks.at(m_chunk).get();
            }
            return rowsFrom(*chunk, 0);
        }

    private:
        SegmentSpan<T> rowsFrom(const Chunk& chunk, qsizetype offset) const
        {
            const Block& b = chunk.blocks.at(m_block);
            return {b.rows + offset, b.rows + b.count};
        }

        const DayRows* m_list = nullptr;
        qsizetype m_chunk = 0;
        qsizetype m_block = 0;
    };
    using const_iterator = SegmentIterator<T, Walker>;
    using iterator = const_iterator;

    DayRows() = default;
    // The rows of `rows` (sorted by day as above), shared with it rather than copied.
    DayRows(QList<T> rows) : m_read(std::move(rows))
    {
        const T* data = m_read.constData();
        QList<Block> blocks;
        qsizetype first = 0;
        for (qsizetype at = 1; at <= m_read.size(); ++at) {
            if (at == m_read.size() || DayOf<T>::of(data[at]) != DayOf<T>::of(data[first])) {
                blocks.append(Block{data + first, at - first, {}});
                first = at;
            }
        }
        for (qsizetype from = 0; from < blocks.size(); from += kChunkDays)
            m_chunks.append(chunkOf(blocks.mid(from, kChunkDays)));
        m_chunks.squeeze();
        recountFrom(0);
    }
    DayRows(std::initializer_list<T> rows) : DayRows(QList<T>(rows)) {}

    qsizetype size() const { return m_rowEnds.isEmpty() ? 0 : m_rowEnds.constLast(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    const T& at(qsizetype index) const
    {
        Q_ASSERT(index >= 0 && index < size());
        const qsizetype c = chunkOfRow(index);
        const Chunk& chunk = *m_chunks.at(c);
        const qsizetype local = index - rowStartOf(c);
        const qsizetype block = std::upper_bound(chunk.ends.cbegin(), chunk.ends.cend(), local) - chunk.ends.cbegin();
        return chunk.blocks.at(block).rows[local - (block == 0 ? 0 : chunk.ends.at(block - 1))];
    }
    const T& operator[](qsizetype index) const { return at(index); }
    const T& first() const { return m_chunks.constFirst()->blocks.constFirst().rows[0]; }
    const T& constFirst() const { return first(); }
    const T& last() const
    {
        const Block& b = m_chunks.constLast()->blocks.constLast();
        return b.rows[b.count - 1];
    }
    const T& constLast() const { return last(); }

    const_iterator begin() const { return const_iterator(Walker(this), 0); }
    const_iterator end() const { return const_iterator(Walker(this), size()); }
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
    bool isSharedWith(const DayRows& other) const { return m_chunks.isSharedWith(other.m_chunks); }
    // Tells copies apart for as long as both are held: equal for copies shared as above.
    const void* identity() const { return m_chunks.constData(); }

    // The days, latest first: how many there are, each one's key, first row and number of rows.
    qsizetype dayCount() const { return m_dayEnds.isEmpty() ? 0 : m_dayEnds.constLast(); }
    const QString& dayAt(qsizetype block) const { return DayOf<T>::of(blockAt(block).rows[0]); }
    qsizetype dayStart(qsizetype block) const
    {
        const qsizetype c = chunkOfDay(block);
        const qsizetype local = block - dayStartOf(c);
        return rowStartOf(c) + (local == 0 ? 0 : m_chunks.at(c)->ends.at(local - 1));
    }
    qsizetype dayRows(qsizetype block) const { return blockAt(block).count; }
    // The block of `day`, or where it would go (dayCount() past the last), found by halving.
    qsizetype blockOf(const QString& day) const
    {
        const auto [c, local] = placeOf(day);
        return c >= m_chunks.size() ? dayCount() : dayStartOf(c) + local;
    }
    // The rows filed under `day` (none when it has none), copied.
    QList<T> rowsOn(const QString& day) const
    {
        const qsizetype block = blockOf(day);
        if (block >= dayCount() || dayAt(block) != day)
            return {};
        const Block& b = blockAt(block);
        return QList<T>(b.rows, b.rows + b.count);
    }

    // The rows of `day` from now on are `rows` (all of them, in table order; none drops the day).
    void replaceDay(const QString& day, QList<T> rows)
    {
        auto [c, local] = placeOf(day);
        if (c >= m_chunks.size()) {
            // Older than every day held: at the end of the last chunk.
            if (rows.isEmpty())
                return;
            if (m_chunks.isEmpty()) {
                m_chunks.append(chunkOf({}));
                c = 0;
            } else {
                c = m_chunks.size() - 1;
            }
            local = m_chunks.at(c)->blocks.size();
        }
        const Chunk& was = *m_chunks.at(c);
        const bool had = local < was.blocks.size() && DayOf<T>::of(was.blocks.at(local).rows[0]) == day;
        if (rows.isEmpty() && !had)
            return;
        QList<Block> blocks = was.blocks;
        if (rows.isEmpty()) {
            blocks.remove(local);
        } else {
            Block replacement{rows.constData(), rows.size(), rows};
            if (had)
                blocks[local] = std::move(replacement);
            else
                blocks.insert(local, std::move(replacement));
        }
        if (blocks.isEmpty()) {
            m_chunks.remove(c);
        } else if (blocks.size() > 2 * kChunkDays) {
            m_chunks[c] = chunkOf(blocks.mid(0, kChunkDays));
            m_chunks.insert(c + 1, chunkOf(blocks.mid(kChunkDays)));
        } else {
            m_chunks[c] = chunkOf(std::move(blocks));
        }
        recountFrom(c);
    }

    // Lets go of the rows: answers the array of the full read they came from, for the caller to
    // free where it likes (it frees nothing while another copy shares it).
    QList<T> releaseRows() &&
    {
        m_chunks = {};
        m_rowEnds = {};
        m_dayEnds = {};
        return std::exchange(m_read, {});
    }

private:
    static ChunkPtr chunkOf(QList<Block> blocks)
    {
        auto chunk = std::make_shared<Chunk>();
        chunk->ends.reserve(blocks.size());
        qsizetype end = 0;
        for (const Block& b : std::as_const(blocks)) {
            end += b.count;
            chunk->ends.append(end);
        }
        chunk->blocks = std::move(blocks);
        return chunk;
    }
    // The chunks' row and day ends again, from chunk `from` on.
    void recountFrom(qsizetype from)
    {
        m_rowEnds.resize(m_chunks.size());
        m_dayEnds.resize(m_chunks.size());
        qsizetype rows = rowStartOf(from);
        qsizetype days = dayStartOf(from);
        for (qsizetype c = from; c < m_chunks.size(); ++c) {
            const Chunk& chunk = *m_chunks.at(c);
            rows += chunk.ends.isEmpty() ? 0 : chunk.ends.constLast();
            days += chunk.blocks.size();
            m_rowEnds[c] = rows;
            m_dayEnds[c] = days;
        }
    }
    qsizetype rowStartOf(qsizetype chunk) const { return chunk == 0 ? 0 : m_rowEnds.at(chunk - 1); }
    qsizetype dayStartOf(qsizetype chunk) const { return chunk == 0 ? 0 : m_dayEnds.at(chunk - 1); }
    qsizetype chunkOfRow(qsizetype index) const
    {
        return std::upper_bound(m_rowEnds.cbegin(), m_rowEnds.cend(), index) - m_rowEnds.cbegin();
    }
    qsizetype chunkOfDay(qsizetype block) const
    {
        return std::upper_bound(m_dayEnds.cbegin(), m_dayEnds.cend(), block) - m_dayEnds.cbegin();
    }
    const Block& blockAt(qsizetype block) const
    {
        const qsizetype c = chunkOfDay(block);
        return m_chunks.at(c)->blocks.at(block - dayStartOf(c));
    }
    // The chunk that holds `day` or where it would go, and its place among that chunk's days: the
    // first chunk with a day no later than `day` (the number of chunks when every day is later).
    std::pair<qsizetype, qsizetype> placeOf(const QString& day) const
    {
        const auto later = [&day](const Block& b) { return QString::compare(DayOf<T>::of(b.rows[0]), day) > 0; };
        const auto chunk = std::partition_point(m_chunks.cbegin(), m_chunks.cend(),
                                                [&later](const ChunkPtr& c) { return later(c->blocks.constLast()); });
        if (chunk == m_chunks.cend())
            return {m_chunks.size(), 0};
        const QList<Block>& blocks = (*chunk)->blocks;
        return {chunk - m_chunks.cbegin(), std::partition_point(blocks.cbegin(), blocks.cend(), later) - blocks.cbegin()};
    }

    QList<T> m_read;           // the rows of the full read the list came from
    QList<ChunkPtr> m_chunks;  // latest first
    QList<qsizetype> m_rowEnds; // the row after each chunk's last
    QList<qsizetype> m_dayEnds; // the day after each chunk's last
};
