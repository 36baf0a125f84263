/*
 * Checks the rules that the record types apply to their own data: defaults filled in when a row
 * map is read, values derived from fields, what a copy changes, and equality by id. Table-driven
 * checks come in pairs: the slot ending in _data fills a table, and Qt Test runs the slot of the
 * same name once per row, which picks its values up with QFETCH. Most copy checks take the
 * original's toMap(), overwrite the keys that should differ and compare whole maps, so an
 * unexpected change in another mapped field fails too. Where a model stamps the time itself, a
 * FixedClock is created first.
 */
#include "models/CashClosing.h"
#include "models/CompanionModel.h"
#include "models/Guest.h"
#include "models/PlanItemModel.h"
#include "models/PlanModel.h"
#include "models/Property.h"
#include "models/Reservation.h"
#include "models/RolePermissionModel.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/SeasonModel.h"
#include "models/StaffModel.h"
#include "models/UserModel.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QTest>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kCreated = u"2025-03-01T09:15:00.000"_s;
const QString kUpdated = u"2025-03-02T18:40:00.000"_s;
// kNow and kNowIso are the same instant, one to set the clock and one to compare with stored text,
// so they have to be changed together. The text form carries milliseconds.
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 30));
const QString kNowIso = u"2025-06-01T12:30:00.000"_s;
// Comparisons with NaN are false, so this shows which way a threshold rule falls when an amount is
// not a number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A variant with a type but no value, used in the tables for a column that is NULL. It is distinct
// from a variant holding an empty string, which is not null.
const QVariant kNull = QVariant(QMetaType::fromType<QString>());

// Turns a table cell into the optional that the models take. A null variant becomes nullopt, while
// an empty string stays a present, empty value, so tests can tell "absent" from "empty".
std::optional<QString> optional(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// A row without status, origin, notes or amounts. Tests insert just the key they are about, and
// whatever else they see comes from the defaults in Reservation::fromMap.
QVariantMap reservationRow()
{
    return {{u"id"_s, u"res1"_s},
            {u"reservation_code"_s, u"RES-2025-001"_s},
            {u"guest_id"_s, u"g1"_s},
            {u"room_id"_s, u"r1"_s},
            {u"check_in_date"_s, u"2025-03-10"_s},
            {u"check_out_date"_s, u"2025-03-12"_s},
            {u"created_at"_s, kCreated},
            {u"updated_at"_s, kUpdated}};
}

} // namespace

// A _data slot is matched to its test by name, so renaming one of the pair means renaming the
// other, or QFETCH finds no table.
class RecordRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reservationOrigin_data();
    void reservationOrigin();
    void reservationFullyPaid_data();
    void reservationFullyPaid();
    void reservationCopyChangesOnlyStatus();
    void cashClosingBalanced_data();
    void cashClosingBalanced();
    void roomImages_data();
    void roomImages();
    void roomCopyReplacesImages();
    void propertyCopy();
    void guestNamesAndCopy();
    void companionDocument_data();
    void companionDocument();
    void equalityById();
    void roleLabel_data();
    void roleLabel();
    void rolePermissionCopyChangesGivenFlags();
    void planDisplayColor_data();
    void planDisplayColor();
    void planDisplayIcon_data();
    void planDisplayIcon();
    void planItemCreate_data();
    void planItemCreate();
    void planItemCopyChangesOnlyPlan();
    void seasonCreateAliases();
    void seasonConditionSummary_data();
    void seasonConditionSummary();
};

