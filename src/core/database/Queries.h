#pragma once

#include "core/database/DatabaseError.h"
#include "models/CashClosing.h"
#include "models/CompanionModel.h"
#include "models/EquipmentAsset.h"
#include "models/FolioItem.h"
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
#include "models/VehicleModel.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Statements on the worker's connection, without transactions of their own, so that several
// of them can be composed into one transaction by a caller running on the worker
// (AppDatabase::run). AppDatabase wraps each as an awaitable operation.
namespace Queries {

// A write refused because a number in it is not finite or an amount lies beyond what an inn can
// charge, pay or stock; nothing of that write is stored. column() names the refused column.
class AmountRefused : public DatabaseError {
public:
    explicit AmountRefused(QString column)
        : DatabaseError(QStringLiteral("No se guardó: un monto no es un número válido o supera el máximo permitido "
                                       "($10,000,000 o su equivalente en bolívares)."),
                        QStringLiteral("column ") + column),
          m_column(std::move(column))
    {
    }
    const QString& column() const { return m_column; }

private:
    QString m_column;
};

// Lists
std::optional<Property> getProperty(const QSqlDatabase& db);
QList<RoomType> getRoomTypes(const QSqlDatabase& db);
QList<Room> getRooms(const QSqlDatabase& db);
QList<Guest> getGuests(const QSqlDatabase& db, const QString& query = QString());
QList<Reservation> getReservations(const QSqlDatabase& db, const QString& search, const QString& status);
QList<Payment> getPayments(const QSqlDatabase& db, const std::optional<QString>& reservationId = std::nullopt);
QList<FolioItem> getFolioItems(const QSqlDatabase& db, const QString& reservationId);
QList<CompanionModel> getCompanions(const QSqlDatabase& db, const QString& reservationId);
QList<VehicleModel> getVehicles(const QSqlDatabase& db, const QString& reservationId);
QList<UserModel> getUsers(const QSqlDatabase& db);
QList<StaffModel> getStaffList(const QSqlDatabase& db, const QString& query = QString());
QList<ServiceModel> getServices(const QSqlDatabase& db);
QList<SupplyModel> getSupplies(const QSqlDatabase& db);
QList<ProductModel> getProducts(const QSqlDatabase& db);
QList<EquipmentAsset> getEquipmentAssets(const QSqlDatabase& db);
QList<JobPositionModel> getJobPositions(const QSqlDatabase& db);
QList<RolePermissionModel> getRolePermissions(const QSqlDatabase& db);
QList<SeasonModel> getSeasons(const QSqlDatabase& db);
QList<PlanModel> getPlans(const QSqlDatabase& db);
QList<RateTariffModel> getRateTariffs(const QSqlDatabase& db);
QList<CashClosing> getCashClosings(const QSqlDatabase& db);

// Inserts (answer the new row id)
qint64 insertGuest(const QSqlDatabase& db, const Guest& guest);
qint64 insertReservation(const QSqlDatabase& db, const Reservation& reservation);
qint64 insertCompanion(const QSqlDatabase& db, const CompanionModel& companion);
qint64 insertVehicle(const QSqlDatabase& db, const VehicleModel& vehicle);
qint64 insertRoom(const QSqlDatabase& db, const Room& room);
qint64 insertUser(const QSqlDatabase& db, const UserModel& user);
qint64 insertStaff(const QSqlDatabase& db, const StaffModel& staff);
qint64 insertService(const QSqlDatabase& db, const ServiceModel& service);
qint64 insertSupply(const QSqlDatabase& db, const SupplyModel& supply);
qint64 insertProduct(const QSqlDatabase& db, const ProductModel& product);
qint64 insertJobPosition(const QSqlDatabase& db, const JobPositionModel& position);
qint64 insertRolePermission(const QSqlDatabase& db, const RolePermissionModel& role);
qint64 insertSeason(const QSqlDatabase& db, const SeasonModel& season);
qint64 insertCashClosing(const QSqlDatabase& db, const CashClosing& closing);
qint64 insertPlan(const QSqlDatabase& db, const PlanModel& plan);
qint64 insertFolioItem(const QSqlDatabase& db, const FolioItem& item);
qint64 insertPayment(const QSqlDatabase& db, const Payment& payment);
void insertInvoice(const QSqlDatabase& db, const QString& invoiceNumber, const std::optional<QString>& controlNumber,
                   const QString& reservationId, const QString& guestName, const std::optional<QString>& guestDoc,
                   double amountUsd, double amountVes, const QString& invoiceType);
void logWhatsappBotInteraction(const QSqlDatabase& db, const QString& phone,
                               const std::optional<QString>& contactName = std::nullopt,
                               const std::optional<QString>& date = std::nullopt,
                               const QString& interactionType = QStringLiteral("bot_attendance"));

// Recomputed reservation figures
void recomputeReservationTotal(const QSqlDatabase& db, const QString& reservationId);
void recomputeReservationPaid(const QSqlDatabase& db, const QString& reservationId);

// Updates, deletes and credential writes of one record by its id answer the rows changed, and throw
// RecordGone (Sql::requireChanged) when they changed none: the record is gone, nothing is written.

// Updates (answer rows changed)
int updateProperty(const QSqlDatabase& db, const Property& property);
int updateReservation(const QSqlDatabase& db, const Reservation& reservation);
int updateGuest(const QSqlDatabase& db, const Guest& guest);
int updateRoom(const QSqlDatabase& db, const Room& room);
int updateUser(const QSqlDatabase& db, const UserModel& user);
int updateStaff(const QSqlDatabase& db, const StaffModel& staff);
int updateService(const QSqlDatabase& db, const ServiceModel& service);
int updateSupply(const QSqlDatabase& db, const SupplyModel& supply);
int updateProduct(const QSqlDatabase& db, const ProductModel& product);
int updateJobPosition(const QSqlDatabase& db, const JobPositionModel& position);
int updateRolePermission(const QSqlDatabase& db, const RolePermissionModel& role);
int updateSeason(const QSqlDatabase& db, const SeasonModel& season);
int updatePlan(const QSqlDatabase& db, const PlanModel& plan);
int updateRoomStatus(const QSqlDatabase& db, const QString& roomId, const QString& status);
int adjustProductStock(const QSqlDatabase& db, const QString& productId, double newStock);
int adjustSupplyStock(const QSqlDatabase& db, const QString& supplyId, double newStock);
void upsertRateTariff(const QSqlDatabase& db, const RateTariffModel& tariff);

// Targeted reservation updates: only the named columns plus updated_at / is_synced, so a stale
// copy of the reservation never overwrites totals or payments recorded meanwhile.
int updateReservationStatus(const QSqlDatabase& db, const QString& reservationId, const QString& status);
int updateReservationCode(const QSqlDatabase& db, const QString& reservationId, const QString& code);
int updateReservationCodeAndStatus(const QSqlDatabase& db, const QString& reservationId, const QString& code,
                                   const QString& status);
int updateReservationRoom(const QSqlDatabase& db, const QString& reservationId, const QString& roomId,
                          const QString& roomNumber);
int updateReservationNotes(const QSqlDatabase& db, const QString& reservationId, const std::optional<QString>& notes);
int updateReservationReceiptPath(const QSqlDatabase& db, const QString& reservationId, const QString& path);

// Deletes (answer rows deleted)
int deleteGuest(const QSqlDatabase& db, const QString& id);
int deleteRoom(const QSqlDatabase& db, const QString& id);
int deleteUser(const QSqlDatabase& db, const QString& id);
int deleteStaff(const QSqlDatabase& db, const QString& id);
int deleteService(const QSqlDatabase& db, const QString& id);
int deleteSupply(const QSqlDatabase& db, const QString& id);
int deleteProduct(const QSqlDatabase& db, const QString& id);
int deleteJobPosition(const QSqlDatabase& db, const QString& id);
int deleteRolePermission(const QSqlDatabase& db, const QString& id);
int deleteSeason(const QSqlDatabase& db, const QString& id);
int deleteCompanion(const QSqlDatabase& db, const QString& id);
int deleteVehicle(const QSqlDatabase& db, const QString& id);
int deletePlan(const QSqlDatabase& db, const QString& id);

// Counts
int getTodayInvoicesCount(const QSqlDatabase& db, const QString& date);
int getTodayWhatsappBotUniqueContactsCount(const QSqlDatabase& db, const QString& date);
int getAdminUsersCount(const QSqlDatabase& db);
int checkGuestMovements(const QSqlDatabase& db, const QString& guestId);
int checkRoomMovements(const QSqlDatabase& db, const QString& roomId);
int checkServiceMovements(const QSqlDatabase& db, const QString& serviceName);
int checkSupplyMovements(const QSqlDatabase& db, const QString& supplyId);
int checkProductMovements(const QSqlDatabase& db, const QString& productId, const QString& productName);
int countReservationsByPlan(const QSqlDatabase& db, const QString& planId);
int countReservationsBySeason(const QSqlDatabase& db, const QString& seasonId);

// Credentials (no record maps password_hash)
std::optional<QString> getUserPasswordHash(const QSqlDatabase& db, const QString& userId);
int setUserPasswordHash(const QSqlDatabase& db, const QString& userId, const QString& hash);
// The ids of the users that have a password (the only ones who can sign in).
QStringList userIdsWithPassword(const QSqlDatabase& db);

// ---- Store operations
// Reads and writes that the store composes into its own transactions.
std::optional<Reservation> findReservation(const QSqlDatabase& db, const QString& reservationId);
std::optional<Guest> findGuest(const QSqlDatabase& db, const QString& guestId);
int countReservations(const QSqlDatabase& db);
// The stays and blocks of a room that hold it on one of the nights [in, out) ("yyyy-MM-dd"),
// through the index on (room_id, check_out_date). Pre-reservations and blocks count; cancelled
// and checked-out stays do not.
QList<Reservation> staysHoldingRoom(const QSqlDatabase& db, const QString& roomId, const QString& in,
                                    const QString& out);
// The statements of the two look-ups a booking repeats, for checking their query plans.
QString staysHoldingRoomStatement();
QString reservationCodeStatement();
bool reservationCodeExists(const QSqlDatabase& db, const QString& code);
int countInvoicesOfReservation(const QSqlDatabase& db, const QString& reservationId);
QStringList roleKeys(const QSqlDatabase& db);
std::optional<RolePermissionModel> findRolePermission(const QSqlDatabase& db, const QString& roleId);
QStringList jobPositionTitles(const QSqlDatabase& db);
// A settings row of a key that is not secret-bearing (secrets live in the credential store, so a
// secret key throws DatabaseError here).
std::optional<QString> readPlainSetting(const QSqlDatabase& db, const QString& key);
void writePlainSetting(const QSqlDatabase& db, const QString& key, const QString& value);

} // namespace Queries
