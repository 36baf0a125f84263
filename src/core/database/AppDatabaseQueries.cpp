/*
 * Turns the functions in Queries into awaitable AppDatabase methods for hotel records such as
 * guests, rooms, reservations, payments and stock. Each method wraps one Queries call in a lambda,
 * passes it to run, which supplies the database handle, and awaits the resulting job before
 * finishing its own task. The lambdas read their captured arguments and no AppDatabase member, so
 * the methods share no state here beyond the database itself. Five plan, folio and payment writes
 * also open a transaction inside their lambda. Two method calls are two separate jobs, so a caller
 * that depends on their order should await the first before starting the second.
 */
#include "core/database/AppDatabase.h"

#include "core/database/Sql.h"

// The optional passes through unchanged, so a caller has to test it before dereferencing; an empty
// one is an ordinary result here, not an error raised by this method.
QCoro::Task<std::optional<Property>> AppDatabase::getProperty()
{
    // The database handle comes in as a parameter rather than being captured. Qt ties a connection
    // to one thread, so the handle should be used inside the lambda and not stored for later. The
    // lambda temporary ends with this statement, before the await below, so the job has to own the
    // callable rather than refer to it.
    auto job = run([](QSqlDatabase& db) { return Queries::getProperty(db); });
    // The local is not used after this point, so it can be given up as an rvalue. There is no try
    // block: an exception that comes out of the await is kept in the returned task and rethrown to
    // whoever awaits that task.
    co_return co_await std::move(job);
}

QCoro::Task<QList<RoomType>> AppDatabase::getRoomTypes()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getRoomTypes(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<Room>> AppDatabase::getRooms()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getRooms(db); });
    co_return co_await std::move(job);
}

// The filter is taken by value because a coroutine may suspend and outlive the caller's statement;
// a reference parameter could dangle by then. The text is not trimmed or tested here, so an empty
// string reaches Queries as an empty string.
QCoro::Task<QList<Guest>> AppDatabase::getGuests(QString query)
{
    // Capturing by copy gives the job its own string, independent of this coroutine's parameter.
    // QString is implicitly shared, so the copy costs a reference count rather than a duplicate of
    // the text.
    auto job = run([=](QSqlDatabase& db) { return Queries::getGuests(db, query); });
    co_return co_await std::move(job);
}

// Both filters are plain strings, so swapping them still compiles. The order is search first, then
// status, and it must stay the same in the Queries call.
QCoro::Task<QList<Reservation>> AppDatabase::getReservations(QString search, QString status)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getReservations(db, search, status); });
    co_return co_await std::move(job);
}