// A stored origin is kept as it is. Without one the notes decide: a mention of WhatsApp or bot, in
// either case, gives bot_whatsapp, and other or NULL notes give puerta. The last row has notes
// that would give bot_whatsapp on their own, which proves that the stored value is looked at
// first.
void RecordRulesTest::reservationOrigin_data()
{
    QTest::addColumn<QVariant>("notes");
    QTest::addColumn<QVariant>("origin");
    QTest::addColumn<QString>("expected");
    QTest::newRow("notes mention WhatsApp") << QVariant(u"Reserva vía WhatsApp"_s) << kNull << u"bot_whatsapp"_s;
    QTest::newRow("notes mention BOT") << QVariant(u"Creada por el BOT"_s) << kNull << u"bot_whatsapp"_s;
    QTest::newRow("other notes") << QVariant(u"Llamó por teléfono"_s) << kNull << u"puerta"_s;
    QTest::newRow("NULL notes") << kNull << kNull << u"puerta"_s;
    QTest::newRow("stored origin wins") << QVariant(u"whatsapp"_s) << QVariant(u"puerta"_s) << u"puerta"_s;
}

void RecordRulesTest::reservationOrigin()
{
    QFETCH(QVariant, notes);
    QFETCH(QVariant, origin);
    QFETCH(QString, expected);
    QVariantMap row = reservationRow();
    row.insert(u"notes"_s, notes);
    // The key is left out altogether when there is no origin, so those rows test a map that lacks
    // the column, whereas notes is present with a null value.
    if (!origin.isNull())
        row.insert(u"origin"_s, origin);
    QCOMPARE(Reservation::fromMap(row).origin, expected);
}

// A reservation counts as paid when what is left is within 0.01, judged on the difference in
// doubles. 50 - 49.99 comes out slightly below 0.01 and passes, while 100 - 99.99 comes out
// slightly above and does not. Rewriting the rule as paid >= total - 0.01 would flip that second
// row, because 100 - 0.01 rounds to the same double as 99.99. Overpaying counts as paid, and a NaN
// total does not.
void RecordRulesTest::reservationFullyPaid_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("paid");
    QTest::addColumn<bool>("expected");
    QTest::newRow("read defaults 50 / 0") << 50.0 << 0.0 << false;
    QTest::newRow("50 / 49.99") << 50.0 << 49.99 << true;
    QTest::newRow("100 / 99.98") << 100.0 << 99.98 << false;
    // 100 - 99.99 is slightly above 0.01 in doubles.
    QTest::newRow("100 / 99.99") << 100.0 << 99.99 << false;
    QTest::newRow("paid in full") << 100.0 << 100.0 << true;
    QTest::newRow("overpaid") << 100.0 << 120.0 << true;
    QTest::newRow("not a number") << kNaN << 10.0 << false;
}

void RecordRulesTest::reservationFullyPaid()
{
    QFETCH(double, total);
    QFETCH(double, paid);
    QFETCH(bool, expected);
    const Reservation reservation{.totalAmount = total, .paidAmount = paid};
    QCOMPARE(reservation.isFullyPaid(), expected);
}

void RecordRulesTest::reservationCopyChangesOnlyStatus()
{
    const Reservation reservation = Reservation::fromMap(reservationRow());
    const Reservation copy = reservation.copyWith(u"checked_in"_s);
    QCOMPARE(copy.status, u"checked_in"_s);
    // The expected map keeps the original updated_at, so this copy must not stamp a new time. No
    // FixedClock is needed for the same reason.
    QVariantMap expected = reservation.toMap();
    expected.insert(u"status"_s, u"checked_in"_s);
    QCOMPARE(copy.toMap(), expected);
}

// Both differences must be smaller than 0.01 in size, with the limit itself excluded: 0.009 and
// -0.009 balance, 0.01 does not. The -0.01 row would pass if the sign were not dropped before
// comparing, and the ves row fails if just the dollar side is tested. NaN is never balanced.
void RecordRulesTest::cashClosingBalanced_data()
{
    QTest::addColumn<double>("usd");
    QTest::addColumn<double>("ves");
    QTest::addColumn<bool>("expected");
    QTest::newRow("exact") << 0.0 << 0.0 << true;
    QTest::newRow("under a cent") << 0.009 << -0.009 << true;
    QTest::newRow("usd one cent") << 0.01 << 0.0 << false;
    QTest::newRow("usd minus one cent") << -0.01 << 0.0 << false;
    QTest::newRow("ves one cent") << 0.0 << 0.01 << false;
    QTest::newRow("not a number") << kNaN << 0.0 << false;
}

