/*
 * Checks how the store's writes behave when the row behind its loaded copy has changed or vanished
 * in the database. Each test loads a store, takes a copy of a record, then deletes or alters the
 * row without going through the store, and only then runs the write. The failure is turned into
 * text and compared with the message expected for that table and id, or for the status found.
 * Afterwards the tests read the database to see that nothing was written, and the store's lists to
 * see that the outdated copy is gone or refreshed. That order is essential: copies and baseline
 * figures must be taken before the row is touched.
 */
#include "OperationsFixture.h"

#include "models/Uuid.h"
#include "support/TestRegistry.h"

#include <functional>

using namespace Ops;

// A write that names a record another program removed meanwhile (its own connection to the same
// file) looks the record up inside its own transaction: nothing is written, the failure says the
// record is gone, and the store drops its copy. Nothing falls back to the caller's copy.
class GoneRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stayWritesOnARemovedStay_data();
    void stayWritesOnARemovedStay();
    void recordWritesOnARemovedRecord_data();
    void recordWritesOnARemovedRecord();
    void bookingForARemovedGuestOrRoom_data();
    void bookingForARemovedGuestOrRoom();
    void arrivalOrDepartureOfAStayEndedMeanwhile_data();
    void arrivalOrDepartureOfAStayEndedMeanwhile();
};

namespace {

// Works on any of the store's lists whose records have an id that compares with a QString; an
// empty list holds nothing.
template <typename List> bool holds(const List& list, const QString& id)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const auto& record) { return record.id == id; });
}

