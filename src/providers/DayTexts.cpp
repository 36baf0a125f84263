/*
 * Gives equal dates one shared QString, filled on first use in a table per year, and builds any
 * other value on its own.
 */
#include "providers/DayTexts.h"

namespace {

// The value of `count` ASCII digits, or -1.
int digits(const char* at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // A byte below '0' wraps to a huge unsigned value, so one comparison rejects both sides.
        const unsigned digit = unsigned(static_cast<unsigned char>(at[i])) - unsigned('0');
        if (digit > 9)
            return -1;
        value = value * 10 + int(digit);
    }
    return value;
}

} // namespace

QString DayTexts::text(const char* utf8, qsizetype size)
{
    if (size == 10 && utf8[4] == '-' && utf8[7] == '-') {
        const int year = digits(utf8, 4);
        const int month = digits(utf8 + 5, 2);
        const int day = digits(utf8 + 8, 2);
        if (year >= kFirstYear && year < kFirstYear + kYears && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            std::unique_ptr<Year>& days = m_years[size_t(year - kFirstYear)];
            if (!days)
                days = std::make_unique<Year>();
            // Each month takes 31 slots, so 2019-03-04 lands at 2 * 31 + 3 = 65 and no two dates
            // collide.
            QString& shared = (*days)[size_t((month - 1) * 31 + day - 1)];
            // The checks above leave only ASCII, so Latin-1 decoding matches UTF-8.
            if (shared.isNull())
                shared = QString::fromLatin1(utf8, size);
            return shared;
        }
    }
    return QString::fromUtf8(utf8, size);
}
