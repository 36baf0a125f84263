/*
 * Follows reservations through the store from booking to invoice: codes, nights, totals, deposits,
 * notices, room blocks, status changes, charges, payments, transfers and check-out. Each test
 * builds a fresh environment, loads a store, acts through the store's methods and then checks the
 * returned record, the store's list, the tables, or several of these. Rows that a test changes
 * directly in the database must be in place before the store loads, or be followed by a reload,
 * unless the test wants store and table to disagree. Notices go out without being awaited, so they
 * are counted after drain().
 */
#include "OperationsFixture.h"

#include "models/Uuid.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>

#include <stdexcept>
#include <tuple>

using namespace Ops;

namespace {

// Rows come back in the order they were inserted, so a test can rely on the lodging line at index
// 0 and the plan's lines after it.
QList<QVariantMap> folioOf(const QString& reservationId)
{
    return rows(QStringLiteral("SELECT * FROM folio_items WHERE reservation_id = ? ORDER BY rowid"), {reservationId});
}

// Also in insertion order; a booking with a deposit has its payment at index 0.
QList<QVariantMap> paymentsOf(const QString& reservationId)
{
    return rows(QStringLiteral("SELECT * FROM payments WHERE reservation_id = ? ORDER BY rowid"), {reservationId});
}

// Reads the table and not the store's copy, so it shows what was really written. An unknown room
// number gives an empty string.
QString roomStatus(const QString& number)
{
    return row(QStringLiteral("SELECT status FROM rooms WHERE room_number = ?"), {number})
        .value(QStringLiteral("status"))
        .toString();
}

// Adds `count` plain reservations straight into the table, in one statement per row.
void addStoredReservations(int count)
{
    syncAwait(testDatabase().run([count](QSqlDatabase& db) {
        // The largest caller adds 1233 rows; one transaction spares SQLite a separate commit for
        // each.
        Sql::Transaction transaction(db);
        for (int i = 0; i < count; ++i) {
            // The stays are checked out, lie in 2020 and name a room 999, which keeps them clear
            // of the bookings the tests make. Their OLD- codes do not look like the store's own,
            // so they affect numbering by their count alone.
            Sql::exec(db,
                      QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, "
                                     "guest_phone, room_id, room_number, check_in_date, check_out_date, nights, "
                                     "adults, children, room_rate, total_amount, paid_amount, status, created_at, "
                                     "updated_at) VALUES (?, ?, 'g', 'Antiguo', '', 'r', '999', '2020-01-01', "
                                     "'2020-01-02', 1, 1, 0, 10, 10, 0, 'checked_out', '2020-01-01T00:00:00', "
                                     "'2020-01-01T00:00:00')"),
                      {newUuid(), QStringLiteral("OLD-%1").arg(i)});
        }
        transaction.commit();
    }));
}

} // namespace

// A slot with a _data partner runs once per row of that partner's table, the others once. No state
// is kept between slots, so a test can be run alone or moved.
class ReservationLifecycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bookingWithPlanAndDepositOnTheSeed();
    void totalsAndNights_data();
    void totalsAndNights();
    void planLinesRoundTheirQuantity();
    void depositCurrency_data();
    void depositCurrency();
    void codes_data();
    void codes();
    void codeNeverRepeatsAStoredOne();
    void reservationNoticeNeedsSettingAndPhone_data();
    void reservationNoticeNeedsSettingAndPhone();
    void receiptPathOutsideTheFolderIsRefused();
    void blockWithBlankReason();
    void cancelAndConfirm();
    void statusChangesKeepAmountsRecordedMeanwhile();
    void checkInChargePaymentCheckOut();
    void invoiceCounter_data();
    void invoiceCounter();
    void invoiceDocumentIgnoresTheGuestSearch();
    void transfer_data();
    void transfer();
    void transferOfUnknownReservationOrRoom();
};

