#pragma once

#include <QString>

#include <array>
#include <memory>
#include <vector>

// The texts of a date column ("2019-03-04") as a large table is read: every row of the same day
// gets the one QString of that day. A date's text is found from its digits, without hashing or
// building a string, in a table of that year's days. Forty years of stays and payments repeat
// some fifteen thousand days hundreds of thousands of times. A value that is not such a date is
// built on its own.
class DayTexts {
public:
    QString text(const char* utf8, qsizetype size);

private:
    static constexpr int kFirstYear = 1900;
    static constexpr int kYears = 400;
    static constexpr int kDaysOfYear = 12 * 31;
    using Year = std::array<QString, kDaysOfYear>;

    std::vector<std::unique_ptr<Year>> m_years = std::vector<std::unique_ptr<Year>>(kYears);
};
