/*
 * Checks that record types survive the trip between database row and C++ object, and that bad or
 * incomplete rows are handled as agreed. One map, kinds(), describes each record type: its table,
 * its required columns, a function that reads a row and writes it back, and a fully filled sample.
 * The data functions walk that map or name its keys, and the tests look the entry up again by
 * name. Missing or NULL required columns must throw RecordError, while other gaps take defaults.
 * The round trip also goes through an in-memory SQLite database that initTestCase() opens and
 * fills with tables before the tests run.
 */
#include "core/database/Schema.h"
#include "core/database/Sql.h"
#include "models/CashClosing.h"
#include "models/Clock.h"
#include "models/CompanionModel.h"
#include "models/EquipmentAsset.h"
#include "models/FolioItem.h"
#include "models/Guest.h"
#include "models/JobPositionModel.h"
#include "models/Payment.h"
#include "models/PlanItemModel.h"
#include "models/PlanModel.h"
#include "models/ProductModel.h"
#include "models/Property.h"
#include "models/RateTariffModel.h"
#include "models/Reservation.h"
#include "models/RolePermissionModel.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/RowReader.h"
#include "models/SeasonModel.h"
#include "models/ServiceModel.h"
#include "models/StaffModel.h"
#include "models/SupplyModel.h"
#include "models/UserModel.h"
#include "models/VehicleModel.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QSqlDatabase>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The two times differ, so a record that swaps its created and updated columns fails the round
// trip.
const QString kCreated = u"2025-03-01T09:15:00.000"_s;
const QString kUpdated = u"2025-03-02T18:40:00.000"_s;

// Describes one record type. The conversion sits behind std::function so that unrelated types fit
// in the same map and one test body can serve them all.
struct Kind {
    // Joined straight into the SQL text of the round-trip test, so it must be the plain name of an
    // existing table.
    QString table;
    // Does two jobs: minimalRow() builds its row from exactly these columns, and
    // requiredColumnFails() takes them away one at a time. A column listed here that the record
    // merely defaults makes that test fail; a required one left out makes the minimal row
    // unreadable.
    QStringList required;
    // fromMap, then back to the row form.
    std::function<QVariantMap(const QVariantMap&)> reread;
    // The row form of a record whose every field is set away from its default.
    QVariantMap sample;
};

// Works for a type with a static fromMap() and a toMap() member. The result is more than a copy:
// columns absent from the input come back filled with the record's defaults, and a RecordError
// thrown while reading passes through to the caller.
template <typename T> std::function<QVariantMap(const QVariantMap&)> rereadAs()
{
    return [](const QVariantMap& row) { return T::fromMap(row).toMap(); };
}

