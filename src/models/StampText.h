#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// A created/updated stamp as the file holds it, in eight bytes. The usual form
// "yyyy-MM-ddTHH:mm:ss.zzz" is kept as a number (the moment in milliseconds) and written back
// digit for digit; any other text, however odd, is kept as it came. Per-row stamps were the
// largest unshared texts of the large lists.
class StampText {
public:
    StampText() noexcept = default;
    StampText(const QString& text) { set(text); }
    StampText(const StampText& other) { copyFrom(other); }
    StampText(StampText&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    ~StampText() { release(); }

    StampText& operator=(const StampText& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    StampText& operator=(StampText&& other) noexcept
    {
        qSwap(m_bits, other.m_bits);
        return *this;
    }
    StampText& operator=(const QString& text)
    {
        release();
        set(text);
        return *this;
    }

    // The stamp of UTF-8 bytes as read from a file: the same as of QString::fromUtf8 of them,
    // without building that string when the bytes are in the packed form.
    static StampText fromUtf8(const char* utf8, qsizetype size);

    // The text exactly as it was given.
    QString text() const;
    operator QString() const { return text(); }

    bool isEmpty() const noexcept { return m_bits == 0 || (!isPacked() && stored()->isEmpty()); }
    bool startsWith(QStringView prefix) const;
    QString left(qsizetype length) const;

    friend bool operator==(const StampText& a, const StampText& b);
    friend bool operator==(const StampText& a, const QString& b) { return a.equals(b); }
    friend bool operator<(const StampText& a, const StampText& b);

private:
    static constexpr int kPackedLength = 23;

    // True when the text is held as a number.
    bool isPacked() const noexcept { return (m_bits & 1) != 0; }
    const QString* stored() const noexcept { return reinterpret_cast<const QString*>(static_cast<quintptr>(m_bits)); }
    void set(const QString& text);
    // Packs "yyyy-MM-ddTHH:mm:ss.zzz" (kPackedLength characters read through `at`) when every
    // field is at its place and in range; false, leaving it empty, otherwise.
    template <typename At>
    bool pack(At at);
    void copyFrom(const StampText& other);
    void release() noexcept;
    bool equals(QStringView text) const;
    // Writes the packed stamp's 23 characters.
    void unpack(char16_t* out) const noexcept;

    // 0: empty; odd: (milliseconds since the Julian day epoch << 1) | 1; even: an owned QString*.
    quint64 m_bits = 0;
};