void RecordRulesTest::cashClosingBalanced()
{
    QFETCH(double, usd);
    QFETCH(double, ves);
    QFETCH(bool, expected);
    // The extra parentheses are required: the preprocessor does not treat braces as grouping, so
    // the comma between the initializers would otherwise split the macro's arguments.
    QCOMPARE((CashClosing{.differenceUsd = usd, .differenceVes = ves}.isBalanced()), expected);
}

// The images column may hold a JSON array, a comma-separated text, one bare name or an actual
// list. In each form the result is a list of names: numbers in an array become text, parts of a
// comma list are trimmed and blank ones dropped, so "a.jpg, , " leaves one name. Blank text, an
// empty array and NULL all give an empty list.
void RecordRulesTest::roomImages_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("JSON array") << QVariant(u"[\"a.jpg\",\"b.jpg\"]"_s) << QStringList{u"a.jpg"_s, u"b.jpg"_s};
    QTest::newRow("JSON array of mixed values") << QVariant(u"[1, \"b.jpg\"]"_s) << QStringList{u"1"_s, u"b.jpg"_s};
    QTest::newRow("comma list") << QVariant(u"a.jpg, b.jpg"_s) << QStringList{u"a.jpg"_s, u"b.jpg"_s};
    QTest::newRow("trailing commas") << QVariant(u"a.jpg, , "_s) << QStringList{u"a.jpg"_s};
    QTest::newRow("bare name") << QVariant(u"  a.jpg "_s) << QStringList{u"a.jpg"_s};
    QTest::newRow("empty JSON array") << QVariant(u"[]"_s) << QStringList{};
    QTest::newRow("blanks") << QVariant(u"   "_s) << QStringList{};
    // The text 5 is a JSON value but not an array, so it is kept as a single name instead of being
    // lost.
    QTest::newRow("JSON number") << QVariant(u"5"_s) << QStringList{u"5"_s};
    QTest::newRow("NULL") << kNull << QStringList{};
    QTest::newRow("list value") << QVariant(QVariantList{u"x.jpg"_s, 3}) << QStringList{u"x.jpg"_s, u"3"_s};
}

void RecordRulesTest::roomImages()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, expected);
    const QVariantMap row{{u"id"_s, u"r1"_s},           {u"room_number"_s, u"101"_s}, {u"name"_s, u"Hab 101"_s},
                          {u"room_type_id"_s, u"t1"_s}, {u"images"_s, stored},        {u"created_at"_s, kCreated},
                          {u"updated_at"_s, kUpdated}};
    const Room room = Room::fromMap(row);
    QCOMPARE(room.images, expected);
    // Writing and reading again must give the same list, whichever form it was first stored in.
    // Rows in the older-looking comma form therefore survive a save as well.
    QCOMPARE(Room::fromMap(room.toMap()).images, expected);
}

void RecordRulesTest::roomCopyReplacesImages()
{
    // Has to exist before copyWith runs, since the copy takes its updated_at from the clock and is
    // compared with kNowIso.
    const FixedClock clock(kNow);
    const Room room{.id = u"r1"_s,
                    .roomNumber = u"101"_s,
                    .name = u"Hab"_s,
                    .roomTypeId = u"t1"_s,
                    .images = {u"a.jpg"_s},
                    .createdAt = kCreated,
                    .updatedAt = kUpdated,
                    .isSynced = 1};
    const Room copy = room.copyWith({u"b.jpg"_s, u"c.jpg"_s});
    QVariantMap expected = room.toMap();
    // Images are replaced as a whole, not appended: a.jpg is gone. The map holds them as compact
    // JSON text without spaces, and the comparison is on that exact text.
    expected.insert(u"images"_s, u"[\"b.jpg\",\"c.jpg\"]"_s);
    expected.insert(u"updated_at"_s, kNowIso);
    // The original is marked 1. The copy goes back to 0, so an edited room does not keep the
    // synced mark of the data it was made from.
    expected.insert(u"is_synced"_s, 0);
    QCOMPARE(copy.toMap(), expected);
}