// The table that drives most of this test. A new record type gets its required-column and
// round-trip cases by being added here; defaults and flags still need rows of their own in
// absentColumnDefaults_data(). QMap keeps its keys sorted, so the generated rows come in order of
// name, not in the order written here.
const QMap<QString, Kind>& kinds()
{
    // Built once, on the first call, and shared afterwards. Designated initialisers must follow
    // the order in which the struct declares its fields, and a field left out compiles and quietly
    // keeps its default, so a new field has to be added to its sample by hand. Some values are
    // picked to expose mix-ups: the second room image has a comma and a space in its path, which
    // splitting on commas would break, and the role's permissions alternate between false and
    // true, so neighbouring columns that were swapped would show.
    static const QMap<QString, Kind> all = {
        {u"Property"_s,
         {u"properties"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<Property>(),
          Property{.id = u"p1"_s,
                   .name = u"Posada Sol"_s,
                   .taxId = u"J-123"_s,
                   .phone = u"0414"_s,
                   .address = u"Calle 1"_s,
                   .city = u"Mérida"_s,
                   .state = u"Mérida"_s,
                   .exchangeRate = 36.25,
                   .baseCurrency = u"VES"_s,
                   .checkInTime = u"15:00"_s,
                   .checkOutTime = u"11:00"_s,
                   .createdAt = kCreated,
                   .updatedAt = kUpdated,
                   .isSynced = 1}
              .toMap()}},
        {u"RoomType"_s,
         {u"room_types"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<RoomType>(),
          RoomType{.id = u"t1"_s,
                   .name = u"Suite"_s,
                   .description = u"Vista al mar"_s,
                   .baseCapacity = 3,
                   .maxCapacity = 5,
                   .basePrice = 120.5,
                   .amenities = u"TV, A/C"_s,
                   .createdAt = kCreated,
                   .updatedAt = kUpdated,
                   .isSynced = 1}
              .toMap()}},
        {u"Room"_s,
         {u"rooms"_s,
          {u"id"_s, u"room_number"_s, u"name"_s, u"room_type_id"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<Room>(),
          Room{.id = u"r1"_s,
               .roomNumber = u"101"_s,
               .name = u"Hab 101"_s,
               .roomTypeId = u"t1"_s,
               .roomTypeName = u"Suite"_s,
               .pricePerNight = 80.75,
               .maxCapacity = 4,
               .floor = u"Piso 1"_s,
               .status = u"cleaning"_s,
               .description = u"Con balcón"_s,
               .images = {u"/fotos/a.jpg"_s, u"/fotos/b, c.jpg"_s},
               .notes = u"Revisar A/C"_s,
               .createdAt = kCreated,
               .updatedAt = kUpdated,
               .isSynced = 1}
              .toMap()}},
        {u"Guest"_s,
         {u"guests"_s,
          {u"id"_s, u"first_name"_s, u"last_name"_s, u"document_number"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<Guest>(),
          Guest{.id = u"g1"_s,
                .firstName = u"Ana"_s,
                .lastName = u"Pérez"_s,
                .documentType = u"E"_s,
                .documentNumber = u"8123456"_s,
                .email = u"ana@example.com"_s,
                .phone = u"584141234567"_s,
                .nationality = u"Colombiana"_s,
                .address = u"Bogotá"_s,
                .isVip = true,
                .notes = u"Cliente fiel"_s,
                .allergies = u"Maní"_s,
                .dietaryPreference = u"Vegana"_s,
                .specialConditions = u"Silla"_s,
                .birthDate = u"1990-05-04"_s,
                .createdAt = kCreated,
                .updatedAt = kUpdated,
                .isSynced = 1}
              .toMap()}},
        {u"Reservation"_s,
         {u"reservations"_s,
          {u"id"_s, u"reservation_code"_s, u"guest_id"_s, u"room_id"_s, u"check_in_date"_s, u"check_out_date"_s,
           u"created_at"_s, u"updated_at"_s},
          rereadAs<Reservation>(),
          Reservation{.id = u"res1"_s,
                      .reservationCode = u"RES-2025-001"_s,
                      .guestId = u"g1"_s,
                      .guestName = u"Ana Pérez"_s,
                      .guestPhone = u"584141234567"_s,
                      .roomId = u"r1"_s,
                      .roomNumber = u"101"_s,
                      .checkInDate = u"2025-03-10"_s,
                      .checkOutDate = u"2025-03-13"_s,
                      .nights = 3,
                      .adults = 1,
                      .children = 2,
                      .isSynced = 1,
                      .roomRate = 70.5,
                      .totalAmount = 211.5,
                      .paidAmount = 100.25,
                      .status = u"checked_in"_s,
                      .planId = u"pl1"_s,
                      .planName = u"Desayuno"_s,
                      .seasonId = u"s1"_s,
                      .seasonName = u"Alta"_s,
                      .notes = u"Llega tarde"_s,
                      .origin = u"bot_whatsapp"_s,
                      .paymentReceiptPath = u"/recibos/res1.jpg"_s,
                      .createdAt = kCreated,
                      .updatedAt = kUpdated}
              .toMap()}},
        {u"FolioItem"_s,
         {u"folio_items"_s,
          {u"id"_s, u"reservation_id"_s, u"description"_s, u"date"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<FolioItem>(),
          FolioItem{.id = u"f1"_s,
                    .reservationId = u"res1"_s,
                    .category = u"Bar"_s,
                    .description = u"Mojito"_s,
                    .quantity = 3,
                    .unitPrice = 4.5,
                    .total = 13.5,
                    .date = u"2025-03-11"_s,
                    .status = u"void"_s,
                    .createdAt = kCreated,
                    .updatedAt = kUpdated,
                    .isSynced = 1}
              .toMap()}},
        {u"Payment"_s,
         {u"payments"_s,
          {u"id"_s, u"reservation_id"_s, u"method"_s, u"amount_usd"_s, u"amount_original"_s, u"date"_s, u"created_at"_s,
           u"updated_at"_s},
          rereadAs<Payment>(),
          Payment{.id = u"pay1"_s,
                  .reservationId = u"res1"_s,
                  .method = u"Pago Móvil (VES)"_s,
                  .amountUsd = 20.0,
                  .amountOriginal = 730.0,
                  .currency = u"VES"_s,
                  .exchangeRate = 36.5,
                  .reference = u"0012"_s,
                  .date = u"2025-03-10"_s,
                  .notes = u"Abono"_s,
                  .createdAt = kCreated,
                  .updatedAt = kUpdated,
                  .isSynced = 1}
              .toMap()}},
        {u"CashClosing"_s,
         {u"cash_closings"_s,
          {u"id"_s, u"closing_code"_s, u"opening_date"_s, u"closing_date"_s, u"created_at"_s},
          rereadAs<CashClosing>(),
          CashClosing{.id = u"c1"_s,
                      .closingCode = u"CIE-20250310-1800"_s,
                      .shiftName = u"Tarde"_s,
                      .openingDate = u"2025-03-10T08:00:00"_s,
                      .closingDate = u"2025-03-10T18:00:00"_s,
                      .userId = u"u1"_s,
                      .userName = u"María"_s,
                      .systemCashUsd = 100.0,
                      .systemCashVes = 3650.0,
                      .systemZelleUsd = 40.0,
                      .systemPagomovilVes = 730.0,
                      .systemPosVes = 365.0,
                      .systemTransferVes = 182.5,
                      .systemTotalUsd = 270.0,
                      .physicalCashUsd = 99.0,
                      .physicalCashVes = 3650.5,
                      .differenceUsd = -1.0,
                      .differenceVes = 0.5,
                      .status = u"open"_s,
                      .notes = u"Falta un dólar"_s,
                      .createdAt = kCreated}
              .toMap()}},
        {u"CompanionModel"_s,
         {u"reservation_companions"_s,
          {u"id"_s, u"reservation_id"_s, u"full_name"_s},
          rereadAs<CompanionModel>(),
          CompanionModel{.id = u"co1"_s,
                         .reservationId = u"res1"_s,
                         .fullName = u"Luis Pérez"_s,
                         .docType = u"P"_s,
                         .docNumber = u"X123"_s,
                         .relationship = u"Hijo"_s,
                         .ageGroup = u"Niño"_s,
                         .phone = u"0412"_s,
                         .allergies = u"Polen"_s,
                         .dietaryPreference = u"Sin gluten"_s,
                         .specialConditions = u"Asma"_s,
                         .birthDate = u"2015-01-02"_s,
                         .createdAt = kCreated}
              .toMap()}},
        {u"VehicleModel"_s,
         {u"reservation_vehicles"_s,
          {u"id"_s, u"reservation_id"_s, u"brand"_s, u"model"_s, u"color"_s, u"plate"_s},
          rereadAs<VehicleModel>(),
          VehicleModel{.id = u"v1"_s,
                       .reservationId = u"res1"_s,
                       .brand = u"Toyota"_s,
                       .model = u"Corolla"_s,
                       .color = u"Gris"_s,
                       .plate = u"AB123CD"_s,
                       .parkingSpot = u"P3"_s,
                       .notes = u"Rayón"_s,
                       .createdAt = kCreated}
              .toMap()}},
        {u"UserModel"_s,
         {u"users"_s,
          {u"id"_s, u"name"_s, u"email"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<UserModel>(),
          UserModel{.id = u"u1"_s,
                    .name = u"María"_s,
                    .email = u"maria@example.com"_s,
                    .role = u"cashier"_s,
                    .avatarUrl = u"/a.png"_s,
                    .isActive = false,
                    .lastLoginAt = kUpdated,
                    .createdAt = kCreated,
                    .updatedAt = kUpdated,
                    .isSynced = 1}
              .toMap()}},
        {u"RolePermissionModel"_s,
         {u"role_permissions"_s,
          {u"id"_s, u"role_key"_s, u"role_name"_s},
          rereadAs<RolePermissionModel>(),
          RolePermissionModel{.id = u"rp1"_s,
                              .roleKey = u"night_audit"_s,
                              .roleName = u"Auditor"_s,
                              .description = u"Turno nocturno"_s,
                              .canDashboard = false,
                              .canTimeline = true,
                              .canReservations = false,
                              .canRooms = true,
                              .canGuests = false,
                              .canPayments = true,
                              .canMasters = false,
                              .canSettings = true,
                              .canReports = false,
                              .isSystem = true,
                              .createdAt = kCreated,
                              .updatedAt = kUpdated}
              .toMap()}},
        {u"StaffModel"_s,
         {u"staff"_s,
          {u"id"_s, u"first_name"_s, u"last_name"_s, u"doc_number"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<StaffModel>(),
          StaffModel{.id = u"st1"_s,
                     .firstName = u"José"_s,
                     .lastName = u"Gómez"_s,
                     .docType = u"E"_s,
                     .docNumber = u"9876"_s,
                     .roleTitle = u"Chef"_s,
                     .phone = u"0416"_s,
                     .email = u"j@x.com"_s,
                     .address = u"Centro"_s,
                     .hireDate = u"2024-01-15"_s,
                     .salaryType = u"Quincenal"_s,
                     .salaryAmount = 350.5,
                     .status = u"inactive"_s,
                     .notes = u"Vacaciones"_s,
                     .photoPath = u"/staff/j.jpg"_s,
                     .createdAt = kCreated,
                     .updatedAt = kUpdated,
                     .isSynced = 1}
              .toMap()}},
        {u"JobPositionModel"_s,
         {u"job_positions"_s,
          {u"id"_s, u"title"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<JobPositionModel>(),
          JobPositionModel{.id = u"jp1"_s,
                           .title = u"Chef"_s,
                           .department = u"Cocina"_s,
                           .description = u"Jefe de cocina"_s,
                           .baseSalary = 400.0,
                           .salaryType = u"Por Turno"_s,
                           .isActive = false,
                           .createdAt = kCreated,
                           .updatedAt = kUpdated,
                           .isSynced = 1}
              .toMap()}},
        {u"ServiceModel"_s,
         {u"services"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<ServiceModel>(),
          ServiceModel{.id = u"sv1"_s,
                       .name = u"Paseo en lancha"_s,
                       .category = u"Tours"_s,
                       .priceUsd = 25.0,
                       .costUsd = 10.5,
                       .pricingType = u"Por Grupo"_s,
                       .commissionPercentage = 12.5,
                       .isActive = false,
                       .description = u"Dos horas"_s,
                       .createdAt = kCreated,
                       .updatedAt = kUpdated,
                       .isSynced = 1}
              .toMap()}},
        {u"SupplyModel"_s,
         {u"supplies"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<SupplyModel>(),
          SupplyModel{.id = u"su1"_s,
                      .code = u"SUP-1"_s,
                      .name = u"Jabón"_s,
                      .category = u"Limpieza"_s,
                      .unitMeasure = u"Cajas"_s,
                      .currentStock = 12.5,
                      .minStock = 2.0,
                      .maxStock = 40.0,
                      .unitCostUsd = 3.25,
                      .storageLocation = u"Cuarto 2"_s,
                      .createdAt = kCreated,
                      .updatedAt = kUpdated,
                      .isSynced = 1}
              .toMap()}},
        {u"ProductModel"_s,
         {u"products"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<ProductModel>(),
          ProductModel{.id = u"pr1"_s,
                       .sku = u"SKU-9"_s,
                       .name = u"Agua"_s,
                       .category = u"Bebidas"_s,
                       .unitMeasure = u"Botella"_s,
                       .currentStock = 48.0,
                       .minStock = 12.0,
                       .maxStock = 200.0,
                       .costUsd = 0.4,
                       .priceUsd = 1.5,
                       .isTaxable = true,
                       .isActive = false,
                       .createdAt = kCreated,
                       .updatedAt = kUpdated,
                       .isSynced = 1}
              .toMap()}},
        {u"EquipmentAsset"_s,
         {u"equipment_assets"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<EquipmentAsset>(),
          EquipmentAsset{.id = u"e1"_s,
                         .name = u"Planta eléctrica"_s,
                         .category = u"Energía"_s,
                         .brand = u"Honda"_s,
                         .model = u"EU7000"_s,
                         .serialNumber = u"SN-1"_s,
                         .currentHours = 120.5,
                         .hoursNextService = 300.0,
                         .lastServiceDate = u"2025-01-10"_s,
                         .status = u"maintenance"_s,
                         .notes = u"Cambiar aceite"_s,
                         .createdAt = kCreated,
                         .updatedAt = kUpdated,
                         .isSynced = 1}
              .toMap()}},
        {u"PlanModel"_s,
         {u"plans"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          [](const QVariantMap& row) { return PlanModel::fromMap(row).toMap(); },
          PlanModel{.id = u"pl1"_s,
                    .name = u"Todo incluido"_s,
                    .code = u"PLAN-2025-1"_s,
                    .description = u"Comidas y bebidas"_s,
                    .pricingBasis = u"per_room"_s,
                    .colorHex = u"#3B82F6"_s,
                    .iconName = u"all_inclusive"_s,
                    .isActive = false,
                    .createdAt = kCreated,
                    .updatedAt = kUpdated,
                    .isSynced = 1}
              .toMap()}},
        {u"PlanItemModel"_s,
         {u"plan_items"_s,
          {u"id"_s, u"plan_id"_s, u"created_at"_s},
          rereadAs<PlanItemModel>(),
          PlanItemModel{.id = u"pi1"_s,
                        .planId = u"pl1"_s,
                        .itemType = u"product"_s,
                        .itemId = u"pr1"_s,
                        .itemName = u"Agua"_s,
                        .quantity = 2.5,
                        .frequency = u"per_stay"_s,
                        .includedCost = 3.75,
                        .createdAt = kCreated}
              .toMap()}},
        {u"SeasonModel"_s,
         {u"seasons"_s,
          {u"id"_s, u"name"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<SeasonModel>(),
          SeasonModel{.id = u"s1"_s,
                      .name = u"Alta"_s,
                      .code = u"TEMP-2025-1"_s,
                      .type = u"recurring_days"_s,
                      .startDate = u"2025-12-15"_s,
                      .endDate = u"2026-01-10"_s,
                      .daysOfWeek = u"6,7"_s,
                      .description = u"Fines de semana"_s,
                      .priority = 5,
                      .isActive = false,
                      .createdAt = kCreated,
                      .updatedAt = kUpdated,
                      .isSynced = 1}
              .toMap()}},
        {u"RateTariffModel"_s,
         {u"rate_tariffs"_s,
          {u"id"_s, u"created_at"_s, u"updated_at"_s},
          rereadAs<RateTariffModel>(),
          RateTariffModel{.id = u"rt1"_s,
                          .seasonId = u"s1"_s,
                          .seasonName = u"Alta"_s,
                          .planId = u"pl1"_s,
                          .planName = u"Todo incluido"_s,
                          .roomTypeId = u"t1"_s,
                          .roomTypeName = u"Suite"_s,
                          .priceUsd = 95.5,
                          .notes = u"Tarifa inicial calculada"_s,
                          .createdAt = kCreated,
                          .updatedAt = kUpdated,
                          .isSynced = 1}
              .toMap()}},
    };
    // The reference stays valid for the whole run, so the loops may take cbegin() and cend() from
    // separate calls.
    return all;
}

// A row holding only the required columns, each with a plausible value.
QVariantMap minimalRow(const Kind& kind)
{
    QVariantMap row;
    // Amounts become the number 10.0, since text there is refused; a column named date or ending
    // in _date becomes an ISO day; the rest get text naming the column. For a reservation that
    // gives check_in_date 2026-01-02 and guest_id x-guest_id. Columns such as created_at match
    // neither pattern and receive plain text too, x-created_at, which the records accept.
    for (const QString& column : kind.required)
        row.insert(column, column.startsWith(u"amount_"_s) ? QVariant(10.0)
                           : column == u"date"_s || column.endsWith(u"_date"_s) ? QVariant(u"2026-01-02"_s)
                                                                               : QVariant(u"x-"_s + column));
    return row;
}

} // namespace

// Runs the entries of kinds() through three data-driven tests, plus one single case for a wrongly
// typed amount. The round trip is the one test that uses the database; the others work on maps
// alone.
class RecordRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void requiredColumnFails_data();
    void requiredColumnFails();
    void mistypedAmountFails();
    void absentColumnDefaults_data();
    void absentColumnDefaults();
    void rowFormRoundTripsThroughTable_data();
    void rowFormRoundTripsThroughTable();

private:
    // The one connection of the run. An in-memory database disappears when its connection closes,
    // so it stays open from initTestCase() to cleanupTestCase().
    QSqlDatabase m_db;
};

// Qt Test calls this once before the first test. The tables come from the program's own Schema
// functions, not from statements written here, so the round trip checks the records against the
// real column names.
void RecordRowsTest::initTestCase()
{
    // A connection name of its own keeps this database apart from Qt's default connection, which
    // other tests in the same program may use.
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"record_rows_test"_s);
    m_db.setDatabaseName(u":memory:"_s);
    // If opening fails the test class stops here, because Qt Test skips the tests when
    // initTestCase() fails.
    QVERIFY(m_db.open());
    // After these three calls each table named in kinds() has to exist with the columns its record
    // writes. The base tables come first, so that the later steps find them in place.
    Schema::ensureAllBaseTables(m_db);
    Schema::runMigrations(m_db, 9, 19);
    Schema::createExtraTables(m_db);
}

// Qt Test calls this once after the last test. The order matters: close, let go of the handle,
// then remove the connection by name.
void RecordRowsTest::cleanupTestCase()
{
    m_db.close();
    // Assigning an empty handle drops the reference held by the member. Qt warns that a connection
    // is still in use when removeDatabase() is called while a handle to it remains.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"record_rows_test"_s);
}

// Adds two rows per required column, one with the column gone and one with it present but NULL.
// Property has four required columns and so yields eight rows, among them "Property.name missing"
// and "Property.name NULL".
void RecordRowsTest::requiredColumnFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("asNull");
    // The loop reads the same lists that minimalRow() uses, so a column added to a record's entry
    // is tested without a change here.
    for (auto it = kinds().cbegin(); it != kinds().cend(); ++it) {
        for (const QString& column : it->required) {
            QTest::addRow("%s.%s missing", qPrintable(it.key()), qPrintable(column)) << it.key() << column << false;
            QTest::addRow("%s.%s NULL", qPrintable(it.key()), qPrintable(column)) << it.key() << column << true;
        }
    }
}

void RecordRowsTest::requiredColumnFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(bool, asNull);
    // Indexing a const QMap returns a copy, and binding it to a const reference keeps that copy
    // alive to the end of the function. An unknown name would give an empty Kind whose reread
    // cannot be called.
    const Kind& k = kinds()[kind];

    QVariantMap row = minimalRow(k);
    // Guards against passing for the wrong reason: if the untouched row already threw, the check
    // at the end would succeed whichever column had been changed. An exception here escapes and
    // fails the test.
    k.reread(row); // the minimal row itself reads
    // The two cases reach the reader differently. With NULL the key is in the map and holds a null
    // QString variant; without it the key is not there at all. A reader that tests just for the
    // key would let the NULL through.
    if (asNull)
        row.insert(column, QVariant(QMetaType::fromType<QString>()));
    else
        row.remove(column);
    // The type counts as well: an exception that is not a RecordError also fails the check.
    QVERIFY_THROWS_EXCEPTION(RecordError, k.reread(row));
}

// Covers a value that is present and not NULL but cannot be read as a number. It has to be
// refused; a plain QVariant conversion to double would turn this text into 0 and record a payment
// of nothing.
void RecordRowsTest::mistypedAmountFails()
{
    QVariantMap row = minimalRow(kinds()[u"Payment"_s]);
    // Replaces the 10.0 that minimalRow() put there. The rest of the row stays valid, so the text
    // is the sole cause of the failure.
    row.insert(u"amount_usd"_s, u"veinte"_s);
    QVERIFY_THROWS_EXCEPTION(RecordError, Payment::fromMap(row));
}

// Each row names a record, the columns laid over its minimal row, the column to look at afterwards
// and the value expected there. The expected values are those of the written row form, so flags
// appear as the integers 0 and 1 and an empty image list as the text [].
void RecordRowsTest::absentColumnDefaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected");

    // A null variant that still has the type QString, used in the rows below for a column that
    // exists but holds NULL.
    const QVariant null = QVariant(QMetaType::fromType<QString>());
    // No overrides: the column under test is simply absent from the minimal row.
    const QVariantMap none;
    // Wraps a single column and its value as an override map. Rows that need two columns write the
    // map out instead.
    auto row = [](const QString& column, const QVariant& value) { return QVariantMap{{column, value}}; };

    // The defaults expected here differ from the values in the samples of kinds(), for example a
    // rate of 42.5 against 36.25, so the round trip of a sample cannot pass by falling back to
    // them.
    QTest::newRow("property rate") << u"Property"_s << none << u"exchange_rate"_s << QVariant(42.5);
    QTest::newRow("property check-in") << u"Property"_s << none << u"check_in_time"_s << QVariant(u"14:00"_s);
    QTest::newRow("property check-out") << u"Property"_s << none << u"check_out_time"_s << QVariant(u"12:00"_s);
    QTest::newRow("room type name") << u"Room"_s << none << u"room_type_name"_s << QVariant(u"Estándar"_s);
    QTest::newRow("room images") << u"Room"_s << none << u"images"_s << QVariant(u"[]"_s);
    QTest::newRow("reservation total") << u"Reservation"_s << none << u"total_amount"_s << QVariant(50.0);
    QTest::newRow("reservation paid") << u"Reservation"_s << none << u"paid_amount"_s << QVariant(0.0);
    QTest::newRow("reservation status") << u"Reservation"_s << none << u"status"_s << QVariant(u"confirmed"_s);
    QTest::newRow("reservation guest") << u"Reservation"_s << none << u"guest_name"_s << QVariant(u"Huésped"_s);
    // Here the column is present with NULL, not absent, so the default has to apply to a stored
    // NULL as well.
    QTest::newRow("payment currency") << u"Payment"_s << row(u"currency"_s, null) << u"currency"_s
                                      << QVariant(u"USD"_s);
    QTest::newRow("payment rate") << u"Payment"_s << row(u"exchange_rate"_s, null) << u"exchange_rate"_s
                                  << QVariant(1.0);
    QTest::newRow("folio status") << u"FolioItem"_s << row(u"status"_s, null) << u"status"_s << QVariant(u"charged"_s);
    QTest::newRow("closing shift") << u"CashClosing"_s << none << u"shift_name"_s << QVariant(u"Cierre General"_s);
    QTest::newRow("closing user") << u"CashClosing"_s << none << u"user_name"_s << QVariant(u"Administrador"_s);
    QTest::newRow("companion doc type") << u"CompanionModel"_s << none << u"doc_type"_s << QVariant(u"V"_s);
    // A companion may lack its creation time, and the current time then takes its place. The
    // expected text is the moment at which absentColumnDefaults() fixes the clock, written with
    // milliseconds.
    QTest::newRow("companion created now")
        << u"CompanionModel"_s << none << u"created_at"_s << QVariant(u"2025-06-01T12:00:00.000"_s);
    QTest::newRow("user role") << u"UserModel"_s << none << u"role"_s << QVariant(u"reception"_s);
    QTest::newRow("supply unit") << u"SupplyModel"_s << none << u"unit_measure"_s << QVariant(u"Unidades"_s);
    QTest::newRow("supply max") << u"SupplyModel"_s << none << u"max_stock"_s << QVariant(50.0);
    QTest::newRow("product unit") << u"ProductModel"_s << none << u"unit_measure"_s << QVariant(u"Unidad"_s);
    QTest::newRow("product max") << u"ProductModel"_s << none << u"max_stock"_s << QVariant(100.0);
    QTest::newRow("equipment next service")
        << u"EquipmentAsset"_s << none << u"hours_next_service"_s << QVariant(250.0);
    QTest::newRow("tariff price") << u"RateTariffModel"_s << none << u"price_usd"_s << QVariant(50.0);
    // The name may arrive under a second column, service_name. It is used when item_name is NULL,
    // so the NULL must not count as a value that ends the search.
    QTest::newRow("plan item name from service_name")
        << u"PlanItemModel"_s << QVariantMap{{u"item_name"_s, null}, {u"service_name"_s, u"Desayuno"_s}}
        << u"item_name"_s << QVariant(u"Desayuno"_s);
    // The same idea for the frequency: unit supplies it when the frequency column is absent.
    QTest::newRow("plan item frequency from unit")
        << u"PlanItemModel"_s << row(u"unit"_s, u"per_stay"_s) << u"frequency"_s << QVariant(u"per_stay"_s);
    // With both columns present and different, frequency has priority. Together with the row
    // before and the one after, this fixes the order: frequency, then unit, then daily_per_person.
    QTest::newRow("plan item stored frequency wins")
        << u"PlanItemModel"_s << QVariantMap{{u"frequency"_s, u"daily_per_person"_s}, {u"unit"_s, u"per_stay"_s}}
        << u"frequency"_s << QVariant(u"daily_per_person"_s);
    QTest::newRow("plan item frequency") << u"PlanItemModel"_s << none << u"frequency"_s
                                         << QVariant(u"daily_per_person"_s);
    // A season's type can come from season_type; the next row shows that date_range applies when
    // neither column is there.
    QTest::newRow("season type from season_type")
        << u"SeasonModel"_s << row(u"season_type"_s, u"recurring_days"_s) << u"type"_s << QVariant(u"recurring_days"_s);
    QTest::newRow("season type") << u"SeasonModel"_s << none << u"type"_s << QVariant(u"date_range"_s);
    // The stored NULL in days_of_week gives way to recurring_days, as item_name does to
    // service_name.
    QTest::newRow("season days from recurring_days")
        << u"SeasonModel"_s << QVariantMap{{u"days_of_week"_s, null}, {u"recurring_days"_s, u"5,6"_s}}
        << u"days_of_week"_s << QVariant(u"5,6"_s);
    // With neither column given there is no default text, and the written value is empty. The key
    // must still be in the map, which absentColumnDefaults() checks separately.
    QTest::newRow("season days absent") << u"SeasonModel"_s << none << u"days_of_week"_s << QVariant();

    // Stored booleans: only 1 is true; NULL takes the record's read default.
    struct FlagCase {
        // Kept as plain C strings so that the table below stays short; they are ASCII and are
        // turned into QString when the rows are added.
        const char* kind;
        const char* column;
        // A QVariant because the cases mix integers, a text and NULL.
        QVariant stored;
        // The integer the record writes back, 0 or 1, which need not be the one stored: a stored 2
        // comes back as 0.
        int expected;
    };
    // The read default for NULL belongs to the record and the column, not to flags in general. A
    // NULL is_active reads as true for job positions, plans and seasons but as false for users,
    // services and products. Among the permissions tried, dashboard and reports open on NULL while
    // masters and settings stay closed, so one shared default would change who may do what. The
    // season row with the text "1" shows that the value need not arrive as an integer.
    const FlagCase flags[] = {
        {"Guest", "is_vip", 1, 1},
        {"Guest", "is_vip", 2, 0},
        {"Guest", "is_vip", -1, 0},
        {"Guest", "is_vip", null, 0},
        {"UserModel", "is_active", null, 0},
        {"UserModel", "is_active", 1, 1},
        {"ServiceModel", "is_active", null, 0},
        {"ProductModel", "is_active", null, 0},
        {"ProductModel", "is_taxable", null, 0},
        {"JobPositionModel", "is_active", null, 1},
        {"JobPositionModel", "is_active", 2, 0},
        {"PlanModel", "is_active", null, 1},
        {"SeasonModel", "is_active", null, 1},
        {"SeasonModel", "is_active", u"1"_s, 1},
        {"RolePermissionModel", "can_dashboard", null, 1},
        {"RolePermissionModel", "can_reports", null, 1},
        {"RolePermissionModel", "can_masters", null, 0},
        {"RolePermissionModel", "can_settings", null, 0},
        {"RolePermissionModel", "can_payments", 0, 0},
        {"RolePermissionModel", "is_system", null, 0},
    };
    for (const FlagCase& flag : flags) {
        // A null variant converts to an empty text, so the row name spells out NULL to stay
        // readable, as in "Guest.is_vip=NULL" beside "Guest.is_vip=-1".
        const QString stored = flag.stored.isNull() ? u"NULL"_s : flag.stored.toString();
        // The expected value goes in as an int variant, matching how the flags are written.
        QTest::addRow("%s.%s=%s", flag.kind, flag.column, qPrintable(stored))
            << QString::fromLatin1(flag.kind) << row(QString::fromLatin1(flag.column), flag.stored)
            << QString::fromLatin1(flag.column) << QVariant(flag.expected);
    }
}

// Lays the overrides over a minimal row, reads and writes it once, and looks at one column of the
// result. The other columns are not compared, so a failure points at a single default.
void RecordRowsTest::absentColumnDefaults()
{
    QFETCH(QString, kind);
    QFETCH(QVariantMap, overrides);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);

    // Must exist before the row is read, because a record without a creation time asks the clock
    // while reading. Noon on 2025-06-01 is the time expected by the companion row.
    const FixedClock clock(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
    const Kind& k = kinds()[kind];
    QVariantMap row = minimalRow(k);
    // Inserting a map replaces the values of keys already present, so an override also wins over
    // what minimalRow() supplied.
    row.insert(overrides);
    const QVariantMap written = k.reread(row);

    // value() on a missing key returns an empty QVariant, the very value expected for absent
    // season days. Without this check a record that forgot to write the column would pass.
    QVERIFY2(written.contains(column), qPrintable(column));
    QCOMPARE(written.value(column), expected);
}

// Gives each record type two rows to store: the sample with its fields filled in, and one made of
// defaults. The first finds columns that are lost or swapped, the second finds trouble with NULL
// and default values.
void RecordRowsTest::rowFormRoundTripsThroughTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantMap>("row");
    // The defaults row is the minimal row after one reread, not the minimal row itself, which
    // lacks columns and could not equal its own row form. No clock is fixed here, so a creation
    // time filled in by default is the real one; it is then part of the row, and later rereads
    // keep it.
    for (auto it = kinds().cbegin(); it != kinds().cend(); ++it) {
        QTest::addRow("%s full", qPrintable(it.key())) << it.key() << it->sample;
        // Every optional text absent (written as NULL), every other field at its read default.
        QTest::addRow("%s defaults", qPrintable(it.key())) << it.key() << it->reread(minimalRow(*it));
    }
}