// Runs the write and answers the RecordGone it failed with (its message), or why it did not.
template <typename T> QString goneMessage(QCoro::Task<T> task)
{
    try {
        // A failure inside the coroutine is kept in its task and rethrown here, which is why the
        // await has to stand inside the try.
        syncAwait(std::move(task));
    } catch (const RecordGone& gone) {
        return gone.message();
    } catch (const std::exception& other) {
        // The prefix keeps another failure from matching an expected message, and the comparison
        // then prints what really went wrong.
        return QStringLiteral("other failure: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("stored");
}

} // namespace

void GoneRecordsTest::stayWritesOnARemovedStay_data()
{
    QTest::addColumn<QString>("write");
    // Whether the stay is checked in before the copy is taken. Check-out, invoice, payment, charge
    // and transfer start from a stay in the house, the others from a fresh booking.
    QTest::addColumn<bool>("checkedIn");
    QTest::newRow("check-in") << "checkIn" << false;
    QTest::newRow("check-out") << "checkOut" << true;
    QTest::newRow("invoice") << "invoice" << true;
    QTest::newRow("payment") << "payment" << true;
    QTest::newRow("charge") << "charge" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("confirm") << "confirm" << false;
    QTest::newRow("transfer") << "transfer" << true;
    QTest::newRow("companion") << "companion" << false;
}

void GoneRecordsTest::stayWritesOnARemovedStay()
{
    QFETCH(QString, write);
    QFETCH(bool, checkedIn);
    Environment env;
    auto store = loadedStore();
    const Reservation created = create(*store, bookingFor(*store));
    if (checkedIn)
        syncAwait(store->checkInReservation(reservationById(*store, created.id)));
    // Read again after the check-in, so the copy carries the status the store holds now and the
    // missing row is the only thing out of date.
    const Reservation copy = reservationById(*store, created.id);
    const QString id = copy.id;
    // Baselines, taken after the check-in and before the removal, so that only effects of the
    // write under test can show up as a difference. Room 103 is the transfer's target.
    const QString room102 = roomByNumber(*store, QStringLiteral("102")).status;
    const QString room103 = roomByNumber(*store, QStringLiteral("103")).status;
    const qint64 payments = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    const qint64 lines = scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items"));
    const qint64 companions = scalar(QStringLiteral("SELECT COUNT(*) FROM reservation_companions"));
    const double income = store->figures().todayIncomeUsd();
    // The counter is compared as well as the invoices: a number taken before the stay is looked up
    // would be used up without leaving an invoice behind.
    const QString counter = row(QStringLiteral("SELECT value FROM app_settings WHERE key = 'invoice_current_number'"))
                                .value(QStringLiteral("value"))
                                .toString();
    QVERIFY(removeElsewhere(QStringLiteral("reservations"), id));

    // Stays empty if no branch matches, so a row added to the table without a branch here fails at
    // the first comparison.
    QString message;
    if (write == QLatin1String("checkIn")) {
        message = goneMessage(store->checkInReservation(copy));
    } else if (write == QLatin1String("checkOut")) {
        message = goneMessage(store->checkOutReservation(copy));
    } else if (write == QLatin1String("invoice")) {
        message = goneMessage(store->emitInvoiceForReservation(copy));
    } else if (write == QLatin1String("payment")) {
        PaymentEntry entry{id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 25.0, 25.0, 1.0};
        message = goneMessage(store->addPayment(entry));
    } else if (write == QLatin1String("charge")) {
        message = goneMessage(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Ron"), 1, id, 10.0));
    } else if (write == QLatin1String("cancel")) {
        message = goneMessage(store->cancelOrUnblockReservation(copy));
    } else if (write == QLatin1String("confirm")) {
        message = goneMessage(store->confirmPreReservation(copy));
    } else if (write == QLatin1String("transfer")) {
        // The target room still exists, so the missing stay is the only reason to refuse the
        // transfer.
        message = goneMessage(store->transferReservationRoom(roomByNumber(*store, QStringLiteral("103")).id,
                                                             QStringLiteral("Ruido"), id));
    } else if (write == QLatin1String("companion")) {
        CompanionModel companion;
        companion.id = newUuid();
        companion.reservationId = id;
        companion.fullName = QStringLiteral("Ana Guerrero");
        companion.docNumber = QStringLiteral("30111222");
        message = goneMessage(store->addCompanion(companion));
    }

    QCOMPARE(message, RecordGone(QStringLiteral("reservations"), id).message());
    // The comparison above builds both sides with RecordGone, so a changed wording would pass it
    // unseen. This pins the text the user reads.
    QVERIFY(message.contains(QStringLiteral("La reservación ya no existe")));
    // Nothing written: no stay, invoice, number used up, room status, payment, line or companion.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE id = ?"), {id}), qint64(0));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")), qint64(0));
    QCOMPARE(row(QStringLiteral("SELECT value FROM app_settings WHERE key = 'invoice_current_number'"))
                 .value(QStringLiteral("value"))
                 .toString(),
             counter);
    // The comparison is done in SQL, which yields 1 for equal, because scalar() hands back a
    // number and not the status text.
    QCOMPARE(scalar(QStringLiteral("SELECT status = ? FROM rooms WHERE room_number = '102'"), {room102}), qint64(1));
    QCOMPARE(scalar(QStringLiteral("SELECT status = ? FROM rooms WHERE room_number = '103'"), {room103}), qint64(1));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments")), payments);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items")), lines);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservation_companions")), companions);
    // The store lets go of the stay; the day's income is what the file holds.
    QTRY_VERIFY(!holds(store->reservations(), id));
    drain();
    // For the payment row, the 25 USD that were refused must not show up in the day's income.
    QCOMPARE(store->figures().todayIncomeUsd(), income);
}

void GoneRecordsTest::recordWritesOnARemovedRecord_data()
{
    QTest::addColumn<QString>("write");
    // The first word chooses the kind of record and the last one the operation; the test takes
    // them apart with startsWith and endsWith. No first word is the beginning of another, so the
    // order of the branches does not matter.
    for (const char* write :
         {"guest update", "guest delete", "room update", "room status", "room delete", "service update",
          "service delete", "season update", "plan update", "product stock", "supply update", "staff update",
          "position update", "position delete", "user update", "user delete", "role update", "role right"})
        QTest::newRow(write) << QString::fromLatin1(write);
}