void ReservationLifecycleTest::bookingWithPlanAndDepositOnTheSeed()
{
    Environment env;
    // Declared before the store so that it is destroyed after it: the observer handed over by
    // peers() points back to this recorder.
    NoticeRecorder notices;
    auto store = loadedStore(notices.peers());
    const PlanModel plan = planByCode(*store, QStringLiteral("CP"));
    QCOMPARE(plan.name, QStringLiteral("Plan Desayuno Criollo (CP)"));

    NewReservation request = bookingFor(*store, 3);
    // With a plan priced per person the total is rate x nights x persons: 45.5 x 3 x (2 + 1) =
    // 409.5. The child counts as much as an adult.
    request.adults = 2;
    request.children = 1;
    request.roomRate = 45.5;
    request.planId = plan.id;
    request.planName = plan.name;
    request.initialPayment = 100;
    request.paymentMethod = QStringLiteral("USD Efectivo");
    const Reservation created = create(*store, request);

    // One seeded stay is already stored, so the new one takes number 2, with the year of the fixed
    // clock.
    QCOMPARE(created.reservationCode, QStringLiteral("RES-2027-002"));
    QCOMPARE(created.totalAmount, 409.5);
    QCOMPARE(created.paidAmount, 100.0);
    QCOMPARE(created.nights, 3);
    QCOMPARE(created.guestName, QStringLiteral("Luis Alberto Guerrero"));
    QCOMPARE(created.guestPhone, QStringLiteral("+584245550122"));
    QCOMPARE(created.checkInDate, QStringLiteral("2027-03-10"));
    QCOMPARE(created.checkOutDate, QStringLiteral("2027-03-13"));
    QCOMPARE(created.status, QStringLiteral("confirmed"));
    QCOMPARE(created.origin, QStringLiteral("puerta"));
    // The time comes from the fixed clock, which is what makes an exact comparison possible.
    QCOMPARE(created.createdAt, QStringLiteral("2027-03-10T10:30:00.000"));

    // The full load ran: the store lists the stored row.
    const Reservation listed = reservationById(*store, created.id);
    QCOMPARE(listed.totalAmount, 409.5);
    QCOMPARE(listed.paidAmount, 100.0);

    const QList<QVariantMap> folio = folioOf(created.id);
    QCOMPARE(folio.size(), 2);
    QCOMPARE(folio[0].value("category").toString(), QStringLiteral("Hospedaje"));
    QCOMPARE(folio[0].value("description").toString(),
             QStringLiteral("Hospedaje 3 noche(s) en Hab. 102 (Plan: Plan Desayuno Criollo (CP))"));
    // Quantity holds the nights and the unit price holds the plain rate. With a per-person plan
    // the line's total is therefore not quantity x price: 3 x 45.5 is 136.5, while the line
    // carries the full 409.5.
    QCOMPARE(folio[0].value("quantity").toInt(), 3);
    QCOMPARE(folio[0].value("unit_price").toDouble(), 45.5);
    QCOMPARE(folio[0].value("total").toDouble(), 409.5);
    QCOMPARE(folio[0].value("date").toString(), QStringLiteral("2027-03-10"));
    QCOMPARE(folio[0].value("status").toString(), QStringLiteral("charged"));
    QCOMPARE(folio[1].value("category").toString(), QStringLiteral("Plan"));
    QCOMPARE(folio[1].value("description").toString(),
             QStringLiteral("Incluido: Desayuno Criollo Tradicional (1.0 daily_per_person)"));
    // One unit per night over 3 nights. The line costs nothing, because the plan is already part
    // of the lodging price.
    QCOMPARE(folio[1].value("quantity").toInt(), 3);
    QCOMPARE(folio[1].value("total").toDouble(), 0.0);

    const QList<QVariantMap> payments = paymentsOf(created.id);
    QCOMPARE(payments.size(), 1);
    QCOMPARE(payments[0].value("method").toString(), QStringLiteral("USD Efectivo"));
    QCOMPARE(payments[0].value("currency").toString(), QStringLiteral("USD"));
    QCOMPARE(payments[0].value("amount_usd").toDouble(), 100.0);
    QCOMPARE(payments[0].value("amount_original").toDouble(), 100.0);
    // The property's exchange rate is recorded even for a deposit in USD, where nothing is
    // converted and both amounts stay at 100.
    QCOMPARE(payments[0].value("exchange_rate").toDouble(), 42.5);
    QCOMPARE(payments[0].value("date").toString(), QStringLiteral("2027-03-10"));
    QCOMPARE(payments[0].value("notes").toString(), QStringLiteral("Abono inicial al registrar reserva"));

    // The notice is sent in the background; without the drain the count could be read before it
    // arrives.
    drain();
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.last().kind, QStringLiteral("reservation"));
    const QVariantMap sent = notices.last().values;
    QCOMPARE(sent.value("phone").toString(), QStringLiteral("+584245550122"));
    QCOMPARE(sent.value("guestName").toString(), QStringLiteral("Luis Alberto Guerrero"));
    // The notice carries the amounts after the deposit, so the guest sees 100 paid of 409.5.
    QCOMPARE(sent.value("paidUsd").toDouble(), 100.0);
    QCOMPARE(sent.value("totalUsd").toDouble(), 409.5);
    QCOMPARE(sent.value("nights").toInt(), 3);
    QCOMPARE(sent.value("propertyName").toString(), QStringLiteral("Tavelo Brisolta"));
    QCOMPARE(sent.value("roomNumber").toString(), QStringLiteral("102"));
    QCOMPARE(sent.value("checkOutDate").toString(), QStringLiteral("2027-03-13"));
}

void ReservationLifecycleTest::totalsAndNights_data()
{
    QTest::addColumn<QString>("planCode"); // empty: none; "?": an id the store does not know
    QTest::addColumn<QDateTime>("checkIn");
    QTest::addColumn<QDateTime>("checkOut");
    QTest::addColumn<int>("adults");
    QTest::addColumn<int>("children");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("nights");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("folioLines");

    const QDateTime in = fixedNow();
    // Builds a moment relative to the fixed date with a free choice of time, so that rows can
    // separate calendar days from elapsed hours.
    const auto dayAt = [](int offset, int hour, int minute) {
        return QDateTime(fixedNow().date().addDays(offset), QTime(hour, minute));
    };
    // 40 x 3 nights = 120; without a plan the number of persons has no effect.
    QTest::newRow("no plan, per room") << QString() << in << dayAt(3, 10, 30) << 2 << 1 << 40.0 << 3 << 120.0 << 1;
    // 40 x 3 nights x 3 persons = 360, and the plan's one item adds a second folio line.
    QTest::newRow("per-person plan, 3 persons") << "CP" << in << dayAt(3, 10, 30) << 2 << 1 << 40.0 << 3 << 360.0 << 2;
    // With no persons at all the price is still charged for one: 40 x 3 x 1 = 120, not 0.
    QTest::newRow("per-person plan, nobody") << "CP" << in << dayAt(3, 10, 30) << 0 << 0 << 40.0 << 3 << 120.0 << 2;
    // 50 x 2 nights = 100 although four persons stay. This plan adds no line of its own to the
    // folio.
    QTest::newRow("per-room plan") << "EP" << in << dayAt(2, 10, 30) << 2 << 2 << 50.0 << 2 << 100.0 << 1;
    // A plan that cannot be found is priced like no plan: 50 x 2 = 100 for three persons, with the
    // lodging line alone.
    QTest::newRow("unknown plan id") << "?" << in << dayAt(2, 10, 30) << 3 << 0 << 50.0 << 2 << 100.0 << 1;
    // A stay is charged for at least one night, both when it ends on the day it starts and, in the
    // next row, when the dates are reversed.
    QTest::newRow("same day") << QString() << in << dayAt(0, 18, 0) << 2 << 0 << 50.0 << 1 << 50.0 << 1;
    QTest::newRow("check-out before check-in")
        << QString() << in << dayAt(-2, 10, 0) << 2 << 0 << 50.0 << 1 << 50.0 << 1;
    // Picked as a date (midnight) while check-in carries the time of day: still three nights.
    QTest::newRow("calendar days") << QString() << dayAt(0, 15, 30) << dayAt(3, 0, 0) << 2 << 0 << 50.0 << 3 << 150.0
                                   << 1;
    // 33.333 x 3 = 99.999 is rounded to 100.0. The rounding is applied to the total; the folio
    // line keeps the unrounded rate as its unit price.
    QTest::newRow("cents rounded") << QString() << in << dayAt(3, 10, 30) << 1 << 0 << 33.333 << 3 << 100.0 << 1;
}