void RecordRulesTest::propertyCopy()
{
    const FixedClock clock(kNow);
    const Property property{.id = u"p1"_s,
                            .name = u"Posada"_s,
                            .taxId = u"J-1"_s,
                            .city = u"Mérida"_s,
                            .exchangeRate = 36.5,
                            .baseCurrency = u"USD"_s,
                            .createdAt = kCreated,
                            .updatedAt = kUpdated,
                            .isSynced = 1};

    // The rate is the one required argument. Giving it alone must leave the other details as they
    // were, apart from the new time stamp and the cleared synced mark.
    const Property rateOnly = property.copyWith(40.25);
    QVariantMap expected = property.toMap();
    expected.insert(u"exchange_rate"_s, 40.25);
    expected.insert(u"updated_at"_s, kNowIso);
    expected.insert(u"is_synced"_s, 0);
    QCOMPARE(rateOnly.toMap(), expected);

    // Changing other details still means passing a rate, so the current 36.5 is handed in again.
    // The city was not given and carries over. The check-in time was not set on the original
    // either, so 14:00 is the default of Property.
    const Property details = property.copyWith(36.5, {.name = u"Posada Sol"_s, .checkOutTime = u"11:00"_s});
    QCOMPARE(details.name, u"Posada Sol"_s);
    QCOMPARE(details.checkOutTime, u"11:00"_s);
    QCOMPARE(details.city, u"Mérida"_s);
    QCOMPARE(details.checkInTime, u"14:00"_s);
}

void RecordRulesTest::guestNamesAndCopy()
{
    const Guest guest{.id = u"g1"_s,
                      .firstName = u"Ana"_s,
                      .lastName = u""_s,
                      .documentNumber = u"123"_s,
                      .address = u"Calle 1"_s,
                      .notes = u"Nota"_s,
                      .createdAt = kCreated,
                      .updatedAt = kUpdated,
                      .isSynced = 1};
    // The names are joined by a space even when the last name is empty, hence the trailing space
    // in "Ana ". The guest has no document type set, and the default V shows up in V-123.
    QCOMPARE(guest.fullName(), u"Ana "_s);
    QCOMPARE(guest.fullDocument(), u"V-123"_s);
    const StaffModel staff{.firstName = u"José"_s, .lastName = u"Gómez"_s, .docType = u"E"_s, .docNumber = u"9"_s};
    QCOMPARE(staff.fullName(), u"José Gómez"_s);
    QCOMPARE(staff.fullDocument(), u"E-9"_s);

    // Unlike the room and property copies, this one neither stamps the time nor clears the synced
    // mark: updatedAt is one of the given changes, and is_synced stays 1 because the expected map
    // does not touch it. Callers must supply both effects if they need them.
    const Guest copy =
        guest.copyWith({.lastName = u"Pérez"_s, .isVip = true, .allergies = u"Maní"_s, .updatedAt = kNowIso});
    QVariantMap expected = guest.toMap();
    expected.insert(u"last_name"_s, u"Pérez"_s);
    expected.insert(u"is_vip"_s, 1);
    expected.insert(u"allergies"_s, u"Maní"_s);
    expected.insert(u"updated_at"_s, kNowIso);
    QCOMPARE(copy.toMap(), expected);
    // Nothing given: an identical copy (the stamp included).
    QCOMPARE(guest.copyWith({}).toMap(), guest.toMap());
}

