#pragma once

#include "clients/AiExitCondition.h"
#include "core/database/DatabaseError.h"
#include "models/CashClosing.h"
#include "models/DayRows.h"
#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Property.h"
#include "models/Reservation.h"
#include "models/RolePermissionModel.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/UserModel.h"
#include "providers/AiPromptOverrides.h"
#include "providers/BookingRules.h"
#include "providers/DatabaseUser.h"
#include "providers/ReservationDirectory.h"
#include "providers/SettingsForms.h"
#include "providers/StoreBackups.h"
#include "providers/StoreCatalogues.h"
#include "providers/StoreFigures.h"
#include "providers/StoreList.h"
#include "providers/StoreLoad.h"
#include "providers/StorePeers.h"
#include "providers/StoreRequests.h"
#include "providers/StoreSession.h"
#include "providers/StoreSettings.h"

#include <QDate>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class StaleRecord;
template <typename T> class WorkerAnswer;

#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class AiService;
namespace StoreSnapshot {
struct StayLists;
struct CatalogueLists;
} // namespace StoreSnapshot
namespace StayReload {
struct Changes;
struct Read;
} // namespace StayReload
class EvolutionService;
class ReservationSearch;
namespace OffThreadRelease {
class Pending;
class WaitingForBuilders;
} // namespace OffThreadRelease
class QTimer;
struct StayWritePlan;

// The one state store. Holds every list the screens show, the signed-in user, the property
// row and a copy of all settings; every change goes through its operations, which write
// through AppDatabase, reload what changed and emit changed(). Lives on the UI thread.
class TaveloProvider : public QObject, private DatabaseUser {
    Q_OBJECT
public:
    // `database` and the peers outlive the store.
    explicit TaveloProvider(AppDatabase& database, StorePeers peers = {}, QObject* parent = nullptr);
    ~TaveloProvider() override;

    // ---- State ----------------------------------------------------------------------------
    bool isLoading() const { return m_isLoading; }
    // Whether what signing in needs has been read: the property, the users and their roles and the
    // catalogues. During a full load this comes first, and the login form may show while the rest
    // of the lists are read.
    bool canSignIn() const { return !m_isLoading || m_signInRead; }
    // Whether what the first screens show has been read: the rooms, the guests, the settings, the
    // day's stays and payments (with the day's figures over them). During a full load the working
    // window shows from then on, while the rest of the history is read; until the load ends,
    // reservations() and payments() hold only the day's rows, and the sections that show the whole
    // history wait for it (isLoading()).
    bool firstScreensRead() const { return !m_isLoading || m_firstScreensRead; }
    // Set when the last full load stopped on an error once the file was open (a bad row, a
    // failed statement): the lists are then incomplete and must not be shown as if they were
    // all there is. Cleared by the next full load that reads everything.
    const std::optional<DatabaseOpenFailure>& loadFailure() const { return m_loadFailure; }
    const std::optional<Property>& property() const { return m_property; }
    // The property's rate, 42.5 when no property row is loaded.
    double exchangeRate() const;

    // Complete lists, in the database's order. Replaced whole by reloads.
    const QList<Room>& rooms() const { return m_rooms; }
    const QList<RoomType>& roomTypes() const { return m_roomTypes; }
    const GuestList& guests() const { return m_guests; }
    // The two large lists are held in day blocks (DayRows): a copy shares every row.
    const DayRows<Reservation>& reservations() const { return m_reservations; }
    // How the reservations list last changed when a write read only some of its rows again:
    // `base` is the identity() of the list it replaced, `checkInDates` the dates whose rows were
    // read again (all other rows are as they were). Null `base` after a complete read.
    struct ReservationsPatch {
        const void* base = nullptr;
        QStringList checkInDates;
    };
    const ReservationsPatch& lastReservationsPatch() const { return m_reservationsPatch; }
    // The same for directoryReservations() (keys: check-in dates) and payments() (keys: payment
    // dates), so that a model shows such a change row by row (SortedRowsPatch). `base` is the identity()
    // of the list replaced; null after any other replacement.
    struct RowsPatch {
        const void* base = nullptr;
        QStringList keys;
    };
    const RowsPatch& lastDirectoryPatch() const { return m_directoryPatch; }
    const RowsPatch& lastPaymentsPatch() const { return m_paymentsPatch; }
    // The reservations list with the longest stay that holds a room, counted beside the list when
    // it was read: a search by dates over it looks only at the stays that can reach the dates.
    BookingRules::StoredStays storedStays() const { return {m_reservations, m_figures->longestHold()}; }
    const DayRows<Payment>& payments() const { return m_payments; }
    const QList<CashClosing>& cashClosings() const { return m_cashClosings; }
    // Plans, seasons, tariffs, services, products, supplies, staff and job positions, with their
    // writes and the pricing lookups; its notifications reach this store's signals too.
    StoreCatalogues& catalogues() { return *m_catalogues; }
    const StoreCatalogues& catalogues() const { return *m_catalogues; }
    // The day's figures, the cash book's totals and the reports' period figures over the lists
    // above; its notifications reach this store's signals too.
    StoreFigures& figures() { return *m_figures; }
    const StoreFigures& figures() const { return *m_figures; }
    // The local API's search over reservations(), by an index that follows the list.
    ReservationSearch& reservationIndex() const { return *m_reservationIndex; }
    // The signed-in user, the users and their roles, sign-in and the rights checks, and the user
    // and role writes; its notifications reach this store's signals too.
    StoreSession& session() { return *m_session; }
    const StoreSession& session() const { return *m_session; }