void ReservationLifecycleTest::totalsAndNights()
{
    QFETCH(QString, planCode);
    QFETCH(QDateTime, checkIn);
    QFETCH(QDateTime, checkOut);
    QFETCH(int, adults);
    QFETCH(int, children);
    QFETCH(double, rate);
    QFETCH(int, nights);
    QFETCH(double, total);
    QFETCH(int, folioLines);

    Environment env;
    auto store = loadedStore();
    NewReservation request = bookingFor(*store);
    request.checkIn = checkIn;
    request.checkOut = checkOut;
    request.adults = adults;
    request.children = children;
    request.roomRate = rate;
    if (planCode == QLatin1String("?")) {
        // The name is sent along with the unknown id, and both must be stored as given even though
        // no such plan exists.
        request.planId = QStringLiteral("plan-that-does-not-exist");
        request.planName = QStringLiteral("Plan Fantasma");
    } else if (!planCode.isEmpty()) {
        const PlanModel plan = planByCode(*store, planCode);
        request.planId = plan.id;
        request.planName = plan.name;
    }
    const Reservation created = create(*store, request);

    QCOMPARE(created.nights, nights);
    QCOMPARE(created.totalAmount, total);
    const QVariantMap stored = row(QStringLiteral("SELECT * FROM reservations WHERE id = ?"), {created.id.text()});
    QCOMPARE(stored.value("nights").toInt(), nights);
    QCOMPARE(stored.value("total_amount").toDouble(), total);
    // plan_id is NULL exactly when the request has no plan. For the unknown plan this line and the
    // next show that the id is kept and not dropped.
    QCOMPARE(stored.value("plan_id").isNull(), !request.planId);
    QCOMPARE(stored.value("plan_id").toString(), request.planId.value_or(QString()));
    QCOMPARE(stored.value("plan_name").toString(), request.planName.value_or(QString()));
    const QList<QVariantMap> folio = folioOf(created.id);
    QCOMPARE(folio.size(), folioLines);
    // The lodging line has to agree with the reservation: same nights, same total, and the rate as
    // it was entered.
    QCOMPARE(folio[0].value("quantity").toInt(), nights);
    QCOMPARE(folio[0].value("unit_price").toDouble(), rate);
    QCOMPARE(folio[0].value("total").toDouble(), total);
}

void ReservationLifecycleTest::planLinesRoundTheirQuantity()
{
    Environment env;
    auto store = loadedStore();
    PlanModel plan;
    plan.id = newUuid();
    plan.name = QStringLiteral("Plan Mitad");
    plan.code = QStringLiteral("MID");
    plan.description = QStringLiteral("Prueba");
    plan.pricingBasis = QStringLiteral("per_room");
    plan.createdAt = plan.updatedAt = QStringLiteral("2027-03-10T10:30:00.000");
    // Both quantities are chosen to end in a half after multiplying by the 3 nights: 0.5 x 3 = 1.5
    // and 2.5 x 3 = 7.5. The two frequencies differ on purpose, as neither they nor the two adults
    // change the factor.
    for (const auto& [name, quantity, frequency] :
         {std::tuple{"Paseo", 0.5, "per_stay"}, std::tuple{"Cena", 2.5, "daily_per_person"}}) {
        PlanItemModel item;
        item.id = newUuid();
        item.planId = plan.id;
        item.itemName = QString::fromUtf8(name);
        item.quantity = quantity;
        item.frequency = QString::fromUtf8(frequency);
        plan.items << item;
    }
    // Added through the store, so its catalogue knows the plan by the time the booking asks for
    // it.
    syncAwait(store->catalogues().addPlan(plan));

    NewReservation request = bookingFor(*store, 3);
    request.planId = plan.id;
    request.planName = QString(); // an empty name adds nothing to the lodging line
    const Reservation created = create(*store, request);

    const QList<QVariantMap> folio = folioOf(created.id);
    // The lodging line plus one line for each of the plan's two items, in the order the items were
    // added.
    QCOMPARE(folio.size(), 3);
    QCOMPARE(folio[0].value("description").toString(), QStringLiteral("Hospedaje 3 noche(s) en Hab. 102"));
    QCOMPARE(folio[1].value("description").toString(), QStringLiteral("Incluido: Paseo (0.5 per_stay)"));
    QCOMPARE(folio[1].value("quantity").toInt(), 2); // 1.5 rounds away from zero
    QCOMPARE(folio[2].value("description").toString(), QStringLiteral("Incluido: Cena (2.5 daily_per_person)"));
    QCOMPARE(folio[2].value("quantity").toInt(), 8); // 7.5
}

