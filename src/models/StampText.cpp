#include "models/StampText.h"

#include <QDate>

namespace {

constexpr qint64 kMsPerDay = 86'400'000;

// Reads `count` ASCII digits at `at`; -1 when any is not a digit.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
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

void StampText::set(const QString& text)
{
    m_bits = 0;
    if (text.isNull())
        return;
    // "yyyy-MM-ddTHH:mm:ss.zzz", every field at its place and in range; anything else is stored.
    const QStringView view(text);
    if (view.size() == kPackedLength && view[4] == u'-' && view[7] == u'-' && view[10] == u'T' && view[13] == u':'
        && view[16] == u':' && view[19] == u'.') {
        const int year = digits(view, 0, 4), month = digits(view, 5, 2), day = digits(view, 8, 2);
        const int hour = digits(view, 11, 2), minute = digits(view, 14, 2), second = digits(view, 17, 2);
        const int ms = digits(view, 20, 3);
        if (year >= 1 && month >= 0 && day >= 0 && hour >= 0 && hour < 24 && minute >= 0 && minute < 60
            && second >= 0 && second < 60 && ms >= 0 && QDate::isValid(year, month, day)) {
            const qint64 moment = QDate(year, month, day).toJulianDay() * kMsPerDay
                + ((hour * 60 + minute) * 60 + second) * 1000 + ms;
            m_bits = (quint64(moment) << 1) | 1;
            return;
        }
    }
    m_bits = quint64(reinterpret_cast<quintptr>(new QString(text)));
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
