/*
 * Tests the layer between the store and the views: the amount texts, the search and status rules,
 * the table and list models with the guest search proxy, and the naming and copying of room
 * photos. The rule tests call plain functions with rows from their _data slots. The model tests
 * load a store, attach models to it, write through the store and then read the rows back through
 * the model roles. Narrowing and guest searches may finish later, so those tests wait for the
 * answer before they count rows or signals. The signal spies tell a row-by-row update from a full
 * reset, which the final rows alone would not show.
 */
#include "core/platform/AppPaths.h"
#include "models/ReservationAmounts.h"
#include "operations/OperationsFixture.h"
#include "providers/GuestDirectory.h"
#include "providers/GuestListModel.h"
#include "providers/GuestTableModel.h"
#include "providers/PaymentListModel.h"
#include "providers/ReservationDirectory.h"
#include "providers/ReservationTableModel.h"
#include "providers/RoomPhotos.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {
// The id and the code are the same text, so a test can find the record by either one. Amounts and
// dates keep their defaults, which is enough for the status and search rule.
Reservation reservation(const QString& code, const QString& guest, const QString& room, const QString& status)
{
    Reservation r;
    r.id = code;
    r.reservationCode = code;
    r.guestName = guest;
    r.roomNumber = room;
    r.status = status;
    return r;
}

// Every row as a model shows it: what a view reads, role by role.
QStringList shown(const QAbstractItemModel& model, const QList<int>& roles)
{
    // One string per row, with the cells joined in column order and, within a column, in role
    // order. Comparing two such lists therefore also catches a missing, extra or misplaced row,
    // not just a changed cell.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            for (const int role : roles)
                cells << model.index(row, column).data(role).toString();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// The roles go beyond the display text because a row can show the right text while its status or
// balance is stale. A role left out of this list is not compared by modelsFollowWritesRowByRow.
const QList<int> kReservationRoles{Qt::DisplayRole,
                                   ReservationTableModel::IdRole,
                                   ReservationTableModel::StatusRole,
                                   ReservationTableModel::RoomRole,
                                   ReservationTableModel::AmountLineRole,
                                   ReservationTableModel::BalanceLineRole};
const QList<int> kPaymentRoles{PaymentListModel::IdRole, PaymentListModel::DateRole, PaymentListModel::UsdRole,
                               PaymentListModel::VesRole};
} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot named like a test
// plus _data supplies that test's rows, and the test then runs once per row, so the two names must
// stay in step.
class DirectoryModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountLines_data();
    void amountLines();
    void reservationRule_data();
    void reservationRule();
    void guestRule_data();
    void guestRule();
    void reservationModelFollowsTheStore();
    void narrowingHoldsPlacesNotCopies();
    void modelsFollowWritesRowByRow_data();
    void modelsFollowWritesRowByRow();
    void guestModelKeepsEveryGuestUnderSearch();
    void guestSearchShowsOnlyTheLatestAnswer();
    void bookingsNewGuestComesAsOneRow();
    void photoNames_data();
    void photoNames();
    void photoCopiesSkipMissingFiles();
};