void ReservationLifecycleTest::depositCurrency_data()
{
    // The deposit is stated in USD whatever the payment method.
    QTest::addColumn<double>("deposit");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("paymentRows");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("original");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("paid");

    // A method in bolívares converts the deposit at the property's rate: 50 x 40 = 2000 as the
    // original amount, with 50 kept as the USD amount.
    QTest::newRow("bolívares") << 50.0 << QStringLiteral("Pago Móvil (VES)") << 1 << "VES" << 2000.0 << 40.0 << 50.0;
    // The euro method is recorded as USD with the amount unchanged, so the currency does not
    // follow the name of the method here.
    QTest::newRow("other currency") << 50.0 << QStringLiteral("EUR Efectivo") << 1 << "USD" << 50.0 << 40.0 << 50.0;
    QTest::newRow("no deposit") << 0.0 << QStringLiteral("USD Efectivo") << 0 << "" << 0.0 << 0.0 << 0.0;
    // A negative deposit is treated like none: no payment row, and a paid amount of 0 instead of
    // -20. The remaining columns are not compared for such rows.
    QTest::newRow("negative deposit") << -20.0 << QStringLiteral("USD Efectivo") << 0 << "" << 0.0 << 0.0 << 0.0;
}

void ReservationLifecycleTest::depositCurrency()
{
    QFETCH(double, deposit);
    QFETCH(QString, method);
    QFETCH(int, paymentRows);
    QFETCH(QString, currency);
    QFETCH(double, original);
    QFETCH(double, rate);
    QFETCH(double, paid);

    Environment env;
    // Changed before the store loads, so that the store works with it. A rate other than the usual
    // 42.5 shows that the payment takes it from the property.
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 40"));
    auto store = loadedStore();
    NewReservation request = bookingFor(*store);
    request.initialPayment = deposit;
    request.paymentMethod = method;
    request.reference = QStringLiteral("REF-77");
    const Reservation created = create(*store, request);

    QCOMPARE(created.paidAmount, paid);
    QCOMPARE(row(QStringLiteral("SELECT paid_amount FROM reservations WHERE id = ?"), {created.id.text()})
                 .value("paid_amount")
                 .toDouble(),
             paid);
    const QList<QVariantMap> payments = paymentsOf(created.id);
    QCOMPARE(payments.size(), paymentRows);
    // Without a payment row there is nothing at index 0 to look at.
    if (paymentRows == 0)
        return;
    QCOMPARE(payments[0].value("currency").toString(), currency);
    QCOMPARE(payments[0].value("amount_original").toDouble(), original);
    QCOMPARE(payments[0].value("exchange_rate").toDouble(), rate);
    // The USD amount equals the deposit even when the original amount is in bolívares.
    QCOMPARE(payments[0].value("amount_usd").toDouble(), deposit);
    QCOMPARE(payments[0].value("method").toString(), method);
    QCOMPARE(payments[0].value("reference").toString(), QStringLiteral("REF-77"));
}

void ReservationLifecycleTest::codes_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("storedBefore"); // rows added to the one seeded stay
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("code");

    // The prefix follows the initial status: RES for confirmed, PRE for a pre-reservation, BLQ for
    // a block. The number is the count of stored reservations plus one, here 1 + 1 = 2.
    QTest::newRow("confirmed") << "confirmed" << 0 << "all"
                               << "RES-2027-002";
    QTest::newRow("pre-reservation") << "pre_reservation" << 0 << "all"
                                     << "PRE-2027-002";
    QTest::newRow("blocked status") << "blocked" << 0 << "all"
                                    << "BLQ-2027-002";
    // 40 added rows and the seeded one make 41, so the next number is 42, padded to three digits.
    QTest::newRow("41 stored") << "confirmed" << 40 << "all"
                               << "RES-2027-042";
    // Three digits are a minimum width: 1233 + 1 stored rows lead to 1235, which is written in
    // full.
    QTest::newRow("1234 stored") << "confirmed" << 1233 << "all"
                                 << "RES-2027-1235";
    // The directory's filter narrows only its own view; the numbering counts every stored row.
    QTest::newRow("directory filtered") << "confirmed" << 4 << "checked_out"
                                        << "RES-2027-006";
}

void ReservationLifecycleTest::codes()
{
    QFETCH(QString, status);
    QFETCH(int, storedBefore);
    QFETCH(QString, filter);
    QFETCH(QString, code);

    Environment env;
    // Inserted before the load, because the store has to know these rows when it numbers the
    // booking.
    addStoredReservations(storedBefore);
    auto store = loadedStore();
    store->setReservationFilter(filter);
    NewReservation request = bookingFor(*store);
    request.initialStatus = status;
    const Reservation created = create(*store, request);

    QCOMPARE(created.reservationCode, code);
    // The requested status is stored unchanged; the prefix is derived from it, not the other way
    // round.
    QCOMPARE(created.status, status);
    // Exactly one row carries the code, so it was both written and not given twice.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE reservation_code = ?"), {code}), 1);
}

void ReservationLifecycleTest::codeNeverRepeatsAStoredOne()
{
    Environment env;
    auto store = loadedStore();
    // One stored stay, and a code that the count would give next.
    exec(QStringLiteral("UPDATE reservations SET reservation_code = 'RES-2027-002'"));
    // The update above went past the store, so a reload is needed before its list shows the
    // changed code.
    syncAwait(store->loadAll());
    QCOMPARE(store->reservations().size(), 1);

    // One stored stay would make this number 002, but that is taken, so the booking moves on to
    // 003.
    const Reservation first = create(*store, bookingFor(*store));
    QCOMPARE(first.reservationCode, QStringLiteral("RES-2027-003"));

    // A pre-reservation takes the next free number; confirming it later cannot collide either.
    // (Each in a room of its own: a room holds one stay a night.)
    NewReservation pre = bookingFor(*store);
    pre.room = roomByNumber(*store, QStringLiteral("103"));
    pre.initialStatus = QStringLiteral("pre_reservation");
    const Reservation second = create(*store, pre);
    // Two stays are stored, which suggests 003. RES-2027-003 exists, and a number counts as taken
    // whatever its prefix, so the pre-reservation gets 004.
    QCOMPARE(second.reservationCode, QStringLiteral("PRE-2027-004"));
    // Confirming turns PRE-2027-004 into RES-2027-004. Had the numbers been counted per prefix,
    // this step could have produced a code already in use.
    syncAwait(store->confirmPreReservation(reservationById(*store, second.id)));
    NewReservation later = bookingFor(*store);
    later.room = roomByNumber(*store, QStringLiteral("203"));
    const Reservation third = create(*store, later);
    // With three stays stored the count suggests 004, which the confirmed pre-reservation now
    // holds, so 005 is next.
    QCOMPARE(third.reservationCode, QStringLiteral("RES-2027-005"));

    // As many different codes as rows means that no code occurs twice.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT reservation_code) FROM reservations")),
             scalar(QStringLiteral("SELECT COUNT(*) FROM reservations")));
}

