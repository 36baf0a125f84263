#pragma once

#include <QtGlobal>

#include <compare>
#include <iterator>
#include <utility>

// The rows of a segment from a position in it to its end; both null past the list's last row.
template <typename T>
struct SegmentSpan {
    const T* at = nullptr;
    const T* end = nullptr;
};

// A random-access iterator over a read-only list held as segments (arrays of rows one after the
// other), as in a QList. The list's `Walker` knows its layout: `seek(index)` answers the rows of
// the segment that holds row `index`, from that row on, and `next()` those of the segment after
// the one last answered. A step stays inside its segment until the segment's end; only a jump
// (+= n) looks the row up again.
template <typename T, typename Walker>
class SegmentIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = const T*;
    using reference = const T&;

    SegmentIterator() = default;
    SegmentIterator(Walker walker, qsizetype index) : m_walker(std::move(walker)) { seek(index); }

    reference operator*() const { return *m_span.at; }
    pointer operator->() const { return m_span.at; }
    reference operator[](difference_type n) const { return *(*this + n); }

    SegmentIterator& operator++()
    {
        ++m_index;
        if (++m_span.at == m_span.end)
            m_span = m_walker.next();
        return *this;
    }
    SegmentIterator operator++(int)
    {
        SegmentIterator was = *this;
        ++*this;
        return was;
    }
    SegmentIterator& operator--() { return *this -= 1; }
    SegmentIterator operator--(int)
    {
        SegmentIterator was = *this;
        *this -= 1;
        return was;
    }
    SegmentIterator& operator+=(difference_type n)
    {
        if (n != 0)
            seek(m_index + n);
        return *this;
    }
    SegmentIterator& operator-=(difference_type n) { return *this += -n; }
    friend SegmentIterator operator+(SegmentIterator it, difference_type n) { return it += n; }
    friend SegmentIterator operator+(difference_type n, SegmentIterator it) { return it += n; }
    friend SegmentIterator operator-(SegmentIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const SegmentIterator& a, const SegmentIterator& b) { return a.m_index - b.m_index; }
    friend bool operator==(const SegmentIterator& a, const SegmentIterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const SegmentIterator& a, const SegmentIterator& b) { return a.m_index <=> b.m_index; }

private:
    void seek(qsizetype index)
    {
        m_index = index;
        m_span = m_walker.seek(index);
    }

    Walker m_walker;
    qsizetype m_index = 0;
    SegmentSpan<T> m_span;
};
