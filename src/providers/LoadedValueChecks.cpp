/*
 * Checks loaded reservations, payments, properties, rooms, room types and settings for values that
 * have the right type but cannot be right. Each check goes through its fields in a fixed order and
 * throws a RecordError at the first bad one, so later fields of that row are not looked at. Fixed
 * limits are written here, while numeric ranges come from ValueDomains. Settings differ in one
 * way: text that is not a number is logged and passed over, and only a number outside its domain
 * throws.
 */
#include "providers/LoadedValueChecks.h"

#include "core/platform/LogCategories.h"
#include "models/RowReader.h"
#include "models/ValueDomains.h"
#include "providers/RackIndex.h"
#include "providers/SettingsCatalog.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

namespace {

const QLatin1String kBlockGuest("system_block");

// Does not return, so callers need no branch after it. For column amount_usd and reason "-5 (no
// puede ser negativo)" the text is "Valor dañado en la columna amount_usd: -5 (no puede ser
// negativo)"; inRow adds the table and the row's id.
[[noreturn]] void outOfBounds(const char* table, const QString& id, const char* column, const QString& why)
{
    throw RecordError::inRow(
        RecordError(QStringLiteral("Valor dañado en la columna %1: %2").arg(QLatin1String(column), why)), table, id);
}

void notNegative(const char* table, const QString& id, const char* column, double value)
{
    // The finite test is needed besides the sign: NaN compares false with everything, so "value <
    // 0.0" alone would let it through.
    if (!std::isfinite(value) || value < 0.0)
        outOfBounds(table, id, column, QStringLiteral("%1 (no puede ser negativo)").arg(value));
}

void withinDomain(const char* table, const QString& id, const char* column, double value,
                  const ValueDomains::Domain& domain)
{
    // Twelve significant digits keep large amounts readable in the message: 1234567.89 appears as
    // such, where the default six would give 1.23457e+06.
    if (!domain.contains(value))
        outOfBounds(table, id, column, QStringLiteral("%1 (%2)").arg(value, 0, 'g', 12).arg(domain.problem(value)));
}

void withinDomain(const char* table, const QString& id, const char* column, double value,
                  ValueDomains::Column which)
{
    withinDomain(table, id, column, value, ValueDomains::ofColumn(which));
}

// A text that spells a whole number, whatever its size.
bool spellsWholeNumber(const QString& text)
{
    // Anchored, so the entire text must match: "+12" does, while "12.5" and an empty text do not.
    // Being static, the expression is built once.
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?\d+)")));
    return whole.match(text).hasMatch();
}

} // namespace