void ReservationLifecycleTest::reservationNoticeNeedsSettingAndPhone_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("sent");

    QTest::newRow("on, phone") << "true"
                               << "+584245550122" << 1;
    // A phone made up of spaces counts as no phone.
    QTest::newRow("on, blank phone") << "true"
                                     << "   " << 0;
    QTest::newRow("off") << "false"
                         << "+584245550122" << 0;
}

void ReservationLifecycleTest::reservationNoticeNeedsSettingAndPhone()
{
    QFETCH(QString, setting);
    QFETCH(QString, phone);
    QFETCH(int, sent);

    Environment env;
    NoticeRecorder notices;
    auto store = loadedStore(notices.peers());
    // Saved through the store's own settings after the load, so the running store takes the new
    // value into account.
    syncAwait(store->settings().saveSetting(QStringLiteral("whatsapp_notify_reservation"), setting));
    NewReservation request = bookingFor(*store);
    // Changed in the request alone, not in the guest's stored row, so the notice has to follow the
    // phone the booking was made with.
    request.guest.phone = phone;
    create(*store, request);
    // Needed for the rows that expect nothing too: a count of 0 means little until background work
    // has ended.
    drain();
    QCOMPARE(notices.count(), sent);
}

void ReservationLifecycleTest::receiptPathOutsideTheFolderIsRefused()
{
    Environment env;
    auto store = loadedStore();
    const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
    NewReservation request = bookingFor(*store);
    request.origin = QStringLiteral("bot_whatsapp");
    // The path starts with the receipts folder and leaves it again through "..", so comparing the
    // start of the text would not be enough to refuse it.
    request.paymentReceiptPath = env.data.path() + QStringLiteral("/payment_receipts/../tavelo_database.db");
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, create(*store, request));
    // The refusal comes before anything is written, so no half-made reservation remains.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations")), before);

    request.paymentReceiptPath = env.data.path() + QStringLiteral("/payment_receipts/comprobante_584145550111_1.jpg");
    // The same request passes once the path stays inside the folder. The test does not create the
    // file, so the booking depends on the path and not on the file being there.
    const Reservation created = create(*store, request);
    QCOMPARE(reservationById(*store, created.id).paymentReceiptPath, request.paymentReceiptPath);
}

void ReservationLifecycleTest::blockWithBlankReason()
{
    Environment env;
    auto store = loadedStore();
    const Room room = roomByNumber(*store, QStringLiteral("203"));
    // From 09:00 on the 15th to 08:00 on the 17th is 47 hours, one short of two full days, yet the
    // block counts 2 nights because dates are compared and not hours.
    const QDateTime start(fixedNow().date().addDays(5), QTime(9, 0));
    const QDateTime end(fixedNow().date().addDays(7), QTime(8, 0));

    // A reason of nothing but spaces is replaced by the default text, which then appears in the
    // notes and, behind the lock sign, as the guest name.
    const Reservation block = syncAwait(store->createRoomBlock(room, start, end, QStringLiteral("   ")));
    QCOMPARE(block.reservationCode, QStringLiteral("BLQ-2027-002"));
    QCOMPARE(block.status, QStringLiteral("blocked"));
    // A block is stored as a reservation with this fixed guest id in place of a real guest.
    QCOMPARE(block.guestId, QStringLiteral("system_block"));
    QCOMPARE(block.guestName, QStringLiteral("🔒 Bloqueo Operativo / Mantenimiento"));
    QCOMPARE(block.guestPhone, QStringLiteral("Bloqueo Interno"));
    QCOMPARE(block.notes, std::optional<QString>(QStringLiteral("Bloqueo Operativo / Mantenimiento")));
    QCOMPARE(block.checkInDate, QStringLiteral("2027-03-15"));
    QCOMPARE(block.checkOutDate, QStringLiteral("2027-03-17"));
    QCOMPARE(block.nights, 2);

    const Reservation stored = reservationById(*store, block.id);
    QCOMPARE(stored.guestName, block.guestName);
    // A block has no persons and no price, so it adds nothing to sums over reservations.
    QCOMPARE(stored.adults, 0);
    QCOMPARE(stored.children, 0);
    QCOMPARE(stored.roomRate, 0.0);
    QCOMPARE(stored.totalAmount, 0.0);
    QCOMPARE(stored.paidAmount, 0.0);
    QVERIFY(!stored.planId && !stored.seasonId);
    QCOMPARE(stored.origin, QStringLiteral("puerta"));
    QCOMPARE(stored.roomNumber, QStringLiteral("203"));
    // Unlike a booking, a block opens no folio and records no payment.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items WHERE reservation_id = ?"), {block.id.text()}), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {block.id.text()}), 0);
    // Blocking dates in advance leaves the room's present status alone.
    QCOMPARE(roomStatus(QStringLiteral("203")), QStringLiteral("available"));

    // The reason is trimmed before use, and a block that ends at the moment it starts still counts
    // as one night.
    const Reservation painted =
        syncAwait(store->createRoomBlock(room, start, start, QStringLiteral("  Pintura de paredes ")));
    QCOMPARE(painted.notes, std::optional<QString>(QStringLiteral("Pintura de paredes")));
    QCOMPARE(painted.guestName, QStringLiteral("🔒 Pintura de paredes"));
    QCOMPARE(painted.nights, 1);

    // Unblocking goes through the same call as cancelling: the row remains, with the status
    // cancelled.
    syncAwait(store->cancelOrUnblockReservation(stored));
    QCOMPARE(reservationById(*store, block.id).status, QStringLiteral("cancelled"));
}