    // The backup files, the schedule and its periodic check, and the backup writes; its
    // notifications reach this store's signals too.
    StoreBackups& backups() { return *m_backups; }
    const StoreBackups& backups() const { return *m_backups; }
    // The running periodic rate check.
    const QTimer* rateSyncTimer() const { return m_rateSyncTimer; }

    // The reservations directory's status filter ("all" = none) and search text. They narrow
    // only directoryReservations(); every other reader uses the complete reservations(). The
    // narrowing runs off the UI thread: directoryReservations() follows with
    // listChanged(DirectoryReservations) (at once when neither narrows anything).
    const QString& reservationFilter() const { return m_reservationFilter; }
    const QString& reservationSearch() const { return m_reservationSearch; }
    // The rows of reservations() that pass, by their places in it: no record is copied.
    const ReservationDirectory::Rows& directoryReservations() const { return m_directoryReservations; }
    void setReservationFilter(const QString& status);
    void setReservationSearch(const QString& text);
    // False while the view for the latest filter or search is still being narrowed.
    bool isDirectoryCurrent() const { return m_directoryShown == m_directoryAsk; }

    // The settings part: every stored setting, its typed getters and the settings screens' savers.
    StoreSettings& settings() { return *m_settings; }
    const StoreSettings& settings() const { return *m_settings; }
    // The clients of outside peers the store was built with (any may be missing).
    const StorePeers& peers() const { return m_peers; }
    // The gateway and AI clients; only for a store built with them.
    EvolutionService& evolutionService() const { return *m_peers.gateway; }
    AiService& aiService() const { return *m_peers.ai; }

    // ---- Full load, rate, restore -----------------------------------------------------------
    // Reads every list and the settings map on the database worker, then (re)starts the
    // timers and the background sync, and emits loaded(). Never throws; errors are logged.
    // A load asked for while another runs supersedes it (StoreLoad); this completes when the
    // newest has ended.
    QCoro::Task<void> loadAll();
    // Starts loadAll() and completes as soon as canSignIn(), or when the load ends before that
    // (a file that cannot be opened); the load goes on. What the program's start awaits.
    QCoro::Task<void> loadUntilSignIn();
    // The official USD/VES rate, saved with source bcv_oficial when above 0; none otherwise, and
    // none when the rate was changed since it was asked for (rateGeneration()): the older answer
    // is dropped.
    QCoro::Task<std::optional<double>> fetchOfficialExchangeRate();
    // The user's currency configuration: the three currencies, the source, the sync time and the
    // property's rate, stored in one transaction; memory changes only once it committed. An
    // official rate asked for before it is dropped when it arrives.
    QCoro::Task<void> saveCurrencyConfig(QString billingCurrency, QString mainCurrency, QString secondaryCurrency,
                                         QString source, double exchangeRate);
    // The hourly official-rate switch; switching it (either way) drops the answers asked for
    // before, and switching it on asks for the rate at once, without waiting.
    QCoro::Task<void> saveRateAutoSync(bool on);
    // Raised by every change of the rate made by the user (a manual save, the auto-sync switch).
    quint64 rateGeneration() const { return m_rateGeneration; }
    // Puts the backup file in place of the database (the file replaced is kept aside in the data
    // folder), then a full load. A load running meanwhile is superseded before the
    // file is replaced; when the restore fails, the file is as it was and a superseded load is
    // run again before the failure reaches the caller.
    QCoro::Task<void> restoreFromBackup(QString path);
    // One tick of the periodic rate check (also what its timer runs).
    QCoro::Task<void> runScheduledRateSync();
    // Stops the backup and rate timers; the services keep running.
    void dispose();

