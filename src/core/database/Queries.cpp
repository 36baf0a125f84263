/*
 * Holds the SQL that reads and changes the program's tables, from whole-record lists to
 * single-column updates, counts and settings. Rows come in through listOf and recordOf as typed
 * records. Records go out through toMap and checkedAmounts before Sql::insert or Sql::update, so a
 * number beyond its limit throws before its own row is written. A reservation's total and paid
 * amounts are stored sums, worked out again whenever a folio item or payment is inserted here. No
 * function here begins a transaction, so those that run several statements are all-or-nothing only
 * inside one the caller has begun.
 */
#include "core/database/Queries.h"

#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"
#include "models/NumberText.h"
#include "models/RowReader.h"
#include "models/TextFold.h"
#include "models/Uuid.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <cmath>

namespace Queries {

namespace {

// Selects which ceiling in checkedAmounts applies to a column: dollars, bolívars or stock
// quantities.
enum class AmountKind { Usd, Ves, Count };

// Goes by column name alone, whatever the table. A column in none of the sets gives nullopt and is
// only checked for being finite, so a new amount column has to be added to one of them to get a
// ceiling.
std::optional<AmountKind> amountKind(const QString& column, const QVariantMap& row)
{
    static const QSet<QString> usd = {
        QStringLiteral("total_amount"),     QStringLiteral("paid_amount"),      QStringLiteral("amount_usd"),
        QStringLiteral("price_per_night"),  QStringLiteral("price_usd"),        QStringLiteral("cost_usd"),
        QStringLiteral("unit_cost_usd"),    QStringLiteral("unit_price"),       QStringLiteral("total"),
        QStringLiteral("base_salary"),      QStringLiteral("salary_amount"),    QStringLiteral("included_cost"),
        QStringLiteral("room_rate"),        QStringLiteral("system_cash_usd"),  QStringLiteral("system_zelle_usd"),
        QStringLiteral("system_total_usd"), QStringLiteral("physical_cash_usd"), QStringLiteral("difference_usd")};
    static const QSet<QString> ves = {
        QStringLiteral("amount_ves"),     QStringLiteral("system_cash_ves"),   QStringLiteral("system_pagomovil_ves"),
        QStringLiteral("system_pos_ves"), QStringLiteral("system_transfer_ves"), QStringLiteral("physical_cash_ves"),
        QStringLiteral("difference_ves")};
    static const QSet<QString> counts = {QStringLiteral("current_stock"), QStringLiteral("min_stock"),
                                         QStringLiteral("max_stock"), QStringLiteral("quantity")};
    // This column's currency stands in the same row. Anything other than "VES", a missing currency
    // included, is judged by the dollar ceiling.
    if (column == QLatin1String("amount_original"))
        return row.value(QStringLiteral("currency")).toString() == QLatin1String("VES") ? AmountKind::Ves
                                                                                         : AmountKind::Usd;
    if (usd.contains(column))
        return AmountKind::Usd;
    if (ves.contains(column))
        return AmountKind::Ves;
    if (counts.contains(column))
        return AmountKind::Count;
    return std::nullopt;
}

// Bolívars per dollar for the bolívar ceiling: the row's own rate, else the property's.
double ceilingRate(const QSqlDatabase& db, const QVariantMap& row)
{
    bool ok = false;
    double rate = row.value(QStringLiteral("exchange_rate")).toDouble(&ok);
    // A rate that is missing, not a number, not finite, zero or negative does not count, and the
    // property's rate is looked up instead. Without a property row the rate becomes 0.
    if (!ok || !std::isfinite(rate) || rate <= 0) {
        const std::optional<Property> property = getProperty(db);
        rate = property ? property->exchangeRate : 0.0;
    }
    // Never below 1, so the bolívar ceiling is never lower than the dollar one. A row rate of 0.5
    // gives 1.0, and a rate of 40 stays 40.
    return std::isfinite(rate) && rate > 1.0 ? rate : 1.0;
}

// The last guard under every form, the bot and the local API: a row is written only when every
// number in it is finite and every amount lies within what an inn can charge, pay or stock (its
// sign is the caller's rule; a discount may be negative). Refused before anything is written.
const QVariantMap& checkedAmounts(const QSqlDatabase& db, const QVariantMap& row)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        // Only floating-point values are looked at; integers, texts and nulls pass untouched.
        const QMetaType::Type type = static_cast<QMetaType::Type>(it.value().typeId());
        if (type != QMetaType::Double && type != QMetaType::Float)
            continue;
        const double value = it.value().toDouble();
        bool refused = !std::isfinite(value);
        if (!refused) {
            // Columns that are no amounts are sent to the Count branch, which asks amountKind
            // again and applies the limit only to real quantities.
            switch (amountKind(it.key(), row).value_or(AmountKind::Count)) {
            case AmountKind::Usd:
                refused = std::abs(value) > NumberText::maxUsd;
                break;
            case AmountKind::Ves:
                // The first comparison is there to save work. The rate is at least 1, so a value
                // within maxUsd is within the bolívar ceiling too, and ceilingRate, which may
                // query the properties table, runs only for larger values.
                refused = std::abs(value) > NumberText::maxUsd && std::abs(value) > NumberText::maxUsd * ceilingRate(db, row);
                break;
            case AmountKind::Count:
                // Other numbers (rates, percentages, priorities) only need to be finite here.
                refused = amountKind(it.key(), row) && std::abs(value) > NumberText::maxCount;
                break;
            }
        }
        if (refused) {
            qCWarning(lcDatabase()).noquote() << QStringLiteral("Refused to store %1 = %2").arg(it.key()).arg(value);
            throw AmountRefused(it.key());
        }
    }
    // Returns the very map it was given, so a call can sit inside the arguments of Sql::insert. A
    // map fresh from toMap() lives only until that statement ends, so the result must not be kept
    // in a reference.
    return row;
}

