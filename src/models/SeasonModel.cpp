#include "models/SeasonModel.h"

#include "models/RowReader.h"

SeasonModel SeasonModel::fromMap(const QVariantMap& row)
{
    SeasonModel season;
    season.id = Row::required(row, "id");
    season.name = Row::required(row, "name");
    season.code = Row::text(row, "code", QStringLiteral("TEMP"));
    season.type = Row::text(row, "type", Row::text(row, "season_type", QStringLiteral("date_range")));
    season.startDate = Row::optText(row, "start_date");
    season.endDate = Row::optText(row, "end_date");
    season.daysOfWeek =
        Row::present(row, "days_of_week") ? Row::optText(row, "days_of_week") : Row::optText(row, "recurring_days");
    season.description = Row::optText(row, "description");
    season.priority = Row::integer(row, "priority", 1);
    season.isActive = Row::flag(row, "is_active", true);
    season.createdAt = Row::required(row, "created_at");
    season.updatedAt = Row::required(row, "updated_at");
    season.isSynced = Row::integer(row, "is_synced");
    return season;
}

QVariantMap SeasonModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("code"), code},
        {QStringLiteral("type"), type},
        {QStringLiteral("start_date"), Row::nullable(startDate)},
        {QStringLiteral("end_date"), Row::nullable(endDate)},
        {QStringLiteral("days_of_week"), Row::nullable(daysOfWeek)},
        {QStringLiteral("description"), Row::nullable(description)},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("is_active"), Row::flagValue(isActive)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

SeasonModel SeasonModel::create(const SeasonArgs& args)
{
    SeasonModel season;
    season.id = args.id;
    season.name = args.name;
    season.code = args.code;
    season.type = args.seasonType.value_or(args.type);
    season.startDate = args.startDate;
    season.endDate = args.endDate;
    season.daysOfWeek = args.recurringDays ? args.recurringDays : args.daysOfWeek;
    season.description = args.description;
    season.priority = args.priority;
    season.isActive = args.isActive;
    season.createdAt = args.createdAt;
    season.updatedAt = args.updatedAt;
    season.isSynced = args.isSynced;
    return season;
}

QString SeasonModel::conditionSummary() const
{
    if (type != QLatin1String("recurring_days")) {
        if (startDate && endDate)
            return *startDate + QStringLiteral(" al ") + *endDate;
        return QStringLiteral("Fechas no definidas");
    }
    static const QStringList dayNames = {QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mié"),
                                         QStringLiteral("Jue"), QStringLiteral("Vie"), QStringLiteral("Sáb"),
                                         QStringLiteral("Dom")};
    QStringList names;
    const QStringList pieces = daysOfWeek.value_or(QString()).split(QLatin1Char(','));
    for (const QString& piece : pieces) {
        const QString day = piece.trimmed();
        // Exactly one digit 1 to 7: "01" or "+1" are not weekdays.
        if (day.size() == 1 && day[0] >= QLatin1Char('1') && day[0] <= QLatin1Char('7'))
            names.append(dayNames.at(day[0].unicode() - '1'));
    }
    if (names.isEmpty())
        return QStringLiteral("Fines de semana");
    return names.join(QStringLiteral(", "));
}