void GoneRecordsTest::recordWritesOnARemovedRecord()
{
    QFETCH(QString, write);
    Environment env;
    auto store = loadedStore();
    StoreCatalogues& catalogues = store->catalogues();
    StoreSession& session = store->session();
    const auto administrator = std::find_if(session.users().cbegin(), session.users().cend(),
                                            [](const UserModel& user) { return user.role == QLatin1String("admin"); });
    // Ends the test before the end iterator could be dereferenced in the login below.
    QVERIFY(administrator != session.users().cend());
    session.loginAs(*administrator);
    // A room no stay names, so that only its absence can refuse its delete.
    NewRoom fresh;
    fresh.roomNumber = QStringLiteral("950");
    fresh.name = QStringLiteral("Nueva");
    fresh.roomTypeId = store->roomTypes().first().id;
    fresh.roomTypeName = store->roomTypes().first().name;
    fresh.floor = QStringLiteral("9");
    syncAwait(store->addRoom(fresh));
    const Room room = findIn(store->rooms(), [](const Room& r) { return r.roomNumber == QLatin1String("950"); });
    // Any account without the admin role, so the user removed later is never the one signed in.
    const UserModel user = findIn(session.users(), [](const UserModel& u) { return u.role != QLatin1String("admin"); });
    // The staff branch calls first() on the staff list, which must not be empty; the search runs
    // beforehand for those rows only.
    if (write.startsWith(QLatin1String("staff")))
        syncAwait(catalogues.searchStaff(QString()));

    QString table;
    QString id;
    // The branches only prepare; the write runs after the removal. Records declared inside a
    // branch are captured by value, because they are gone by the time run() is called. The id, the
    // room and the user live as long as the function, so a reference is enough for them.
    std::function<QString()> run;
    std::function<bool()> held;
    if (write.startsWith(QLatin1String("guest"))) {
        const Guest guest = secondGuest(*store);
        table = QStringLiteral("guests");
        id = guest.id;
        // Two lambdas have two unrelated types, so one arm is spelled out as std::function to give
        // the conditional a common type.
        run = write.endsWith(QLatin1String("update"))
                  ? std::function<QString()>([&, guest] {
                        Guest changed = guest;
                        changed.firstName = QStringLiteral("Luisa");
                        return goneMessage(store->updateGuest(changed));
                    })
                  : [&, guest] { return goneMessage(store->validateAndDeleteGuest(guest)); };
        held = [&] { return holds(store->guests(), id); };
    } else if (write.startsWith(QLatin1String("room"))) {
        table = QStringLiteral("rooms");
        id = room.id;
        if (write.endsWith(QLatin1String("update")))
            run = [&] {
                Room changed = room;
                changed.name = QStringLiteral("Otra");
                return goneMessage(store->updateRoom(changed));
            };
        else if (write.endsWith(QLatin1String("status")))
            run = [&] { return goneMessage(store->changeRoomStatus(room.id, QStringLiteral("maintenance"))); };
        else
            run = [&] { return goneMessage(store->validateAndDeleteRoom(room)); };
        held = [&] { return holds(store->rooms(), id); };
    } else if (write.startsWith(QLatin1String("service"))) {
        const ServiceModel service = catalogues.services().first();
        table = QStringLiteral("services");
        id = service.id;
        if (write.endsWith(QLatin1String("update")))
            run = [&, service] {
                ServiceModel changed = service;
                changed.name += QStringLiteral(" Plus");
                return goneMessage(catalogues.updateService(changed));
            };
        else
            run = [&, service] { return goneMessage(catalogues.validateAndDeleteService(service)); };
        held = [&] { return holds(catalogues.services(), id); };
    } else if (write.startsWith(QLatin1String("season"))) {
        SeasonModel season = catalogues.seasons().first();
        table = QStringLiteral("seasons");
        id = season.id;
        // Passed on exactly as loaded: even an update that changes nothing must report the missing
        // record.
        run = [&, season] { return goneMessage(catalogues.updateSeason(season)); };
        held = [&] { return holds(catalogues.seasons(), id); };
    } else if (write.startsWith(QLatin1String("plan"))) {
        const PlanModel plan = catalogues.plans().first();
        table = QStringLiteral("plans");
        id = plan.id;
        run = [&, plan] { return goneMessage(catalogues.updatePlan(plan)); };
        held = [&] { return holds(catalogues.plans(), id); };
    } else if (write.startsWith(QLatin1String("product"))) {
        const ProductModel product = catalogues.products().first();
        table = QStringLiteral("products");
        id = product.id;
        // Passes just the id and a quantity, so there is no caller's copy in play; the row has to
        // be found in the database.
        run = [&] { return goneMessage(catalogues.adjustProductStock(id, 7)); };
        held = [&] { return holds(catalogues.products(), id); };
    } else if (write.startsWith(QLatin1String("supply"))) {
        const SupplyModel supply = catalogues.supplies().first();
        table = QStringLiteral("supplies");
        id = supply.id;
        run = [&, supply] { return goneMessage(catalogues.updateSupply(supply)); };
        held = [&] { return holds(catalogues.supplies(), id); };
    } else if (write.startsWith(QLatin1String("staff"))) {
        const StaffModel staff = catalogues.staff().first();
        table = QStringLiteral("staff");
        id = staff.id;
        run = [&, staff] { return goneMessage(catalogues.updateStaff(staff)); };
        held = [&] { return holds(catalogues.staff(), id); };
    } else if (write.startsWith(QLatin1String("position"))) {
        const JobPositionModel position = catalogues.jobPositions().first();
        table = QStringLiteral("job_positions");
        id = position.id;
        if (write.endsWith(QLatin1String("update")))
            run = [&, position] { return goneMessage(catalogues.updateJobPosition(position)); };
        else
            run = [&] { return goneMessage(catalogues.deleteJobPosition(id)); };
        held = [&] { return holds(catalogues.jobPositions(), id); };
    } else if (write.startsWith(QLatin1String("user"))) {
        table = QStringLiteral("users");
        id = user.id;
        if (write.endsWith(QLatin1String("update")))
            run = [&] {
                UserModel changed = user;
                changed.name += QStringLiteral(" B");
                return goneMessage(session.updateUser(changed));
            };
        else
            run = [&] { return goneMessage(session.validateAndDeleteUser(user)); };
        held = [&] { return holds(session.users(), id); };
    } else if (write.startsWith(QLatin1String("role"))) {
        // Takes the first role other than admin, so the signed-in administrator's own role is left
        // in place.
        const RolePermissionModel role = findIn(session.rolePermissions(), [](const RolePermissionModel& r) {
            return r.roleKey != QLatin1String("admin");
        });
        table = QStringLiteral("role_permissions");
        id = role.id;
        if (write.endsWith(QLatin1String("update")))
            run = [&, role] {
                RolePermissionModel changed = role;
                changed.description = QStringLiteral("Otra");
                return goneMessage(session.updateRolePermission(changed));
            };
        else
            run = [&] { return goneMessage(session.setRolePermission(id, QStringLiteral("reports"), true)); };
        held = [&] { return holds(session.rolePermissions(), id); };
    }
    // Proves that the store shows the record before it is removed; otherwise the last check would
    // pass for a record it never had. A row that matched no branch would end here too, since
    // calling an empty std::function throws.
    QVERIFY(held());
    QVERIFY(removeElsewhere(table, id));

    const QString message = run();
    QCOMPARE(message, RecordGone(table, id).message());
    // The part of the message shared by the tables tried here, whichever noun comes before it.
    QVERIFY(message.contains(QStringLiteral("ya no existe")));
    // Nothing stored in its place, and the store no longer offers it.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(table), {id}), qint64(0));
    // Checked at once, without polling: the store must have dropped the record by the time the
    // write's task has failed.
    QVERIFY(!held());
}