// An absent id and an empty id are different inputs: std::nullopt and an empty string both arrive
// at Queries as they are. A plain QString argument converts implicitly into a filled optional, so
// passing an empty string does not mean passing no filter.
QCoro::Task<QList<Payment>> AppDatabase::getPayments(std::optional<QString> reservationId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getPayments(db, reservationId); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<FolioItem>> AppDatabase::getFolioItems(QString reservationId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getFolioItems(db, reservationId); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<CompanionModel>> AppDatabase::getCompanions(QString reservationId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getCompanions(db, reservationId); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<VehicleModel>> AppDatabase::getVehicles(QString reservationId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getVehicles(db, reservationId); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<UserModel>> AppDatabase::getUsers()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getUsers(db); });
    co_return co_await std::move(job);
}

// Takes a filter in the same way as getGuests, unlike getUsers, which has no argument and hence an
// empty capture list.
QCoro::Task<QList<StaffModel>> AppDatabase::getStaffList(QString query)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getStaffList(db, query); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<ServiceModel>> AppDatabase::getServices()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getServices(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<SupplyModel>> AppDatabase::getSupplies()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getSupplies(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<ProductModel>> AppDatabase::getProducts()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getProducts(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<EquipmentAsset>> AppDatabase::getEquipmentAssets()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getEquipmentAssets(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<JobPositionModel>> AppDatabase::getJobPositions()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getJobPositions(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<RolePermissionModel>> AppDatabase::getRolePermissions()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getRolePermissions(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<SeasonModel>> AppDatabase::getSeasons()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getSeasons(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<PlanModel>> AppDatabase::getPlans()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getPlans(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<RateTariffModel>> AppDatabase::getRateTariffs()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getRateTariffs(db); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<CashClosing>> AppDatabase::getCashClosings()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getCashClosings(db); });
    co_return co_await std::move(job);
}

// The job works on a snapshot of the record. Changes the caller makes to its own object after the
// call are not seen by the insert, and nothing is written back into that object; the qint64 is the
// sole thing returned.
QCoro::Task<qint64> AppDatabase::insertGuest(Guest guest)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertGuest(db, guest); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertReservation(Reservation reservation)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertReservation(db, reservation); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertCompanion(CompanionModel companion)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertCompanion(db, companion); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertVehicle(VehicleModel vehicle)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertVehicle(db, vehicle); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertRoom(Room room)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertRoom(db, room); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertUser(UserModel user)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertUser(db, user); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertStaff(StaffModel staff)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertStaff(db, staff); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertService(ServiceModel service)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertService(db, service); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertSupply(SupplyModel supply)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertSupply(db, supply); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertProduct(ProductModel product)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertProduct(db, product); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertJobPosition(JobPositionModel position)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertJobPosition(db, position); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertRolePermission(RolePermissionModel role)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertRolePermission(db, role); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertSeason(SeasonModel season)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertSeason(db, season); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertCashClosing(CashClosing closing)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertCashClosing(db, closing); });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> AppDatabase::insertPlan(PlanModel plan)
{
    // The transaction object has to live in the lambda, next to the handle it was built from, so
    // that opening, writing and committing all happen within one job. Splitting these steps over
    // several run calls would give up that grouping.
    auto job = run([=](QSqlDatabase& db) { 
        Sql::Transaction transaction(db);
        const auto result = Queries::insertPlan(db, plan);
        // Reached only if insertPlan returns normally; an exception from it skips the commit. The
        // result is stored first because the commit has to come between the write and the return.
        transaction.commit();
        return result;
    });
    co_return co_await std::move(job);
}

// The transaction covers what Queries::insertFolioItem does and nothing after it. A later
// recomputeReservationTotal call is a job of its own, outside this commit.
QCoro::Task<qint64> AppDatabase::insertFolioItem(FolioItem item)
{
    auto job = run([=](QSqlDatabase& db) { 
        Sql::Transaction transaction(db);
        const auto result = Queries::insertFolioItem(db, item);
        transaction.commit();
        return result;
    });
    co_return co_await std::move(job);
}

// Follows the same commit-then-return order as insertFolioItem, so the awaiting caller gets its
// value after commit has been called. A separate recomputeReservationPaid call is not part of this
// transaction.
QCoro::Task<qint64> AppDatabase::insertPayment(Payment payment)
{
    auto job = run([=](QSqlDatabase& db) { 
        Sql::Transaction transaction(db);
        const auto result = Queries::insertPayment(db, payment);
        transaction.commit();
        return result;
    });
    co_return co_await std::move(job);
}

// The two amounts are neighbouring doubles and can be swapped without a compiler error: passing
// 400.0 and 10.0 instead of 10.0 and 400.0 is accepted. No conversion between them happens here,
// so the caller supplies both. The optional control number and guest document are forwarded even
// when empty.
QCoro::Task<void> AppDatabase::insertInvoice(QString invoiceNumber, std::optional<QString> controlNumber, QString reservationId, QString guestName, std::optional<QString> guestDoc, double amountUsd, double amountVes, QString invoiceType)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::insertInvoice(db, invoiceNumber, controlNumber, reservationId, guestName, guestDoc, amountUsd, amountVes, invoiceType); });
    // With no co_return in the body, this await is what makes the function a coroutine. It also
    // keeps the task from finishing before the job has, which is the caller's one sign of
    // completion.
    co_await std::move(job);
}

// The date may be absent here, whereas getTodayWhatsappBotUniqueContactsCount requires one. An
// absent date is forwarded as such and not replaced with the current day in this method.
QCoro::Task<void> AppDatabase::logWhatsappBotInteraction(QString phone, std::optional<QString> contactName, std::optional<QString> date, QString interactionType)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::logWhatsappBotInteraction(db, phone, contactName, date, interactionType); });
    co_await std::move(job);
}

