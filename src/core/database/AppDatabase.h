#pragma once

#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "models/BackupInfo.h"

#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The only holder of the SQLite connection. The connection is created, used and closed on
// one worker thread; every operation is posted there and awaited by the caller, so the UI
// thread never blocks on the database. A failed open caches nothing: the next request runs
// the whole opening sequence again.
class AppDatabase {
public:
    static AppDatabase& instance();

    // Ensures the database is open (runs the opening sequence on first use).
    QCoro::Task<void> database();
    // Full path of tavelo_database.db in the application-data folder; does not create it.
    static QString getDatabasePath();
    // Why the last open failed, or nothing once the file has opened. Any thread.
    std::optional<DatabaseOpenFailure> openFailure() const;
    // While set, every open fails with this failure without touching the file (the program
    // could not take its lock in the data folder). Any thread.
    void setOpenBlocked(std::optional<DatabaseOpenFailure> failure);
    // Connect options for the next opens (QSQLITE_OPEN_READONLY stands in for a read-only
    // folder in tests that run with rights to write everywhere). Empty for the program.
    void setConnectOptionsForTesting(const QString& options);
    // A statement run right after the file is opened (PRAGMA max_page_count stands in for a full
    // disk). Empty for the program.
    void setOpenStatementForTesting(const QString& statement);
    // Closes the connection; the next request reopens through the opening sequence.
    QCoro::Task<void> close();

    // Runs fn(connection) on the worker after making sure the database is open. Exceptions
    // thrown by fn (DatabaseError, RecordError …) reach the awaiting caller.
    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>;

    // Runs fn on the worker without opening the database first (restore, close).
    template <typename F>
    auto runRaw(F fn) -> QFuture<std::invoke_result_t<F>>;

    // ---- Queries: each runs its statements on the worker; the operations that write several
    // rows (plans with their items, a folio line or payment with the recomputed reservation
    // figure) run in one transaction.
    QCoro::Task<std::optional<Property>> getProperty();
    QCoro::Task<QList<RoomType>> getRoomTypes();
    QCoro::Task<QList<Room>> getRooms();
    QCoro::Task<QList<Guest>> getGuests(QString query = QString());
    QCoro::Task<QList<Reservation>> getReservations(QString search, QString status);
    QCoro::Task<QList<Payment>> getPayments(std::optional<QString> reservationId = std::nullopt);
    QCoro::Task<QList<FolioItem>> getFolioItems(QString reservationId);
    QCoro::Task<QList<CompanionModel>> getCompanions(QString reservationId);
    QCoro::Task<QList<VehicleModel>> getVehicles(QString reservationId);
    QCoro::Task<QList<UserModel>> getUsers();
    QCoro::Task<QList<StaffModel>> getStaffList(QString query = QString());
    QCoro::Task<QList<ServiceModel>> getServices();
    QCoro::Task<QList<SupplyModel>> getSupplies();
    QCoro::Task<QList<ProductModel>> getProducts();
    QCoro::Task<QList<EquipmentAsset>> getEquipmentAssets();
    QCoro::Task<QList<JobPositionModel>> getJobPositions();
    QCoro::Task<QList<RolePermissionModel>> getRolePermissions();
    QCoro::Task<QList<SeasonModel>> getSeasons();
    QCoro::Task<QList<PlanModel>> getPlans();
    QCoro::Task<QList<RateTariffModel>> getRateTariffs();
    QCoro::Task<QList<CashClosing>> getCashClosings();
    QCoro::Task<qint64> insertGuest(Guest guest);
    QCoro::Task<qint64> insertReservation(Reservation reservation);
    QCoro::Task<qint64> insertCompanion(CompanionModel companion);
    QCoro::Task<qint64> insertVehicle(VehicleModel vehicle);
    QCoro::Task<qint64> insertRoom(Room room);
    QCoro::Task<qint64> insertUser(UserModel user);
    QCoro::Task<qint64> insertStaff(StaffModel staff);
    QCoro::Task<qint64> insertService(ServiceModel service);
    QCoro::Task<qint64> insertSupply(SupplyModel supply);
    QCoro::Task<qint64> insertProduct(ProductModel product);
    QCoro::Task<qint64> insertJobPosition(JobPositionModel position);
    QCoro::Task<qint64> insertRolePermission(RolePermissionModel role);
    QCoro::Task<qint64> insertSeason(SeasonModel season);
    QCoro::Task<qint64> insertCashClosing(CashClosing closing);
    QCoro::Task<qint64> insertPlan(PlanModel plan);
    QCoro::Task<qint64> insertFolioItem(FolioItem item);
    QCoro::Task<qint64> insertPayment(Payment payment);
    QCoro::Task<void> insertInvoice(QString invoiceNumber, std::optional<QString> controlNumber, QString reservationId, QString guestName, std::optional<QString> guestDoc, double amountUsd, double amountVes, QString invoiceType);
    QCoro::Task<void> logWhatsappBotInteraction(QString phone, std::optional<QString> contactName = std::nullopt, std::optional<QString> date = std::nullopt, QString interactionType = QStringLiteral("bot_attendance"));
    QCoro::Task<void> recomputeReservationTotal(QString reservationId);
    QCoro::Task<void> recomputeReservationPaid(QString reservationId);
    QCoro::Task<int> updateProperty(Property property);
    QCoro::Task<int> updateReservation(Reservation reservation);
    QCoro::Task<int> updateGuest(Guest guest);
    QCoro::Task<int> updateRoom(Room room);
    QCoro::Task<int> updateUser(UserModel user);
    QCoro::Task<int> updateStaff(StaffModel staff);
    QCoro::Task<int> updateService(ServiceModel service);
    QCoro::Task<int> updateSupply(SupplyModel supply);
    QCoro::Task<int> updateProduct(ProductModel product);
    QCoro::Task<int> updateJobPosition(JobPositionModel position);
    QCoro::Task<int> updateRolePermission(RolePermissionModel role);
    QCoro::Task<int> updateSeason(SeasonModel season);
    QCoro::Task<int> updatePlan(PlanModel plan);
    QCoro::Task<int> updateRoomStatus(QString roomId, QString status);
    QCoro::Task<int> adjustProductStock(QString productId, double newStock);
    QCoro::Task<int> adjustSupplyStock(QString supplyId, double newStock);
    QCoro::Task<void> upsertRateTariff(RateTariffModel tariff);
    QCoro::Task<int> updateReservationStatus(QString reservationId, QString status);
    QCoro::Task<int> updateReservationCode(QString reservationId, QString code);
    QCoro::Task<int> updateReservationCodeAndStatus(QString reservationId, QString code, QString status);
    QCoro::Task<int> updateReservationRoom(QString reservationId, QString roomId, QString roomNumber);
    QCoro::Task<int> updateReservationNotes(QString reservationId, std::optional<QString> notes);
    QCoro::Task<int> updateReservationReceiptPath(QString reservationId, QString path);
    QCoro::Task<int> deleteGuest(QString id);
    QCoro::Task<int> deleteRoom(QString id);
    QCoro::Task<int> deleteUser(QString id);
    QCoro::Task<int> deleteStaff(QString id);
    QCoro::Task<int> deleteService(QString id);
    QCoro::Task<int> deleteSupply(QString id);
    QCoro::Task<int> deleteProduct(QString id);
    QCoro::Task<int> deleteJobPosition(QString id);
    QCoro::Task<int> deleteRolePermission(QString id);
    QCoro::Task<int> deleteSeason(QString id);
    QCoro::Task<int> deleteCompanion(QString id);
    QCoro::Task<int> deleteVehicle(QString id);
    QCoro::Task<int> deletePlan(QString id);
    QCoro::Task<int> getTodayInvoicesCount(QString date);
    QCoro::Task<int> getTodayWhatsappBotUniqueContactsCount(QString date);
    QCoro::Task<int> getAdminUsersCount();
    QCoro::Task<int> checkGuestMovements(QString guestId);
    QCoro::Task<int> checkRoomMovements(QString roomId);
    QCoro::Task<int> checkServiceMovements(QString serviceName);
    QCoro::Task<int> checkSupplyMovements(QString supplyId);
    QCoro::Task<int> checkProductMovements(QString productId, QString productName);
    QCoro::Task<int> countReservationsByPlan(QString planId);
    QCoro::Task<int> countReservationsBySeason(QString seasonId);
    QCoro::Task<std::optional<QString>> getUserPasswordHash(QString userId);
    QCoro::Task<int> setUserPasswordHash(QString userId, QString hash);

