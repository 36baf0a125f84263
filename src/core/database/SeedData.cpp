/*
 * Fills empty database tables with sample rows in two groups: the stay side (property, room types,
 * rooms, guests, one stay) and the catalogue side (users through tariffs). Each step first asks
 * whether its main table holds a row and leaves a filled one alone, so a later run adds only where
 * that table is still empty. One clock reading per group is handed to its steps. Order matters
 * because later steps read earlier rows back: rooms need the room types, the stay takes the first
 * room and guest, and tariffs combine seasons, plans and the room types of the stay side.
 */
#include "core/database/SeedData.h"

#include "core/database/Reconciliation.h"
#include "core/database/Sql.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"
#include "models/Uuid.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>

#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>

namespace SeedData {

namespace {

// Every row of one operation shares the stamp taken when it starts; the sample stay starts on
// the local date of that moment.
struct SeedMoment {
    // Goes unchanged into both created_at and updated_at, so a freshly seeded row holds the same
    // value in the two columns.
    QString stamp;
    // A calendar date without a time of day; only the sample stay uses it, for its check-in,
    // check-out, charge and payment dates.
    QDate today;
};

// Reads the clock once and derives both values from that reading. Two separate readings around
// midnight could give a stamp on one day and a check-in date on the next.
SeedMoment takeMoment()
{
    const QDateTime now = Clock::now();
    return {Clock::isoOf(now), now.date()};
}

// The sample texts hold accented letters, which take two bytes each in UTF-8. Reading them as
// Latin-1 would turn each such letter into two wrong characters, so seeded text and names compared
// with it go through here.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// An invalid QVariant is what the statement helpers write as NULL.
QVariant nullText()
{
    // A default-constructed QVariant is invalid, which differs from one that holds an empty
    // string: the column ends up with no value instead of a blank text.
    return QVariant();
}

// For seed fields that may be absent: a null pointer becomes NULL and a present text is converted.
// Fields passed straight to u8 are expected to point to text, so a column that becomes optional in
// a seed table has to switch to this helper.
QVariant textOrNull(const char* text)
{
    return text ? QVariant(u8(text)) : nullText();
}

// The guard at the head of the seeding steps. One row of whatever origin counts as filled, so a
// table in which the user kept a single entry receives no samples.
bool isEmpty(const QSqlDatabase& db, const char* table)
{
    // A table name cannot be a bound parameter, so it is spliced into the text; the callers pass
    // fixed literals. LIMIT 1 lets the query stop at the first row found, however large the table
    // is.
    return Sql::select(db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))).isEmpty();
}