void GoneRecordsTest::bookingForARemovedGuestOrRoom_data()
{
    // Holds the table name, which serves both to choose the id and to build the expected message.
    QTest::addColumn<QString>("removed");
    QTest::newRow("guest") << "guests";
    QTest::newRow("room") << "rooms";
}

// The desk books a guest or a room the store still shows, which another program removed.
void GoneRecordsTest::bookingForARemovedGuestOrRoom()
{
    QFETCH(QString, removed);
    Environment env;
    auto store = loadedStore();
    // The request carries its own copies of the guest and the room, taken while both rows still
    // exist.
    const NewReservation request = bookingFor(*store);
    const QString id = removed == QLatin1String("guests") ? request.guest.id : request.room.id;
    // Clears the stays that name the room, so none still refers to it when its row is removed.
    // This comes before the count below, which would otherwise include them and no longer match at
    // the end.
    if (removed == QLatin1String("rooms"))
        exec(QStringLiteral("DELETE FROM reservations WHERE room_id = ?"), {id});
    const qint64 stays = scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
    QVERIFY(removeElsewhere(removed, id));

    QCOMPARE(goneMessage(store->createReservation(request)), RecordGone(removed, id).message());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations")), stays);
    if (removed == QLatin1String("guests"))
        QVERIFY(!holds(store->guests(), id));
    else
        QVERIFY(!holds(store->rooms(), id));
}