// For statements that set a single column without a record. The row built here has no
// exchange_rate, so a bolívar column would be measured with the property's rate.
void checkAmount(const QSqlDatabase& db, const QString& column, double value)
{
    checkedAmounts(db, QVariantMap{{column, value}});
}

// One row into its record; a failure names the table and the row's id for the log.
template <typename T>
T recordOf(const QVariantMap& row, const char* table)
{
    try {
        return T::fromMap(row);
    } catch (const RecordError& error) {
        // An id stored as raw bytes is left out of the message, with an empty text in its place.
        const QVariant id = row.value(QStringLiteral("id"));
        throw RecordError::inRow(error, table, id.typeId() == QMetaType::QByteArray ? QString() : id.toString());
    }
}

// The table a list statement reads ("SELECT … FROM <table> …").
QByteArray tableOf(const QString& sql)
{
    // Takes what follows the first " FROM " up to the next space: "SELECT * FROM rooms ORDER BY
    // room_number ASC" gives "rooms". It needs the capitals and single spaces the statements in
    // this file use. The name serves only to describe errors.
    return sql.section(QStringLiteral(" FROM "), 1, 1).section(QLatin1Char(' '), 0, 0).toLatin1();
}

// One row that cannot be turned into a record throws and gives up the whole list; it is not
// skipped. `table` is a local that outlives the loop, because recordOf receives only a pointer to
// its characters.
template <typename T>
QList<T> listOf(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    const QList<QVariantMap> rows = Sql::select(db, sql, binds);
    const QByteArray table = tableOf(sql);
    QList<T> records;
    records.reserve(rows.size());
    for (const QVariantMap& row : rows)
        records << recordOf<T>(row, table.constData());
    return records;
}

// A % or _ within `text` keeps its meaning as a LIKE wildcard. Empty text gives "%%", which
// matches any text that is not NULL.
QString likePattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

int count(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    return static_cast<int>(Sql::scalarInt(db, sql, binds));
}

// `sets` becomes part of the SQL text, so it must be fixed text from this file and never a value.
// Its placeholders come first in the statement, so their binds come first too: for "status = ?"
// the order is status, current time, reservation id. Each change also renews updated_at and sets
// is_synced back to 0.
int touchReservation(const QSqlDatabase& db, const QString& sets, QVariantList binds, const QString& reservationId)
{
    binds << Clock::nowIso() << reservationId;
    return Sql::requireChanged(
        Sql::exec(db,
                  QStringLiteral("UPDATE reservations SET %1, updated_at = ?, is_synced = 0 WHERE id = ?").arg(sets),
                  binds)
            .numRowsAffected(),
        QStringLiteral("reservations"), reservationId);
}

// Each item is checked just before its own insert, so a refused item stops the loop with the
// earlier ones already written.
void insertPlanItems(const QSqlDatabase& db, const PlanModel& plan)
{
    for (const PlanItemModel& item : plan.items)
        Sql::insert(db, QStringLiteral("plan_items"), checkedAmounts(db, item.toMap()));
}

} // namespace

// ---- Lists

