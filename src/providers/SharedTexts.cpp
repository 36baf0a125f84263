#include "providers/SharedTexts.h"

#include <cstdint>
#include <cstring>

namespace {
// The column values are short (dates, ids, names): eight bytes at a time, multiplied in.
size_t hashOf(const char* bytes, qsizetype size)
{
    constexpr std::uint64_t factor = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = static_cast<std::uint64_t>(size) * factor;
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * factor;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + at, static_cast<size_t>(size - at));
    hash = (hash ^ tail) * factor;
    return static_cast<size_t>(hash ^ (hash >> 32));
}
} // namespace

SharedTexts::SharedTexts() : m_slots(64, 0) {}

bool SharedTexts::holds(const Entry& entry, const char* utf8, qsizetype size) const
{
    return entry.size == size
           && (size == 0 || std::memcmp(m_bytes.data() + entry.offset, utf8, static_cast<size_t>(size)) == 0);
}

QString SharedTexts::text(const char* utf8, qsizetype size)
{
    // Neighbouring rows often repeat a value: try the last one before hashing.
    if (m_last >= 0 && holds(m_entries[static_cast<size_t>(m_last)], utf8, size))
        return m_entries[static_cast<size_t>(m_last)].text;

    const size_t hash = hashOf(utf8, size);
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (const int taken = m_slots[slot]) {
        const Entry& entry = m_entries[static_cast<size_t>(taken - 1)];
        if (entry.hash == hash && holds(entry, utf8, size)) {
            m_last = taken - 1;
            return entry.text;
        }
        slot = (slot + 1) & mask;
    }

    const qsizetype offset = static_cast<qsizetype>(m_bytes.size());
    m_bytes.insert(m_bytes.end(), utf8, utf8 + size);
    m_entries.push_back({QString::fromUtf8(utf8, size), hash, offset, size});
    m_last = static_cast<int>(m_entries.size()) - 1;
    m_slots[slot] = m_last + 1;
    if (m_entries.size() * 2 > m_slots.size())
        grow();
    return m_entries.back().text;
}

void SharedTexts::grow()
{
    std::vector<int> wider(m_slots.size() * 2, 0);
    const size_t mask = wider.size() - 1;
    for (size_t number = 0; number < m_entries.size(); ++number) {
        size_t slot = m_entries[number].hash & mask;
        while (wider[slot])
            slot = (slot + 1) & mask;
        wider[slot] = static_cast<int>(number) + 1;
    }
    m_slots = std::move(wider);
}