// All rows in storage order.
QList<QVariantMap> allRows(const QSqlDatabase& db, const char* table)
{
    // The explicit order makes "first row" well defined, which seedRooms and seedSampleStay depend
    // on. Rows inserted one after another into an empty table come back in the order of their seed
    // array.
    return Sql::select(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
}

// The text of what() is read as UTF-8, which suits the accented Spanish messages used in this
// program.
QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// ---------------------------------------------------------------------------------------------
// Stay side

void seedProperty(const QSqlDatabase& db, const SeedMoment& moment)
{
    // The row is a starting point for the user to edit; once a property exists, in whatever state,
    // none of its values are touched again.
    if (!isEmpty(db, "properties"))
        return;
    // The exchange rate of 42.5 is only an initial figure. The sample payment does not use it,
    // because that payment is made in the base currency.
    Sql::insert(db, QStringLiteral("properties"),
                {
                    {QStringLiteral("id"), newUuid()},
                    {QStringLiteral("name"), u8("Tavelo Brisolta")},
                    {QStringLiteral("tax_id"), u8("J-41258736-2")},
                    {QStringLiteral("phone"), u8("+584145550100")},
                    {QStringLiteral("address"), u8("Calle Bolívar, Sector La Marina, Casa N° 12")},
                    {QStringLiteral("city"), u8("Río Caribe")},
                    {QStringLiteral("state"), u8("Sucre")},
                    {QStringLiteral("exchange_rate"), 42.5},
                    {QStringLiteral("base_currency"), u8("USD")},
                    {QStringLiteral("check_in_time"), u8("14:00")},
                    {QStringLiteral("check_out_time"), u8("12:00")},
                    {QStringLiteral("created_at"), moment.stamp},
                    {QStringLiteral("updated_at"), moment.stamp},
                    {QStringLiteral("is_synced"), 0},
                });
}

// Initialised by position, so a new field must be added at the same place in each row of
// kRoomTypes. The two capacities are whole persons and basePrice is the amount from which
// initialTariffPrice starts.
struct RoomTypeSeed {
    const char* name;
    const char* description;
    int baseCapacity;
    int maxCapacity;
    double basePrice;
    const char* amenities;
};

// The order is significant: RoomSeed::typeIndex counts into this list after it has been stored, so
// index 0 is the suite, 1 the double and 2 the standard room. Append new types at the end or
// renumber kRooms. The 95.0 of the first type is also the nightly rate written by seedSampleStay,
// where it is typed again.
const RoomTypeSeed kRoomTypes[] = {
    {"Suite Matrimonial Vista al Mar", "Cama King, balcón privado, vista panorámica al mar Caribe y jacuzzi", 2, 3,
     95.0, "Cama King, AC, WiFi Starlink, TV 50\", Minibar, Jacuzzi"},
    {"Doble Superior", "Dos camas Queen, ideal para amigos o familias pequeñas", 2, 4, 75.0,
     "2 Camas Queen, AC, WiFi, Agua Caliente, Balcón"},
    {"Estándar Jardín", "Habitación acogedora con vista al patio colonial y jardines", 2, 2, 50.0,
     "Cama Queen, AC, Baño Privado, WiFi"},
};

// Answers the room types in storage order, after inserting the samples into an empty table.
QList<QVariantMap> seedRoomTypes(const QSqlDatabase& db, const SeedMoment& moment)
{
    // One query serves both as the emptiness test and as the result, so types created by the user
    // are handed to seedRooms just as the samples would be.
    QList<QVariantMap> types = allRows(db, "room_types");
    if (!types.isEmpty())
        return types;
    // A new id is drawn for each row, so ids differ from one database to another and other rows
    // can refer to a type only by reading it back.
    for (const RoomTypeSeed& type : kRoomTypes) {
        Sql::insert(db, QStringLiteral("room_types"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("name"), u8(type.name)},
                        {QStringLiteral("description"), u8(type.description)},
                        {QStringLiteral("base_capacity"), type.baseCapacity},
                        {QStringLiteral("max_capacity"), type.maxCapacity},
                        {QStringLiteral("base_price"), type.basePrice},
                        {QStringLiteral("amenities"), u8(type.amenities)},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
    // Read back instead of collected in the loop, so that the caller gets the same kind of rows,
    // ids included, whether the table was filled before or just now. The list cannot be empty
    // here, which seedRooms needs.
    return allRows(db, "room_types");
}

// The room's own maxCapacity is stored next to its type's and may be lower: room 103 uses the
// suite type, which takes 3, but is itself limited to 2.
struct RoomSeed {
    const char* number;
    const char* name;
    int typeIndex; // 0, 1 or 2: first, second or third room type present
    int maxCapacity;
    const char* floor;
    const char* status;
    const char* description;
    const char* notes;
};

// The first row matters most: seedSampleStay puts its guest into the first stored room, and that
// is why 101 starts as "occupied". The other rows spread over "available", "cleaning" and
// "maintenance", so that each of the four states has an example.
const RoomSeed kRooms[] = {
    {"101", "Arrecife Coral", 0, 3, "Piso 1 - Vista Mar", "occupied",
     "Suite matrimonial con cama King, balcón privado y vista al mar Caribe.", nullptr},
    {"102", "Brisa Marina", 1, 4, "Piso 1 - Vista Mar", "available",
     "Habitación familiar espaciosa con 2 camas Queen y terraza fresca.", nullptr},
    {"103", "Perla del Caribe", 0, 2, "Piso 1 - Vista Mar", "available",
     "Suite premium con cama King, sala de descanso y ventanal panorámico.", nullptr},
    {"201", "El Cacao", 2, 2, "Planta Baja - Jardín", "cleaning",
     "Habitación estándar con cama matrimonial y acceso directo a los jardines.", nullptr},
    {"202", "Piedra Pintada", 2, 2, "Planta Baja - Jardín", "available",
     "Habitación acogedora con cama matrimonial, aire acondicionado y TV.", nullptr},
    {"203", "Zeri Azul", 1, 4, "Planta Baja - Piscina", "available",
     "Habitación cuádruple frente a la piscina con excelente ventilación.", nullptr},
    {"204", "Tuja Colonial", 1, 4, "Planta Baja - Piscina", "maintenance",
     "Habitación de estilo colonial rústico con vista al patio central.",
     "Mantenimiento preventivo de aire acondicionado"},
};

// The list of types must hold at least one entry, because the fallback below takes its first
// element. seedRoomTypes meets this by inserting the samples when it finds none.
void seedRooms(const QSqlDatabase& db, const SeedMoment& moment, const QList<QVariantMap>& types)
{
    // Rooms are tested separately from their types, so a database with its own room types but no
    // rooms still receives the seven samples, attached to those types.
    if (!isEmpty(db, "rooms"))
        return;
    // With only one type present, the rooms of index 1 and 2 (102 and 201, for example) land on
    // that same type. With three or more, each room gets the type its index names.
    for (const RoomSeed& room : kRooms) {
        // Fewer types than the samples expect (the users' own catalogue): fall back to the first.
        const QVariantMap& type = room.typeIndex < types.size() ? types.at(room.typeIndex) : types.first();
        // Both the id and the name of the type are copied into the room. The name is a snapshot of
        // this moment, so the insert needs the complete type row and not just its id. The nightly
        // price is written as 0.0 for each room; the type's base price is not copied.
        Sql::insert(db, QStringLiteral("rooms"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("room_number"), u8(room.number)},
                        {QStringLiteral("name"), u8(room.name)},
                        {QStringLiteral("room_type_id"), type.value(QStringLiteral("id"))},
                        {QStringLiteral("room_type_name"), type.value(QStringLiteral("name"))},
                        {QStringLiteral("price_per_night"), 0.0},
                        {QStringLiteral("max_capacity"), room.maxCapacity},
                        {QStringLiteral("floor"), u8(room.floor)},
                        {QStringLiteral("status"), u8(room.status)},
                        {QStringLiteral("description"), u8(room.description)},
                        {QStringLiteral("images"), u8("[]")},
                        {QStringLiteral("notes"), textOrNull(room.notes)},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// The document type and number are kept apart, and isVip is the integer 0 or 1 that goes into the
// column as it stands. Only notes may be a null pointer here.
struct GuestSeed {
    const char* firstName;
    const char* lastName;
    const char* documentType;
    const char* documentNumber;
    const char* email;
    const char* phone;
    const char* nationality;
    int isVip;
    const char* notes;
};

// Sample persons: e-mail on a reserved example domain, phones in unassigned-looking 555 blocks.
const GuestSeed kGuests[] = {
    {"Carolina", "Mendoza", "V", "18456723", "carolina.mendoza@example.com", "+584145550111", "Venezolana", 1,
     "Prefiere almohadas adicionales y desayuno sin lácteos"},
    {"Luis Alberto", "Guerrero", "V", "20987451", "luis.guerrero@example.com", "+584245550122", "Venezolana", 0,
     nullptr},
    {"Emily", "Carter", "P", "C4827315", "emily.carter@example.com", "+12025550143", "Estadounidense", 1, nullptr},
};

// Must run before seedSampleStay, which books the first guest in storage order: on a fresh
// database, the first row of kGuests.
void seedGuests(const QSqlDatabase& db, const SeedMoment& moment)
{
    // A single guest entered by the user keeps all samples out, so invented persons are not mixed
    // into a real guest list.
    if (!isEmpty(db, "guests"))
        return;
    for (const GuestSeed& guest : kGuests) {
        // The columns without sample data are named and set to NULL explicitly, so the row does
        // not depend on column defaults.
        Sql::insert(db, QStringLiteral("guests"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("first_name"), u8(guest.firstName)},
                        {QStringLiteral("last_name"), u8(guest.lastName)},
                        {QStringLiteral("document_type"), u8(guest.documentType)},
                        {QStringLiteral("document_number"), u8(guest.documentNumber)},
                        {QStringLiteral("email"), u8(guest.email)},
                        {QStringLiteral("phone"), u8(guest.phone)},
                        {QStringLiteral("nationality"), u8(guest.nationality)},
                        {QStringLiteral("address"), nullText()},
                        {QStringLiteral("is_vip"), guest.isVip},
                        {QStringLiteral("notes"), textOrNull(guest.notes)},
                        {QStringLiteral("allergies"), nullText()},
                        {QStringLiteral("dietary_preference"), nullText()},
                        {QStringLiteral("special_conditions"), nullText()},
                        {QStringLiteral("birth_date"), nullText()},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// One guest in house in the first room: a reservation, its lodging charge and a deposit.
void seedSampleStay(const QSqlDatabase& db, const SeedMoment& moment)
{
    // Only the reservations table is tested. The charge and the deposit belong to the reservation
    // made here, so they are written together with it or not at all.
    if (!isEmpty(db, "reservations"))
        return;
    // value(0) answers an empty map where at(0) would go out of range, so an empty table would
    // give a stay without a room or guest id. seedInitialData prevents this by seeding both tables
    // first. If the user filled them, the stay uses the user's first room and guest.
    const QVariantMap room = allRows(db, "rooms").value(0);
    const QVariantMap guest = allRows(db, "guests").value(0);
    // Kept in a variable because it appears twice: in the reservation and inside the description
    // of the lodging charge.
    const QString roomNumber = room.value(QStringLiteral("room_number")).toString();
    // The same text serves as check-in date and as the date of the charge and of the payment, so
    // all three agree.
    const QString checkIn = moment.today.toString(QStringLiteral("yyyy-MM-dd"));
    // Calendar days, so the three nights hold across a daylight-saving change.
    const QString checkOut = moment.today.addDays(3).toString(QStringLiteral("yyyy-MM-dd"));
    // Made before the inserts because the charge and the payment have to carry the same id to
    // belong to this stay.
    const QString reservationId = newUuid();

    // The parent row goes in before the two that refer to it. The amounts are fixed and must stay
    // in step: 3 nights × 95.0 = 285.0 in total, of which 200.0 is paid, leaving 85.0 open. The
    // rate stays 95.0 even if the first room belongs to a type with another price. The room row
    // itself is not changed here.
    Sql::insert(
        db, QStringLiteral("reservations"),
        {
            {QStringLiteral("id"), reservationId},
            {QStringLiteral("reservation_code"), u8("RES-2026-001")},
            {QStringLiteral("guest_id"), guest.value(QStringLiteral("id"))},
            {QStringLiteral("guest_name"), guest.value(QStringLiteral("first_name")).toString() + QLatin1Char(' ') +
                                               guest.value(QStringLiteral("last_name")).toString()},
            {QStringLiteral("guest_phone"), guest.value(QStringLiteral("phone"))},
            {QStringLiteral("room_id"), room.value(QStringLiteral("id"))},
            {QStringLiteral("room_number"), roomNumber},
            {QStringLiteral("check_in_date"), checkIn},
            {QStringLiteral("check_out_date"), checkOut},
            {QStringLiteral("nights"), 3},
            {QStringLiteral("adults"), 2},
            {QStringLiteral("children"), 0},
            {QStringLiteral("room_rate"), 95.0},
            {QStringLiteral("total_amount"), 285.0},
            {QStringLiteral("paid_amount"), 200.0},
            {QStringLiteral("status"), u8("checked_in")},
            {QStringLiteral("notes"), u8("Luna de miel. Solicitó check-in temprano.")},
            {QStringLiteral("plan_id"), nullText()},
            {QStringLiteral("plan_name"), nullText()},
            {QStringLiteral("season_id"), nullText()},
            {QStringLiteral("season_name"), nullText()},
            {QStringLiteral("origin"), u8("puerta")},
            {QStringLiteral("payment_receipt_path"), nullText()},
            {QStringLiteral("created_at"), moment.stamp},
            {QStringLiteral("updated_at"), moment.stamp},
            {QStringLiteral("is_synced"), 0},
        });

    // Mirrors the reservation: quantity 3 × unit price 95.0 = 285.0, the same as total_amount. A
    // change to the nights or the rate has to be made in both rows, and in the wording of the
    // description.
    Sql::insert(
        db, QStringLiteral("folio_items"),
        {
            {QStringLiteral("id"), newUuid()},
            {QStringLiteral("reservation_id"), reservationId},
            {QStringLiteral("category"), u8("Hospedaje")},
            {QStringLiteral("description"), u8("Estancia 3 noches (Habitación ") + roomNumber + QLatin1Char(')')},
            {QStringLiteral("quantity"), 3},
            {QStringLiteral("unit_price"), 95.0},
            {QStringLiteral("total"), 285.0},
            {QStringLiteral("date"), checkIn},
            {QStringLiteral("status"), u8("charged")},
            {QStringLiteral("created_at"), moment.stamp},
            {QStringLiteral("updated_at"), moment.stamp},
            {QStringLiteral("is_synced"), 0},
        });

    // This amount is the paid_amount of the reservation. It was paid in the base currency, so the
    // original amount equals the USD amount and the rate is 1.0; a payment in another currency
    // would have two different amounts and a real rate.
    Sql::insert(db, QStringLiteral("payments"),
                {
                    {QStringLiteral("id"), newUuid()},
                    {QStringLiteral("reservation_id"), reservationId},
                    {QStringLiteral("method"), u8("USD Efectivo")},
                    {QStringLiteral("amount_usd"), 200.0},
                    {QStringLiteral("amount_original"), 200.0},
                    {QStringLiteral("currency"), u8("USD")},
                    {QStringLiteral("exchange_rate"), 1.0},
                    {QStringLiteral("reference"), nullText()},
                    {QStringLiteral("date"), checkIn},
                    {QStringLiteral("notes"), u8("Anticipo en recepción al ingresar")},
                    {QStringLiteral("created_at"), moment.stamp},
                    {QStringLiteral("updated_at"), moment.stamp},
                    {QStringLiteral("is_synced"), 0},
                });
}

// ---------------------------------------------------------------------------------------------
// Catalogue side

struct UserSeed {
    // Carries no password field and no active flag: seedUsers writes each of them as active and
    // leaves the password out.
    const char* name;
    const char* role;
    const char* email;
};

// The administrator's name and e-mail come from shared constants instead of being typed here, so
// this row follows when they change. The second text of each row is the role key, stored as plain
// text.
const UserSeed kUsers[] = {
    {kBuiltInAdminName, "admin", kBuiltInAdminEmail},
    {"Andrés Pacheco (Gerente)", "manager", "andres.pacheco@brisolta.local"},
    {"Valentina Rojas (Recepción)", "reception", "valentina.rojas@brisolta.local"},
    {"Miguel Salazar (Caja)", "cashier", "miguel.salazar@brisolta.local"},
};

// No seeded user gets a password: password_hash stays NULL until one is set.
void seedUsers(const QSqlDatabase& db, const SeedMoment& moment)
{
    // Existing accounts block the whole list. Removing one of the sample users therefore does not
    // bring it back on the next run, as long as another user remains.
    if (!isEmpty(db, "users"))
        return;
    for (const UserSeed& user : kUsers) {
        // The column list leaves out password_hash. last_login_at is NULL because nobody has
        // signed in yet, which a stamp would misstate.
        Sql::insert(db, QStringLiteral("users"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("name"), u8(user.name)},
                        {QStringLiteral("email"), u8(user.email)},
                        {QStringLiteral("role"), u8(user.role)},
                        {QStringLiteral("avatar_url"), nullText()},
                        {QStringLiteral("is_active"), 1},
                        {QStringLiteral("last_login_at"), nullText()},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// hireDate is text in year-month-day form and salaryType is free wording; salaryAmount is a plain
// number whose period depends on that wording.
struct StaffSeed {
    const char* firstName;
    const char* lastName;
    const char* docNumber;
    const char* roleTitle;
    const char* phone;
    const char* email;
    const char* hireDate;
    const char* salaryType;
    double salaryAmount;
    const char* notes;
};

// These people are not linked to the users or to the job positions. Their role titles are typed
// independently of kJobPositions, and only the maintenance technician's title reads the same in
// both lists.
const StaffSeed kStaff[] = {
    {"Yusmary", "Hernández", "19654321", "Camarera (Limpieza)", "+584165550131", "yusmary.hernandez@brisolta.local",
     "2025-01-15", "Mensual", 220.0, "Encargada de lencería y limpieza piso 1"},
    {"Ramón", "Marcano", "14785236", "Capitán de Lancha", "+584145550132", "", "2024-06-01", "Comisión", 300.0,
     "Patrón de la lancha \"Brisolta I\". Tours a Zeri y Tuja."},
    {"José Gregorio", "Brito", "16987412", "Técnico de Mantenimiento", "+584245550133", "", "2024-11-10", "Mensual",
     250.0, "Encargado de planta eléctrica, bombas y aires acondicionados"},
    {"Francisco", "Velásquez", "17852369", "Cocinero Principal", "+584265550134", "", "2025-03-01", "Mensual", 280.0,
     "Especialista en desayunos criollos y pescados"},
};

void seedStaff(const QSqlDatabase& db, const SeedMoment& moment)
{
    // Staff and users are tested separately, so a database that already has accounts can still
    // receive the sample staff.
    if (!isEmpty(db, "staff"))
        return;
    for (const StaffSeed& member : kStaff) {
        // The document type is the constant "V" for all four, which is why StaffSeed has a field
        // for the number only. The photo path starts as NULL.
        Sql::insert(db, QStringLiteral("staff"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("first_name"), u8(member.firstName)},
                        {QStringLiteral("last_name"), u8(member.lastName)},
                        {QStringLiteral("doc_type"), u8("V")},
                        {QStringLiteral("doc_number"), u8(member.docNumber)},
                        {QStringLiteral("role_title"), u8(member.roleTitle)},
                        {QStringLiteral("phone"), u8(member.phone)},
                        {QStringLiteral("email"), u8(member.email)},
                        {QStringLiteral("address"), nullText()},
                        {QStringLiteral("hire_date"), u8(member.hireDate)},
                        {QStringLiteral("salary_type"), u8(member.salaryType)},
                        {QStringLiteral("salary_amount"), member.salaryAmount},
                        {QStringLiteral("status"), u8("active")},
                        {QStringLiteral("notes"), u8(member.notes)},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                        {QStringLiteral("photo_path"), nullText()},
                    });
    }
}

// Price and cost are separate amounts in USD. The commission is written in percent, as 15.0 and
// not as 0.15.
struct ServiceSeed {
    const char* name;
    const char* category;
    double priceUsd;
    double costUsd;
    const char* pricingType;
    double commissionPercentage;
    const char* description;
};

// A cost or commission of 0.0 is a real value and not a gap: the beach rental, for example, has
// neither. The pricing type is display wording, such as a session with its length.
const ServiceSeed kServices[] = {
    {"Paseo Exclusivo en Lancha (Zeri & Tuja)", "Tours & Lanchas", 45.0, 20.0, "Por Persona", 15.0,
     "Traslado ida y vuelta con paradas de snorkel, salvavidas y cavas con hielo."},
    {"Pesca Deportiva y Artesanal en Bahía", "Tours & Lanchas", 60.0, 25.0, "Por Persona", 0.0,
     "Salida al amanecer con aperos de pesca y capitán guía."},
    {"Alquiler Día de Toldo & 2 Sillas en Malecón", "Alquileres", 15.0, 0.0, "Por Día", 0.0,
     "Toldo playero de la tavelo en la orilla con servicio de mesonero."},
    {"Masaje Relajante con Aceites Aromáticos", "Bienestar & Spa", 35.0, 15.0, "Por Sesión (45 min)", 20.0,
     "Masaje corporal en el balcón o solárium frente al mar."},
    {"Servicio de Lavandería Express", "Lavandería", 8.0, 2.0, "Por Carga / Kilo", 0.0,
     "Lavado, secado y doblado en menos de 4 horas."},
};

// These rows are independent of the plan items: seedPlans refers to fixed labels and never looks
// up a service stored here, so the two steps could run in either order.
void seedServices(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "services"))
        return;
    for (const ServiceSeed& service : kServices) {
        Sql::insert(db, QStringLiteral("services"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("name"), u8(service.name)},
                        {QStringLiteral("category"), u8(service.category)},
                        {QStringLiteral("price_usd"), service.priceUsd},
                        {QStringLiteral("cost_usd"), service.costUsd},
                        {QStringLiteral("pricing_type"), u8(service.pricingType)},
                        {QStringLiteral("commission_percentage"), service.commissionPercentage},
                        {QStringLiteral("is_active"), 1},
                        {QStringLiteral("description"), u8(service.description)},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// The stock figures are doubles because supplies are measured in litres and kilograms and may be
// fractional, as in 3.5. They are counted in the unit named by unitMeasure, and the cost is per
// such unit.
struct SupplySeed {
    const char* code;
    const char* name;
    const char* category;
    const char* unitMeasure;
    double currentStock;
    double minStock;
    double maxStock;
    double unitCostUsd;
    const char* storageLocation;
};

// The second pool product starts below its minimum on purpose of variety in the data: 3.5 in stock
// against a minimum of 5.0. The other four lie between their minimum and maximum, so raising that
// stock would remove the one low-stock example.
const SupplySeed kSupplies[] = {
    {"INS-COMB-01", "Gasoil / Diesel para Planta Eléctrica", "Combustibles", "Litros", 180.0, 50.0, 300.0, 0.5,
     "Tanque Externo Cuarto de Generador"},
    {"INS-PISC-01", "Cloro Granular al 90% Piscina", "Químicos Piscina", "Kg", 25.0, 10.0, 50.0, 4.8,
     "Cuarto de Bombas y Filtros"},
    {"INS-PISC-02", "Alguicida y Clarificador Concentrado", "Químicos Piscina", "Litros", 3.5, 5.0, 20.0, 6.5,
     "Cuarto de Bombas"},
    {"INS-LIMP-01", "Detergente Multiuso y Desinfectante Lavanda", "Limpieza Habitaciones", "Litros", 32.0, 15.0, 60.0,
     1.8, "Depósito de Lencería Piso 1"},
    {"INS-MTTO-01", "Aceite Motor Diesel 15W-40 (Generador)", "Mantenimiento General", "Litros", 12.0, 6.0, 24.0, 5.5,
     "Taller de Mantenimiento"},
};

// Only the opening stock is written, as a figure on the supply itself; no separate record of a
// stock movement is made.
void seedSupplies(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "supplies"))
        return;
    for (const SupplySeed& supply : kSupplies) {
        Sql::insert(db, QStringLiteral("supplies"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("code"), u8(supply.code)},
                        {QStringLiteral("name"), u8(supply.name)},
                        {QStringLiteral("category"), u8(supply.category)},
                        {QStringLiteral("unit_measure"), u8(supply.unitMeasure)},
                        {QStringLiteral("current_stock"), supply.currentStock},
                        {QStringLiteral("min_stock"), supply.minStock},
                        {QStringLiteral("max_stock"), supply.maxStock},
                        {QStringLiteral("unit_cost_usd"), supply.unitCostUsd},
                        {QStringLiteral("storage_location"), u8(supply.storageLocation)},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// Resembles SupplySeed but has a selling price beside the cost and a tax flag of 0 or 1, and is
// stored in a table of its own.
struct ProductSeed {
    const char* sku;
    const char* name;
    const char* category;
    const char* unitMeasure;
    double currentStock;
    double minStock;
    double maxStock;
    double costUsd;
    double priceUsd;
    int isTaxable;
};

// One snack starts under its minimum, with 4 in stock against 8, while the rest are above theirs.
// The bottled water is the only untaxed row, so both values of the flag occur.
const ProductSeed kProducts[] = {
    {"PROD-CERV-01", "Cerveza Polar Pilsen Lata 355ml", "Bebidas & Bar", "Lata", 48.0, 12.0, 120.0, 0.85, 1.75, 1},
    {"PROD-AGUA-01", "Agua Mineral Minalba 1.5 Litros", "Bebidas & Bar", "Botella", 56.0, 18.0, 100.0, 0.5, 1.5, 0},
    {"PROD-LIC-01", "Ron Santa Teresa Gran Reserva 0.75L", "Licores & Botellas", "Botella", 8.0, 4.0, 20.0, 10.5, 18.0,
     1},
    {"PROD-SNACK-01", "Papas Fritas Lays Clásicas 115g", "Minibar & Snacks", "Bolsa", 4.0, 8.0, 30.0, 1.1, 2.25, 1},
    {"PROD-PLAYA-01", "Bloqueador Solar Banana Boat FPS 50 120ml", "Tienda & Souvenirs", "Frasco", 7.0, 3.0, 15.0, 8.0,
     14.5, 1},
    {"PROD-SNACK-02", "Chocolate Savoy Carré Avellanas 100g", "Minibar & Snacks", "Barra", 16.0, 6.0, 36.0, 1.6, 3.0,
     1},
};

// Products and supplies are tested apart, so filling one list by hand does not keep samples out of
// the other.
void seedProducts(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "products"))
        return;
    for (const ProductSeed& product : kProducts) {
        Sql::insert(db, QStringLiteral("products"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("sku"), u8(product.sku)},
                        {QStringLiteral("name"), u8(product.name)},
                        {QStringLiteral("category"), u8(product.category)},
                        {QStringLiteral("unit_measure"), u8(product.unitMeasure)},
                        {QStringLiteral("current_stock"), product.currentStock},
                        {QStringLiteral("min_stock"), product.minStock},
                        {QStringLiteral("max_stock"), product.maxStock},
                        {QStringLiteral("cost_usd"), product.costUsd},
                        {QStringLiteral("price_usd"), product.priceUsd},
                        {QStringLiteral("is_taxable"), product.isTaxable},
                        {QStringLiteral("is_active"), 1},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// The two hour figures are readings of the same running counter: hoursNextService is the reading
// at which service falls due, not the hours that remain.
struct EquipmentSeed {
    const char* name;
    const char* category;
    const char* brand;
    const char* model;
    const char* serialNumber;
    double currentHours;
    double hoursNextService;
    const char* lastServiceDate;
    const char* notes;
};

// Each asset is still short of its service reading: 250.0 − 184.5 leaves 65.5 hours for the
// generator, 110 for the pump and 60 for the air conditioner. Keep the first figure below the
// second for an asset that should not start as due.
const EquipmentSeed kEquipment[] = {
    {"Planta Eléctrica Cummins 50kVA Insonorizada", "Generación Eléctrica", "Cummins Power", "C50-D5", "CUM-2024-8849",
     184.5, 250.0, "2026-08-10", "Cambio de filtro de aire y aceite programado a las 250 horas"},
    {"Bomba de Piscina Hayward SuperPump 2.0 HP", "Piscina & Bombeo", "Hayward", "SP2615X20", "HAY-8392-01", 890.0,
     1000.0, "2026-07-20", "Revisión de sello mecánico y trampa de pelos cada mes"},
    {"Aire Acondicionado Split 18.000 BTU Habitación 101", "Climatización (AC)", "LG Dual Inverter", "VM182C9",
     "LG-2025-0199", 540.0, 600.0, "2026-09-01", "Limpieza de serpentín y turbina periódica"},
};

void seedEquipment(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "equipment_assets"))
        return;
    for (const EquipmentSeed& asset : kEquipment) {
        // All three start as "operational", which fits the seed data only while no asset has
        // reached its service reading.
        Sql::insert(db, QStringLiteral("equipment_assets"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("name"), u8(asset.name)},
                        {QStringLiteral("category"), u8(asset.category)},
                        {QStringLiteral("brand"), u8(asset.brand)},
                        {QStringLiteral("model"), u8(asset.model)},
                        {QStringLiteral("serial_number"), u8(asset.serialNumber)},
                        {QStringLiteral("current_hours"), asset.currentHours},
                        {QStringLiteral("hours_next_service"), asset.hoursNextService},
                        {QStringLiteral("last_service_date"), u8(asset.lastServiceDate)},
                        {QStringLiteral("status"), u8("operational")},
                        {QStringLiteral("notes"), u8(asset.notes)},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// salaryType stands before baseSalary here, while the insert lists them the other way round. That
// does no harm because the insert pairs each value with its column name, but rows of kJobPositions
// must follow the order of this struct.
struct JobPositionSeed {
    const char* title;
    const char* department;
    const char* description;
    const char* salaryType;
    double baseSalary;
};

// The base salaries are defaults of the position and are not tied to the sample staff: the
// technician's position shows 350.0 while the technician in kStaff earns 250.0.
const JobPositionSeed kJobPositions[] = {
    {"Recepcionista", "Atención & Recepción", "Atención al huésped, check-in, check-out y reservas", "Quincenal",
     250.0},
    {"Camarera / Ama de Llaves", "Pisos & Limpieza", "Limpieza e higienización de habitaciones y áreas comunes",
     "Quincenal", 200.0},
    {"Gerente Operativo", "Administración", "Coordinación general de operaciones y compras", "Mensual", 600.0},
    {"Capitán de Lancha / Guía", "Tours & Marina", "Conducción de paseos a Zeri/Tuja y mantenimiento de lancha",
     "Por Turno", 300.0},
    {"Técnico de Mantenimiento", "Servicios Generales",
     "Mantenimiento de plantas eléctricas, piscina y aire acondicionado", "Quincenal", 350.0},
    {"Cajero(a) / Cobrador", "Caja & Facturación", "Recepción de pagos multidivisa y arqueo de caja", "Quincenal",
     280.0},
};

// Positions are seeded after the staff, which works because no staff row holds the id of a
// position.
void seedJobPositions(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "job_positions"))
        return;
    for (const JobPositionSeed& position : kJobPositions) {
        Sql::insert(db, QStringLiteral("job_positions"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("title"), u8(position.title)},
                        {QStringLiteral("department"), u8(position.department)},
                        {QStringLiteral("description"), u8(position.description)},
                        {QStringLiteral("base_salary"), position.baseSalary},
                        {QStringLiteral("salary_type"), u8(position.salaryType)},
                        {QStringLiteral("is_active"), 1},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// Takes its rows from the system roles of Reconciliation instead of a list of its own, so keys,
// names and descriptions have one source. A role added there is also seeded here, provided the
// table is still empty.
void seedRoles(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "role_permissions"))
        return;
    for (const Reconciliation::SystemRole& role : Reconciliation::systemRoles()) {
        // A copy, because one flag may be changed below and the shared definition must stay as it
        // is.
        Reconciliation::RoleFlags flags = role.flags;
        // Compares the characters, not the pointers, since equal literals need not share an
        // address. A freshly seeded maintenance role thus has the reports flag set, whatever the
        // shared definition says; roles already stored are not reached by this.
        if (qstrcmp(role.key, "maintenance") == 0)
            flags.reports = 1;
        // The row is built by the same module that defines the roles, so its set of columns is
        // kept there and not repeated here.
        Sql::insert(db, QStringLiteral("role_permissions"),
                    Reconciliation::roleRow(u8(role.key), u8(role.name), u8(role.description), flags, true,
                                            moment.stamp));
    }
}

// A season uses one of two forms: "date_range" fills the start and end dates and leaves daysOfWeek
// null, "recurring_days" does the reverse. The unused fields are null pointers and reach the table
// as NULL.
struct SeasonSeed {
    const char* name;
    const char* description;
    const char* type;
    const char* startDate;
    const char* endDate;
    const char* daysOfWeek;
    int priority;
};

// Days count from Monday as 1, so "5,6,7" is Friday to Sunday and "1,2,3,4" the rest of the week;
// together they cover each day once. The dated season overlaps both and has the highest priority
// figure. The names also have an effect: initialTariffPrice looks for "Alta" and "Fines" in them,
// so renaming a season here changes the seeded prices.
const SeasonSeed kSeasons[] = {
    {"Temporada Alta (Navidad / Fin de Año)", "Periodo festivo decembrino y vacaciones de fin de año", "date_range",
     "2026-12-15", "2027-01-15", nullptr, 10},
    {"Fines de Semana (Vie a Dom)", "Viernes, Sábado y Domingo durante todo el año", "recurring_days", nullptr, nullptr,
     "5,6,7", 5},
    {"Temporada Regular (Entre Semana)", "Lunes a Jueves no festivos", "recurring_days", nullptr, nullptr, "1,2,3,4",
     1},
};

// Runs before seedRateTariffs, which makes a set of tariffs for each season it finds.
void seedSeasons(const QSqlDatabase& db, const SeedMoment& moment)
{
    if (!isEmpty(db, "seasons"))
        return;
    for (const SeasonSeed& season : kSeasons) {
        // The code is the same text for all three seasons, so it cannot be used to tell them
        // apart; id and name do that.
        Sql::insert(db, QStringLiteral("seasons"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("name"), u8(season.name)},
                        {QStringLiteral("code"), u8("TEMP")},
                        {QStringLiteral("type"), u8(season.type)},
                        {QStringLiteral("start_date"), textOrNull(season.startDate)},
                        {QStringLiteral("end_date"), textOrNull(season.endDate)},
                        {QStringLiteral("days_of_week"), textOrNull(season.daysOfWeek)},
                        {QStringLiteral("description"), u8(season.description)},
                        {QStringLiteral("priority"), season.priority},
                        {QStringLiteral("is_active"), 1},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
    }
}

// The code links a plan to its items in kPlanItems. pricingBasis decides whether
// initialTariffPrice starts from the full room price or from half of it.
struct PlanSeed {
    const char* code;
    const char* name;
    const char* description;
    const char* pricingBasis;
    const char* colorHex;
    const char* iconName;
};

const PlanSeed kPlans[] = {
    {"EP", "Plan Solo Alojamiento (EP)", "Estancia en habitación sin comidas ni servicios incluidos", "per_room",
     "#64748B", "hotel"},
    {"CP", "Plan Desayuno Criollo (CP)", "Alojamiento con exquisito desayuno criollo diario por persona", "per_person",
     "#0EA5E9", "restaurant"},
    {"AP", "Plan Todo Incluido Tavelo (AP)", "Desayuno, almuerzo caribeño, cena y refrigerios incluidos", "per_person",
     "#F59E0B", "all_inclusive"},
    {"ROM", "Plan Romántico & Tours Zeri", "Decoración especial, paseo en lancha y atención VIP para parejas",
     "per_room", "#EC4899", "favorite"},
};

// Item ids are fixed labels, not ids of service rows.
struct PlanItemSeed {
    // Has to equal the code of a row in kPlans, letter for letter, since it is the only link to
    // the plan.
    const char* planCode;
    const char* itemId;
    const char* itemName;
    const char* frequency;
    // Stored as information on the item; the seeded tariffs do not use it. The three AP items add
    // up to 23.0, for instance, while initialTariffPrice adds a fixed 30.
    double includedCost;
};

// EP has no row because it includes nothing beyond the room. The breakfast appears twice, once for
// each plan that offers it, since an item row belongs to exactly one plan.
const PlanItemSeed kPlanItems[] = {
    {"CP", "srv-desayuno", "Desayuno Criollo Tradicional", "daily_per_person", 5.0},
    {"AP", "srv-desayuno", "Desayuno Criollo Tradicional", "daily_per_person", 5.0},
    {"AP", "srv-almuerzo", "Almuerzo Playero Pescado Fresco", "daily_per_person", 10.0},
    {"AP", "srv-cena", "Cena Caribeña Frente al Mar", "daily_per_person", 8.0},
    {"ROM", "srv-lancha", "Paseo Exclusivo en Lancha Zeri & Tuja", "per_stay", 35.0},
};

void seedPlans(const QSqlDatabase& db, const SeedMoment& moment)
{
    // Tests the plans only, not plan_items: the items are written just when their plans are
    // created here, so plans made by the user receive no sample items.
    if (!isEmpty(db, "plans"))
        return;
    // Remembers the ids drawn in the first loop so that the second can turn a plan code into the
    // stored id without querying the table again.
    QHash<QString, QString> planIdByCode;
    for (const PlanSeed& plan : kPlans) {
        const QString id = newUuid();
        Sql::insert(db, QStringLiteral("plans"),
                    {
                        {QStringLiteral("id"), id},
                        {QStringLiteral("name"), u8(plan.name)},
                        {QStringLiteral("code"), u8(plan.code)},
                        {QStringLiteral("description"), u8(plan.description)},
                        {QStringLiteral("pricing_basis"), u8(plan.pricingBasis)},
                        {QStringLiteral("color_hex"), u8(plan.colorHex)},
                        {QStringLiteral("icon_name"), u8(plan.iconName)},
                        {QStringLiteral("is_active"), 1},
                        {QStringLiteral("created_at"), moment.stamp},
                        {QStringLiteral("updated_at"), moment.stamp},
                        {QStringLiteral("is_synced"), 0},
                    });
        // Entered after the insert, so the map holds only plans whose row was written.
        planIdByCode.insert(u8(plan.code), id);
    }
    // Plans come first, items second: the lookup would find nothing for a plan not yet inserted.
    for (const PlanItemSeed& item : kPlanItems) {
        // For a code missing from the map, value() answers an empty string and not an error, so a
        // mistyped planCode would store an item that belongs to no plan. These rows carry a
        // creation stamp but neither updated_at nor is_synced.
        Sql::insert(db, QStringLiteral("plan_items"),
                    {
                        {QStringLiteral("id"), newUuid()},
                        {QStringLiteral("plan_id"), planIdByCode.value(u8(item.planCode))},
                        {QStringLiteral("item_type"), u8("service")},
                        {QStringLiteral("item_id"), u8(item.itemId)},
                        {QStringLiteral("item_name"), u8(item.itemName)},
                        {QStringLiteral("quantity"), 1.0},
                        {QStringLiteral("frequency"), u8(item.frequency)},
                        {QStringLiteral("included_cost"), item.includedCost},
                        {QStringLiteral("created_at"), moment.stamp},
                    });
    }
}

// One tariff for every season × plan × room type present, whoever created those rows.
void seedRateTariffs(const QSqlDatabase& db, const SeedMoment& moment)
{
    // A single existing tariff stops the whole calculation, so combinations added later, such as
    // those of a new room type, are not filled in by this step.
    if (!isEmpty(db, "rate_tariffs"))
        return;
    // The sample data give 3 seasons × 4 plans × 3 room types = 36 tariffs. If one of the three
    // tables is empty, the loops write nothing and the table stays empty, so a later run can still
    // fill it.
    const QList<QVariantMap> seasons = allRows(db, "seasons");
    const QList<QVariantMap> plans = allRows(db, "plans");
    const QList<QVariantMap> roomTypes = allRows(db, "room_types");
    for (const QVariantMap& season : seasons) {
        // Used both as a copy in the tariff row and as input of the price, which depends on the
        // wording of the season and the plan.
        const QString seasonName = season.value(QStringLiteral("name")).toString();
        for (const QVariantMap& plan : plans) {
            const QString planName = plan.value(QStringLiteral("name")).toString();
            for (const QVariantMap& roomType : roomTypes) {
                // A base price of NULL converts to 0.0, leaving only the supplements. The pricing
                // basis is passed as a QVariant so that NULL can still be told from a text; such a
                // plan makes the call throw, which ends the loops at that combination.
                const double price =
                    initialTariffPrice(roomType.value(QStringLiteral("base_price")).toDouble(), planName,
                                       plan.value(QStringLiteral("pricing_basis")), seasonName);
                // Ids and names of season, plan and room type are both stored. The names are
                // copies taken now and do not follow a later renaming by themselves.
                Sql::insert(db, QStringLiteral("rate_tariffs"),
                            {
                                {QStringLiteral("id"), newUuid()},
                                {QStringLiteral("season_id"), season.value(QStringLiteral("id"))},
                                {QStringLiteral("season_name"), seasonName},
                                {QStringLiteral("plan_id"), plan.value(QStringLiteral("id"))},
                                {QStringLiteral("plan_name"), planName},
                                {QStringLiteral("room_type_id"), roomType.value(QStringLiteral("id"))},
                                {QStringLiteral("room_type_name"), roomType.value(QStringLiteral("name"))},
                                {QStringLiteral("price_usd"), price},
                                {QStringLiteral("notes"), u8("Tarifa inicial calculada")},
                                {QStringLiteral("created_at"), moment.stamp},
                                {QStringLiteral("updated_at"), moment.stamp},
                                {QStringLiteral("is_synced"), 0},
                            });
            }
        }
    }
}

// Seasons, plans and tariffs are a convenience: a failure there is logged and the open goes on,
// keeping whatever rows were written.
template <typename Step> void runTolerantStep(const char* logPrefix, Step step)
{
    // Each of the three steps has a try block of its own, so a failure in the seasons does not
    // keep the plans from being seeded. The tariffs then work with whatever rows are present.
    try {
        // Runs at once and in this thread, so lambdas that capture the caller's locals by
        // reference are fine.
        step();
    } catch (const std::exception& error) {
        // Only exceptions derived from std::exception end here; others still reach the caller.
        // noquote() keeps the message from being printed in quotation marks with its special
        // characters escaped.
        qCWarning(lcDatabase()).noquote() << u8(logPrefix) + errorText(error);
    }
}

// The seeded tariff rounds the exact value the double holds (63.824999999999996 is under the tie),
// not the decimal figure it was typed as: the double is m·2^e with a 53-bit m, so the decision is
// made on exact integers. Answers the double nearest to the two-decimal figure.
double roundHeldValueToCents(double value)
{
    // The work is done on the magnitude and the sign is put back at the end, so a tie moves away
    // from zero on both sides: 0.125 gives 0.13 and −0.125 gives −0.13.
    const double magnitude = std::fabs(value);
    // NaN and infinity have no digits to round and go back unchanged. Doubles from 2^52 on are
    // whole numbers, so they have no cents; excluding them also keeps the shift below at 1 or
    // more, which the half-way test needs.
    if (!std::isfinite(value) || magnitude >= 4503599627370496.0) // from 2^52 on, whole numbers
        return value;
    // frexp splits the value into a fraction from 0.5 up to below 1 and a power of two: 63.825 is
    // about 0.99727 × 2^6, so the exponent is 6 and the shift becomes 47. Zero gives fraction 0
    // and exponent 0.
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    // Scaling by 2^53 moves all the bits of the fraction in front of the binary point, so the
    // conversion to an integer loses nothing.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent; // magnitude = mantissa / 2^shift, shift >= 1 below 2^52
    std::uint64_t cents = 0;
    // Shifting a 64-bit value by 64 or more is undefined in C++. Such a shift means an exponent of
    // −11 or less, that is a value below 2^−11 (about 0.0005), which is far under half a cent, so
    // the zero already in cents is the right answer.
    if (shift < 64) {
        // Cannot overflow: the mantissa is below 2^53 and 100 is below 2^7, so the product stays
        // under 2^60.
        const std::uint64_t scaled = mantissa * 100U;
        // Dropping the low bits leaves the whole cents. For 0.125 the shift is 55 and the mantissa
        // 2^52, so 100 × 2^52 / 2^55 = 12.5 leaves 12.
        cents = scaled >> shift;
        // The masked low bits are the remainder and 2^(shift−1) is exactly half a cent. 0.125
        // leaves precisely that half and goes up to 13, while a value held just under 63.825
        // leaves less and stays at 6382. Both sides are integers, so no floating-point error can
        // tip the decision.
        if ((scaled & ((std::uint64_t{1} << shift) - 1U)) >= (std::uint64_t{1} << (shift - 1)))
            ++cents;
    }
    // The division is the one place where a rounded result can arise, because most two-decimal
    // figures have no exact double.
    const double rounded = static_cast<double>(cents) / 100.0;
    // A small negative value that rounds to no cents answers plain 0.0 instead of a negative zero.
    return value < 0 && cents != 0 ? -rounded : rounded;
}

} // namespace

// Works in a fixed order: per-person halving, supplements by plan name, season factor, rounding.
// The supplements are therefore raised by the season too: a romantic plan on a base of 95 in high
// season costs (95 + 40) × 1.35 = 182.25. The words are searched with case respected. Only the
// final price is rounded.
double initialTariffPrice(double roomTypeBasePrice, const QString& planName, const QVariant& pricingBasis,
                          const QString& seasonName)
{
    // A missing basis is refused instead of treated as per room, which would give a plausible but
    // wrong price. While tariffs are seeded, the message ends up in the log through
    // runTolerantStep.
    if (pricingBasis.isNull())
        throw std::runtime_error("el plan no tiene base de precio (pricing_basis)");
    // A basis other than "per_person" keeps this full room price, including a text that is not
    // known here.
    double price = roomTypeBasePrice;
    if (pricingBasis.toString() == QLatin1String("per_person")) {
        // The room price is shared between two persons before the supplements, which are amounts
        // per person. Breakfast on a base of 95 gives 47.5 + 8 = 55.5.
        price = price / 2;
        // The two tests are independent, so a per-person plan whose name holds both wordings
        // receives both supplements, 38 in all.
        if (planName.contains(QLatin1String("Desayuno")))
            price += 8;
        if (planName.contains(QLatin1String("Todo Incluido")))
            price += 30;
    } else if (planName.contains(u8("Romántico"))) {
        // Reached only when the plan is not per person, so the amount is added once to the price
        // of the whole room. A per-person plan with this word in its name gets nothing for it.
        price += 40;
    }
    // At most one factor applies, and "Alta" is tested first, so a name with both words counts as
    // high season. A name with neither, such as the regular season, leaves the price as it is.
    if (seasonName.contains(QLatin1String("Alta")))
        price *= 1.35;
    else if (seasonName.contains(QLatin1String("Fines")))
        price *= 1.15;
    // The breakfast example at the weekend shows why the helper is used: 55.5 × 1.15 would be
    // 63.825 on paper, but the double lies just below it, so the tariff is 63.82.
    return roundHeldValueToCents(price);
}

// Errors are not caught here, so a failing step ends the sequence and the exception goes to the
// caller. No transaction is opened in this function either.
void seedInitialData(const QSqlDatabase& db)
{
    // Taken once for the whole group, so the rows of one run can be recognised by their common
    // stamp.
    const SeedMoment moment = takeMoment();
    seedProperty(db, moment);
    // The returned list connects the two steps: the rooms need the ids of types that may have been
    // stored long before this run.
    const QList<QVariantMap> roomTypes = seedRoomTypes(db, moment);
    seedRooms(db, moment, roomTypes);
    seedGuests(db, moment);
    // Comes last because it reads back the first room and the first guest.
    seedSampleStay(db, moment);
}

// Meant to follow seedInitialData: without room types the tariff step finds no combinations and
// writes nothing. The steps down to the roles pass their errors on to the caller, and a failure
// there means that seasons, plans and tariffs are not tried in that run.
void checkAndSeedNewMasters(const QSqlDatabase& db)
{
    // A reading of its own, so these rows may carry a slightly later stamp than those of the stay
    // side.
    const SeedMoment moment = takeMoment();
    seedUsers(db, moment);
    seedStaff(db, moment);
    seedServices(db, moment);
    seedSupplies(db, moment);
    seedProducts(db, moment);
    seedEquipment(db, moment);
    seedJobPositions(db, moment);
    seedRoles(db, moment);
    // From here on a failure only costs the sample rows of that step. The order still counts:
    // tariffs are last because they read the seasons and plans written just before.
    runTolerantStep("Error sembrando temporadas: ", [&] { seedSeasons(db, moment); });
    runTolerantStep("Error sembrando planes: ", [&] { seedPlans(db, moment); });
    runTolerantStep("Error sembrando tarifas: ", [&] { seedRateTariffs(db, moment); });
}

} // namespace SeedData