// The number decides whether there is a document at all: with a NULL or empty number the type is
// ignored and the text is "Sin Doc". With a number but no type, V is used, so 123 reads V-123.
void RecordRulesTest::companionDocument_data()
{
    QTest::addColumn<QVariant>("docType");
    QTest::addColumn<QVariant>("docNumber");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no number") << QVariant(u"P"_s) << kNull << u"Sin Doc"_s;
    QTest::newRow("empty number") << QVariant(u"V"_s) << QVariant(u""_s) << u"Sin Doc"_s;
    QTest::newRow("number without type") << kNull << QVariant(u"123"_s) << u"V-123"_s;
    QTest::newRow("passport") << QVariant(u"P"_s) << QVariant(u"X9"_s) << u"P-X9"_s;
}

void RecordRulesTest::companionDocument()
{
    QFETCH(QVariant, docType);
    QFETCH(QVariant, docNumber);
    QFETCH(QString, expected);
    const QVariantMap row{{u"id"_s, u"c1"_s},
                          {u"reservation_id"_s, u"res1"_s},
                          {u"full_name"_s, u"Luis"_s},
                          {u"doc_type"_s, docType},
                          {u"doc_number"_s, docNumber}};
    QCOMPARE(CompanionModel::fromMap(row).fullDoc(), expected);
}

// Two records are equal when their ids are, whatever the other fields hold. Equality therefore
// cannot be used to detect an edit, and tests of changed fields in this class compare toMap()
// results instead.
void RecordRulesTest::equalityById()
{
    QVERIFY((Guest{.id = u"a"_s, .firstName = u"Ana"_s} == Guest{.id = u"a"_s, .firstName = u"Eva"_s}));
    QVERIFY((Guest{.id = u"a"_s} != Guest{.id = u"b"_s}));
    QVERIFY((Room{.id = u"a"_s, .status = u"cleaning"_s} == Room{.id = u"a"_s}));
    QVERIFY((RoomType{.id = u"a"_s, .name = u"Suite"_s} == RoomType{.id = u"a"_s}));
    QVERIFY((PlanModel{.id = u"a"_s, .name = u"Desayuno"_s} == PlanModel{.id = u"a"_s}));
    const SeasonModel high{.id = u"s1"_s, .name = u"Alta"_s};
    const SeasonModel renamed{.id = u"s1"_s, .name = u"Temporada alta"_s};
    QVERIFY(high == renamed);
    // Equal values must hash alike, or a hash set could keep both. Hashing the name as well as the
    // id would break this, since the two names differ.
    QCOMPARE(qHash(high), qHash(renamed));
    // Three seasons go in and two stay: s1 under either name counts once, plus s2.
    QCOMPARE((QSet<SeasonModel>{high, renamed, SeasonModel{.id = u"s2"_s}}.size()), 2);
}

// Known roles are matched without regard to case, as ADMIN and Reception show. An unknown role is
// returned exactly as given, not lowercased by the lookup.
void RecordRulesTest::roleLabel_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ADMIN") << u"ADMIN"_s << u"Administrador"_s;
    QTest::newRow("manager") << u"manager"_s << u"Gerente General"_s;
    QTest::newRow("Reception") << u"Reception"_s << u"Recepcionista"_s;
    QTest::newRow("cashier") << u"cashier"_s << u"Cajero"_s;
    QTest::newRow("maintenance") << u"maintenance"_s << u"Mantenimiento"_s;
    QTest::newRow("unknown keeps its case") << u"Supervisor"_s << u"Supervisor"_s;
}

void RecordRulesTest::roleLabel()
{
    QFETCH(QString, role);
    QFETCH(QString, expected);
    QCOMPARE(UserModel{.role = role}.roleLabel(), expected);
}

