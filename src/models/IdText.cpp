#include "models/IdText.h"

namespace {

// The positions of the 32 hex digits in the usual form; the rest are dashes.
constexpr int kDashes[] = {8, 13, 18, 23};

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

constexpr char16_t kDigits[] = u"0123456789abcdef";

} // namespace

template <typename At>
bool IdText::pack(At at)
{
    for (int dash : kDashes) {
        if (at(dash) != u'-')
            return false;
    }
    quint64 words[2] = {0, 0};
    int digit = 0;
    for (int i = 0; i < kPackedLength; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        const int value = hexValue(at(i));
        if (value < 0)
            return false;
        words[digit / 16] = (words[digit / 16] << 4) | quint64(value);
        ++digit;
    }
    if (((words[0] >> kVersionShift) & 0xF) != 4)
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
    int digit = 0;
    for (int i = 0; i < kPackedLength; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            out[i] = u'-';
            continue;
        }
        const quint64 word = digit < 16 ? m_high : m_low;
        out[i] = kDigits[(word >> (4 * (15 - digit % 16))) & 0xF];
        ++digit;
    }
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
        return stored() ? QStringView(*stored()) == text : text.isEmpty();
    if (text.size() != kPackedLength)
        return false;
    // Digit by digit, so that a different id (nearly every one a search meets) is told apart at its
    // first character.
    int digit = 0;
    for (int i = 0; i < kPackedLength; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
            continue;
        }
        const quint64 word = digit < 16 ? m_high : m_low;
        if (c != kDigits[(word >> (4 * (15 - digit % 16))) & 0xF])
            return false;
        ++digit;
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
    return (a.stored() ? QStringView(*a.stored()) : QStringView()) == (b.stored() ? QStringView(*b.stored()) : QStringView());
}