void DirectoryModelsTest::amountLines_data()
{
    // The column names and types must match the QFETCH calls in amountLines exactly, and each row
    // streams its values in this column order.
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("paid");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("directoryBalance");
    QTest::addColumn<QString>("dashboardBalance");
    QTest::addColumn<bool>("due");
    // Worked through: 120 × 40 gives Bs. 4800 for the whole stay, and 120 - 20 leaves $100.00,
    // which is Bs. 4000 at the same rate. While something is owed, both balance texts are the
    // same.
    QTest::newRow("balance due") << 120.0 << 20.0 << 40.0 << "$120.00 · Bs. 4800" << "Saldo: $100.00 (Bs. 4000)"
                                 << "Saldo: $100.00 (Bs. 4000)" << true;
    QTest::newRow("paid") << 120.0 << 120.0 << 40.0 << "$120.00 · Bs. 4800" << "Pagado (Bs. 4800)" << "Pagado" << false;
    // The directory's paid text converts what was paid, not the total: 130 × 10 is Bs. 1300, while
    // the amount line stays at 100 × 10. Overpayment reads as paid, never as a negative balance.
    QTest::newRow("overpaid") << 100.0 << 130.0 << 10.0 << "$100.00 · Bs. 1000" << "Pagado (Bs. 1300)" << "Pagado"
                              << false;
    // A remainder of 0.005 counts as paid, so the limit lies above half a cent. The paid sum
    // 99.995 × 42.5 is 4249.79, which rounds to Bs. 4250.
    QTest::newRow("half a cent short") << 100.0 << 99.995 << 42.5 << "$100.00 · Bs. 4250" << "Pagado (Bs. 4250)"
                                       << "Pagado" << false;
    // The balance of 0.10 × 42.5 is Bs. 4.25 and shows as 4: bolívar figures carry no decimals,
    // while dollars keep two.
    QTest::newRow("ten cents short") << 100.0 << 99.9 << 42.5 << "$100.00 · Bs. 4250" << "Saldo: $0.10 (Bs. 4)"
                                     << "Saldo: $0.10 (Bs. 4)" << true;
    // 100 - 99.99 is slightly above 0.01 in doubles.
    QTest::newRow("one cent short") << 100.0 << 99.99 << 42.5 << "$100.00 · Bs. 4250" << "Saldo: $0.01 (Bs. 0)"
                                    << "Saldo: $0.01 (Bs. 0)" << true;
    // 178.2 × 42.5 is 7573.5 in figures (the double product is 7573.4999…): half a bolívar up.
    QTest::newRow("half a bolívar in figures") << 178.2 << 0.0 << 42.5 << "$178.20 · Bs. 7574"
                                               << "Saldo: $178.20 (Bs. 7574)" << "Saldo: $178.20 (Bs. 7574)" << true;
}

void DirectoryModelsTest::amountLines()
{
    QFETCH(double, total);
    QFETCH(double, paid);
    QFETCH(double, rate);
    QFETCH(QString, amount);
    QFETCH(QString, directoryBalance);
    QFETCH(QString, dashboardBalance);
    QFETCH(bool, due);
    Reservation r;
    r.totalAmount = total;
    r.paidAmount = paid;
    QCOMPARE(ReservationAmounts::amountLine(r, rate), amount);
    // The flag picks the wording: true gives the directory's line, which adds the bolívar sum to a
    // paid stay, and false gives the dashboard's line, which is just "Pagado".
    QCOMPARE(ReservationAmounts::balanceLine(r, rate, true), directoryBalance);
    QCOMPARE(ReservationAmounts::balanceLine(r, rate, false), dashboardBalance);
    QCOMPARE(ReservationAmounts::balanceDue(r), due);
    // The record's own test and the balance rule must agree at the same limit; otherwise a stay
    // could read "Pagado" in one place and be treated as owing in another.
    QCOMPARE(r.isFullyPaid(), !due);
}

void DirectoryModelsTest::reservationRule_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("accepted");
    // The row: RES-2026-014, "Ana Pérez", room 203, confirmed.
    QTest::newRow("all, no search") << "all" << "" << true;
    QTest::newRow("same status") << "confirmed" << "" << true;
    QTest::newRow("other status") << "blocked" << "" << false;
    // Blanks alone must not become a pattern that looks for three spaces, since that would hide
    // this row.
    QTest::newRow("blank search is none") << "all" << "   " << true;
    QTest::newRow("code, any case") << "all" << "res-2026" << true;
    // "Ana Pérez" does not contain " Ana " with both blanks, so the match depends on trimming the
    // search text first.
    QTest::newRow("guest name") << "all" << " Ana " << true;
    // Both letter case and accents are folded: "PEREZ" has to find "Pérez".
    QTest::newRow("guest name without its accent, in capitals") << "all" << "ANA PEREZ" << true;
    QTest::newRow("room number") << "all" << "203" << true;
    QTest::newRow("no match") << "all" << "Carlos" << false;
    // Status and search must both hold. The name matches here, but the row is confirmed and not
    // cancelled.
    QTest::newRow("match, other status") << "cancelled" << "Ana" << false;
    // The underscore stands for one character, here the hyphen in "RES-2026". Treating it as a
    // literal would find nothing.
    QTest::newRow("underscore is a wildcard") << "all" << "RES_2026" << true;
}

