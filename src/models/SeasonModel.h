#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>
#include <optional>

// Building a season from the names older callers use: seasonType wins over type and
// recurringDays over daysOfWeek when given.
struct SeasonArgs {
    QString id;
    QString name;
    QString code = QStringLiteral("TEMP");
    QString type = QStringLiteral("date_range");
    std::optional<QString> seasonType;
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> daysOfWeek;
    std::optional<QString> recurringDays;
    std::optional<QString> description;
    int priority = 1;
    bool isActive = true;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;
};

// A pricing season (table seasons): a date range or recurring weekdays; higher priority wins.
struct SeasonModel {
    QString id;
    QString name;
    QString code = QStringLiteral("TEMP");
    QString type = QStringLiteral("date_range");
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> daysOfWeek;
    std::optional<QString> description;
    int priority = 1;
    bool isActive = true;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static SeasonModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    static SeasonModel create(const SeasonArgs& args);
    // "Lun, Mié, Vie" for recurring days, "2025-12-15 al 2026-01-10" for a date range.
    QString conditionSummary() const;

    bool operator==(const SeasonModel& other) const { return id == other.id; }
};

inline size_t qHash(const SeasonModel& season, size_t seed = 0) noexcept
{
    return qHash(season.id, seed);
}
