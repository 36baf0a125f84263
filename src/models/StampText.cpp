#include "models/StampText.h"

#include <QDate>

namespace {

constexpr qint64 kMsPerDay = 86'400'000;

// Reads `count` ASCII digits at `from`; -1 when any is not a digit.
template <typename At>
int digits(At at, int from, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = at(from + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

void writeDigits(char16_t* out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

template <typename At>
bool StampText::pack(At at)
{
    if (at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':' || at(19) != u'.')
        return false;
    const int year = digits(at, 0, 4), month = digits(at, 5, 2), day = digits(at, 8, 2);
    const int hour = digits(at, 11, 2), minute = digits(at, 14, 2), second = digits(at, 17, 2);
    const int ms = digits(at, 20, 3);
    if (year >= 1 && month >= 0 && day >= 0 && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0
        && second < 60 && ms >= 0 && QDate::isValid(year, month, day)) {
        const qint64 moment = QDate(year, month, day).toJulianDay() * kMsPerDay
            + ((hour * 60 + minute) * 60 + second) * 1000 + ms;
        m_bits = (quint64(moment) << 1) | 1;
        return true;
    }
    return false;
}

void StampText::set(const QString& text)
{
    m_bits = 0;
    if (text.isNull())
        return;
    // "yyyy-MM-ddTHH:mm:ss.zzz", every field at its place and in range; anything else is stored.
    const QStringView view(text);
    if (view.size() == kPackedLength && pack([view](qsizetype i) { return view[i].unicode(); }))
        return;
    m_bits = quint64(reinterpret_cast<quintptr>(new QString(text)));
}

StampText StampText::fromUtf8(const char* utf8, qsizetype size)
{
    // In the packed form every byte is ASCII, so each is the character QString would hold.
    StampText stamp;
    if (size == kPackedLength
        && stamp.pack([utf8](qsizetype i) { return char16_t(static_cast<unsigned char>(utf8[i])); }))
        return stamp;
    stamp.set(QString::fromUtf8(utf8, size));
    return stamp;
}

void StampText::copyFrom(const StampText& other)
{
    m_bits = other.m_bits;
    if (m_bits != 0 && !other.isPacked())
        m_bits = quint64(reinterpret_cast<quintptr>(new QString(*other.stored())));
}

void StampText::release() noexcept
{
    if (m_bits != 0 && !isPacked())
        delete stored();
    m_bits = 0;
}

void StampText::unpack(char16_t* out) const noexcept
{
    const qint64 moment = qint64(m_bits >> 1);
    int year = 0, month = 0, day = 0;
    QDate::fromJulianDay(moment / kMsPerDay).getDate(&year, &month, &day);
    const int inDay = int(moment % kMsPerDay);
    writeDigits(out, year, 4);
    out[4] = u'-';
    writeDigits(out + 5, month, 2);
    out[7] = u'-';
    writeDigits(out + 8, day, 2);
    out[10] = u'T';
    writeDigits(out + 11, inDay / 3'600'000, 2);
    out[13] = u':';
    writeDigits(out + 14, inDay / 60'000 % 60, 2);
    out[16] = u':';
    writeDigits(out + 17, inDay / 1000 % 60, 2);
    out[19] = u'.';
    writeDigits(out + 20, inDay % 1000, 3);
}

QString StampText::text() const
{
    if (m_bits == 0)
        return QString();
    if (!isPacked())
        return *stored();
    char16_t buffer[kPackedLength];
    unpack(buffer);
    return QString(reinterpret_cast<const QChar*>(buffer), kPackedLength);
}

bool StampText::equals(QStringView text) const
{
    if (m_bits == 0)
        return text.isEmpty();
    if (!isPacked())
        return QStringView(*stored()) == text;
    if (text.size() != kPackedLength)
        return false;
    char16_t buffer[kPackedLength];
    unpack(buffer);
    return QStringView(buffer, kPackedLength) == text;
}

bool StampText::startsWith(QStringView prefix) const
{
    if (m_bits == 0)
        return prefix.isEmpty();
    if (!isPacked())
        return stored()->startsWith(prefix);
    char16_t buffer[kPackedLength];
    unpack(buffer);
    return QStringView(buffer, kPackedLength).startsWith(prefix);
}

QString StampText::left(qsizetype length) const
{
    return text().left(length);
}

bool operator==(const StampText& a, const StampText& b)
{
    // A stored text is never in the packed form, so a packed and a stored stamp always differ.
    if (a.isPacked() || b.isPacked())
        return a.m_bits == b.m_bits;
    const QStringView left = a.m_bits ? QStringView(*a.stored()) : QStringView();
    const QStringView right = b.m_bits ? QStringView(*b.stored()) : QStringView();
    return left == right;
}

bool operator<(const StampText& a, const StampText& b)
{
    if (a.isPacked() && b.isPacked())
        return a.m_bits < b.m_bits;
    return a.text() < b.text();
}