// The four flags written out start as false, so a flag that is switched on stands out in the copy.
// The time stamp is expected to stay at kUpdated, as this copy sets just the flags it is given.
void RecordRulesTest::rolePermissionCopyChangesGivenFlags()
{
    const RolePermissionModel role{.id = u"rp1"_s,
                                   .roleKey = u"cashier"_s,
                                   .roleName = u"Cajero"_s,
                                   .canTimeline = false,
                                   .canMasters = false,
                                   .canSettings = false,
                                   .canReports = false,
                                   .isSystem = true,
                                   .createdAt = kCreated,
                                   .updatedAt = kUpdated};
    const RolePermissionModel copy = role.copyWith({.canMasters = true});
    QVariantMap expected = role.toMap();
    expected.insert(u"can_masters"_s, 1);
    QCOMPARE(copy.toMap(), expected);

    // Giving false is a request as well, not the same as leaving the flag out. canReports is left
    // out here and keeps the value of the original.
    const RolePermissionModel two = role.copyWith({.canDashboard = false, .canTimeline = true});
    QCOMPARE(two.canDashboard, false);
    QCOMPARE(two.canTimeline, true);
    QCOMPARE(two.canReports, false);
}

// Six hex digits, with or without the sign and in either case, give an opaque colour; eight digits
// put the alpha first, so #803B82F6 has alpha 0x80. Other text falls back to 10B981. The last two
// rows guard against checking length alone: 0x3B82F6 has eight characters like a colour with
// alpha, and -3B82F6 has seven like #3B82F6, but neither consists of hex digits.
void RecordRulesTest::planDisplayColor_data()
{
    QTest::addColumn<QString>("colorHex");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("with sign") << u"#3B82F6"_s << QRgb(0xFF3B82F6);
    QTest::newRow("without sign") << u"3B82F6"_s << QRgb(0xFF3B82F6);
    QTest::newRow("lower case") << u"#3b82f6"_s << QRgb(0xFF3B82F6);
    QTest::newRow("with alpha") << u"#803B82F6"_s << QRgb(0x803B82F6);
    QTest::newRow("word") << u"teal"_s << QRgb(0xFF10B981);
    QTest::newRow("empty") << u""_s << QRgb(0xFF10B981);
    QTest::newRow("short form") << u"#FFF"_s << QRgb(0xFF10B981);
    QTest::newRow("prefixed") << u"0x3B82F6"_s << QRgb(0xFF10B981);
    QTest::newRow("signed") << u"-3B82F6"_s << QRgb(0xFF10B981);
}

void RecordRulesTest::planDisplayColor()
{
    QFETCH(QString, colorHex);
    QFETCH(QRgb, expected);
    QCOMPARE(PlanModel{.colorHex = colorHex}.displayColor().rgba(), expected);
}

// Several names share an icon, such as free_breakfast and Coffee, and case is ignored. An empty
// name still gives an icon, the hotel bed. The enum is carried as an int, so a mismatch is
// reported as two numbers.
void RecordRulesTest::planDisplayIcon_data()
{
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<int>("expected");
    const QList<std::pair<QString, PlanIcon>> cases = {
        {u"all_inclusive"_s, PlanIcon::AllInclusive},
        {u"restaurant"_s, PlanIcon::Restaurant},
        {u"free_breakfast"_s, PlanIcon::BreakfastCup},
        {u"Coffee"_s, PlanIcon::BreakfastCup},
        {u"local_bar"_s, PlanIcon::CocktailGlass},
        {u"SAILING"_s, PlanIcon::BeachUmbrella},
        {u"beach_access"_s, PlanIcon::BeachUmbrella},
        {u"favorite"_s, PlanIcon::Heart},
        {u"celebration"_s, PlanIcon::PartyPopper},
        {u"spa"_s, PlanIcon::Spa},
        {u"pool"_s, PlanIcon::Pool},
        {u"room_service"_s, PlanIcon::RoomServiceBell},
        {u""_s, PlanIcon::HotelBed},
        {u"hotel"_s, PlanIcon::HotelBed},
    };
    // The name goes through "%s" because addRow takes a printf format. The empty name gets a label
    // of its own so that its row can be told apart in the results.
    for (const auto& [name, icon] : cases)
        QTest::addRow("%s", name.isEmpty() ? "empty" : qPrintable(name)) << name << static_cast<int>(icon);
}