std::optional<Property> getProperty(const QSqlDatabase& db)
{
    // There is no ORDER BY, so the table is expected to hold a single row; with more, whichever
    // SQLite yields first is used.
    const QList<Property> rows = listOf<Property>(db, QStringLiteral("SELECT * FROM properties LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<RoomType> getRoomTypes(const QSqlDatabase& db)
{
    return listOf<RoomType>(db, QStringLiteral("SELECT * FROM room_types ORDER BY name ASC"));
}

QList<Room> getRooms(const QSqlDatabase& db)
{
    return listOf<Room>(db, QStringLiteral("SELECT * FROM rooms ORDER BY room_number ASC"));
}

QList<Guest> getGuests(const QSqlDatabase& db, const QString& query)
{
    // A query of blanks alone counts as no query and gives the full list.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return listOf<Guest>(db, QStringLiteral("SELECT * FROM guests ORDER BY last_name ASC, first_name ASC"));
    // Matched here rather than by the database's LIKE, which compares accented letters exactly.
    QList<Guest> found = listOf<Guest>(db, QStringLiteral("SELECT * FROM guests ORDER BY last_name ASC, first_name ASC"));
    // Works on the full list in memory: a guest is dropped only when none of the four texts
    // contains the query, and the order from SQL is kept.
    found.removeIf([&trimmed](const Guest& guest) {
        // The document also as the rows show it, with its type ("V-LEG777").
        return !TextFold::contains(guest.firstName, trimmed) && !TextFold::contains(guest.lastName, trimmed) &&
               !TextFold::contains(guest.fullDocument(), trimmed) && !TextFold::contains(guest.phone, trimmed);
    });
    return found;
}

// `status` is compared exactly, except that "all" means no filter. It is applied in SQL, while
// `search` is applied afterwards to the rows that came back.
QList<Reservation> getReservations(const QSqlDatabase& db, const QString& search, const QString& status)
{
    QStringList conditions;
    QVariantList binds;
    if (status != QLatin1String("all")) {
        conditions << QStringLiteral("status = ?");
        binds << status;
    }
    QString sql = QStringLiteral("SELECT * FROM reservations");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY check_in_date DESC");
    QList<Reservation> found = listOf<Reservation>(db, sql, binds);
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty()) {
        // Matched here rather than by the database's LIKE, which compares accented letters exactly.
        const QString pattern = TextFold::fold(likePattern(trimmed));
        // The pattern was folded once outside, as it is the same for every row. One match in the
        // code, guest name or room number keeps the reservation.
        found.removeIf([&pattern](const Reservation& r) {
            return !TextFold::likeMatchesFolded(r.reservationCode, pattern)
                   && !TextFold::likeMatchesFolded(r.guestName, pattern) && !TextFold::likeMatchesFolded(r.roomNumber, pattern);
        });
    }
    return found;
}

// Without a reservation id it lists the payments of all reservations, newest first in both cases.
QList<Payment> getPayments(const QSqlDatabase& db, const std::optional<QString>& reservationId)
{
    if (reservationId)
        return listOf<Payment>(db, QStringLiteral("SELECT * FROM payments WHERE reservation_id = ? ORDER BY date DESC"),
                               {*reservationId});
    return listOf<Payment>(db, QStringLiteral("SELECT * FROM payments ORDER BY date DESC"));
}

QList<FolioItem> getFolioItems(const QSqlDatabase& db, const QString& reservationId)
{
    return listOf<FolioItem>(db, QStringLiteral("SELECT * FROM folio_items WHERE reservation_id = ? ORDER BY date DESC"),
                             {reservationId});
}

QList<CompanionModel> getCompanions(const QSqlDatabase& db, const QString& reservationId)
{
    return listOf<CompanionModel>(
        db, QStringLiteral("SELECT * FROM reservation_companions WHERE reservation_id = ? ORDER BY full_name ASC"),
        {reservationId});
}

QList<VehicleModel> getVehicles(const QSqlDatabase& db, const QString& reservationId)
{
    return listOf<VehicleModel>(
        db, QStringLiteral("SELECT * FROM reservation_vehicles WHERE reservation_id = ? ORDER BY plate ASC"),
        {reservationId});
}

QList<UserModel> getUsers(const QSqlDatabase& db)
{
    return listOf<UserModel>(db, QStringLiteral("SELECT * FROM users ORDER BY name ASC"));
}

// Filters in memory as getGuests does, but the document number is compared without its type, and
// the job title takes the place of the phone.
QList<StaffModel> getStaffList(const QSqlDatabase& db, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return listOf<StaffModel>(db, QStringLiteral("SELECT * FROM staff ORDER BY last_name ASC, first_name ASC"));
    // Matched here rather than by the database's LIKE, which compares accented letters exactly.
    QList<StaffModel> found =
        listOf<StaffModel>(db, QStringLiteral("SELECT * FROM staff ORDER BY last_name ASC, first_name ASC"));
    found.removeIf([&trimmed](const StaffModel& member) {
        return !TextFold::contains(member.firstName, trimmed) && !TextFold::contains(member.lastName, trimmed) &&
               !TextFold::contains(member.docNumber, trimmed) && !TextFold::contains(member.roleTitle, trimmed);
    });
    return found;
}

QList<ServiceModel> getServices(const QSqlDatabase& db)
{
    return listOf<ServiceModel>(db, QStringLiteral("SELECT * FROM services ORDER BY name ASC"));
}

QList<SupplyModel> getSupplies(const QSqlDatabase& db)
{
    return listOf<SupplyModel>(db, QStringLiteral("SELECT * FROM supplies ORDER BY name ASC"));
}

QList<ProductModel> getProducts(const QSqlDatabase& db)
{
    return listOf<ProductModel>(db, QStringLiteral("SELECT * FROM products ORDER BY name ASC"));
}

QList<EquipmentAsset> getEquipmentAssets(const QSqlDatabase& db)
{
    return listOf<EquipmentAsset>(db, QStringLiteral("SELECT * FROM equipment_assets ORDER BY name ASC"));
}

QList<JobPositionModel> getJobPositions(const QSqlDatabase& db)
{
    return listOf<JobPositionModel>(db, QStringLiteral("SELECT * FROM job_positions ORDER BY title ASC"));
}

QList<RolePermissionModel> getRolePermissions(const QSqlDatabase& db)
{
    return listOf<RolePermissionModel>(db, QStringLiteral("SELECT * FROM role_permissions ORDER BY role_name ASC"));
}

// Higher priority values come first, and the name decides between equal ones.
QList<SeasonModel> getSeasons(const QSqlDatabase& db)
{
    return listOf<SeasonModel>(db, QStringLiteral("SELECT * FROM seasons ORDER BY priority DESC, name ASC"));
}

QList<PlanModel> getPlans(const QSqlDatabase& db)
{
    // One read of every item, grouped by plan in storage order, instead of a query per plan.
    QHash<QString, QList<PlanItemModel>> itemsByPlan;
    for (const QVariantMap& row : Sql::select(db, QStringLiteral("SELECT * FROM plan_items ORDER BY rowid"))) {
        PlanItemModel item = recordOf<PlanItemModel>(row, "plan_items");
        // The plan id is still intact when it is used as the key: std::move is only a cast, and
        // the item's contents move when it is appended.
        itemsByPlan[item.planId] << std::move(item);
    }
    QList<PlanModel> plans;
    for (const QVariantMap& row : Sql::select(db, QStringLiteral("SELECT * FROM plans ORDER BY name ASC"))) {
        PlanModel plan = recordOf<PlanModel>(row, "plans");
        // value() gives an empty list for a plan without items. Items whose plan id matches no
        // plan end up in no result.
        plan.items = itemsByPlan.value(plan.id);
        plans << std::move(plan);
    }
    return plans;
}

QList<RateTariffModel> getRateTariffs(const QSqlDatabase& db)
{
    return listOf<RateTariffModel>(
        db, QStringLiteral("SELECT * FROM rate_tariffs ORDER BY room_type_name ASC, plan_name ASC"));
}

QList<CashClosing> getCashClosings(const QSqlDatabase& db)
{
    return listOf<CashClosing>(db, QStringLiteral("SELECT * FROM cash_closings ORDER BY created_at DESC"));
}

// ---- Inserts

qint64 insertGuest(const QSqlDatabase& db, const Guest& guest)
{
    // Column names and values both come from toMap(), so storing a new field is a matter of the
    // record type and the table, not of this function. The other plain inserts below work the same
    // way.
    return Sql::insert(db, QStringLiteral("guests"), checkedAmounts(db, guest.toMap()));
}

qint64 insertReservation(const QSqlDatabase& db, const Reservation& reservation)
{
    return Sql::insert(db, QStringLiteral("reservations"), checkedAmounts(db, reservation.toMap()));
}

qint64 insertCompanion(const QSqlDatabase& db, const CompanionModel& companion)
{
    return Sql::insert(db, QStringLiteral("reservation_companions"), checkedAmounts(db, companion.toMap()));
}

qint64 insertVehicle(const QSqlDatabase& db, const VehicleModel& vehicle)
{
    return Sql::insert(db, QStringLiteral("reservation_vehicles"), checkedAmounts(db, vehicle.toMap()));
}

qint64 insertRoom(const QSqlDatabase& db, const Room& room)
{
    return Sql::insert(db, QStringLiteral("rooms"), checkedAmounts(db, room.toMap()));
}

qint64 insertUser(const QSqlDatabase& db, const UserModel& user)
{
    return Sql::insert(db, QStringLiteral("users"), checkedAmounts(db, user.toMap()));
}

qint64 insertStaff(const QSqlDatabase& db, const StaffModel& staff)
{
    return Sql::insert(db, QStringLiteral("staff"), checkedAmounts(db, staff.toMap()));
}

qint64 insertService(const QSqlDatabase& db, const ServiceModel& service)
{
    return Sql::insert(db, QStringLiteral("services"), checkedAmounts(db, service.toMap()));
}

qint64 insertSupply(const QSqlDatabase& db, const SupplyModel& supply)
{
    return Sql::insert(db, QStringLiteral("supplies"), checkedAmounts(db, supply.toMap()));
}

qint64 insertProduct(const QSqlDatabase& db, const ProductModel& product)
{
    return Sql::insert(db, QStringLiteral("products"), checkedAmounts(db, product.toMap()));
}

qint64 insertJobPosition(const QSqlDatabase& db, const JobPositionModel& position)
{
    return Sql::insert(db, QStringLiteral("job_positions"), checkedAmounts(db, position.toMap()));
}

qint64 insertRolePermission(const QSqlDatabase& db, const RolePermissionModel& role)
{
    return Sql::insert(db, QStringLiteral("role_permissions"), checkedAmounts(db, role.toMap()));
}

qint64 insertSeason(const QSqlDatabase& db, const SeasonModel& season)
{
    return Sql::insert(db, QStringLiteral("seasons"), checkedAmounts(db, season.toMap()));
}

qint64 insertCashClosing(const QSqlDatabase& db, const CashClosing& closing)
{
    return Sql::insert(db, QStringLiteral("cash_closings"), checkedAmounts(db, closing.toMap()), true);
}

// The plan's row goes in first, so its items never refer to a plan that is not there yet. If an
// item is refused, the plan and the items before it are already written, and only a surrounding
// transaction can take them back.
qint64 insertPlan(const QSqlDatabase& db, const PlanModel& plan)
{
    const qint64 rowId = Sql::insert(db, QStringLiteral("plans"), checkedAmounts(db, plan.toMap()));
    insertPlanItems(db, plan);
    return rowId;
}

// Sums the items anew instead of adding to the stored total, so repeated calls give the same
// result. Items of 50 and 30 and a void one of 20 give 80. An item whose status is NULL fails the
// SQL comparison and is left out as well.
void recomputeReservationTotal(const QSqlDatabase& db, const QString& reservationId)
{
    const double total = Sql::scalarReal(
        db, QStringLiteral("SELECT SUM(total) FROM folio_items WHERE reservation_id = ? AND status != 'void'"),
        {reservationId});
    // The sum can pass the ceiling though every item is within it, so it is checked on its own
    // before the reservation is changed.
    checkAmount(db, QStringLiteral("total_amount"), total);
    touchReservation(db, QStringLiteral("total_amount = ?"), {total}, reservationId);
}

// Adds up amount_usd, so payments in different currencies meet in dollars. No payment is filtered
// out, and a negative one lowers the result: 100 and -20 give 80.
void recomputeReservationPaid(const QSqlDatabase& db, const QString& reservationId)
{
    const double paid = Sql::scalarReal(
        db, QStringLiteral("SELECT SUM(amount_usd) as total_paid FROM payments WHERE reservation_id = ?"),
        {reservationId});
    checkAmount(db, QStringLiteral("paid_amount"), paid);
    touchReservation(db, QStringLiteral("paid_amount = ?"), {paid}, reservationId);
}

// The item must be in the table before the total is recomputed, or the sum would miss it. If the
// new total is refused, the exception comes after the item was written, so both steps belong in
// one transaction.
qint64 insertFolioItem(const QSqlDatabase& db, const FolioItem& item)
{
    const qint64 rowId = Sql::insert(db, QStringLiteral("folio_items"), checkedAmounts(db, item.toMap()));
    recomputeReservationTotal(db, item.reservationId);
    return rowId;
}

// Same order and same condition as insertFolioItem, with paid_amount as the stored sum that is
// renewed.
qint64 insertPayment(const QSqlDatabase& db, const Payment& payment)
{
    const qint64 rowId = Sql::insert(db, QStringLiteral("payments"), checkedAmounts(db, payment.toMap()));
    recomputeReservationPaid(db, payment.reservationId);
    return rowId;
}

void insertInvoice(const QSqlDatabase& db, const QString& invoiceNumber, const std::optional<QString>& controlNumber,
                   const QString& reservationId, const QString& guestName, const std::optional<QString>& guestDoc,
                   double amountUsd, double amountVes, const QString& invoiceType)
{
    // One reading of the clock serves both date columns, so they cannot fall on different days
    // around midnight.
    const QString now = Clock::nowIso();
    QVariantMap row;
    row.insert(QStringLiteral("id"), newUuid());
    row.insert(QStringLiteral("invoice_number"), invoiceNumber);
    row.insert(QStringLiteral("control_number"), Row::nullable(controlNumber));
    row.insert(QStringLiteral("reservation_id"), reservationId);
    row.insert(QStringLiteral("guest_name"), guestName);
    row.insert(QStringLiteral("guest_doc"), Row::nullable(guestDoc));
    row.insert(QStringLiteral("amount_usd"), amountUsd);
    // The row carries no exchange_rate, so a large bolívar amount is measured against the
    // property's rate in checkedAmounts.
    row.insert(QStringLiteral("amount_ves"), amountVes);
    row.insert(QStringLiteral("invoice_type"), invoiceType);
    // The first ten characters are the day alone, the form getTodayInvoicesCount compares with.
    row.insert(QStringLiteral("date"), now.left(10));
    row.insert(QStringLiteral("created_at"), now);
    row.insert(QStringLiteral("is_synced"), 0);
    Sql::insert(db, QStringLiteral("invoices"), checkedAmounts(db, row));
}

void logWhatsappBotInteraction(const QSqlDatabase& db, const QString& phone, const std::optional<QString>& contactName,
                               const std::optional<QString>& date, const QString& interactionType)
{
    QString digits;
    // Keeps the digits 0 to 9 only, so "+1 (234) 56" and "123456" are stored alike and count as
    // one contact in getTodayWhatsappBotUniqueContactsCount.
    for (const QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    // A phone text without digits identifies nobody; the call ends without a row and without an
    // error.
    if (digits.isEmpty())
        return;
    const QString now = Clock::nowIso();
    QVariantMap row;
    row.insert(QStringLiteral("id"), newUuid());
    row.insert(QStringLiteral("phone"), digits);
    row.insert(QStringLiteral("contact_name"), Row::nullable(contactName));
    row.insert(QStringLiteral("interaction_type"), interactionType);
    // A date from the caller is stored as it stands. The daily count compares texts exactly, so it
    // should be the ten-character day as well.
    row.insert(QStringLiteral("date"), date ? *date : now.left(10));
    row.insert(QStringLiteral("created_at"), now);
    Sql::insert(db, QStringLiteral("whatsapp_bot_interactions"), checkedAmounts(db, row));
}

// ---- Updates

int updateProperty(const QSqlDatabase& db, const Property& property)
{
    // Sql::update gets no separate key, so the row to change has to be identified by what the map
    // holds. The plain updates below share this form.
    return Sql::update(db, QStringLiteral("properties"), checkedAmounts(db, property.toMap()));
}

int updateReservation(const QSqlDatabase& db, const Reservation& reservation)
{
    // Writes every column toMap() supplies, so a record read some time ago puts its old values
    // over later changes. The functions built on touchReservation change only the columns they
    // name.
    return Sql::update(db, QStringLiteral("reservations"), checkedAmounts(db, reservation.toMap()));
}

int updateGuest(const QSqlDatabase& db, const Guest& guest)
{
    return Sql::update(db, QStringLiteral("guests"), checkedAmounts(db, guest.toMap()));
}

int updateRoom(const QSqlDatabase& db, const Room& room)
{
    return Sql::update(db, QStringLiteral("rooms"), checkedAmounts(db, room.toMap()));
}

int updateUser(const QSqlDatabase& db, const UserModel& user)
{
    return Sql::update(db, QStringLiteral("users"), checkedAmounts(db, user.toMap()));
}

int updateStaff(const QSqlDatabase& db, const StaffModel& staff)
{
    return Sql::update(db, QStringLiteral("staff"), checkedAmounts(db, staff.toMap()));
}

int updateService(const QSqlDatabase& db, const ServiceModel& service)
{
    return Sql::update(db, QStringLiteral("services"), checkedAmounts(db, service.toMap()));
}

int updateSupply(const QSqlDatabase& db, const SupplyModel& supply)
{
    return Sql::update(db, QStringLiteral("supplies"), checkedAmounts(db, supply.toMap()));
}

int updateProduct(const QSqlDatabase& db, const ProductModel& product)
{
    return Sql::update(db, QStringLiteral("products"), checkedAmounts(db, product.toMap()));
}

int updateJobPosition(const QSqlDatabase& db, const JobPositionModel& position)
{
    return Sql::update(db, QStringLiteral("job_positions"), checkedAmounts(db, position.toMap()));
}

int updateRolePermission(const QSqlDatabase& db, const RolePermissionModel& role)
{
    return Sql::update(db, QStringLiteral("role_permissions"), checkedAmounts(db, role.toMap()));
}

int updateSeason(const QSqlDatabase& db, const SeasonModel& season)
{
    return Sql::update(db, QStringLiteral("seasons"), checkedAmounts(db, season.toMap()));
}

// Items are replaced as a whole, so those no longer in `plan` disappear and no comparison is
// needed. Inserting them in list order is also what lets getPlans return them in that order by
// rowid. The result speaks of the plan's row alone, not of the items.
int updatePlan(const QSqlDatabase& db, const PlanModel& plan)
{
    const int changed = Sql::update(db, QStringLiteral("plans"), checkedAmounts(db, plan.toMap()));
    // Must run before the new items go in, as it removes every item of the plan. A refused item
    // after this point leaves the plan without its old items unless the caller rolls back.
    Sql::exec(db, QStringLiteral("DELETE FROM plan_items WHERE plan_id = ?"), {plan.id});
    insertPlanItems(db, plan);
    return changed;
}

// Changes the status without rewriting the rest of the room, so other columns changed in the
// meantime are kept. The status text is stored as given, with no check here of its value.
int updateRoomStatus(const QSqlDatabase& db, const QString& roomId, const QString& status)
{
    return Sql::requireChanged(
        Sql::exec(db, QStringLiteral("UPDATE rooms SET status = ?, updated_at = ?, is_synced = 0 WHERE id = ?"),
                  {status, Clock::nowIso(), roomId})
            .numRowsAffected(),
        QStringLiteral("rooms"), roomId);
}

// `newStock` is the new level, not the difference: to take 3 from 12 the caller passes 9. The
// check looks at the size and not the sign, so a negative level is not refused here, and no row is
// added to inventory_movements.
int adjustProductStock(const QSqlDatabase& db, const QString& productId, double newStock)
{
    checkAmount(db, QStringLiteral("current_stock"), newStock);
    return Sql::requireChanged(
        Sql::exec(db,
                  QStringLiteral("UPDATE products SET current_stock = ?, updated_at = ?, is_synced = 0 WHERE id = ?"),
                  {newStock, Clock::nowIso(), productId})
            .numRowsAffected(),
        QStringLiteral("products"), productId);
}

// Follows the same terms as adjustProductStock: an absolute level, checked for size, with no
// movement recorded.
int adjustSupplyStock(const QSqlDatabase& db, const QString& supplyId, double newStock)
{
    checkAmount(db, QStringLiteral("current_stock"), newStock);
    return Sql::requireChanged(
        Sql::exec(db,
                  QStringLiteral("UPDATE supplies SET current_stock = ?, updated_at = ?, is_synced = 0 WHERE id = ?"),
                  {newStock, Clock::nowIso(), supplyId})
            .numRowsAffected(),
        QStringLiteral("supplies"), supplyId);
}

// A tariff is identified by season, plan and room type together, not by its id. If that
// combination exists its row is updated and keeps its id, whatever id `tariff` carries; otherwise
// the record is inserted.
void upsertRateTariff(const QSqlDatabase& db, const RateTariffModel& tariff)
{
    // The update branch runs its own SQL and does not pass through checkedAmounts, so the price is
    // checked here for both branches.
    checkAmount(db, QStringLiteral("price_usd"), tariff.priceUsd);
    QSqlQuery found = Sql::exec(
        db, QStringLiteral("SELECT id FROM rate_tariffs WHERE season_id = ? AND plan_id = ? AND room_type_id = ? LIMIT 1"),
        {tariff.seasonId, tariff.planId, tariff.roomTypeId});
    if (found.next()) {
        const QString existingId = found.value(0).toString();
        // The season, plan and room type names are stored in the tariff as well, so they are
        // renewed with the price and follow a renaming.
        Sql::exec(db,
                  QStringLiteral("UPDATE rate_tariffs SET price_usd = ?, season_name = ?, plan_name = ?, "
                                 "room_type_name = ?, notes = ?, updated_at = ?, is_synced = 0 WHERE id = ?"),
                  {tariff.priceUsd, tariff.seasonName, tariff.planName, tariff.roomTypeName,
                   Row::nullable(tariff.notes), Clock::nowIso(), existingId});
        return;
    }
    Sql::insert(db, QStringLiteral("rate_tariffs"), checkedAmounts(db, tariff.toMap()));
}

// Only the reservation's row changes. Whether the step from the old status makes sense, and what
// it means for the room's own status, is left to the caller.
int updateReservationStatus(const QSqlDatabase& db, const QString& reservationId, const QString& status)
{
    return touchReservation(db, QStringLiteral("status = ?"), {status}, reservationId);
}

int updateReservationCode(const QSqlDatabase& db, const QString& reservationId, const QString& code)
{
    return touchReservation(db, QStringLiteral("reservation_code = ?"), {code}, reservationId);
}

// Both columns change in one statement, so nobody can read the new code together with the old
// status.
int updateReservationCodeAndStatus(const QSqlDatabase& db, const QString& reservationId, const QString& code,
                                   const QString& status)
{
    return touchReservation(db, QStringLiteral("reservation_code = ?, status = ?"), {code, status}, reservationId);
}

// The reservation keeps its own copy of the room number, which getReservations searches, so it
// must change together with the id. Whether the room is free is not looked at here;
// staysHoldingRoom answers that.
int updateReservationRoom(const QSqlDatabase& db, const QString& reservationId, const QString& roomId,
                          const QString& roomNumber)
{
    return touchReservation(db, QStringLiteral("room_id = ?, room_number = ?"), {roomId, roomNumber}, reservationId);
}

int updateReservationNotes(const QSqlDatabase& db, const QString& reservationId, const std::optional<QString>& notes)
{
    return touchReservation(db, QStringLiteral("notes = ?"), {Row::nullable(notes)}, reservationId);
}

int updateReservationReceiptPath(const QSqlDatabase& db, const QString& reservationId, const QString& path)
{
    return touchReservation(db, QStringLiteral("payment_receipt_path = ?"), {path}, reservationId);
}

// ---- Deletes

int deleteGuest(const QSqlDatabase& db, const QString& id)
{
    // Removes the row without asking whether reservations refer to the guest; checkGuestMovements
    // gives that number beforehand.
    return Sql::removeById(db, QStringLiteral("guests"), id);
}

int deleteRoom(const QSqlDatabase& db, const QString& id)
{
    // Reservations for the room are not looked at here; checkRoomMovements counts them.
    return Sql::removeById(db, QStringLiteral("rooms"), id);
}

int deleteUser(const QSqlDatabase& db, const QString& id)
{
    // Does not look at whether this is the last active administrator. A caller who must keep one
    // has to ask getAdminUsersCount first.
    return Sql::removeById(db, QStringLiteral("users"), id);
}

int deleteStaff(const QSqlDatabase& db, const QString& id)
{
    return Sql::removeById(db, QStringLiteral("staff"), id);
}

int deleteService(const QSqlDatabase& db, const QString& id)
{
    // checkServiceMovements tells beforehand whether folio items mention the service.
    return Sql::removeById(db, QStringLiteral("services"), id);
}

int deleteSupply(const QSqlDatabase& db, const QString& id)
{
    return Sql::removeById(db, QStringLiteral("supplies"), id);
}

int deleteProduct(const QSqlDatabase& db, const QString& id)
{
    // Earlier use of the product is not looked at here; checkProductMovements covers both stock
    // movements and folio items.
    return Sql::removeById(db, QStringLiteral("products"), id);
}

int deleteJobPosition(const QSqlDatabase& db, const QString& id)
{
    return Sql::removeById(db, QStringLiteral("job_positions"), id);
}

int deleteRolePermission(const QSqlDatabase& db, const QString& id)
{
    return Sql::removeById(db, QStringLiteral("role_permissions"), id);
}

int deleteSeason(const QSqlDatabase& db, const QString& id)
{
    // Only the season's row is named here. Tariffs are tied to a season by season_id, and
    // countReservationsBySeason tells how many reservations refer to it.
    return Sql::removeById(db, QStringLiteral("seasons"), id);
}

int deleteCompanion(const QSqlDatabase& db, const QString& id)
{
    return Sql::removeById(db, QStringLiteral("reservation_companions"), id);
}

int deleteVehicle(const QSqlDatabase& db, const QString& id)
{
    return Sql::removeById(db, QStringLiteral("reservation_vehicles"), id);
}

// The items go first, so none is left pointing to a missing plan. The result is that of the plan's
// own row, and tariffs carrying this plan_id are not addressed here.
int deletePlan(const QSqlDatabase& db, const QString& id)
{
    Sql::exec(db, QStringLiteral("DELETE FROM plan_items WHERE plan_id = ?"), {id});
    return Sql::removeById(db, QStringLiteral("plans"), id);
}

// ---- Counts

int getTodayInvoicesCount(const QSqlDatabase& db, const QString& date)
{
    // Compares the whole text, so `date` must have the ten-character form insertInvoice stores.
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM invoices WHERE date = ?"), {date});
}

int getTodayWhatsappBotUniqueContactsCount(const QSqlDatabase& db, const QString& date)
{
    // Counts each phone once per day, so a contact with five interactions adds 1.
    return count(db, QStringLiteral("SELECT COUNT(DISTINCT phone) as cnt FROM whatsapp_bot_interactions WHERE date = ?"),
                 {date});
}

int getAdminUsersCount(const QSqlDatabase& db)
{
    // Administrators who have been deactivated do not count.
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM users WHERE role = 'admin' AND is_active = 1"), {});
}

// Counts reservations in every status, so cancelled and finished stays count as well.
int checkGuestMovements(const QSqlDatabase& db, const QString& guestId)
{
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM reservations WHERE guest_id = ?"), {guestId});
}

int checkRoomMovements(const QSqlDatabase& db, const QString& roomId)
{
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM reservations WHERE room_id = ?"), {roomId});
}

// Folio items are matched by their description, not by an id, so the name may appear anywhere in
// the text: "Spa" also finds "Spaghetti". Items written under an earlier name of the service are
// not found.
int checkServiceMovements(const QSqlDatabase& db, const QString& serviceName)
{
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM folio_items WHERE description LIKE ?"),
                 {likePattern(serviceName)});
}

int checkSupplyMovements(const QSqlDatabase& db, const QString& supplyId)
{
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM inventory_movements WHERE item_id = ?"), {supplyId});
}

// Adds movements found by id to folio items found by name. A sale that left a row in both tables
// adds 2, so the result tells whether the product was used rather than how often.
int checkProductMovements(const QSqlDatabase& db, const QString& productId, const QString& productName)
{
    return count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM inventory_movements WHERE item_id = ?"), {productId}) +
           count(db, QStringLiteral("SELECT COUNT(*) as cnt FROM folio_items WHERE description LIKE ?"),
                 {likePattern(productName)});
}

int countReservationsByPlan(const QSqlDatabase& db, const QString& planId)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM reservations WHERE plan_id = ?"), {planId});
}

int countReservationsBySeason(const QSqlDatabase& db, const QString& seasonId)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM reservations WHERE season_id = ?"), {seasonId});
}