void DirectoryModelsTest::reservationRule()
{
    QFETCH(QString, status);
    QFETCH(QString, search);
    QFETCH(bool, accepted);
    const Reservation r = reservation(QStringLiteral("RES-2026-014"), QStringLiteral("Ana Pérez"),
                                      QStringLiteral("203"), QStringLiteral("confirmed"));
    QCOMPARE(ReservationDirectory::accepts(r, status, ReservationDirectory::searchPattern(search)), accepted);
    // The same case goes through the list version, so that the rule for one record and the scan
    // over a list cannot drift apart.
    QCOMPARE(ReservationDirectory::narrow({r}, status, search).size(), accepted ? 1 : 0);
}

void DirectoryModelsTest::guestRule_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("blank") << "  " << true;
    QTest::newRow("first name") << "caro" << true;
    QTest::newRow("last name") << "MENDOZA" << true;
    // Folding works on the search text as well: the stored name "Mendoza" has no accent, yet
    // "Mendóza" finds it.
    QTest::newRow("accent in the search only") << "Mendóza" << true;
    QTest::newRow("document number") << "18456" << true;
    // The digits are the tail of +584145550111, so a search matches inside a field and not just at
    // its start.
    QTest::newRow("phone") << "5550111" << true;
    QTest::newRow("e-mail is not searched") << "example.com" << false;
    QTest::newRow("nationality is not searched") << "Venezolana" << false;
}

void DirectoryModelsTest::guestRule()
{
    QFETCH(QString, search);
    QFETCH(bool, accepted);
    Guest guest;
    guest.firstName = QStringLiteral("Carolina");
    guest.lastName = QStringLiteral("Mendoza");
    guest.documentNumber = QStringLiteral("18456723");
    guest.phone = QStringLiteral("+584145550111");
    guest.email = QStringLiteral("carolina.mendoza@example.com");
    QCOMPARE(GuestDirectory::accepts(guest, ReservationDirectory::searchPattern(search)), accepted);
}

void DirectoryModelsTest::reservationModelFollowsTheStore()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    ReservationTableModel model(*store);
    // The tester watches the model's signals and indexes for as long as it lives and reports a
    // breach of the model contract as a test failure. It is created before the writes so that it
    // sees them too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 1);
    const QModelIndex first = model.index(0, 0);
    QCOMPARE(first.data().toString(), QStringLiteral("RES-2026-001"));
    QCOMPARE(first.data(ReservationTableModel::RoomRole).toString(), QStringLiteral("Hab. 101"));
    // These figures fit a rate of 42.5: 285 × 42.5 is 12112.5, shown as 12113, and the open 85 ×
    // 42.5 is 3612.5, shown as 3613. Both halves round up.
    QCOMPARE(first.data(ReservationTableModel::AmountLineRole).toString(), QStringLiteral("$285.00 · Bs. 12113"));
    QCOMPARE(first.data(ReservationTableModel::BalanceLineRole).toString(), QStringLiteral("Saldo: $85.00 (Bs. 3613)"));
    QCOMPARE(first.data(ReservationTableModel::NightsRole).toString(), QStringLiteral("3 noche(s)"));

    // A new booking reaches the model through the store's notification.
    syncAwait(store->createReservation(Ops::bookingFor(*store)));
    QCOMPARE(model.rowCount(), 2);
    // The store narrows the view off the UI thread.
    store->setReservationFilter(QStringLiteral("checked_in"));
    // The narrowed rows arrive through the event loop, so the check is repeated until it holds; a
    // plain QCOMPARE could still see the two old rows.
    QTRY_COMPARE(model.rowCount(), 1);
    store->setReservationFilter(QStringLiteral("all"));
    store->setReservationSearch(QStringLiteral("guerrero"));
    QTRY_COMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, ReservationTableModel::GuestColumn).data().toString(), QStringLiteral("Luis Alberto Guerrero"));
    store->setReservationSearch(QStringLiteral("nadie"));
    QTRY_COMPARE(model.rowCount(), 0);
    // The store's own list stays complete.
    QCOMPARE(store->reservations().size(), 2);
}