void ReservationLifecycleTest::cancelAndConfirm()
{
    Environment env;
    auto store = loadedStore();

    // Cancelling a stay in the house changes no room.
    syncAwait(store->cancelOrUnblockReservation(seededStay(*store)));
    QCOMPARE(seededStay(*store).status, QStringLiteral("cancelled"));
    QCOMPARE(roomStatus(QStringLiteral("101")), QStringLiteral("occupied"));

    // A bot pre-reservation keeps its origin and receipt when confirmed.
    NewReservation request = bookingFor(*store);
    request.initialStatus = QStringLiteral("pre_reservation");
    request.origin = QStringLiteral("bot_whatsapp");
    request.paymentReceiptPath = env.data.path() + QStringLiteral("/payment_receipts/comprobante_584245550122_9.jpg");
    const Reservation pre = create(*store, request);
    QCOMPARE(pre.reservationCode, QStringLiteral("PRE-2027-002"));
    // Moves the clock ten minutes on, so the confirmation's updatedAt (10:40) can be told apart
    // from the creation time (10:30).
    env.clock.set(fixedNow().addSecs(600));
    syncAwait(store->confirmPreReservation(reservationById(*store, pre.id)));
    const Reservation confirmed = reservationById(*store, pre.id);
    // Only the prefix changes; the number 002 given at booking is kept.
    QCOMPARE(confirmed.reservationCode, QStringLiteral("RES-2027-002"));
    QCOMPARE(confirmed.status, QStringLiteral("confirmed"));
    QCOMPARE(confirmed.origin, QStringLiteral("bot_whatsapp"));
    QCOMPARE(confirmed.paymentReceiptPath, request.paymentReceiptPath);
    QCOMPARE(confirmed.updatedAt, QStringLiteral("2027-03-10T10:40:00.000"));
    QCOMPARE(confirmed.createdAt, pre.createdAt);

    // A code without "PRE-" stays as it is.
    syncAwait(store->confirmPreReservation(confirmed));
    QCOMPARE(reservationById(*store, pre.id).reservationCode, QStringLiteral("RES-2027-002"));
}

void ReservationLifecycleTest::statusChangesKeepAmountsRecordedMeanwhile()
{
    Environment env;
    auto store = loadedStore();
    const Reservation created = create(*store, bookingFor(*store));
    // Taken before the charge and the payment, so it still holds a total of 150 and nothing paid,
    // as a dialog left open would.
    const Reservation staleCopy = reservationById(*store, created.id);

    syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Ron"), 1, created.id, 18.0));
    PaymentEntry entry{created.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 30.0, 30.0, 1.0};
    syncAwait(store->addPayment(entry));

    // All three calls get the outdated copy. Each may change the status, but must not write the
    // copy's amounts back over the newer ones.
    syncAwait(store->confirmPreReservation(staleCopy));
    syncAwait(store->checkInReservation(staleCopy));
    syncAwait(store->cancelOrUnblockReservation(staleCopy));
    const Reservation now = reservationById(*store, created.id);
    QCOMPARE(now.status, QStringLiteral("cancelled"));
    // 3 nights x 50 + 18 for the bar = 168. A result of 150 would mean that a status change had
    // restored the old total.
    QCOMPARE(now.totalAmount, 168.0);
    QCOMPARE(now.paidAmount, 30.0);
}

