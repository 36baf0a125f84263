#include "providers/StoreSnapshot.h"

#include "core/database/Queries.h"
#include "core/database/SeedData.h"
#include "models/Uuid.h"
#include "providers/FastRows.h"
#include "providers/LoadedValueChecks.h"

namespace StoreSnapshot {

StayLists readRooms(const QSqlDatabase& db)
{
    StayLists lists;
    try {
        lists.property = Queries::getProperty(db);
        lists.rooms = Queries::getRooms(db);
        lists.roomTypes = Queries::getRoomTypes(db);
        // Values of the right type outside their domain fail the load like a damaged value.
        if (*lists.property)
            LoadedValueChecks::checkProperty(**lists.property);
        for (const Room& room : *lists.rooms)
            LoadedValueChecks::checkRoom(room);
        for (const RoomType& type : *lists.roomTypes)
            LoadedValueChecks::checkRoomType(type);
    } catch (...) {
        lists.error = std::current_exception();
    }
    return lists;
}

StayLists readGuests(const QSqlDatabase& db)
{
    StayLists lists;
    try {
        lists.guests = GuestList(FastRows::guests(db));
    } catch (...) {
        lists.error = std::current_exception();
    }
    return lists;
}

QList<Reservation> readReservations(const QSqlDatabase& db)
{
    return FastRows::reservations(db);
}

QList<Payment> readPayments(const QSqlDatabase& db)
{
    return FastRows::payments(db);
}

QList<UserModel> defaultUsers(const QString& now)
{
    UserModel admin;
    admin.id = newUuid();
    admin.name = QString::fromUtf8(SeedData::kBuiltInAdminName);
    admin.email = QString::fromUtf8(SeedData::kBuiltInAdminEmail);
    admin.role = QStringLiteral("admin");
    admin.isActive = true;
    admin.createdAt = now;
    admin.updatedAt = now;
    admin.isSynced = 0;

    UserModel manager = admin;
    manager.id = newUuid();
    manager.name = QStringLiteral("Andrés Pacheco (Gerente)");
    manager.email = QStringLiteral("andres.pacheco@brisolta.local");
    manager.role = QStringLiteral("manager");
    return {admin, manager};
}

CatalogueLists readCatalogue(const QSqlDatabase& db, const QString& today, const QString& now)
{
    CatalogueLists lists;
    try {
        lists.todayInvoicesCount = Queries::getTodayInvoicesCount(db, today);
        lists.todayBotContacts = Queries::getTodayWhatsappBotUniqueContactsCount(db, today);
        QList<UserModel> users = Queries::getUsers(db);
        if (users.isEmpty()) {
            for (const UserModel& user : defaultUsers(now))
                Queries::insertUser(db, user);
            users = Queries::getUsers(db);
        }
        lists.users = std::move(users);
        lists.usersWithPassword = Queries::userIdsWithPassword(db);
        lists.staff = Queries::getStaffList(db);
        lists.services = Queries::getServices(db);
        lists.supplies = Queries::getSupplies(db);
        lists.products = Queries::getProducts(db);
        lists.jobPositions = Queries::getJobPositions(db);
        lists.rolePermissions = Queries::getRolePermissions(db);
        lists.seasons = Queries::getSeasons(db);
        lists.plans = Queries::getPlans(db);
        lists.rateTariffs = Queries::getRateTariffs(db);
        lists.cashClosings = Queries::getCashClosings(db);
    } catch (...) {
        lists.error = std::current_exception();
    }
    return lists;
}

SignInLists readSignIn(const QSqlDatabase& db, const QString& today, const QString& now)
{
    SignInLists lists;
    lists.stay = readRooms(db);
    if (!lists.stay.error)
        lists.catalogue = readCatalogue(db, today, now);
    return lists;
}

} // namespace StoreSnapshot