// The directory's view points into the store's one list (no record is copied); of two narrowings
// asked back to back the second is what stays shown, and a scan that learns it was overtaken stops.
void DirectoryModelsTest::narrowingHoldsPlacesNotCopies()
{
    auto store = Ops::loadedStore();
    syncAwait(store->createReservation(Ops::bookingFor(*store)));
    // Of two narrowings asked back to back, the second is what the view ends with ("a" matches
    // both stays, "guerrero" one); the first, overtaken, is dropped (its scan is checked below).
    store->setReservationSearch(QStringLiteral("a"));
    store->setReservationSearch(QStringLiteral("guerrero"));
    // Waits until the view answers the newest request. Reading the view before that could give the
    // rows of an earlier narrowing.
    QTRY_VERIFY(store->isDirectoryCurrent());

    const ReservationDirectory::Rows& view = store->directoryReservations();
    QVERIFY(view.isNarrowed());
    QCOMPARE(view.size(), 1);
    QCOMPARE(view.at(0).guestName, QStringLiteral("Luis Alberto Guerrero"));
    // Looks up the address of the matching record in the store's list. The id finds it, but the
    // checks that follow compare addresses, since equal contents would also be true of a copy.
    const Reservation* inList = nullptr;
    for (const Reservation& reservation : store->reservations()) {
        if (reservation.id == view.at(0).id)
            inList = &reservation;
    }
    QCOMPARE(&view.at(0), inList);
    ReservationTableModel model(*store);
    // The model has to hand out that same record too, so a copy made between the view and the
    // model would fail here.
    QCOMPARE(&model.at(0), inList);

    // A scan whose request is no longer the newest answers nothing.
    const std::atomic<quint64> wanted{2};
    const ReservationDirectory::Rows dropped =
        ReservationDirectory::narrow(store->reservations(), QStringLiteral("all"), QStringLiteral("a"), &wanted, 1);
    QVERIFY(dropped.isEmpty());
    // An abandoned scan is marked as not narrowed, which keeps it apart from a finished scan that
    // simply found no rows.
    QVERIFY(!dropped.isNarrowed());
    QCOMPARE(ReservationDirectory::narrow(store->reservations(), QStringLiteral("all"), QStringLiteral("guerrero"),
                                          &wanted, 2)
                 .size(),
             1);
}

void DirectoryModelsTest::modelsFollowWritesRowByRow_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("search");
    QTest::newRow("every stay") << QStringLiteral("all") << QString();
    QTest::newRow("confirmed stays") << QStringLiteral("confirmed") << QString();
    // The three rows cover the full list, a status narrowing that a write can push rows out of,
    // and a text narrowing. Each must be followed by row signals alone.
    QTest::newRow("a guest's stays") << QStringLiteral("all") << QStringLiteral("guerrero");
}

