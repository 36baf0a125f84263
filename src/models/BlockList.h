#pragma once

#include "models/SegmentIterator.h"

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

// A read-mostly list held as blocks of at most 2 * kBlockRows rows, each block implicitly shared,
// so that a copy costs two reference counts and an insert copies one block and the short list of
// blocks, not the rows: a list before an insert and the one after share every other block. Rows are
// reached by index or by a random-access iterator, as in a QList.
template <typename T>
class BlockList {
public:
    static constexpr qsizetype kBlockRows = 256;

    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = const T&;
    using const_reference = const T&;
    using pointer = const T*;
    using const_pointer = const T*;

    // Finds a row's block and the block after it, for the list's iterator.
    class Walker {
    public:
        Walker() = default;
        explicit Walker(const BlockList* list) : m_list(list) {}
        SegmentSpan<T> seek(qsizetype index)
        {
            m_block = m_list->blockAt(index);
            return rowsFrom(index - m_list->startOf(m_block));
        }
        SegmentSpan<T> next()
        {
            ++m_block;
            return rowsFrom(0);
        }

    private:
        SegmentSpan<T> rowsFrom(qsizetype offset) const
        {
            if (m_block >= m_list->m_blocks.size())
                return {};
            const QList<T>& rows = m_list->m_blocks.at(m_block);
            return {rows.constData() + offset, rows.constData() + rows.size()};
        }

        const BlockList* m_list = nullptr;
        qsizetype m_block = 0;
    };
    using const_iterator = SegmentIterator<T, Walker>;
    using iterator = const_iterator;

    BlockList() = default;
    // The rows of `rows`, in that order, moved into blocks of kBlockRows.
    BlockList(QList<T> rows)
    {
        if (rows.isEmpty())
            return;
        if (rows.size() <= 2 * kBlockRows) {
            m_ends.append(rows.size());
            m_blocks.append(std::move(rows));
            return;
        }
        m_blocks.reserve((rows.size() + kBlockRows - 1) / kBlockRows);
        m_ends.reserve(m_blocks.capacity());
        for (qsizetype first = 0; first < rows.size(); first += kBlockRows) {
            const qsizetype end = std::min(rows.size(), first + kBlockRows);
            QList<T> block;
            block.reserve(end - first);
            std::move(rows.begin() + first, rows.begin() + end, std::back_inserter(block));
            m_blocks.append(std::move(block));
            m_ends.append(end);
        }
    }
    BlockList(std::initializer_list<T> rows) : BlockList(QList<T>(rows)) {}

    qsizetype size() const { return m_ends.isEmpty() ? 0 : m_ends.constLast(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    const T& at(qsizetype index) const
    {
        Q_ASSERT(index >= 0 && index < size());
        const qsizetype block = blockAt(index);
        return m_blocks.at(block).at(index - startOf(block));
    }
    const T& operator[](qsizetype index) const { return at(index); }
    const T& first() const { return m_blocks.constFirst().constFirst(); }
    const T& constFirst() const { return first(); }
    const T& last() const { return m_blocks.constLast().constLast(); }
    const T& constLast() const { return last(); }

    const_iterator begin() const { return const_iterator(Walker(this), 0); }
    const_iterator end() const { return const_iterator(Walker(this), size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    QList<T> toList() const
    {
        QList<T> all;
        all.reserve(size());
        for (const QList<T>& block : m_blocks)
            all.append(block);
        return all;
    }

    // Whether both are the same copy of one list (no insert came between them).
    bool isSharedWith(const BlockList& other) const { return m_blocks.isSharedWith(other.m_blocks); }

    // Puts `row` before the row at `index` (at the end for size()): one block is copied, the
    // others stay shared with every copy taken before.
    void insert(qsizetype index, T row)
    {
        Q_ASSERT(index >= 0 && index <= size());
        if (m_blocks.isEmpty()) {
            m_blocks.append(QList<T>{std::move(row)});
            m_ends.append(1);
            return;
        }
        const qsizetype block = std::min(blockAt(index), m_blocks.size() - 1);
        QList<T>& rows = m_blocks[block];
        rows.insert(index - startOf(block), std::move(row));
        if (rows.size() > 2 * kBlockRows) {
            QList<T> upper;
            upper.reserve(rows.size() - kBlockRows);
            std::move(rows.begin() + kBlockRows, rows.end(), std::back_inserter(upper));
            rows.resize(kBlockRows);
            m_blocks.insert(block + 1, std::move(upper));
            m_ends.insert(block, 0);
        }
        qsizetype end = startOf(block);
        for (qsizetype at = block; at < m_blocks.size(); ++at) {
            end += m_blocks.at(at).size();
            m_ends[at] = end;
        }
    }

    // Takes out the row at `index`: one block is copied, the others stay shared with every copy
    // taken before.
    void removeAt(qsizetype index)
    {
        Q_ASSERT(index >= 0 && index < size());
        const qsizetype block = blockAt(index);
        QList<T>& rows = m_blocks[block];
        rows.removeAt(index - startOf(block));
        if (rows.isEmpty()) {
            m_blocks.removeAt(block);
            m_ends.removeAt(block);
        }
        for (qsizetype at = block; at < m_blocks.size(); ++at)
            m_ends[at] = startOf(at) + m_blocks.at(at).size();
    }

    // The row `row` was put at, when this list is `before` with that one row inserted (this list was
    // made from a copy of it by insert()); nothing otherwise. Looks at the blocks' identities and
    // at the rows of the one block that differs, not at every row.
    std::optional<qsizetype> insertedAfter(const BlockList& before) const
    {
        if (size() != before.size() + 1)
            return std::nullopt;
        if (before.isEmpty())
            return 0;
        const qsizetype split = m_blocks.size() - before.m_blocks.size();
        if (split != 0 && split != 1)
            return std::nullopt;
        qsizetype block = 0;
        while (block < before.m_blocks.size() && m_blocks.at(block).isSharedWith(before.m_blocks.at(block)))
            ++block;
        if (block == before.m_blocks.size())
            return std::nullopt;
        for (qsizetype later = block + 1; later < before.m_blocks.size(); ++later) {
            if (!m_blocks.at(later + split).isSharedWith(before.m_blocks.at(later)))
                return std::nullopt;
        }
        // The rows of the changed block (two after a split) against the one it was.
        const qsizetype start = startOf(block);
        const QList<T>& was = before.m_blocks.at(block);
        qsizetype inserted = 0;
        while (inserted < was.size() && at(start + inserted) == was.at(inserted))
            ++inserted;
        for (qsizetype row = inserted; row < was.size(); ++row) {
            if (!(at(start + row + 1) == was.at(row)))
                return std::nullopt;
        }
        return start + inserted;
    }

private:
    // The block that holds row `index` (the number of blocks for size()).
    qsizetype blockAt(qsizetype index) const
    {
        return std::upper_bound(m_ends.cbegin(), m_ends.cend(), index) - m_ends.cbegin();
    }
    qsizetype startOf(qsizetype block) const { return block == 0 ? 0 : m_ends.at(block - 1); }

    QList<QList<T>> m_blocks;
    QList<qsizetype> m_ends; // the row after each block's last
};
