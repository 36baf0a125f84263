#pragma once

#include <QString>

#include <vector>

// The texts of one column as a large table is read, keyed by their UTF-8 bytes: a value seen
// before comes back as the same shared QString, so a repeat costs a hash and a byte compare
// instead of a decode and an allocation. Meant for columns with few distinct values (states,
// rooms, methods): the table keeps every distinct value until it goes.
class SharedTexts {
public:
    SharedTexts();

    QString text(const char* utf8, qsizetype size);
    // How many distinct values it holds.
    int entryCount() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        QString text;
        size_t hash;
        qsizetype offset; // of its bytes in m_bytes
        qsizetype size;
    };

    bool holds(const Entry& entry, const char* utf8, qsizetype size) const;
    void grow();

    std::vector<Entry> m_entries;
    std::vector<int> m_slots; // entry number + 1, 0 for a free slot; a power of two long
    std::vector<char> m_bytes;
    int m_last = -1; // the entry answered last
};