// A write changes only the rows of the dates it read again: the models follow with row signals,
// never a reset, and show what a model built afresh shows.
void DirectoryModelsTest::modelsFollowWritesRowByRow()
{
    QFETCH(QString, status);
    QFETCH(QString, search);
    Ops::Environment env;
    auto store = Ops::loadedStore();
    // Stays of one night in three rooms on two days: several rows per check-in date.
    QList<Reservation> stays;
    for (int i = 0; i < 5; ++i) {
        NewReservation request = Ops::bookingFor(*store, 1);
        // For i from 0 to 4 the rooms are 1, 2, 3, 1, 2 and the check-in is one day ahead for the
        // first three and two days ahead for the last two. No room is booked twice for a night.
        request.room = store->rooms().at(1 + i % 3);
        request.checkIn = Ops::fixedNow().addDays(1 + i / 3);
        request.checkOut = QDateTime(request.checkIn.date().addDays(1), QTime(0, 0));
        stays << Ops::create(*store, request);
    }
    store->setReservationFilter(status);
    store->setReservationSearch(search);
    // The narrowing has to be finished before the models and spies exist. A late answer would
    // replace the list under them and count as a reset that no write caused.
    Ops::waitForDirectory(*store);

    ReservationTableModel reservations(*store);
    QAbstractItemModelTester tester(&reservations, QAbstractItemModelTester::FailureReportingMode::QtTest);
    PaymentListModel payments(*store);
    QAbstractItemModelTester paymentsTester(&payments, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reservationResets(&reservations, &QAbstractItemModel::modelReset);
    QSignalSpy paymentResets(&payments, &QAbstractItemModel::modelReset);
    // With a single row, a change in place could not be told from a rebuilt list, so the test
    // insists on several.
    QVERIFY(reservations.rowCount() > 1);

    // Returns an empty array when both models match fresh ones, or else a text naming the step. It
    // returns the text instead of checking inside, because QCOMPARE leaves only the function it
    // stands in, and the test itself would run on.
    const auto equalsAFreshModel = [&](const char* step) {
        Ops::waitForDirectory(*store);
        ReservationTableModel freshReservations(*store);
        PaymentListModel freshPayments(*store);
        if (shown(reservations, kReservationRoles) != shown(freshReservations, kReservationRoles))
            return QByteArray("reservations differ after ") + step;
        if (shown(payments, kPaymentRoles) != shown(freshPayments, kPaymentRoles))
            return QByteArray("payments differ after ") + step;
        return QByteArray();
    };

    // This stay shares its check-in date with stays 0 and 2, so the date that is read again holds
    // neighbours whose rows must come through unchanged.
    PaymentEntry payment{stays.at(1).id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 20.0, 20.0, 1.0};
    syncAwait(store->addPayment(payment));
    QCOMPARE(equalsAFreshModel("a payment"), QByteArray());

    NewReservation another = Ops::bookingFor(*store, 1);
    // The loop used rooms 1 to 3, so room 4 is still free on the day that already has three stays.
    // The initial payment makes the same write add to the payments list as well.
    another.room = store->rooms().at(4);
    another.checkIn = Ops::fixedNow().addDays(1);
    another.checkOut = QDateTime(another.checkIn.date().addDays(1), QTime(0, 0));
    another.initialPayment = 15.0;
    Ops::create(*store, another);
    QCOMPARE(equalsAFreshModel("a new stay on a day with stays"), QByteArray());

    // The record is looked up again by id, since the copies in stays date from their creation and
    // do not follow later writes.
    syncAwait(store->checkInReservation(Ops::reservationById(*store, stays.at(3).id)));
    QCOMPARE(equalsAFreshModel("a check-in"), QByteArray());

    // Stay 0 is one of the first day's group, so the change falls on a date where other stays
    // remain.
    syncAwait(store->cancelOrUnblockReservation(Ops::reservationById(*store, stays.at(0).id)));
    QCOMPARE(equalsAFreshModel("a cancellation"), QByteArray());

    // Checked after all four writes, so a reset in any one of them fails the test even if the rows
    // came out right.
    QCOMPARE(reservationResets.count(), 0);
    QCOMPARE(paymentResets.count(), 0);

    // A new narrowing is another list: the model starts again.
    store->setReservationSearch(QStringLiteral("nadie"));
    QTRY_COMPARE(reservations.rowCount(), 0);
    QCOMPARE(reservationResets.count(), 1);
}

void DirectoryModelsTest::guestModelKeepsEveryGuestUnderSearch()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    GuestTableModel model(*store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    GuestDirectoryProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The proxy does the narrowing, and the model beneath it keeps the full list. That is why the
    // two row counts are checked separately from here on.
    QCOMPARE(model.rowCount(), 3);

    proxy.setSearch(QStringLiteral("Carter"));
    QTRY_VERIFY(proxy.isSearchShown());
    QCOMPARE(proxy.rowCount(), 1);
    const QModelIndex emily = proxy.index(0, 0);
    QCOMPARE(emily.data().toString(), QStringLiteral("Emily Carter"));
    QVERIFY(emily.data(GuestTableModel::VipRole).toBool());
    QCOMPARE(emily.data(GuestTableModel::DocumentLineRole).toString(),
             QStringLiteral("Documento: P-C4827315 • Nacionalidad: Estadounidense"));
    // A guest without a dietary preference gives an empty text, so a view has no tag to draw.
    QCOMPARE(emily.data(GuestTableModel::DietTagRole).toString(), QString());

    NewGuest guest;
    guest.firstName = QStringLiteral("Marta");
    guest.lastName = QStringLiteral("Carter");
    guest.documentNumber = QStringLiteral("555");
    guest.phone = QStringLiteral("+58");
    // emplace: GCC 12 takes an assignment to the fresh optionals for a read of them
    guest.dietaryPreference.emplace(QStringLiteral("Vegano"));
    guest.allergies.emplace(QStringLiteral("Maní"));
    syncAwait(store->addGuest(guest));
    QCOMPARE(model.rowCount(), 4);
    // No wait comes before this check: a saved guest who matches the search must be in the proxy
    // as soon as the write is done.
    QCOMPARE(proxy.rowCount(), 2);
    // Ordered by last name, then first name.
    const QModelIndex marta = proxy.index(1, 0);
    QCOMPARE(marta.data().toString(), QStringLiteral("Marta Carter"));
    QCOMPARE(marta.data(GuestTableModel::DietTagRole).toString(), QStringLiteral("Vegano"));
    QCOMPARE(marta.data(GuestTableModel::AllergyTagRole).toString(), QStringLiteral("Alergia: Maní"));
    QCOMPARE(store->guests().size(), 4);

    // The standard diet is the absence of one: it shows no tag.
    guest.firstName = QStringLiteral("Tomás");
    // The same NewGuest is used again with a new first name, document number and diet; the last
    // name stays "Carter", so the search still matches.
    guest.documentNumber = QStringLiteral("556");
    guest.dietaryPreference = QStringLiteral("Estándar");
    syncAwait(store->addGuest(guest));
    QCOMPARE(proxy.rowCount(), 3);
    const QModelIndex tomas = proxy.index(2, 0);
    QCOMPARE(tomas.data().toString(), QStringLiteral("Tomás Carter"));
    QCOMPARE(tomas.data(GuestTableModel::DietTagRole).toString(), QString());
}

void DirectoryModelsTest::guestSearchShowsOnlyTheLatestAnswer()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    GuestTableModel model(*store);
    GuestDirectoryProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy shown(&proxy, &GuestDirectoryProxy::searchShown);

    // Typed on before the answers came: once every look has ended and its answer has come back,
    // the rows are the latest text's; the older texts' answers, whenever they came, are dropped.
    proxy.setSearch(QStringLiteral("Car"));
    proxy.setSearch(QStringLiteral("Carter"));
    proxy.setSearch(QStringLiteral("Mendoza"));
    QTRY_VERIFY(proxy.isSearchShown());
    // isSearchShown can already hold while older lookups are still running. Waiting for the pool
    // and then delivering the posted events gives a late answer its chance to overwrite the rows,
    // which is what the next checks rule out.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(proxy.isSearchShown());
    QCOMPARE(proxy.rowCount(), 1);
    QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("Carolina Mendoza"));
    // Three texts were set, so up to three announcements may come, and timing decides how many.
    // The later checks count from this base and not from a fixed number.
    const qsizetype answers = shown.count();
    QVERIFY(answers >= 1 && answers <= 3);

    // A text that differs only in blanks asks nothing new.
    proxy.setSearch(QStringLiteral(" Mendoza "));
    QVERIFY(proxy.isSearchShown());
    QCOMPARE(shown.count(), answers);

    // A guest saved while a search is shown: the new list is narrowed again.
    NewGuest guest;
    guest.firstName = QStringLiteral("Ana");
    guest.lastName = QStringLiteral("Mendoza");
    guest.documentNumber = QStringLiteral("777");
    guest.phone = QStringLiteral("+58");
    syncAwait(store->addGuest(guest));
    // The new row is there at once, before the repeated search has answered. That answer then
    // announces itself one more time and must leave the same two rows.
    QCOMPARE(proxy.rowCount(), 2);
    QTRY_VERIFY(proxy.isSearchShown());
    QCOMPARE(shown.count(), answers + 1);
    QCOMPARE(proxy.rowCount(), 2);

    // A blank search shows every guest at once.
    proxy.setSearch(QString());
    // Clearing the search needs no lookup, so the state, the signal and the rows are checked
    // without waiting. The four rows are the three loaded guests plus Ana.
    QVERIFY(proxy.isSearchShown());
    QCOMPARE(shown.count(), answers + 2);
    QCOMPARE(proxy.rowCount(), 4);
}