namespace LoadedValueChecks {

void checkReservation(const Reservation& r)
{
    constexpr const char* table = "reservations";
    const QString id = r.id;
    // A date block, and a block once lifted (cancelled), is a reservation without persons.
    const bool block = r.guestId.text() == kBlockGuest;
    // The lower limit is 0 adults for a block and 1 for a stay.
    if (r.adults < (block ? 0 : 1))
        outOfBounds(table, id, "adults",
                    QStringLiteral("%1 (%2)").arg(r.adults).arg(block ? QStringLiteral("no puede ser negativo")
                                                                      : QStringLiteral("debe haber al menos un adulto")));
    if (r.children < 0)
        outOfBounds(table, id, "children", QStringLiteral("%1 (no puede ser negativo)").arg(r.children));
    // The difference in days, so from the 10th to the 13th is 3. It is tested for being negative
    // before the night count is compared with it.
    const qint64 days = RackIndex::dayOf(r.checkOutDate) - RackIndex::dayOf(r.checkInDate);
    if (days < 0)
        outOfBounds(table, id, "check_out_date",
                    QStringLiteral("%1 es anterior a la entrada %2").arg(r.checkOutDate, r.checkInDate));
    if (r.nights < 1)
        outOfBounds(table, id, "nights", QStringLiteral("%1 (debe ser al menos 1)").arg(r.nights));
    // A stay that ends the day it starts counts one night; nights counted in whole 24-hour periods
    // between the chosen moments may be one fewer than the dates' difference.
    const qint64 expected = qMax<qint64>(1, days);
    // With 3 days, 3 or 2 nights pass and 4 fail; with 1 day or none, only 1 night passes.
    if (r.nights != expected && !(days >= 2 && r.nights == days - 1))
        outOfBounds(table, id, "nights",
                    QStringLiteral("%1, pero del %2 al %3 hay %4").arg(r.nights).arg(r.checkInDate, r.checkOutDate).arg(days));
    // Only infinity and NaN are refused for the rate and the total, since both may be negative.
    if (!std::isfinite(r.roomRate))
        outOfBounds(table, id, "room_rate", QStringLiteral("no es un número finito"));
    if (!std::isfinite(r.totalAmount))
        outOfBounds(table, id, "total_amount", QStringLiteral("no es un número finito"));
    // What was received is the sum of payments, none of them negative.
    notNegative(table, id, "paid_amount", r.paidAmount);
}

void checkPayment(const Payment& p)
{
    constexpr const char* table = "payments";
    const QString id = p.id;
    // Runs before the domain check, so a negative amount is reported with the plain reason.
    notNegative(table, id, "amount_usd", p.amountUsd);
    withinDomain(table, id, "amount_usd", p.amountUsd, ValueDomains::Column::PaymentAmountUsd);
    notNegative(table, id, "amount_original", p.amountOriginal);
    if (!std::isfinite(p.exchangeRate))
        outOfBounds(table, id, "exchange_rate", QStringLiteral("no es un número finito"));
    // The rate has to pass before the original amount is checked, because the domain for that
    // amount is worked out from the currency and this rate.
    withinDomain(table, id, "exchange_rate", p.exchangeRate, ValueDomains::Column::PaymentExchangeRate);
    withinDomain(table, id, "amount_original", p.amountOriginal,
                 ValueDomains::ofPaymentAmountOriginal(p.currency, p.exchangeRate));
}

void checkProperty(const Property& property)
{
    withinDomain("properties", property.id, "exchange_rate", property.exchangeRate,
                 ValueDomains::Column::PropertyExchangeRate);
}

void checkRoom(const Room& room)
{
    withinDomain("rooms", room.id, "max_capacity", room.maxCapacity, ValueDomains::Column::RoomMaxCapacity);
}

void checkRoomType(const RoomType& type)
{
    // Each capacity is held against the domain of its own column; when both are out, the base
    // capacity is the one reported.
    withinDomain("room_types", type.id, "base_capacity", type.baseCapacity, ValueDomains::Column::RoomTypeBaseCapacity);
    withinDomain("room_types", type.id, "max_capacity", type.maxCapacity, ValueDomains::Column::RoomTypeMaxCapacity);
}

void checkSettings(const QMap<QString, QString>& settings)
{
    // Goes by the catalog and not by the stored map, so a stored key that the catalog does not
    // list is left alone.
    for (const SettingsCatalog::Entry& entry : SettingsCatalog::entries()) {
        if (entry.kind != SettingsCatalog::Kind::Integer && entry.kind != SettingsCatalog::Kind::Decimal)
            continue;
        const auto it = settings.constFind(entry.key);
        if (it == settings.cend() || it->trimmed().isEmpty())
            continue;
        const QString text = it->trimmed();
        const bool integer = entry.kind == SettingsCatalog::Kind::Integer;
        // The number the getter reads, or none: then the getter reads the default, and so does
        // everything else. A whole number too large for the getter is a number out of its domain.
        bool ok = false;
        double value = integer ? text.toInt(&ok) : text.toDouble(&ok);
        // For an integer setting, "3000000000" does not fit toInt but is still a whole number, so
        // it is read as a double and goes on to the domain check. "12.5" is not whole, stays
        // unread and is logged below.
        if (!ok && integer && spellsWholeNumber(text))
            value = text.toDouble(&ok);
        if (!ok) {
            qCWarning(lcStore()).noquote()
                << QStringLiteral("Ajuste %1: «%2» no es un número %3; se usa su valor predeterminado, %4")
                       .arg(entry.key, text.left(40), integer ? QStringLiteral("entero") : QStringLiteral("decimal"),
                            entry.defaultText);
            continue;
        }
        // A key without a domain accepts the number as read. Otherwise the first setting out of
        // its domain, in catalog order, ends the check, with its key standing as the row's id.
        if (const std::optional<ValueDomains::Domain> domain = ValueDomains::ofSetting(entry.key);
            domain && !domain->contains(value))
            throw RecordError::inRow(RecordError(QStringLiteral("Valor dañado en la columna value: %1 (%2)")
                                                     .arg(text.left(40), domain->problem(value))),
                                     "app_settings", entry.key);
    }
}

} // namespace LoadedValueChecks
