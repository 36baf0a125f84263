#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <string>

// A record's id as the file holds it, in sixteen bytes. The usual form, a random UUID as newUuid()
// writes it ("xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx", lower-case hex), is kept as its 128 bits and
// written back digit for digit; any other text is kept as it came. Per-row ids were the largest
// unshared texts of the large lists left: a heap block of 96 bytes each.
class IdText {
public:
    IdText() noexcept = default;
    IdText(const QString& text) { set(text); }
    IdText(const IdText& other) { copyFrom(other); }
    IdText(IdText&& other) noexcept : m_high(other.m_high), m_low(other.m_low) { other.m_high = other.m_low = 0; }
    ~IdText() { release(); }

    IdText& operator=(const IdText& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    IdText& operator=(IdText&& other) noexcept
    {
        qSwap(m_high, other.m_high);
        qSwap(m_low, other.m_low);
        return *this;
    }
    IdText& operator=(const QString& text)
    {
        release();
        set(text);
        return *this;
    }

    // The id of UTF-8 bytes as read from a file: the same as of QString::fromUtf8 of them,
    // without building that string when the bytes are in the packed form.
    static IdText fromUtf8(const char* utf8, qsizetype size);

    // The text exactly as it was given.
    QString text() const;
    operator QString() const { return text(); }
    QByteArray toUtf8() const { return text().toUtf8(); }
    std::string toStdString() const { return text().toStdString(); }

    bool isEmpty() const noexcept { return !isPacked() && (stored() == nullptr || stored()->isEmpty()); }
    bool isNull() const noexcept { return !isPacked() && (stored() == nullptr || stored()->isNull()); }

    // As QString compares: exactly, null and empty alike.
    friend bool operator==(const IdText& a, const IdText& b);
    friend bool operator==(const IdText& a, const QString& b) { return a.equals(b); }

private:
    static constexpr int kPackedLength = 36;
    // Where the version digit (the "4" of the third group) lies in the high word.
    static constexpr int kVersionShift = 12;

    // True when the text is held as its bits.
    bool isPacked() const noexcept { return ((m_high >> kVersionShift) & 0xF) == 4; }
    const QString* stored() const noexcept { return reinterpret_cast<const QString*>(static_cast<quintptr>(m_low)); }
    void set(const QString& text);
    // Packs the usual form (kPackedLength characters read through `at`); false, leaving it empty,
    // for anything else.
    template <typename At>
    bool pack(At at);
    void copyFrom(const IdText& other);
    void release() noexcept;
    bool equals(QStringView text) const;
    // Writes the packed id's 36 characters.
    void unpack(char16_t* out) const noexcept;

    // Packed: the 32 hex digits, 16 in each word, the version digit 4 at kVersionShift of the high
    // word. Otherwise the high word is 0 and the low word an owned QString* (0: null).
    quint64 m_high = 0;
    quint64 m_low = 0;
};