    // ---- Settings: key and value texts in app_settings. The secret-bearing keys
    // (CredentialStore::secretKeys()) live in the credential store instead; saving one fails
    // with CredentialStoreError when that store does not answer. Call from the UI thread.
    QCoro::Task<std::optional<QString>> getSetting(QString key);
    QCoro::Task<void> saveSetting(QString key, QString value);
    // All or nothing: the secrets first (put back if anything later fails), then every row in
    // one transaction under one timestamp.
    QCoro::Task<void> saveMultipleSettings(QMap<QString, QString> settings);
    // Every row, with the secrets read from the credential store taking precedence.
    QCoro::Task<QMap<QString, QString>> getAllSettings();

    // ---- Backups: copies of the database file in the backups folder of the application data.
    // The folder, created with its parents when missing; throws DatabaseError when that fails.
    static QString getBackupDirectoryPath();
    // Writes velmora_backup_<yyyyMMdd_HHmmss>[_<label>].db, and a copy into
    // customDestinationPath when that names an existing folder (errors there are ignored).
    QCoro::Task<BackupInfo> createDatabaseBackup(QString label, QString customDestinationPath = QString());
    // The .db, .bak and .sqlite files of the backups folder, last modified first.
    QCoro::Task<QList<BackupInfo>> getBackupList();
    // Deletes a file of the backups folder; a missing file is no error, a path elsewhere is refused.
    QCoro::Task<void> deleteBackupFile(QString path);
    // Validates the file, then swaps it in for the live database and reopens it, all in one worker
    // job. On any failure the previous database stays in place and open, and the error is thrown.
    QCoro::Task<void> restoreDatabaseBackup(QString path);

    // Worker-side helpers, valid only inside run()/runRaw() jobs.
    QSqlDatabase& openedConnection();
    void closeConnection();

private:
    AppDatabase();
    ~AppDatabase();
    void openSequence();
    void openFile(const QString& path);
    void shutdown();

    // Settings (UI thread only): clear-text secrets left in app_settings by earlier versions.
    QCoro::Task<void> moveLegacySecrets();
    bool m_movingLegacySecrets = false;
    // Set when the credential store refused; cleared by the next open (a restore).
    bool m_legacySecretsDeferred = false;

    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    // Touched only on the worker thread.
    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_open = false;

    mutable QMutex m_failureMutex;
    std::optional<DatabaseOpenFailure> m_openFailure;
    std::optional<DatabaseOpenFailure> m_openBlocked;
    QString m_testConnectOptions;
    QString m_testOpenStatement;
};

template <typename F>
auto AppDatabase::runRaw(F fn) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

template <typename F>
auto AppDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>
{
    using R = std::invoke_result_t<F, QSqlDatabase&>;
    auto future = runRaw([this, fn = std::move(fn)]() mutable -> R { return fn(openedConnection()); });
    if constexpr (std::is_void_v<R>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}