// ---- Credentials

std::optional<QString> getUserPasswordHash(const QSqlDatabase& db, const QString& userId)
{
    // An unknown user, a NULL hash and an empty one all give nullopt, so the caller cannot tell a
    // missing user from one without a password.
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {userId});
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    const QString hash = query.value(0).toString();
    if (hash.isEmpty())
        return std::nullopt;
    return hash;
}

// Stores `hash` exactly as given, so the hashing must be done before this call.
int setUserPasswordHash(const QSqlDatabase& db, const QString& userId, const QString& hash)
{
    return Sql::requireChanged(
        Sql::exec(db, QStringLiteral("UPDATE users SET password_hash = ?, updated_at = ?, is_synced = 0 WHERE id = ?"),
                  {hash, Clock::nowIso(), userId})
            .numRowsAffected(),
        QStringLiteral("users"), userId);
}

QStringList userIdsWithPassword(const QSqlDatabase& db)
{
    QStringList ids;
    // Applies the same rule as getUserPasswordHash: neither NULL nor an empty text counts as a
    // password.
    QSqlQuery query = Sql::exec(
        db, QStringLiteral("SELECT id FROM users WHERE password_hash IS NOT NULL AND password_hash <> ''"));
    while (query.next())
        ids << query.value(0).toString();
    return ids;
}

