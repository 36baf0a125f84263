#pragma once

#include "models/CashClosing.h"
#include "models/Guest.h"
#include "models/JobPositionModel.h"
#include "models/Payment.h"
#include "models/PlanModel.h"
#include "models/ProductModel.h"
#include "models/Property.h"
#include "models/RateTariffModel.h"
#include "models/Reservation.h"
#include "models/RolePermissionModel.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/SeasonModel.h"
#include "models/ServiceModel.h"
#include "models/StaffModel.h"
#include "models/SupplyModel.h"
#include "models/UserModel.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <exception>
#include <optional>

// The store's full load, as read on the database worker. Each reader fills its fields in the
// load's order and stops at the first failure, keeping it in `error`; the fields read before it
// are set, the rest stay empty, so the store can apply exactly what was read.
namespace StoreSnapshot {

struct StayLists {
    std::optional<std::optional<Property>> property;
    std::optional<QList<Room>> rooms;
    std::optional<QList<RoomType>> roomTypes;
    std::optional<GuestList> guests;
    std::exception_ptr error;
};

struct CatalogueLists {
    std::optional<int> todayInvoicesCount;
    std::optional<int> todayBotContacts;
    std::optional<QList<UserModel>> users;
    std::optional<QStringList> usersWithPassword;
    std::optional<QList<StaffModel>> staff;
    std::optional<QList<ServiceModel>> services;
    std::optional<QList<SupplyModel>> supplies;
    std::optional<QList<ProductModel>> products;
    std::optional<QList<JobPositionModel>> jobPositions;
    std::optional<QList<RolePermissionModel>> rolePermissions;
    std::optional<QList<SeasonModel>> seasons;
    std::optional<QList<PlanModel>> plans;
    std::optional<QList<RateTariffModel>> rateTariffs;
    std::optional<QList<CashClosing>> cashClosings;
    std::exception_ptr error;
};

// Property, rooms, room types: small, and read with what signing in needs.
StayLists readRooms(const QSqlDatabase& db);
// Every guest.
StayLists readGuests(const QSqlDatabase& db);
// Every reservation, latest check-in first; every payment, newest first. Read one job each, so
// that the store swaps each large list before the next is built and never holds two copies of
// both at once.
QList<Reservation> readReservations(const QSqlDatabase& db);
QList<Payment> readPayments(const QSqlDatabase& db);
// The day counters, the users (the built-in administrator and a manager written first when the
// table is empty, stamped `now`), then the catalogues with the roles.
CatalogueLists readCatalogue(const QSqlDatabase& db, const QString& today, const QString& now);

// What signing in needs, all of it small: readRooms(), then readCatalogue() unless the first
// failed. Read first in a full load, so the login form can show while the rest is read.
struct SignInLists {
    StayLists stay;
    CatalogueLists catalogue;
};
SignInLists readSignIn(const QSqlDatabase& db, const QString& today, const QString& now);

// The two users written into an empty users table.
QList<UserModel> defaultUsers(const QString& now);

inline void rethrowIfFailed(const std::exception_ptr& error)
{
    if (error)
        std::rethrow_exception(error);
}

} // namespace StoreSnapshot