// The row form must insert under real column names and read back unchanged.
void RecordRowsTest::rowFormRoundTripsThroughTable()
{
    QFETCH(QString, kind);
    QFETCH(QVariantMap, row);
    const Kind& k = kinds()[kind];

    // Tried in memory first, so a fault in the conversion is reported before the database can blur
    // the cause.
    QCOMPARE(k.reread(row), row);

    // The database lives through all rows of this test, and each record type comes twice. Without
    // the delete, the second row would find the first still in the table and the count below would
    // be 2.
    Sql::exec(m_db, u"DELETE FROM "_s + k.table);
    // SQLite rejects an INSERT that names a column the table does not have, which is how a
    // misspelled column in toMap() comes to light.
    Sql::insert(m_db, k.table, row);
    const QList<QVariantMap> stored = Sql::select(m_db, u"SELECT * FROM "_s + k.table);
    // Has to come before first(), which must not be called on an empty list. A failed QCOMPARE
    // leaves the function at once.
    QCOMPARE(stored.size(), 1);
    // The stored row is reread before the comparison instead of being compared directly, since
    // SELECT * returns whatever columns the table has and SQLite may hand values back in another
    // type than they were given.
    QCOMPARE(k.reread(stored.first()), row);
}

TAVELO_TEST(RecordRowsTest)
#include "RecordRowsTest.moc"