void RecordRulesTest::planDisplayIcon()
{
    QFETCH(QString, iconName);
    QFETCH(int, expected);
    QCOMPARE(static_cast<int>(PlanModel{.iconName = iconName}.displayIcon()), expected);
}

// The id is taken from the first one present in the order item, service, product, and the name
// from the item and then the service. Nothing present gives an empty string. The row with all
// three ids expects i1, and without the item id the same service and product give sv1.
void RecordRulesTest::planItemCreate_data()
{
    QTest::addColumn<QVariant>("itemId");
    QTest::addColumn<QVariant>("serviceId");
    QTest::addColumn<QVariant>("productId");
    QTest::addColumn<QVariant>("itemName");
    QTest::addColumn<QVariant>("serviceName");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("service names") << kNull << QVariant(u"sv1"_s) << kNull << kNull << QVariant(u"Desayuno"_s)
                                   << u"sv1"_s << u"Desayuno"_s;
    QTest::newRow("item names win") << QVariant(u"i1"_s) << QVariant(u"sv1"_s) << QVariant(u"pr1"_s)
                                    << QVariant(u"Cena"_s) << QVariant(u"Desayuno"_s) << u"i1"_s << u"Cena"_s;
    QTest::newRow("service before product")
        << kNull << QVariant(u"sv1"_s) << QVariant(u"pr1"_s) << kNull << kNull << u"sv1"_s << u""_s;
    QTest::newRow("product only") << kNull << kNull << QVariant(u"pr1"_s) << kNull << kNull << u"pr1"_s << u""_s;
    QTest::newRow("no ids") << kNull << kNull << kNull << kNull << kNull << u""_s << u""_s;
}

void RecordRulesTest::planItemCreate()
{
    QFETCH(QVariant, itemId);
    QFETCH(QVariant, serviceId);
    QFETCH(QVariant, productId);
    QFETCH(QVariant, itemName);
    QFETCH(QVariant, serviceName);
    QFETCH(QString, expectedId);
    QFETCH(QString, expectedName);

    // create() is given no creation time, so createdAt comes from the clock, which must be fixed
    // before the call.
    const FixedClock clock(kNow);
    const PlanItemModel item = PlanItemModel::create({.id = u"pi1"_s,
                                                      .planId = u"pl1"_s,
                                                      .itemId = optional(itemId),
                                                      .itemName = optional(itemName),
                                                      .serviceId = optional(serviceId),
                                                      .productId = optional(productId),
                                                      .serviceName = optional(serviceName),
                                                      .unit = u"per_stay"_s});
    QCOMPARE(item.itemId, expectedId);
    QCOMPARE(item.itemName, expectedName);
    // Each row passes per_stay as the unit, yet the frequency must still be daily_per_person: the
    // unit does not feed it.
    QCOMPARE(item.frequency, u"daily_per_person"_s);
    QCOMPARE(item.createdAt, kNowIso);
}

// Moves an item from the plan id "draft" to a real one. Quantity, cost and the creation time must
// come through unchanged, so the copy is not treated as a new item.
void RecordRulesTest::planItemCopyChangesOnlyPlan()
{
    const PlanItemModel item{.id = u"pi1"_s,
                             .planId = u"draft"_s,
                             .itemId = u"sv1"_s,
                             .itemName = u"Desayuno"_s,
                             .quantity = 2.0,
                             .frequency = u"per_stay"_s,
                             .includedCost = 5.0,
                             .createdAt = kCreated};
    QVariantMap expected = item.toMap();
    expected.insert(u"plan_id"_s, u"pl1"_s);
    QCOMPARE(item.copyWith(u"pl1"_s).toMap(), expected);
}