    // The bot's listener and local API live above the store; their state shows on screens that
    // follow changed(), which this emits.
    void announceOutsideChange() { notify(); }
    // The agent's system prompt from the settings (or the overrides) and the live lists; built
    // anew on every call, never fails.
    QString buildCompiledAiSystemPrompt(const AiPromptOverrides& overrides = {}) const;

    // ---- Settings writes that reach beyond the settings part (complete after the write; a failed
    // write throws and notifies nothing). The others are the settings part's.
    // The property row and the identity settings.
    QCoro::Task<void> updatePropertyDetails(PropertyDetails details);
    // Also asks the vendor cloud to sync now.
    QCoro::Task<void> updateDetectedTunnelUrl(QString url);

    // ---- Reservations, folio, directories --------------------------------------------------------
    // Reservation, folio, payment and receipt operations end with a reload of the lists they
    // touched (the loader stays down; the lists equal what a full load would read); directory
    // operations reload only their own list and notify once; companions and vehicles
    // only notify. Database errors reach the caller. Guest notices start after the change is
    // stored and the reload has ended, and are never awaited.

    // Lifecycle. Status operations write only the columns they change (and updated_at), so a stale
    // copy never overwrites totals or payments recorded meanwhile.
    QCoro::Task<Reservation> createReservation(NewReservation request);
    // A booking from outside (the bot, the local API): the guest and every stay that finds a room
    // in one transaction (see NewBooking). Throws StayConflict, with nothing stored, when no stay
    // can be written. Answers the stays written, in the order of `stays`.
    QCoro::Task<QList<Reservation>> book(NewBooking request);
    // The same, also answering the rooms named that the write left out. Throws StayConflict with
    // the message to tell (the rooms left out and why; why the party does not fit the others).
    QCoro::Task<BookedStays> bookStays(NewBooking request);
    // A date block: startDate is the first blocked night, endDate the day the room is free again.
    QCoro::Task<Reservation> createRoomBlock(Room room, QDateTime startDate, QDateTime endDate, QString reason);
    QCoro::Task<void> cancelOrUnblockReservation(Reservation reservation);
    QCoro::Task<void> confirmPreReservation(Reservation reservation);
    QCoro::Task<void> checkInReservation(Reservation reservation);
    // Issues the stay's invoice only when it has none yet.
    QCoro::Task<void> checkOutReservation(Reservation reservation);
    // Issues the stay's invoice and answers its number; a stay that already has one is refused
    // (std::runtime_error with the message to show).
    QCoro::Task<QString> emitInvoiceForReservation(Reservation reservation);
    // False (nothing changed) when the reservation or the room is unknown or the write fails.
    // createReservation, createRoomBlock and transferReservationRoom throw StayConflict (nothing
    // stored) when another stay or block holds the room on one of the nights.
    QCoro::Task<bool> transferReservationRoom(QString newRoomId, QString reason, QString reservationId);
    // Reloads reservations() (and the directory view) alone.
    QCoro::Task<void> refreshReservations();

    // Folio, payments, receipts and the stay's sub-records.
    QCoro::Task<void> addFolioItem(QString category, QString description, int quantity, QString reservationId,
                                   double unitPrice);
    // A bolívar payment at a rate of 0 or below is refused (std::invalid_argument with the message).
    QCoro::Task<void> addPayment(PaymentEntry entry);
    // Accepts only a path inside the payment_receipts folder of the application data.
    QCoro::Task<void> attachPaymentReceipt(QString receiptPath, QString reservationId);
    // Copies the file the user picked into the receipts folder and attaches the copy; answers its path.
    QCoro::Task<QString> attachPickedPaymentReceipt(QString pickedFilePath, QString reservationId);
    QCoro::Task<QList<FolioItem>> getFolioItems(QString reservationId);
    QCoro::Task<QList<Payment>> getReservationPayments(QString reservationId);
    QCoro::Task<QList<CompanionModel>> getCompanions(QString reservationId);
    QCoro::Task<QList<VehicleModel>> getVehicles(QString reservationId);
    QCoro::Task<void> addCompanion(CompanionModel companion);
    QCoro::Task<void> deleteCompanion(QString companionId);
    QCoro::Task<void> addVehicle(VehicleModel vehicle);
    QCoro::Task<void> deleteVehicle(QString vehicleId);