// ---- Store operations

std::optional<Reservation> findReservation(const QSqlDatabase& db, const QString& reservationId)
{
    // nullopt means there is no such row. A row that exists but cannot be turned into a record
    // throws instead, as in the lists.
    const QList<Reservation> rows =
        listOf<Reservation>(db, QStringLiteral("SELECT * FROM reservations WHERE id = ? LIMIT 1"), {reservationId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

std::optional<Guest> findGuest(const QSqlDatabase& db, const QString& guestId)
{
    const QList<Guest> rows = listOf<Guest>(db, QStringLiteral("SELECT * FROM guests WHERE id = ? LIMIT 1"), {guestId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

int countReservations(const QSqlDatabase& db)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM reservations"), {});
}

// Has the statement's text on its own, so it can be had without running it; reservationCodeExists
// runs this same text.
QString reservationCodeStatement()
{
    return QStringLiteral("SELECT 1 FROM reservations WHERE reservation_code = ? LIMIT 1");
}

bool reservationCodeExists(const QSqlDatabase& db, const QString& code)
{
    QSqlQuery query = Sql::exec(db, reservationCodeStatement(), {code});
    return query.next();
}

// The placeholders are, in order, room, arrival, arrival and departure. A stay holds the room when
// it ends after the arrival and begins before the departure. For a request from day 12 to day 15,
// a stay ending on 12 leaves the room free, while one from 14 to 16 holds it. Cancelled and
// checked-out reservations hold nothing.
QString staysHoldingRoomStatement()
{
    // check_out_date >= ? bounds the index range (a stored date may carry a time of day after its
    // ten characters); the exact comparison on the days follows.
    return QStringLiteral("SELECT * FROM reservations WHERE room_id = ? AND check_out_date >= ? "
                          "AND substr(check_out_date, 1, 10) > ? AND substr(check_in_date, 1, 10) < ? "
                          "AND status NOT IN ('cancelled', 'checked_out')");
}

// `in` and `out` must be plain ten-character days, since they are compared as text with the first
// ten characters stored. No reservation is left out, so when an existing one is being changed it
// can appear in its own result.
QList<Reservation> staysHoldingRoom(const QSqlDatabase& db, const QString& roomId, const QString& in,
                                    const QString& out)
{
    return listOf<Reservation>(db, staysHoldingRoomStatement(), {roomId, in, in, out});
}

int countInvoicesOfReservation(const QSqlDatabase& db, const QString& reservationId)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM invoices WHERE reservation_id = ?"), {reservationId});
}

std::optional<RolePermissionModel> findRolePermission(const QSqlDatabase& db, const QString& roleId)
{
    const QList<RolePermissionModel> rows = listOf<RolePermissionModel>(
        db, QStringLiteral("SELECT * FROM role_permissions WHERE id = ? LIMIT 1"), {roleId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QStringList roleKeys(const QSqlDatabase& db)
{
    QStringList keys;
    // There is no ORDER BY, so callers must not rely on the order of the keys.
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT role_key FROM role_permissions"));
    while (query.next())
        keys << query.value(0).toString();
    return keys;
}

QStringList jobPositionTitles(const QSqlDatabase& db)
{
    QStringList titles;
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT title FROM job_positions"));
    while (query.next())
        titles << query.value(0).toString();
    return titles;
}

namespace {
// Called before any SQL in both functions below, so a key CredentialStore counts as secret is
// neither read from app_settings nor written to it through them.
void refuseSecretKey(const QString& key)
{
    if (CredentialStore::isSecretKey(key))
        throw DatabaseError(QStringLiteral("Clave protegida fuera del almacén de credenciales: ") + key);
}
} // namespace

// A missing key and a stored NULL both give nullopt, while a stored empty text comes back as a
// value.
std::optional<QString> readPlainSetting(const QSqlDatabase& db, const QString& key)
{
    refuseSecretKey(key);
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT value FROM app_settings WHERE key = ? LIMIT 1"), {key});
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toString();
}

// Replacing depends on `key` being unique in app_settings; otherwise each call would add another
// row. SQLite replaces by deleting the old row and inserting a new one, so a column not named here
// would go back to its default.
void writePlainSetting(const QSqlDatabase& db, const QString& key, const QString& value)
{
    refuseSecretKey(key);
    Sql::exec(db,
              QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at, is_synced) "
                             "VALUES (?, ?, ?, 0)"),
              {key, value, Clock::nowIso()});
}

} // namespace Queries
