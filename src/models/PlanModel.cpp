/*
 * Moves a plan between its row and the struct, and turns its stored colour and icon texts into
 * what a screen can draw. The items arrive as a separate argument of fromMap and are attached
 * unchanged. The display methods work from the stored text at each call and answer unusable text
 * with a default rather than an error.
 */
#include "models/PlanModel.h"

#include "models/RowReader.h"

#include <utility>

PlanModel PlanModel::fromMap(const QVariantMap& row, const QList<PlanItemModel>& items)
{
    PlanModel plan;
    plan.id = Row::required(row, "id");
    plan.name = Row::required(row, "name");
    plan.code = Row::text(row, "code", QStringLiteral("PLAN"));
    plan.description = Row::text(row, "description");
    plan.pricingBasis = Row::text(row, "pricing_basis", QStringLiteral("per_person"));
    plan.colorHex = Row::text(row, "color_hex", QStringLiteral("#10B981"));
    plan.iconName = Row::text(row, "icon_name", QStringLiteral("restaurant"));
    plan.isActive = Row::flag(row, "is_active", true);
    plan.createdAt = Row::required(row, "created_at");
    plan.updatedAt = Row::required(row, "updated_at");
    plan.isSynced = Row::integer(row, "is_synced");
    plan.items = items;
    return plan;
}

QVariantMap PlanModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("code"), code},
        {QStringLiteral("description"), description},
        {QStringLiteral("pricing_basis"), pricingBasis},
        {QStringLiteral("color_hex"), colorHex},
        {QStringLiteral("icon_name"), iconName},
        {QStringLiteral("is_active"), Row::flagValue(isActive)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

QColor PlanModel::displayColor() const
{
    // The opaque form of the struct's default colorHex, "#10B981"; the two should change together.
    constexpr QRgb fallback = 0xFF10B981;
    QString digits = colorHex;
    // Removes "#" wherever it stands, then outer spaces, so " #10B981 " becomes "10B981" before
    // its length is tested.
    digits.remove(QLatin1Char('#'));
    digits = digits.trimmed();
    // Other lengths would read as a (nearly) transparent colour: fall back instead.
    if (digits.size() != 6 && digits.size() != 8)
        return QColor::fromRgba(fallback);
    // Each character is tested because toUInt in base 16 also accepts a "0x" prefix: "0x12AB" has
    // six characters and would pass as a number.
    for (const QChar c : std::as_const(digits)) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return QColor::fromRgba(fallback);
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return QColor::fromRgba(fallback);
    // Six digits carry no alpha, so full opacity is added: "10B981" becomes 0xFF10B981. Eight
    // digits bring their own, as in "8010B981" with alpha 0x80, which fromRgba keeps.
    return QColor::fromRgba(digits.size() == 6 ? (0xFF000000u | value) : value);
}

PlanIcon PlanModel::displayIcon() const
{
    // Lowered once, so the names compared below must be written in lower case.
    const QString key = iconName.toLower();
    if (key == QLatin1String("all_inclusive"))
        return PlanIcon::AllInclusive;
    if (key == QLatin1String("restaurant"))
        return PlanIcon::Restaurant;
    if (key == QLatin1String("free_breakfast") || key == QLatin1String("coffee"))
        return PlanIcon::BreakfastCup;
    if (key == QLatin1String("local_bar"))
        return PlanIcon::CocktailGlass;
    if (key == QLatin1String("sailing") || key == QLatin1String("beach_access"))
        return PlanIcon::BeachUmbrella;
    if (key == QLatin1String("favorite"))
        return PlanIcon::Heart;
    if (key == QLatin1String("celebration"))
        return PlanIcon::PartyPopper;
    if (key == QLatin1String("spa"))
        return PlanIcon::Spa;
    if (key == QLatin1String("pool"))
        return PlanIcon::Pool;
    if (key == QLatin1String("room_service"))
        return PlanIcon::RoomServiceBell;
    // An icon name added to the data shows this bed until it gets a branch above.
    return PlanIcon::HotelBed;
}
