#include "models/IdText.h"

#include <array>

namespace {

// The usual form: 32 hex digits in groups of 8-4-4-4-12, a dash between groups.
constexpr std::array<int, 4> kDashes = {8, 13, 18, 23};

constexpr bool isDash(int at)
{
    return at == kDashes[0] || at == kDashes[1] || at == kDashes[2] || at == kDashes[3];
}

// The digit at a character of the usual form, counted from 0 for the first.
constexpr int digitAt(int at)
{
    return at - (at > kDashes[0]) - (at > kDashes[1]) - (at > kDashes[2]) - (at > kDashes[3]);
}

// Each ASCII character's value as a digit of the usual form (lower-case hex), 16 for any other.
constexpr std::array<quint8, 128> kHexDigits = [] {
    std::array<quint8, 128> digits{};
    for (quint8& digit : digits)
        digit = 16;
    for (int c = '0'; c <= '9'; ++c)
        digits[size_t(c)] = quint8(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        digits[size_t(c)] = quint8(c - 'a' + 10);
    return digits;
}();

// A table rather than comparisons: the digits of a random id are letters or figures at random,
// and a branch on which would be mispredicted at every other digit.
unsigned hexValue(char16_t c)
{
    return c < kHexDigits.size() ? kHexDigits[c] : 16u;
}

// Where each of the 32 digits stands among the usual form's characters.
constexpr std::array<int, 32> kDigitPlaces = [] {
    std::array<int, 32> places{};
    int digit = 0;
    for (int at = 0; at < 36; ++at) {
        if (!isDash(at))
            places[size_t(digit++)] = at;
    }
    return places;
}();

// The character at `at` of the usual form of the id whose digits are `high` then `low`.
char16_t charAt(quint64 high, quint64 low, int at)
{
    if (isDash(at))
        return u'-';
    const int digit = digitAt(at);
    const quint64 word = digit < 16 ? high : low;
    return u"0123456789abcdef"[(word >> (4 * (15 - digit % 16))) & 0xF];
}

} // namespace

template <typename At>
bool IdText::pack(At at)
{
    for (const int dash : kDashes) {
        if (at(dash) != u'-')
            return false;
    }
    quint64 words[2] = {0, 0};
    unsigned notHex = 0;
    for (size_t word = 0; word < 2; ++word) {
        quint64 value = 0;
        for (size_t digit = 0; digit < 16; ++digit) {
            const unsigned hex = hexValue(at(kDigitPlaces[word * 16 + digit]));
            notHex |= hex;
            value = (value << 4) | (hex & 0xF);
        }
        words[word] = value;
    }
    if ((notHex & 16) != 0 || ((words[0] >> kVersionShift) & 0xF) != 4)
        return false;
    m_high = words[0];
    m_low = words[1];
    return true;
}

void IdText::set(const QString& text)
{
    m_high = m_low = 0;
    if (text.isNull())
        return;
    const QStringView view(text);
    if (view.size() == kPackedLength && pack([view](qsizetype i) { return char16_t(view[i].unicode()); }))
        return;
    m_low = quint64(reinterpret_cast<quintptr>(new QString(text)));
}

IdText IdText::fromUtf8(const char* utf8, qsizetype size)
{
    // In the packed form every byte is ASCII, so each is the character QString would hold.
    IdText id;
    if (size == kPackedLength && id.pack([utf8](qsizetype i) { return char16_t(static_cast<unsigned char>(utf8[i])); }))
        return id;
    id.set(QString::fromUtf8(utf8, size));
    return id;
}

void IdText::unpack(char16_t* out) const noexcept
{
    for (int i = 0; i < kPackedLength; ++i)
        out[i] = charAt(m_high, m_low, i);
}

QString IdText::text() const
{
    if (!isPacked())
        return stored() ? *stored() : QString();
    QString text(kPackedLength, Qt::Uninitialized);
    unpack(reinterpret_cast<char16_t*>(text.data()));
    return text;
}

void IdText::copyFrom(const IdText& other)
{
    m_high = other.m_high;
    m_low = other.m_low;
    if (!other.isPacked() && other.stored())
        m_low = quint64(reinterpret_cast<quintptr>(new QString(*other.stored())));
}

void IdText::release() noexcept
{
    if (!isPacked())
        delete stored();
    m_high = m_low = 0;
}

bool IdText::equals(QStringView text) const
{
    if (!isPacked())
        return QStringView(this->text()) == text;
    if (text.size() != kPackedLength)
        return false;
    // Character by character, so that a different id (nearly every one a search meets) is told
    // apart at its first differing character, without its text being built.
    for (int i = 0; i < kPackedLength; ++i) {
        if (text[i].unicode() != charAt(m_high, m_low, i))
            return false;
    }
    return true;
}

bool operator==(const IdText& a, const IdText& b)
{
    if (a.isPacked() && b.isPacked())
        return a.m_high == b.m_high && a.m_low == b.m_low;
    // A text in the usual form is always packed, so a packed id never equals one kept as text.
    if (a.isPacked() || b.isPacked())
        return false;
    return a.text() == b.text();
}