// A booking's new guest goes into the store's list without a copy of it: the guest models take it
// as one inserted row (no reset), in the store's order, and a search shown keeps its rows.
void DirectoryModelsTest::bookingsNewGuestComesAsOneRow()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    // More guests than one block holds, so that the insert leaves blocks shared.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        for (int i = 0; i < 3 * int(GuestList::kBlockRows); ++i) {
            Sql::exec(db,
                      QStringLiteral("INSERT INTO guests (id, first_name, last_name, document_type, document_number, "
                                     "email, phone, nationality, is_vip, created_at, updated_at, is_synced) VALUES "
                                     "(?, ?, ?, 'V', ?, '', '', 'Venezolana', 0, '2020-01-01', '2020-01-01', 0)"),
                      {QStringLiteral("bulk-%1").arg(i), QStringLiteral("Nombre%1").arg(i),
                       QStringLiteral("Apellido%1").arg(i, 4, 10, QLatin1Char('0')), QString::number(10000000 + i)});
        }
        transaction.commit();
    }));
    // The rows were written straight to the database, past the store, so its list does not hold
    // them until it is loaded again.
    syncAwait(store->loadAll());
    GuestTableModel model(*store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    GuestDirectoryProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    GuestListModel chooser(*store);
    QAbstractItemModelTester chooserTester(&chooser, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSearch(QStringLiteral("Mendoza"));
    QTRY_VERIFY(proxy.isSearchShown());
    QCOMPARE(proxy.rowCount(), 1);

    // The spies start after the reload and the first search have settled, so they count just the
    // signals that the booking causes.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy chooserResets(&chooser, &QAbstractItemModel::modelReset);
    QSignalSpy chooserInserted(&chooser, &QAbstractItemModel::rowsInserted);
    // Keeps the list as it was before the booking. The store's new list is measured against it,
    // both in size and as the base for insertedAfter.
    const GuestList before = store->guests();
    NewReservation request = Ops::bookingFor(*store, 1);
    NewGuest guest;
    guest.firstName = QStringLiteral("Ana");
    guest.lastName = QStringLiteral("Mendoza");
    guest.documentNumber = QStringLiteral("778");
    guest.phone = QStringLiteral("+58");
    request.newGuest = guest;
    Ops::create(*store, request);

    QCOMPARE(store->guests().size(), before.size() + 1);
    QVERIFY(store->guests().insertedAfter(before));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(chooserResets.count(), 0);
    QCOMPARE(chooserInserted.count(), 1);
    QCOMPARE(model.rowCount(), int(store->guests().size()));
    QCOMPARE(chooser.rowCount(), int(store->guests().size()));
    // The signal count alone would not catch a row inserted at the wrong place, so each position
    // in both models is compared with the store's own order.
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.index(row, 0).data(GuestTableModel::IdRole).toString(), store->guests().at(row).id);
        QCOMPARE(chooser.guestAt(row).id, store->guests().at(row).id);
    }
    QCOMPARE(proxy.rowCount(), 2);
    QVERIFY(proxy.isSearchShown());
    // Both guests are named Mendoza, so the first name decides, and Ana comes before Carolina.
    QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("Ana Mendoza"));
    // Narrowed again (a keystroke), the rows found are the same.
    proxy.setSearch(QStringLiteral("Mendoz"));
    QTRY_VERIFY(proxy.isSearchShown());
    QCOMPARE(proxy.rowCount(), 2);
}