void GoneRecordsTest::arrivalOrDepartureOfAStayEndedMeanwhile_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("storedStatus");
    // The exact sentence for the user: it names the status by its Spanish label, not by the stored
    // key, and says which step was not carried out.
    QTest::addColumn<QString>("told"); // empty: allowed
    QTest::newRow("check-in of a cancelled stay") << "checkIn"
                                                  << "cancelled"
                                                  << "La reservación está «Cancelada»: no se registró la entrada.";
    QTest::newRow("check-in of a completed stay") << "checkIn"
                                                  << "checked_out"
                                                  << "La reservación está «Completada»: no se registró la entrada.";
    QTest::newRow("check-in of a confirmed stay") << "checkIn"
                                                  << "confirmed"
                                                  << "";
    QTest::newRow("check-out of a cancelled stay") << "checkOut"
                                                   << "cancelled"
                                                   << "La reservación está «Cancelada»: no se dio salida.";
    // The copy handed to the write dates from before the arrival, while the row says checked_in.
    // The check-out must go through, so an outdated copy alone is no reason to refuse.
    QTest::newRow("check-out of a stay in the house") << "checkOut"
                                                      << "checked_in"
                                                      << "";
}

// Another program changed the stay's status meanwhile: the write judges the stored status, tells
// the status it found, writes nothing, and the store shows the stay as stored.
void GoneRecordsTest::arrivalOrDepartureOfAStayEndedMeanwhile()
{
    QFETCH(QString, write);
    QFETCH(QString, storedStatus);
    QFETCH(QString, told);
    Environment env;
    auto store = loadedStore();
    const Reservation copy = create(*store, bookingFor(*store));
    const QString room = roomByNumber(*store, QStringLiteral("102")).status;
    // Goes straight to the database, so the store and the copy keep the status from the booking.
    exec(QStringLiteral("UPDATE reservations SET status = ? WHERE id = ?"), {storedStatus, copy.id.text()});

    QString answer = QStringLiteral("stored");
    try {
        // Only the chosen call is made, so only one write is started; the conditional works
        // because both return the same type of task.
        syncAwait(write == QLatin1String("checkIn") ? store->checkInReservation(copy)
                                                    : store->checkOutReservation(copy));
    } catch (const StaleRecord& stale) {
        answer = stale.message();
    }
    // Where the write is allowed, the status and the room may change, so the checks below apply to
    // refused writes only.
    if (told.isEmpty()) {
        QCOMPARE(answer, QStringLiteral("stored"));
        return;
    }
    QCOMPARE(answer, told);
    // The refused write must leave the status the other program stored, and not put back the one
    // from the caller's copy.
    QCOMPARE(scalar(QStringLiteral("SELECT status = ? FROM reservations WHERE id = ?"), {storedStatus, copy.id.text()}),
             qint64(1));
    QCOMPARE(scalar(QStringLiteral("SELECT status = ? FROM rooms WHERE room_number = '102'"), {room}), qint64(1));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")), qint64(0));
    // Polls, because the store may take up the stored status only after the write has already
    // failed.
    QTRY_COMPARE(reservationById(*store, copy.id).status, storedStatus);
}

TAVELO_TEST(GoneRecordsTest)
#include "GoneRecordsTest.moc"