void ReservationLifecycleTest::checkInChargePaymentCheckOut()
{
    Environment env;
    NoticeRecorder notices;
    auto store = loadedStore(notices.peers());
    const Reservation created = create(*store, bookingFor(*store)); // 3 nights at 50
    QCOMPARE(store->figures().todayInvoicesCount(), 0);

    syncAwait(store->checkInReservation(reservationById(*store, created.id)));
    QCOMPARE(reservationById(*store, created.id).status, QStringLiteral("checked_in"));
    QCOMPARE(roomByNumber(*store, QStringLiteral("102")).status, QStringLiteral("occupied"));

    syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Cerveza Polar Pilsen"), 2, created.id, 1.75));
    // 150 for the nights plus 2 x 1.75 = 153.5.
    QCOMPARE(reservationById(*store, created.id).totalAmount, 153.5);

    // The amounts are the original one, the one in USD, and the rate between them: 4250 / 42.5 =
    // 100.
    PaymentEntry entry{created.id, QStringLiteral("Pago Móvil (VES)"), QStringLiteral("VES"), 4250.0, 100.0, 42.5};
    syncAwait(store->addPayment(entry));
    QCOMPARE(reservationById(*store, created.id).paidAmount, 100.0);

    // Check-out does three things at once: it ends the stay, sends the room to cleaning and issues
    // the invoice. The 53.5 still unpaid does not stop it.
    syncAwait(store->checkOutReservation(reservationById(*store, created.id)));
    QCOMPARE(reservationById(*store, created.id).status, QStringLiteral("checked_out"));
    QCOMPARE(roomByNumber(*store, QStringLiteral("102")).status, QStringLiteral("cleaning"));

    const QList<QVariantMap> invoices = rows(QStringLiteral("SELECT * FROM invoices"));
    QCOMPARE(invoices.size(), 1);
    QCOMPARE(invoices[0].value("invoice_number").toString(), QStringLiteral("FAC-000001"));
    QCOMPARE(invoices[0].value("control_number").toString(), QStringLiteral("00-000001"));
    QCOMPARE(invoices[0].value("reservation_id").toString(), created.id);
    QCOMPARE(invoices[0].value("guest_name").toString(), QStringLiteral("Luis Alberto Guerrero"));
    QCOMPARE(invoices[0].value("guest_doc").toString(), QStringLiteral("V-20987451"));
    // The invoice covers the whole total and not just the paid part; in bolívares that is 153.5 x
    // 42.5 = 6523.75.
    QCOMPARE(invoices[0].value("amount_usd").toDouble(), 153.5);
    QCOMPARE(invoices[0].value("amount_ves").toDouble(), 6523.75);
    QCOMPARE(invoices[0].value("invoice_type").toString(), QStringLiteral("ordinaria"));
    QCOMPARE(invoices[0].value("date").toString(), today());
    // The setting holds the next number to use. It has to move on in the store's copy and in the
    // table alike, or a later load would go back to a used number.
    QCOMPARE(store->settings().values().value(QStringLiteral("invoice_current_number")), QStringLiteral("2"));
    QCOMPARE(row(QStringLiteral("SELECT value FROM app_settings WHERE key = 'invoice_current_number'"))
                 .value("value")
                 .toString(),
             QStringLiteral("2"));
    QCOMPARE(store->figures().todayInvoicesCount(), 1);

    // Neither the file's own invoice issue nor a second check-out invoices the stay again.
    QSignalSpy changed(store.get(), &TaveloProvider::changed);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             syncAwait(store->emitInvoiceForReservation(reservationById(*store, created.id))));
    // The refused invoice must announce nothing, since nothing changed.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(store->figures().todayInvoicesCount(), 1);
    // A repeated check-out is accepted without an error; it must neither add an invoice nor use up
    // a number.
    syncAwait(store->checkOutReservation(reservationById(*store, created.id)));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")), 1);
    QCOMPARE(store->settings().values().value(QStringLiteral("invoice_current_number")), QStringLiteral("2"));

    // Another stay's invoice takes the next number with the same control number.
    changed.clear();
    const QString next = syncAwait(store->emitInvoiceForReservation(seededStay(*store)));
    QCOMPARE(next, QStringLiteral("FAC-000002"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT control_number) FROM invoices")), 1);

    drain();
    QStringList kinds;
    for (const auto& notice : notices.notices())
        kinds << notice.kind;
    // The notices keep the order of the actions. Check-out and the invoices add none. The
    // parentheses around the braces keep the macro from splitting the list at its commas.
    QCOMPARE(kinds, QStringList({"reservation", "checkin", "charge", "payment"}));
}

void ReservationLifecycleTest::invoiceCounter_data()
{
    QTest::addColumn<QString>("stored"); // "<none>": no row
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("next");

    // This row and the four after it hold no usable positive number; numbering then starts at 1
    // and leaves 2 as the next value.
    QTest::newRow("missing") << "<none>"
                             << "FAC-"
                             << "FAC-000001"
                             << "2";
    QTest::newRow("garbage") << "doce"
                             << "FAC-"
                             << "FAC-000001"
                             << "2";
    QTest::newRow("empty") << ""
                           << "FAC-"
                           << "FAC-000001"
                           << "2";
    QTest::newRow("zero") << "0"
                          << "FAC-"
                          << "FAC-000001"
                          << "2";
    QTest::newRow("negative") << "-7"
                              << "FAC-"
                              << "FAC-000001"
                              << "2";
    // The stored value is the number to use now, not the last one used: 41 gives invoice 41 and
    // leaves 42.
    QTest::newRow("running") << "41"
                             << "FAC-"
                             << "FAC-000041"
                             << "42";
    // Six digits are a minimum width, so a seven-digit number is written whole. The prefix is
    // taken from the settings as it stands.
    QTest::newRow("seven digits") << "1234567"
                                  << "A-"
                                  << "A-1234567"
                                  << "1234568";
}

void ReservationLifecycleTest::invoiceCounter()
{
    QFETCH(QString, stored);
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, next);

    Environment env;
    exec(QStringLiteral("DELETE FROM app_settings WHERE key = 'invoice_current_number'"));
    if (stored != QLatin1String("<none>"))
        syncAwait(testDatabase().saveSetting(QStringLiteral("invoice_current_number"), stored));
    syncAwait(testDatabase().saveSetting(QStringLiteral("invoice_prefix"), prefix));
    auto store = loadedStore();

    QCOMPARE(syncAwait(store->emitInvoiceForReservation(seededStay(*store))), number);
    QCOMPARE(store->settings().values().value(QStringLiteral("invoice_current_number")), next);
    QCOMPARE(row(QStringLiteral("SELECT value FROM app_settings WHERE key = 'invoice_current_number'"))
                 .value("value")
                 .toString(),
             next);
    const QVariantMap invoice = row(QStringLiteral("SELECT * FROM invoices"));
    QCOMPARE(invoice.value("invoice_number").toString(), number);
    // The seeded stay's total, which gives 285 x 42.5 = 12112.5 in bolívares.
    QCOMPARE(invoice.value("amount_usd").toDouble(), 285.0);
    QCOMPARE(invoice.value("amount_ves").toDouble(), 12112.5);
}

void ReservationLifecycleTest::invoiceDocumentIgnoresTheGuestSearch()
{
    Environment env;
    auto store = loadedStore();
    syncAwait(store->searchGuests(QStringLiteral("Carter")));
    // The search narrows the directory view to one guest. The invoice below must still find the
    // document of the stay's own guest.
    QCOMPARE(store->directoryGuests().size(), 1);

    syncAwait(store->emitInvoiceForReservation(seededStay(*store)));
    QCOMPARE(row(QStringLiteral("SELECT guest_doc FROM invoices")).value("guest_doc").toString(),
             QStringLiteral("V-18456723"));

    // A stay whose guest row is gone gets no document.
    const Reservation created = create(*store, bookingFor(*store));
    exec(QStringLiteral("DELETE FROM guests WHERE id = ?"), {created.guestId.text()});
    // The guest was deleted in the table without telling the store. The invoice is still issued,
    // with the document left NULL.
    syncAwait(store->emitInvoiceForReservation(created));
    QVERIFY(row(QStringLiteral("SELECT guest_doc FROM invoices WHERE reservation_id = ?"), {created.id.text()})
                .value("guest_doc")
                .isNull());
}