    // Rooms, guests and cash closings. Guarded deletes answer allowed (row deleted, list reloaded)
    // or a refusal with its message (nothing deleted, nothing notified).
    QCoro::Task<void> addRoom(NewRoom room);
    QCoro::Task<void> updateRoom(Room room);
    QCoro::Task<void> changeRoomStatus(QString roomId, QString status);
    QCoro::Task<DeleteValidationResult> validateAndDeleteRoom(Room room);
    // Answers the stored guest with its new id.
    QCoro::Task<Guest> addGuest(NewGuest guest);
    QCoro::Task<void> updateGuest(Guest guest);
    // Narrows directoryGuests() to the matches (every guest for a blank query); guests() stays whole.
    QCoro::Task<void> searchGuests(QString query);
    QCoro::Task<DeleteValidationResult> validateAndDeleteGuest(Guest guest);
    // The guest directory's view: the last search's result until the next full load or guest write.
    const GuestList& directoryGuests() const { return m_guestSearchResults ? *m_guestSearchResults : m_guests; }
    QCoro::Task<void> saveCashClosing(CashClosing closing);
    QCoro::Task<void> loadCashClosings();

Q_SIGNALS:
    // After every change of any kind, once.
    void changed();
    // Once for each list a write or reload replaced, before that write's changed().
    void listChanged(StoreList which);
    // Once for each settings key a saver wrote, before that saver's changed().
    void settingChanged(const QString& key);
    // After each full load that read everything, before its changed().
    void loaded();
    // During a full load, once what signing in needs has been read (canSignIn() turned true);
    // the load's own changed() still follows at its end.
    void signInReady();
    // During a full load, once what the first screens show has been read (firstScreensRead() turned
    // true), before the rest of the history is asked of the worker; its changed() follows.
    void firstScreensReady();

private:
    void notify() { Q_EMIT changed(); }
    // Announces each list, then changed().
    void announce(const QList<StoreList>& lists);
    // listChanged(which), through the part that holds that list when one does (which the store
    // repeats), so that a screen following a part alone hears of every change of its lists.
    void announceList(StoreList which);
    // Announces each key written, then the lists (if any), then changed().
    void announceSettings(const QStringList& keys, const QList<StoreList>& lists = {});
    // Announces the list of that record type (StoreReload.h).
    template <typename T>
    void announceReplaced();
    void startPeriodicRateSyncTimer();
    // The currency configuration's one transaction and its announcement (no generation raised).
    // The official rate's fetch writes as an unattended door: the schedule runs signed in or not.
    QCoro::Task<void> writeCurrencyConfig(QString billingCurrency, QString mainCurrency, QString secondaryCurrency,
                                          QString source, double exchangeRate, WriteDoor door);
    QCoro::Task<void> syncWhatsappBotMetrics(QString today);
    // Narrows directoryReservations() for the current filter and search; the newest call wins.
    QCoro::Task<void> narrowDirectory();
    // Shows the complete list as the directory view when neither filter nor search narrows it
    // (answers true; the caller announces it), else starts narrowDirectory() (answers false).
    bool showDirectoryOrNarrow();
    // Reads again what a stay write touched (StayReload.h), puts it into the lists held when the
    // answer comes and announces it; a complete load when that read fails.
    QCoro::Task<void> reloadAfterWrite(StayReload::Changes changes);
    // A change that moved a row to another day or removed it: the lists it touched read whole.
    QCoro::Task<void> readStayListsAgain(bool reservations, bool payments);
    // Writes a booking in one job, reloads what it touched and starts the guests' notices.
    QCoro::Task<BookedStays> writeAndAnnounce(StayWritePlan plan, QDateTime now, WriteDoor door);
    // Puts the days read and the write's new guests into the lists and patches the figures and
    // the directory view by them.
    void applyStayRead(StayReload::Read& read, const StayReload::Changes& changes);
    // After a burst of writes or a full load: the heap's free pages go back to the system, on the
    // pool, once the store has been quiet for a moment.
    void giveBackMemorySoon();
    void applyStay(StoreSnapshot::StayLists& stay);
    // Lets go of the large lists, and of every copy the store keeps of them, and frees them on the
    // pool: a full load that read its lists beside them would hold two generations of the history.
    QCoro::Task<void> letGoOfHistory();
    // One full load of that generation (StoreLoad) and its phases. Each phase answers false when
    // the load is to stop there: the store is gone or a newer load superseded this one.
    struct LoadRun;
    QCoro::Task<void> runLoad(quint64 generation);
    QCoro::Task<bool> loadSignIn(LoadRun& run);
    QCoro::Task<bool> loadDayLists(LoadRun& run);
    QCoro::Task<bool> loadHistory(LoadRun& run);
    QCoro::Task<bool> loadTail(LoadRun& run);
    // Ends the newest load: what it replaced is freed, the loading flag drops, every list is
    // announced and the writes stored meanwhile are read again.
    void endLoad(quint64 generation, OffThreadRelease::WaitingForBuilders& replaced);
    // After a load's wait: whether the store still exists and the load is still the newest.
    static bool loadGoesOn(const QPointer<TaveloProvider>& self, quint64 generation);
    void openSignIn();
    void endSignInWait();
    template <typename List>
    void releaseOnWorker(List old);
    // From the payments' swap to the end of a full load, replaced lists are held and then freed
    // together: freeing them meanwhile would contend with the catalogue's reading for the
    // allocator (one heap for every thread), and holding them adds nothing to the load's peak.
    // Those replaced before, while the reads build their records, the builders free
    // (OffThreadRelease); what they leave is held with these.
    void holdReleases();
    void releaseHeld();
    void applyCatalogue(StoreSnapshot::CatalogueLists& catalogue);