// Takes just the reservation id, so the caller passes no amounts and gets none back; a caller that
// wants the new figure has to read the reservation again after awaiting this.
QCoro::Task<void> AppDatabase::recomputeReservationTotal(QString reservationId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::recomputeReservationTotal(db, reservationId); });
    co_await std::move(job);
}

QCoro::Task<void> AppDatabase::recomputeReservationPaid(QString reservationId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::recomputeReservationPaid(db, reservationId); });
    co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateProperty(Property property)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateProperty(db, property); });
    co_return co_await std::move(job);
}

// Takes a whole Reservation, while the narrower methods further down, such as
// updateReservationStatus, send just the id and the values concerned. Those suit a caller that
// does not hold a current copy of the full record.
QCoro::Task<int> AppDatabase::updateReservation(Reservation reservation)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservation(db, reservation); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateGuest(Guest guest)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateGuest(db, guest); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateRoom(Room room)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateRoom(db, room); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateUser(UserModel user)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateUser(db, user); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateStaff(StaffModel staff)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateStaff(db, staff); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateService(ServiceModel service)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateService(db, service); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateSupply(SupplyModel supply)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateSupply(db, supply); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateProduct(ProductModel product)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateProduct(db, product); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateJobPosition(JobPositionModel position)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateJobPosition(db, position); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateRolePermission(RolePermissionModel role)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateRolePermission(db, role); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateSeason(SeasonModel season)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateSeason(db, season); });
    co_return co_await std::move(job);
}

// Uses a transaction like insertPlan and deletePlan, so a change to how plans are written should
// keep the three consistent.
QCoro::Task<int> AppDatabase::updatePlan(PlanModel plan)
{
    auto job = run([=](QSqlDatabase& db) { 
        Sql::Transaction transaction(db);
        const auto result = Queries::updatePlan(db, plan);
        transaction.commit();
        return result;
    });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateRoomStatus(QString roomId, QString status)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateRoomStatus(db, roomId, status); });
    co_return co_await std::move(job);
}

// The number is forwarded as given, without reading the current stock or adding to it: a call with
// 5.0 hands 5.0 to Queries. Negative values are not filtered out at this level.
QCoro::Task<int> AppDatabase::adjustProductStock(QString productId, double newStock)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::adjustProductStock(db, productId, newStock); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::adjustSupplyStock(QString supplyId, double newStock)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::adjustSupplyStock(db, supplyId, newStock); });
    co_return co_await std::move(job);
}

// Returns no value, so the caller cannot learn from the task whether a tariff was added or
// changed.
QCoro::Task<void> AppDatabase::upsertRateTariff(RateTariffModel tariff)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::upsertRateTariff(db, tariff); });
    co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateReservationStatus(QString reservationId, QString status)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservationStatus(db, reservationId, status); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateReservationCode(QString reservationId, QString code)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservationCode(db, reservationId, code); });
    co_return co_await std::move(job);
}

// Carries both values in a single job. Calling updateReservationCode and then
// updateReservationStatus would make two jobs, with room for other work between them.
QCoro::Task<int> AppDatabase::updateReservationCodeAndStatus(QString reservationId, QString code, QString status)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservationCodeAndStatus(db, reservationId, code, status); });
    co_return co_await std::move(job);
}