// Two pairs of inputs can describe the same thing, and this fixes which wins: seasonType over
// type, and recurringDays over daysOfWeek, so "6,7" is kept and "1" dropped. In the second season
// the preferred names are absent, so daysOfWeek is used, the type defaults to date_range and the
// code to TEMP.
void RecordRulesTest::seasonCreateAliases()
{
    const SeasonModel recurring = SeasonModel::create({.id = u"s1"_s,
                                                       .name = u"Fin de semana"_s,
                                                       .type = u"date_range"_s,
                                                       .seasonType = u"recurring_days"_s,
                                                       .daysOfWeek = u"1"_s,
                                                       .recurringDays = u"6,7"_s});
    QCOMPARE(recurring.type, u"recurring_days"_s);
    QCOMPARE(recurring.daysOfWeek, std::optional<QString>(u"6,7"_s));

    const SeasonModel plain = SeasonModel::create({.id = u"s2"_s, .name = u"Alta"_s, .daysOfWeek = u"1"_s});
    QCOMPARE(plain.type, u"date_range"_s);
    QCOMPARE(plain.daysOfWeek, std::optional<QString>(u"1"_s));
    QCOMPARE(plain.code, u"TEMP"_s);
}

// Days are numbered 1 for Lun to 7 for Dom. Parts are trimmed, unknown ones skipped and the stored
// order kept, so "2,x,9,4" gives "Mar, Jue" and "7,1" gives "Dom, Lun". If no day is left, the
// text is "Fines de semana". A date range needs both ends.
void RecordRulesTest::seasonConditionSummary_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("end");
    QTest::addColumn<QString>("expected");
    const QString recurring = u"recurring_days"_s;
    QTest::newRow("weekend with blanks") << recurring << QVariant(u" 6 , 7 "_s) << kNull << kNull << u"Sáb, Dom"_s;
    QTest::newRow("odd days") << recurring << QVariant(u"1,3,5"_s) << kNull << kNull << u"Lun, Mié, Vie"_s;
    QTest::newRow("stored order") << recurring << QVariant(u"7,1"_s) << kNull << kNull << u"Dom, Lun"_s;
    QTest::newRow("unknown parts skipped") << recurring << QVariant(u"2,x,9,4"_s) << kNull << kNull << u"Mar, Jue"_s;
    QTest::newRow("empty days") << recurring << QVariant(u""_s) << kNull << kNull << u"Fines de semana"_s;
    QTest::newRow("no day maps") << recurring << QVariant(u"8,9"_s) << kNull << kNull << u"Fines de semana"_s;
    QTest::newRow("days absent") << recurring << kNull << kNull << kNull << u"Fines de semana"_s;
    QTest::newRow("date range") << u"date_range"_s << kNull << QVariant(u"2025-12-15"_s) << QVariant(u"2026-01-10"_s)
                                << u"2025-12-15 al 2026-01-10"_s;
    QTest::newRow("range without end") << u"date_range"_s << kNull << QVariant(u"2025-12-15"_s) << kNull
                                       << u"Fechas no definidas"_s;
    // The type is compared with its case, unlike roles and icons. This one is not taken as
    // recurring, so its days are ignored and the missing dates decide the text.
    QTest::newRow("type is exact") << u"Recurring_Days"_s << QVariant(u"6,7"_s) << kNull << kNull
                                   << u"Fechas no definidas"_s;
}

void RecordRulesTest::seasonConditionSummary()
{
    QFETCH(QString, type);
    QFETCH(QVariant, days);
    QFETCH(QVariant, start);
    QFETCH(QVariant, end);
    QFETCH(QString, expected);
    const SeasonModel season{
        .type = type, .startDate = optional(start), .endDate = optional(end), .daysOfWeek = optional(days)};
    QCOMPARE(season.conditionSummary(), expected);
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output is included below, after the
// definition it needs to see.
TAVELO_TEST(RecordRulesTest)
#include "RecordRulesTest.moc"