    // Write operations in a few shared shapes (StoreReload.h). `work` runs on the database worker.
    // work answers a list (usually read back after its write): it replaces `list`, then notify().
    template <typename T, typename Work>
    QCoro::Task<void> replaceList(QList<T>& list, Work work);
    // work answers a GuardOutcome<T>: a refusal, or `list` read back after the delete.
    template <typename T, typename Work>
    QCoro::Task<DeleteValidationResult> guardedDelete(QList<T>& list, Work work);
    // work only writes; then the reload of what it touched, or notify().
    template <typename Work>
    QCoro::Task<void> writeThenReload(StayReload::Changes changes, Work work, WriteDoor door = WriteDoor::Desk);
    template <typename Work>
    QCoro::Task<void> writeThenNotify(Work work);
    // Awaits a write's job (StoreReload.h). When it failed because a record it named is gone or
    // changed (StaleRecord), the store drops or reads again its copy first (dropStale), then the
    // failure reaches the caller.
    template <typename T> QCoro::Task<T> awaitWrite(WorkerAnswer<T> job);
    // A stay is read again (a removed one leaves the lists); a room or guest removed leaves its list.
    void dropStale(const StaleRecord& stale);

    AppDatabase& m_db;
    // The connection the last full load opened (AppDatabase::generation()); the store's jobs run
    // only on it. 0 before the first load.
    quint64 m_openedConnection = 0;
    StoreLoad m_load;
    DeskWrites m_deskWrites;
    bool m_isLoading = true;
    bool m_signInRead = false;
    bool m_firstScreensRead = false;
    // Finished when the running load has read what signing in needs (loadUntilSignIn()).
    std::shared_ptr<QPromise<void>> m_signInWait;
    std::optional<DatabaseOpenFailure> m_loadFailure;
    std::optional<Property> m_property;
    QList<Room> m_rooms;
    QList<RoomType> m_roomTypes;
    GuestList m_guests;
    DayRows<Reservation> m_reservations;
    DayRows<Payment> m_payments;
    QList<CashClosing> m_cashClosings;
    StoreCatalogues* m_catalogues;
    StoreFigures* m_figures;
    ReservationSearch* m_reservationIndex;
    QString m_reservationFilter = QStringLiteral("all");
    QString m_reservationSearch;
    ReservationDirectory::Rows m_directoryReservations;
    ReservationsPatch m_reservationsPatch;
    RowsPatch m_directoryPatch;
    RowsPatch m_paymentsPatch;
    // What the writes stored while a full load ran touched (read again when the newest ends).
    std::vector<StayReload::Changes> m_writtenDuringHistory;
    bool m_holdingReleases = false;
    std::vector<std::shared_ptr<OffThreadRelease::Pending>> m_heldReleases;
    // The newest narrowing of the directory; older ones are dropped when they end.
    quint64 m_directoryAsk = 0;
    quint64 m_directoryShown = 0;
    // m_directoryAsk as the scans on the thread pool read it, so that one overtaken stops early.
    std::shared_ptr<std::atomic<quint64>> m_directoryWanted = std::make_shared<std::atomic<quint64>>(0);
    StoreSettings* m_settings;
    StoreBackups* m_backups;
    StoreSession* m_session;
    StorePeers m_peers;
    QTimer* m_rateSyncTimer = nullptr;
    QTimer* m_memoryTrimTimer = nullptr;
    quint64 m_rateGeneration = 0;

    // ---- Reservations, folio, directories, figures
    void dropGuestSearch();
    void startChargeNotice(const QString& reservationId, const FolioItem& item);
    void startPaymentNotice(const Payment& payment);
    QString noticePropertyName() const;
    // The last guest search's result; none after a full load or a guest write.
    std::optional<GuestList> m_guestSearchResults;
    QMetaObject::Connection m_dropGuestSearchOnLoad;
};