// The room id and room number are independent arguments and are not matched against each other
// here, so the caller must pass a pair that belongs to the same room.
QCoro::Task<int> AppDatabase::updateReservationRoom(QString reservationId, QString roomId, QString roomNumber)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservationRoom(db, reservationId, roomId, roomNumber); });
    co_return co_await std::move(job);
}

// Absent notes and empty notes stay distinct on the way to Queries, so callers should choose
// deliberately between std::nullopt and an empty string.
QCoro::Task<int> AppDatabase::updateReservationNotes(QString reservationId, std::optional<QString> notes)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservationNotes(db, reservationId, notes); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::updateReservationReceiptPath(QString reservationId, QString path)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::updateReservationReceiptPath(db, reservationId, path); });
    co_return co_await std::move(job);
}

// Does not call checkGuestMovements itself. A caller that wants that answer before deleting has to
// await the check first and decide on its result.
QCoro::Task<int> AppDatabase::deleteGuest(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteGuest(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteRoom(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteRoom(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteUser(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteUser(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteStaff(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteStaff(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteService(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteService(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteSupply(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteSupply(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteProduct(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteProduct(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteJobPosition(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteJobPosition(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteRolePermission(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteRolePermission(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteSeason(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteSeason(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteCompanion(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteCompanion(db, id); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::deleteVehicle(QString id)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::deleteVehicle(db, id); });
    co_return co_await std::move(job);
}

// The id is captured by copy, and the delete is committed before its int result leaves the lambda.
QCoro::Task<int> AppDatabase::deletePlan(QString id)
{
    auto job = run([=](QSqlDatabase& db) { 
        Sql::Transaction transaction(db);
        const auto result = Queries::deletePlan(db, id);
        transaction.commit();
        return result;
    });
    co_return co_await std::move(job);
}

// The day comes from the caller, despite the name: no clock is read here. The text must be in the
// form that Queries compares against.
QCoro::Task<int> AppDatabase::getTodayInvoicesCount(QString date)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getTodayInvoicesCount(db, date); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::getTodayWhatsappBotUniqueContactsCount(QString date)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getTodayWhatsappBotUniqueContactsCount(db, date); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::getAdminUsersCount()
{
    auto job = run([](QSqlDatabase& db) { return Queries::getAdminUsersCount(db); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::checkGuestMovements(QString guestId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::checkGuestMovements(db, guestId); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::checkRoomMovements(QString roomId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::checkRoomMovements(db, roomId); });
    co_return co_await std::move(job);
}

// Takes the service name, whereas deleteService takes an id. Both are QString, so passing the
// wrong one compiles and simply looks up the wrong text.
QCoro::Task<int> AppDatabase::checkServiceMovements(QString serviceName)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::checkServiceMovements(db, serviceName); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::checkSupplyMovements(QString supplyId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::checkSupplyMovements(db, supplyId); });
    co_return co_await std::move(job);
}

// Needs both the id and the name of the product, in that order, unlike checkSupplyMovements, which
// takes an id alone.
QCoro::Task<int> AppDatabase::checkProductMovements(QString productId, QString productName)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::checkProductMovements(db, productId, productName); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::countReservationsByPlan(QString planId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::countReservationsByPlan(db, planId); });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppDatabase::countReservationsBySeason(QString seasonId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::countReservationsBySeason(db, seasonId); });
    co_return co_await std::move(job);
}

// An empty optional has to be handled before the hash is used. The method returns the stored text
// and does no comparison with a password.
QCoro::Task<std::optional<QString>> AppDatabase::getUserPasswordHash(QString userId)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::getUserPasswordHash(db, userId); });
    co_return co_await std::move(job);
}

// Forwards the string exactly as received. No hashing takes place in this method, so the caller
// must have computed the hash beforehand.
QCoro::Task<int> AppDatabase::setUserPasswordHash(QString userId, QString hash)
{
    auto job = run([=](QSqlDatabase& db) { return Queries::setUserPasswordHash(db, userId, hash); });
    co_return co_await std::move(job);
}