void ReservationLifecycleTest::transfer_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("notes"); // "<none>": no notes
    QTest::addColumn<QString>("oldRoom");
    QTest::addColumn<QString>("newRoom");
    QTest::addColumn<QString>("expectedNotes");

    const QString note = QStringLiteral("[Transferencia] Cambiado de Hab. 102 a Hab. 103. Motivo: Aire dañado");
    // Rooms change status only when the guest is already in the house: the old one goes to
    // cleaning and the new one becomes occupied.
    QTest::newRow("in the house, no notes") << "checked_in"
                                            << "<none>"
                                            << "cleaning"
                                            << "occupied" << note;
    // Earlier notes are kept, and the transfer note follows on a new line.
    QTest::newRow("in the house, notes") << "checked_in"
                                         << "Cuna extra"
                                         << "cleaning"
                                         << "occupied" << QStringLiteral("Cuna extra\n") + note;
    // Before check-in nobody occupies either room, so both stay available after the move.
    QTest::newRow("confirmed") << "confirmed"
                               << ""
                               << "available"
                               << "available" << note;
    QTest::newRow("pre-reservation") << "pre_reservation"
                                     << "<none>"
                                     << "available"
                                     << "available" << note;
}

void ReservationLifecycleTest::transfer()
{
    QFETCH(QString, status);
    QFETCH(QString, notes);
    QFETCH(QString, oldRoom);
    QFETCH(QString, newRoom);
    QFETCH(QString, expectedNotes);

    Environment env;
    auto store = loadedStore();
    NewReservation request = bookingFor(*store);
    // A stay in the house is first booked as confirmed and then checked in below, so that room 102
    // becomes occupied the way it does in normal use.
    request.initialStatus = status == QLatin1String("checked_in") ? QStringLiteral("confirmed") : status;
    if (notes != QLatin1String("<none>"))
        request.notes = notes;
    const Reservation created = create(*store, request);
    if (status == QLatin1String("checked_in"))
        syncAwait(store->checkInReservation(reservationById(*store, created.id)));
    // Read again after the check-in, so that the amounts compared later are those just before the
    // move.
    const Reservation before = reservationById(*store, created.id);
    const Room target = roomByNumber(*store, QStringLiteral("103"));

    const bool moved = syncAwait(store->transferReservationRoom(target.id, QStringLiteral("Aire dañado"), created.id));
    QVERIFY(moved);

    const Reservation after = reservationById(*store, created.id);
    QCOMPARE(after.roomId, target.id);
    QCOMPARE(after.roomNumber, QStringLiteral("103"));
    QCOMPARE(after.status, status);
    QCOMPARE(after.notes, std::optional<QString>(expectedNotes));
    // Changing the room must not touch the price or what has been paid.
    QCOMPARE(after.totalAmount, before.totalAmount);
    QCOMPARE(after.paidAmount, before.paidAmount);
    QCOMPARE(roomStatus(QStringLiteral("102")), oldRoom);
    QCOMPARE(roomStatus(QStringLiteral("103")), newRoom);

    // The lodging line written at booking has the status "charged", so asking for "active" picks
    // out the line added by the transfer.
    const QVariantMap line =
        row(QStringLiteral("SELECT * FROM folio_items WHERE reservation_id = ? AND status = 'active'"), {created.id.text()});
    QCOMPARE(line.value("category").toString(), QStringLiteral("Hospedaje"));
    QCOMPARE(line.value("description").toString(),
             QStringLiteral("Cambio de habitación: Hab. 102 ➔ Hab. 103 (Aire dañado)"));
    QCOMPARE(line.value("quantity").toInt(), 1);
    // The line is there as a record of the move and costs nothing.
    QCOMPARE(line.value("total").toDouble(), 0.0);
    QCOMPARE(line.value("date").toString(), today());
}

void ReservationLifecycleTest::transferOfUnknownReservationOrRoom()
{
    Environment env;
    auto store = loadedStore();
    const Reservation stay = seededStay(*store);
    const Room target = roomByNumber(*store, QStringLiteral("103"));
    const qint64 folioBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items"));

    // An id the store does not know, for the reservation here and for the room in the next line,
    // is answered with false and not with an exception.
    QVERIFY(!syncAwait(store->transferReservationRoom(target.id, QStringLiteral("x"), QStringLiteral("nope"))));
    QVERIFY(!syncAwait(store->transferReservationRoom(QStringLiteral("nope"), QStringLiteral("x"), stay.id)));
    // Known to the list, gone from the table: refused as gone, and nothing changes either.
    exec(QStringLiteral("DELETE FROM reservations WHERE id = ?"), {stay.id.text()});
    // Here the store still lists the stay, so the loss shows up only when the table is reached,
    // and it is reported with an exception instead of false.
    QVERIFY_THROWS_EXCEPTION(RecordGone,
                             syncAwait(store->transferReservationRoom(target.id, QStringLiteral("x"), stay.id)));

    // The failed move must leave no partial result: neither room has changed status and no folio
    // line was added.
    QCOMPARE(roomStatus(QStringLiteral("101")), QStringLiteral("occupied"));
    QCOMPARE(roomStatus(QStringLiteral("103")), QStringLiteral("available"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items")), folioBefore);
}

TAVELO_TEST(ReservationLifecycleTest)
#include "ReservationLifecycleTest.moc"