void DirectoryModelsTest::photoNames_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("extension");
    QTest::newRow("upper case kept") << "/home/ana/Plano.PNG" << "PNG";
    QTest::newRow("no extension") << "/home/ana/LEEME" << "jpg";
    // A name such as ".foto" has no extension; its only dot starts the name, so the default
    // applies.
    QTest::newRow("only a leading dot") << "/home/ana/.foto" << "jpg";
    QTest::newRow("last dot counts") << "/tmp/a.b.jpeg" << "jpeg";
    QTest::newRow("dot in a folder only") << "/tmp/fotos.d/plano" << "jpg";
    // Six letters are refused while the four of "jpeg" pass. A refused extension falls back to jpg
    // and does not reject the photo.
    QTest::newRow("too long") << "/tmp/x.abcdef" << "jpg";
    QTest::newRow("not letters or digits") << "/tmp/x.p-g" << "jpg";
    // Only the last part of the path counts. That is "y", which has no dot, so the "png" of an
    // earlier part is ignored.
    QTest::newRow("path tricks") << "/tmp/x.png/../y" << "jpg";
    QTest::newRow("trailing dot") << "/tmp/x." << "jpg";
}

void DirectoryModelsTest::photoNames()
{
    QFETCH(QString, picked);
    QFETCH(QString, extension);
    QCOMPARE(RoomPhotos::extensionFor(picked), extension);
    // The name is built from the time in milliseconds and the first eight characters of the id, so
    // 0a1b2c3d-4e5f-… contributes 0a1b2c3d. Nothing of the picked name is kept except its
    // extension.
    QCOMPARE(RoomPhotos::fileNameFor(picked, 1700000000123, QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")),
             QStringLiteral("room_1700000000123_0a1b2c3d.") + extension);
}

void DirectoryModelsTest::photoCopiesSkipMissingFiles()
{
    TestAppData data;
    QTemporaryDir source;
    const QString plan = source.filePath(QStringLiteral("Plano.PNG"));
    const QString readme = source.filePath(QStringLiteral("LEEME"));
    for (const QString& path : {plan, readme}) {
        // The file object ends with each pass of the loop, which closes the file and flushes the
        // bytes before the copies are made.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral("not really an image"));
    }
    const QStringList stored =
        RoomPhotos::storeCopies({plan, source.filePath(QStringLiteral("gone.jpg")), readme, source.path()});
    // Four paths go in and two names come out: gone.jpg does not exist and source.path() is a
    // folder. Skipped entries leave no gap, so the plan is at 0 and the readme at 1.
    QCOMPARE(stored.size(), 2);
    // The time part varies from run to run, so the pattern fixes only the shape: digits, eight
    // lower-case hex characters and one of the two expected extensions.
    const QRegularExpression name(QStringLiteral("^room_\\d+_[0-9a-f]{8}\\.(PNG|jpg)$"));
    QCOMPARE(QFileInfo(stored.at(0)).path(), AppPaths::appDataDir() + QStringLiteral("/room_photos"));
    QVERIFY2(name.match(QFileInfo(stored.at(0)).fileName()).hasMatch(), qPrintable(stored.at(0)));
    QVERIFY(stored.at(0).endsWith(QStringLiteral(".PNG")));
    QVERIFY(stored.at(1).endsWith(QStringLiteral(".jpg")));
    // Both copies are made in one call and may share the same millisecond, so the id part of the
    // name has to keep them apart.
    QVERIFY(stored.at(0) != stored.at(1));
    QFile copy(stored.at(1));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The bytes are copied as they are. The content is not an image, and it is still stored under
    // the jpg name.
    QCOMPARE(copy.readAll(), QByteArrayLiteral("not really an image"));
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included here,
// after the declaration; without it, the meta-object that Qt Test uses to find the slots would not
// be defined.
TAVELO_TEST(DirectoryModelsTest)
#include "DirectoryModelsTest.moc"
