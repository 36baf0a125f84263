#include "providers/TaveloProvider.h"

#include "clients/AiService.h"
#include "clients/BackgroundSyncService.h"
#include "clients/EvolutionService.h"
#include "clients/OfficialRateService.h"
#include "clients/ServiceLog.h"
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "core/database/SeedData.h"
#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "core/platform/MemoryTuning.h"
#include "models/Clock.h"
#include "models/RowReader.h"
#include "models/Uuid.h"
#include "providers/DatabaseJob.h"
#include "providers/DayFigures.h"
#include "providers/FastRows.h"
#include "providers/LoadedValueChecks.h"
#include "providers/PoolJob.h"
#include "providers/ReservationDirectory.h"
#include "providers/ReservationSearch.h"
#include "providers/StayReload.h"
#include "providers/StoreReload.h"
#include "providers/StoreSnapshot.h"

#include <QDebug>

#include <memory>
#include <utility>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

constexpr int kRateSyncMs = 3600 * 1000;
constexpr int kHeldReleaseDelayMs = 500;
// How long the store stays quiet after a write or a load before the heap's free pages go back.
constexpr int kMemoryTrimQuietMs = 2000;

// The first screens' rows, read before the rest of the history.
struct FirstScreenRows {
    QList<Reservation> reservations;
    DayFigures::Stays stays;
    QList<Payment> payments;
    DayFigures::Income income;
};

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

TaveloProvider::TaveloProvider(AppDatabase& database, StorePeers peers, QObject* parent)
    : QObject(parent), DatabaseUser(database, m_openedConnection, m_deskWrites), m_db(database),
      m_catalogues(new StoreCatalogues(*this, this)),
      m_figures(new StoreFigures(*this, m_rooms, m_reservations, m_payments, m_property, this)), m_peers(peers)
{
    m_settings = new StoreSettings(m_db, m_db.credentials(), m_peers.gateway, m_property, m_deskWrites, this);
    connect(m_settings, &StoreSettings::settingChanged, this, &TaveloProvider::settingChanged);
    connect(m_settings, &StoreSettings::changed, this, &TaveloProvider::changed);
    m_backups = new StoreBackups(m_db, *m_settings, this);
    connect(m_backups, &StoreBackups::listChanged, this, &TaveloProvider::listChanged);
    connect(m_backups, &StoreBackups::changed, this, &TaveloProvider::changed);
    m_session = new StoreSession(*this, *m_backups, m_peers.passwordCost, this);
    connect(m_session, &StoreSession::listChanged, this, &TaveloProvider::listChanged);
    connect(m_session, &StoreSession::changed, this, &TaveloProvider::changed);
    // The catalogues' writes reach whoever follows the store, in the same order.
    connect(m_catalogues, &StoreCatalogues::listChanged, this, &TaveloProvider::listChanged);
    connect(m_catalogues, &StoreCatalogues::changed, this, &TaveloProvider::changed);
    connect(m_figures, &StoreFigures::listChanged, this, &TaveloProvider::listChanged);
    connect(m_figures, &StoreFigures::changed, this, &TaveloProvider::changed);
    m_reservationIndex = new ReservationSearch(*this, this);
}

TaveloProvider::~TaveloProvider() = default;

double TaveloProvider::exchangeRate() const
{
    return m_property ? m_property->exchangeRate : 42.5;
}

// ---- Notifications --------------------------------------------------------------------------

void TaveloProvider::announce(const QList<StoreList>& lists)
{
    for (const StoreList list : lists)
        announceList(list);
    notify();
}

void TaveloProvider::announceList(StoreList which)
{
    if (StoreCatalogues::holds(which))
        Q_EMIT m_catalogues->listChanged(which);
    else if (StoreBackups::holds(which))
        Q_EMIT m_backups->listChanged(which);
    else if (StoreFigures::holds(which))
        Q_EMIT m_figures->listChanged(which);
    else if (StoreSession::holds(which))
        Q_EMIT m_session->listChanged(which);
    else
        Q_EMIT listChanged(which);
}

void TaveloProvider::announceSettings(const QStringList& keys, const QList<StoreList>& lists)
{
    // Through the settings part, whose notices the store repeats.
    m_settings->announceKeys(keys);
    announce(lists);
}

// ---- Full load ------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::loadUntilSignIn()
{
    // Only the store holds the promise: a store destroyed before the sign-in read is over cancels
    // it, and this wait ends then too.
    QFuture<void> ready;
    {
        auto wait = std::make_shared<QPromise<void>>();
        ready = wait->future();
        wait->start();
        m_signInWait = std::move(wait);
    }
    loadAll();
    co_await ready;
}

void TaveloProvider::openSignIn()
{
    m_signInRead = true;
    endSignInWait();
    Q_EMIT signInReady();
}

void TaveloProvider::endSignInWait()
{
    if (const std::shared_ptr<QPromise<void>> wait = std::exchange(m_signInWait, nullptr))
        wait->finish();
}

// What the phases of one full load share.
struct TaveloProvider::LoadRun {
    quint64 generation = 0;
    QString today;
    // The settings wait on the credential store, which answers on its own time: read beside the
    // lists from the sign-in phase on, taken in with the day's lists.
    std::optional<QCoro::Task<QMap<QString, QString>>> settingsRead;
    // Whether the day counters were read (the bot's own count is then synced at the end).
    bool botContactsRead = false;
};

bool TaveloProvider::loadGoesOn(const QPointer<TaveloProvider>& self, quint64 generation)
{
    return self && self->m_load.isCurrent(generation);
}

QCoro::Task<void> TaveloProvider::loadAll()
{
    QPointer<TaveloProvider> self(this);
    auto load = runLoad(m_load.begin());
    co_await std::move(load);
    if (!self)
        co_return;
    // Superseded meanwhile: done when the newest is.
    co_await m_load.settled();
}

QCoro::Task<void> TaveloProvider::runLoad(quint64 generation)
{
    QPointer<TaveloProvider> self(this);
    // What the load replaces is freed by its reads' record builders while they wait for rows.
    OffThreadRelease::WaitingForBuilders replaced;
    if (!m_load.isCurrent(generation))
        co_return;
    LoadRun run;
    run.generation = generation;
    m_load.started(generation);
    // A load superseded at its end may have left the lists it replaced held.
    if (m_holdingReleases)
        releaseHeld();
    m_isLoading = true;
    m_signInRead = false;
    m_firstScreensRead = false;
    notify();
    if (!loadGoesOn(self, generation))
        co_return;

    try {
        auto signIn = loadSignIn(run);
        if (!co_await std::move(signIn))
            co_return;
        auto dayLists = loadDayLists(run);
        if (!co_await std::move(dayLists))
            co_return;
        auto history = loadHistory(run);
        if (!co_await std::move(history))
            co_return;
        auto tail = loadTail(run);
        if (!co_await std::move(tail))
            co_return;
    } catch (const std::exception& error) {
        // A superseded load's failure (the file replaced under it) is no one's concern.
        if (!loadGoesOn(self, generation))
            co_return;
        qCWarning(lcStore()).noquote() << QStringLiteral("Error loading data: ") + errorText(error);
        // An open that failed has its own page; anything later left the lists incomplete.
        if (dynamic_cast<const DatabaseOpenError*>(&error)) {
            m_loadFailure.reset();
        } else {
            m_loadFailure =
                DatabaseOpenFailure{DatabaseOpenReason::Unloadable, AppDatabase::getDatabasePath(), errorText(error)};
            // A damaged value is named on the page as in the log: its table, row and column.
            if (const auto* record = dynamic_cast<const RecordError*>(&error))
                m_loadFailure->cause =
                    QStringLiteral("No se pudieron leer todos los datos. %1.").arg(record->message());
        }
    }
    if (!loadGoesOn(self, generation))
        co_return;
    endLoad(generation, replaced);
}

QCoro::Task<bool> TaveloProvider::loadSignIn(LoadRun& run)
{
    QPointer<TaveloProvider> self(this);
    const quint64 generation = run.generation;
    // The one place where the store opens the file (at start, after a restore, on a retry):
    // its jobs run on the connection opened here and fail once it is closed or replaced.
    co_await m_db.open();
    if (!loadGoesOn(self, generation))
        co_return false;
    m_openedConnection = m_db.generation();
    run.today = Clock::todayText();
    run.settingsRead = m_db.getAllSettings();

    // What signing in needs comes first (the open and its checks run with it, so a damaged or
    // foreign file is refused before anyone signs in); the rest is read while the login form
    // is shown.
    const QString today = run.today;
    const QString now = Clock::nowIso();
    auto signInJob =
        readJob([today, now](const QSqlDatabase& db) { return StoreSnapshot::readSignIn(db, today, now); });
    StoreSnapshot::SignInLists signIn = co_await signInJob;
    if (!loadGoesOn(self, generation))
        co_return false;
    // Each worker job reads its lists in order and stops at the first failure; what it read
    // before the failure is still applied, then the error ends the load.
    applyStay(signIn.stay);
    StoreSnapshot::rethrowIfFailed(signIn.stay.error);
    run.botContactsRead = signIn.catalogue.todayBotContacts.has_value();
    applyCatalogue(signIn.catalogue);
    StoreSnapshot::rethrowIfFailed(signIn.catalogue.error);
    openSignIn();
    co_return loadGoesOn(self, generation);
}

QCoro::Task<bool> TaveloProvider::loadDayLists(LoadRun& run)
{
    QPointer<TaveloProvider> self(this);
    const quint64 generation = run.generation;
    m_load.enter(generation, StoreLoad::Phase::DayLists);
    // The history read before (a reload) goes before the new one is read, so that the heap
    // reuses its memory instead of holding both.
    auto lettingGo = letGoOfHistory();
    co_await std::move(lettingGo);
    if (!loadGoesOn(self, generation))
        co_return false;

    const StoreLoad::Ticket ticket = m_load.ticket(generation);
    auto guestsJob = readJob([ticket](const QSqlDatabase& db) {
        return ticket.superseded() ? StoreSnapshot::StayLists() : StoreSnapshot::readGuests(db);
    });
    StoreSnapshot::StayLists guests = co_await guestsJob;
    if (!loadGoesOn(self, generation))
        co_return false;
    applyStay(guests);
    StoreSnapshot::rethrowIfFailed(guests.error);

    // The day's stays and payments, read with the same readers: what the first screens show
    // (the dashboard's figures and recent stays, the rooms, the day's cash) is then right while
    // the rest of the history is read. The writes made meanwhile are read again at the end.
    const QString today = run.today;
    auto dayJob = readJob([today](const QSqlDatabase& db) {
        FirstScreenRows day;
        day.reservations = FastRows::reservationsOfDay(db, today);
        day.stays = DayFigures::staysOf(day.reservations, today);
        day.payments = FastRows::paymentsOfDay(db, today);
        day.income = DayFigures::incomeOf(day.payments, today);
        return day;
    });
    FirstScreenRows day = co_await dayJob;
    if (!loadGoesOn(self, generation))
        co_return false;
    m_reservationsPatch = {};
    m_paymentsPatch = {};
    releaseOnWorker(std::exchange(m_reservations, std::move(day.reservations)));
    m_figures->takeStays(std::move(day.stays));
    releaseOnWorker(std::exchange(m_payments, std::move(day.payments)));
    m_figures->takeIncome(std::move(day.income));

    QMap<QString, QString> settings = co_await std::move(*run.settingsRead);
    if (!loadGoesOn(self, generation))
        co_return false;
    run.settingsRead.reset();
    m_settings->replaceAll(std::move(settings));
    // Whatever secret the settings hold is masked in every log line from now on.
    for (const QString& key : CredentialStore::secretKeys())
        ServiceLog::addSecret(m_settings->values().value(key));

    m_firstScreensRead = true;
    Q_EMIT firstScreensReady();
    if (!loadGoesOn(self, generation))
        co_return false;
    announce({StoreList::Reservations, StoreList::Payments, StoreList::Figures, StoreList::Settings});
    co_return loadGoesOn(self, generation);
}

QCoro::Task<bool> TaveloProvider::loadHistory(LoadRun& run)
{
    QPointer<TaveloProvider> self(this);
    const quint64 generation = run.generation;
    m_load.enter(generation, StoreLoad::Phase::History);
    const QString today = run.today;
    // A superseded load's reads still queued return nothing: the newer one reads it all again.
    const StoreLoad::Ticket ticket = m_load.ticket(generation);
    // The worker reads the stays in table order and goes on to the payments at once; the
    // stays are put in order and the day's figures counted on the pool meanwhile.
    // (Handed over in a shared pointer: a job's answer stays in its future too, and a list
    // shared with it would be copied whole when it is put in order.)
    auto reservationsJob = readJob([ticket](const QSqlDatabase& db) {
        if (ticket.superseded())
            return std::shared_ptr<FastRows::TableRows<Reservation>>();
        auto read = std::make_shared<FastRows::TableRows<Reservation>>(FastRows::reservationsInTableOrder(db));
        // Values of the right type but impossible fail the load here, off the UI thread.
        for (const Reservation& reservation : read->rows)
            LoadedValueChecks::checkReservation(reservation);
        return read;
    });
    // Queued at once, so that the worker reads on while the reservations are taken in.
    auto paymentsJob = readJob([today, ticket](const QSqlDatabase& db) {
        if (ticket.superseded())
            return std::make_pair(DayRows<Payment>(), DayFigures::Income());
        DayRows<Payment> list = StoreSnapshot::readPayments(db);
        for (const Payment& payment : list)
            LoadedValueChecks::checkPayment(payment);
        DayFigures::Income figures = DayFigures::incomeOf(list, today);
        return std::make_pair(std::move(list), std::move(figures));
    });
    std::shared_ptr<FastRows::TableRows<Reservation>> unordered = co_await reservationsJob;
    if (!loadGoesOn(self, generation))
        co_return false;
    QFuture<std::pair<DayRows<Reservation>, DayFigures::Stays>> ordering =
        QtConcurrent::run([unordered = std::move(unordered), today] {
            DayRows<Reservation> list = FastRows::inListOrder(std::move(*unordered));
            DayFigures::Stays figures = DayFigures::staysOf(list, today);
            return std::make_pair(std::move(list), std::move(figures));
        });
    auto reservations = co_await ordering;
    if (!loadGoesOn(self, generation)) {
        releaseOffThread(std::move(reservations.first));
        co_return false;
    }
    m_reservationsPatch = {};
    releaseOnWorker(std::exchange(m_reservations, std::move(reservations.first)));
    m_figures->takeStays(std::move(reservations.second));
    auto narrowing = narrowDirectory();
    co_await std::move(narrowing);
    if (!loadGoesOn(self, generation))
        co_return false;

    auto payments = co_await paymentsJob;
    if (!loadGoesOn(self, generation)) {
        releaseOffThread(std::move(payments.first));
        co_return false;
    }
    holdReleases();
    m_paymentsPatch = {};
    releaseOnWorker(std::exchange(m_payments, std::move(payments.first)));
    m_figures->takeIncome(std::move(payments.second));
    LoadedValueChecks::checkSettings(m_settings->values());
    co_return true;
}

QCoro::Task<bool> TaveloProvider::loadTail(LoadRun& run)
{
    QPointer<TaveloProvider> self(this);
    const quint64 generation = run.generation;
    m_load.enter(generation, StoreLoad::Phase::Tail);
    try {
        co_await m_settings->ensureAiBotApiToken();
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Error generating bot API token: ") + errorText(error);
    }
    if (!loadGoesOn(self, generation))
        co_return false;
    // The bot's own count of today's contacts, once the settings say whether the bot runs.
    if (run.botContactsRead && m_settings->aiEnableWhatsappBot())
        syncWhatsappBotMetrics(run.today);

    m_backups->applySchedule();
    StoreBackups::Listing backups = co_await StoreBackups::readList(m_db);
    if (!loadGoesOn(self, generation))
        co_return false;
    m_backups->applyList(std::move(backups));

    m_backups->startTimer();
    startPeriodicRateSyncTimer();
    if (m_settings->values().value(QStringLiteral("rate_auto_sync"), QStringLiteral("1")) == QLatin1String("1"))
        fetchOfficialExchangeRate();
    if (m_peers.sync)
        m_peers.sync->start();
    m_loadFailure.reset();
    Q_EMIT loaded();
    co_return loadGoesOn(self, generation);
}

void TaveloProvider::endLoad(quint64 generation, OffThreadRelease::WaitingForBuilders& replaced)
{
    QPointer<TaveloProvider> self(this);
    for (std::shared_ptr<OffThreadRelease::Pending>& left : replaced.end())
        m_heldReleases.push_back(std::move(left));
    releaseHeld();
    m_isLoading = false;
    m_load.end(generation);
    endSignInWait();
    // The parts' lists are announced by their part (and forwarded from there), in the same order.
    announce({kAllStoreLists.cbegin(), kAllStoreLists.cend()});
    if (!self || m_isLoading)
        return;
    // A write stored while a load ran may have been read into the day's lists only, or into a
    // history read before it: its rows are read again into the complete lists.
    std::vector<StayReload::Changes> written = std::exchange(m_writtenDuringHistory, {});
    if (!m_loadFailure) {
        for (StayReload::Changes& changes : written)
            reloadAfterWrite(std::move(changes));
    }
}

QCoro::Task<void> TaveloProvider::letGoOfHistory()
{
    if (m_reservations.isEmpty() && m_payments.isEmpty() && m_guests.isEmpty())
        co_return;
    QPointer<TaveloProvider> self(this);
    m_reservationsPatch = {};
    m_directoryPatch = {};
    m_paymentsPatch = {};
    m_directoryShown = ++m_directoryAsk; // a narrowing still running is of the old list
    m_directoryWanted->store(m_directoryAsk, std::memory_order_relaxed);
    std::vector<std::shared_ptr<OffThreadRelease::Pending>> old;
    old.push_back(OffThreadRelease::pending(std::exchange(m_directoryReservations, {})));
    old.push_back(OffThreadRelease::pending(std::exchange(m_reservations, {})));
    old.push_back(OffThreadRelease::pending(std::exchange(m_payments, {})));
    old.push_back(OffThreadRelease::pending(std::exchange(m_guests, {})));
    if (m_guestSearchResults)
        old.push_back(OffThreadRelease::pending(*std::exchange(m_guestSearchResults, std::nullopt)));
    // Whoever shows the lists lets go of its copy now (the sections that show them have been
    // dropped with the loader), so that freeing the store's frees the records themselves.
    announce({StoreList::Reservations, StoreList::DirectoryReservations, StoreList::Payments, StoreList::Guests,
              StoreList::DirectoryGuests});
    // Freed to the end before the reads start: the new lists then take the same memory, and
    // nothing else builds records meanwhile.
    QFuture<void> freed = QtConcurrent::run([old = std::move(old)]() mutable {
        for (const std::shared_ptr<OffThreadRelease::Pending>& pending : old)
            OffThreadRelease::freeHere(*pending);
        old.clear();
    });
    co_await freed;
    if (!self)
        co_return;
}

void TaveloProvider::holdReleases()
{
    m_holdingReleases = true;
}

void TaveloProvider::releaseHeld()
{
    m_holdingReleases = false;
    if (m_heldReleases.empty())
        return;
    // Freed a moment after the load's notice: the window rebuilds its section then, and every
    // block freed meanwhile would have been merged by the UI thread's next widget.
    QTimer::singleShot(kHeldReleaseDelayMs, this, [held = std::exchange(m_heldReleases, {})]() mutable {
        QThreadPool::globalInstance()->start([held = std::move(held)]() mutable {
            for (const std::shared_ptr<OffThreadRelease::Pending>& pending : held)
                OffThreadRelease::freeHere(*pending);
            held.clear();
            // The load's transient memory (the lists it replaced, its reads' buffers) goes back.
            MemoryTuning::giveBackFreePages();
        });
    });
}

void TaveloProvider::applyStay(StoreSnapshot::StayLists& stay)
{
    if (stay.property)
        m_property = std::move(*stay.property);
    if (stay.rooms)
        m_rooms = std::move(*stay.rooms);
    if (stay.roomTypes)
        m_roomTypes = std::move(*stay.roomTypes);
    if (stay.guests)
        releaseOnWorker(std::exchange(m_guests, std::move(*stay.guests)));
}

void TaveloProvider::applyCatalogue(StoreSnapshot::CatalogueLists& catalogue)
{
    if (catalogue.todayInvoicesCount)
        m_figures->setTodayInvoicesCount(*catalogue.todayInvoicesCount);
    if (catalogue.todayBotContacts)
        m_figures->setTodayBotContacts(*catalogue.todayBotContacts);
    m_session->applyLoad(std::move(catalogue.users), std::move(catalogue.usersWithPassword),
                         std::move(catalogue.rolePermissions));
    if (catalogue.cashClosings)
        m_cashClosings = std::move(*catalogue.cashClosings);
    m_catalogues->applyCatalogue(catalogue);
}

QCoro::Task<void> TaveloProvider::syncWhatsappBotMetrics(QString today)
{
    QPointer<TaveloProvider> self(this);
    try {
        if (m_peers.gateway) {
            auto sync = m_peers.gateway->syncTodayChatsFromEvolution(m_settings->whatsappInstance());
            co_await std::move(sync);
        }
        if (!self)
            co_return;
        auto countJob = readJob(
            [today](const QSqlDatabase& db) { return Queries::getTodayWhatsappBotUniqueContactsCount(db, today); });
        const int count = co_await countJob;
        if (!self)
            co_return;
        if (count != m_figures->todayBotContacts()) {
            m_figures->setTodayBotContacts(count);
            announce({StoreList::Figures});
        }
    } catch (...) {
        // The gateway or the count may fail; the load's own count stands.
    }
}

// ---- Directory view -------------------------------------------------------------------------

void TaveloProvider::setReservationFilter(const QString& status)
{
    m_reservationFilter = status;
    narrowDirectory();
}

void TaveloProvider::setReservationSearch(const QString& text)
{
    m_reservationSearch = text;
    narrowDirectory();
}

QCoro::Task<void> TaveloProvider::narrowDirectory()
{
    QPointer<TaveloProvider> self(this);
    const quint64 ask = ++m_directoryAsk;
    m_directoryWanted->store(ask, std::memory_order_relaxed);
    const QString filter = m_reservationFilter;
    const QString search = m_reservationSearch;
    ReservationDirectory::Rows narrowed;
    if (filter == QLatin1String("all") && search.trimmed().isEmpty()) {
        narrowed = m_reservations; // the complete list itself, shared
    } else {
        // Scanning the history is a worker's job; the newest request wins, and a scan it overtakes
        // stops where it is.
        PoolJob<ReservationDirectory::Rows> job(
            [all = m_reservations, filter, search, wanted = m_directoryWanted, ask] {
                return ReservationDirectory::narrow(all, filter, search, wanted.get(), ask);
            });
        co_await job.done();
        narrowed = job.take();
        if (!self || ask != m_directoryAsk) {
            releaseOffThread(std::move(narrowed));
            co_return;
        }
    }
    m_directoryPatch = {};
    releaseOnWorker(std::exchange(m_directoryReservations, std::move(narrowed)));
    m_directoryShown = ask;
    announce({StoreList::DirectoryReservations});
}

bool TaveloProvider::showDirectoryOrNarrow()
{
    if (m_reservationFilter == QLatin1String("all") && m_reservationSearch.trimmed().isEmpty()) {
        m_directoryShown = ++m_directoryAsk;
        m_directoryWanted->store(m_directoryAsk, std::memory_order_relaxed);
        m_directoryPatch = {};
        releaseOnWorker(std::exchange(m_directoryReservations, m_reservations));
        return true;
    }
    narrowDirectory();
    return false;
}

// ---- Reload after a stay write ------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::reloadAfterWrite(StayReload::Changes changes)
{
    QPointer<TaveloProvider> self(this);
    // During a full load the lists may yet be replaced by a read made before this write: its rows
    // are read again when the newest load ends.
    if (m_isLoading) {
        StayReload::Changes again;
        again.reservationIds = changes.reservationIds;
        again.paymentIds = changes.paymentIds;
        again.addedReservationIds = changes.addedReservationIds;
        again.addedPaymentIds = changes.addedPaymentIds;
        m_writtenDuringHistory.push_back(std::move(again));
    }
    try {
        // Only the days the write's rows are filed under are read; they are put into whatever
        // lists the store holds when the answer comes. Answers come in the order the worker read
        // them, so a day read later (newer) is put in after one read before it.
        auto job = readJob([changes](const QSqlDatabase& db) { return StayReload::readDays(db, changes); }, true);
        StayReload::Read read = co_await job;
        if (!self)
            co_return;
        // A row that left its day (or the file) is no change a write of the program makes: the
        // lists it touched are read whole then. During a load the lists hold only the day's rows,
        // and the load's end reads the write again.
        const bool reservationsCovered =
            m_isLoading || StayReload::readCovers(m_reservations, changes.reservationIds,
                                                  changes.addedReservationIds, read.reservationDayOf);
        const bool paymentsCovered =
            m_isLoading ||
            StayReload::readCovers(m_payments, changes.paymentIds, changes.addedPaymentIds, read.paymentDayOf);
        if (!reservationsCovered)
            read.reservationDays.clear();
        if (!paymentsCovered)
            read.paymentDays.clear();
        applyStayRead(read, changes);
        if (!reservationsCovered || !paymentsCovered) {
            auto whole = readStayListsAgain(!reservationsCovered, !paymentsCovered);
            co_await std::move(whole);
        }
        co_return;
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Error loading data: ") + errorText(error);
    }
    // The write is stored; show it through a complete load instead.
    if (self)
        co_await loadAll();
}

QCoro::Task<void> TaveloProvider::readStayListsAgain(bool reservations, bool payments)
{
    QPointer<TaveloProvider> self(this);
    if (reservations) {
        auto refresh = refreshReservations();
        co_await std::move(refresh);
        if (!self)
            co_return;
    }
    if (payments) {
        const QString today = Clock::todayText();
        auto job = readJob(
            [today](const QSqlDatabase& db) {
                DayRows<Payment> list = StoreSnapshot::readPayments(db);
                DayFigures::Income figures = DayFigures::incomeOf(list, today);
                return std::make_pair(std::move(list), std::move(figures));
            },
            true);
        auto read = co_await job;
        if (!self)
            co_return;
        m_paymentsPatch = {};
        releaseOnWorker(std::exchange(m_payments, std::move(read.first)));
        m_figures->takeIncome(std::move(read.second));
        announce({StoreList::Payments, StoreList::Figures});
    }
}

void TaveloProvider::applyStayRead(StayReload::Read& read, const StayReload::Changes& changes)
{
    QList<StoreList> lists;
    if (changes.touchesReservations()) {
        StayReload::Patched<Reservation> patch = StayReload::patched(m_reservations, read.reservationDays);
        m_figures->patchStays(patch.before, patch.after);
        m_reservationsPatch = {m_reservations.identity(), patch.days};
        DayRows<Reservation> replaced = std::exchange(m_reservations, std::move(patch.list));
        lists << StoreList::Reservations;
        // The view shown is of the list replaced, narrowed with today's filter and search, unless
        // a narrowing is still running (it started from an older list and is asked again).
        if (m_directoryShown == m_directoryAsk && m_directoryReservations.all().isSharedWith(replaced)) {
            ReservationDirectory::Rows view = ReservationDirectory::patched(
                m_directoryReservations, m_reservations, patch.days, m_reservationFilter, m_reservationSearch);
            m_directoryPatch = {m_directoryReservations.identity(), patch.days};
            m_directoryShown = ++m_directoryAsk;
            m_directoryWanted->store(m_directoryAsk, std::memory_order_relaxed);
            releaseOnWorker(std::exchange(m_directoryReservations, std::move(view)));
            lists << StoreList::DirectoryReservations;
        } else {
            narrowDirectory();
        }
        releaseOnWorker(std::move(replaced));
    }
    if (!changes.paymentIds.isEmpty()) {
        StayReload::Patched<Payment> patch = StayReload::patched(m_payments, read.paymentDays);
        m_figures->patchIncome(patch.list, patch.before, patch.after);
        m_paymentsPatch = {m_payments.identity(), patch.days};
        releaseOnWorker(std::exchange(m_payments, std::move(patch.list)));
        lists << StoreList::Payments;
    }
    if (read.rooms) {
        m_rooms = std::move(*read.rooms);
        lists << StoreList::Rooms;
    }
    // New guests go into the list held now (whatever was saved or loaded since the write): one
    // block of it is copied, the rest stays shared with the list before.
    if (!read.guests && !changes.guests && !changes.addedGuests.isEmpty())
        read.guests = StayReload::withGuests(m_guests, changes.addedGuests);
    if (read.guests) {
        releaseOnWorker(std::exchange(m_guests, std::move(*read.guests)));
        dropGuestSearch();
        lists << StoreList::Guests << StoreList::DirectoryGuests;
    }
    if (changes.touchesReservations() || !changes.paymentIds.isEmpty() || read.rooms)
        lists << StoreList::Figures;
    announce(lists);
    giveBackMemorySoon();
}

void TaveloProvider::giveBackMemorySoon()
{
    if (!m_memoryTrimTimer) {
        m_memoryTrimTimer = new QTimer(this);
        m_memoryTrimTimer->setSingleShot(true);
        m_memoryTrimTimer->setInterval(kMemoryTrimQuietMs);
        connect(m_memoryTrimTimer, &QTimer::timeout, this, [] {
            // After the lists replaced meanwhile have been freed on the pool.
            QThreadPool::globalInstance()->start([] { MemoryTuning::giveBackFreePages(); });
        });
    }
    m_memoryTrimTimer->start();
}

// ---- Timers ---------------------------------------------------------------------------------

void TaveloProvider::startPeriodicRateSyncTimer()
{
    delete m_rateSyncTimer;
    m_rateSyncTimer = new QTimer(this);
    m_rateSyncTimer->setInterval(kRateSyncMs);
    connect(m_rateSyncTimer, &QTimer::timeout, this, [this] { runScheduledRateSync(); });
    m_rateSyncTimer->start();
}

QCoro::Task<void> TaveloProvider::runScheduledRateSync()
{
    if (m_settings->values().value(QStringLiteral("rate_auto_sync"), QStringLiteral("1")) != QLatin1String("1"))
        co_return;
    qCInfo(lcStore()).noquote() << QStringLiteral("Periodic BCV exchange rate auto-sync triggered...");
    co_await fetchOfficialExchangeRate();
}

void TaveloProvider::dispose()
{
    m_backups->stopTimer();
    delete m_rateSyncTimer;
    m_rateSyncTimer = nullptr;
}

// ---- Exchange rate --------------------------------------------------------------------------

QCoro::Task<std::optional<double>> TaveloProvider::fetchOfficialExchangeRate()
{
    QPointer<TaveloProvider> self(this);
    if (!m_peers.rate)
        co_return std::nullopt;
    const quint64 asked = m_rateGeneration;
    const std::optional<double> rate = co_await m_peers.rate->fetchRate();
    if (!self || !rate || !(*rate > 0))
        co_return std::nullopt;
    // The user set the rate (or the switch) while this answer was on its way: theirs stands.
    if (asked != m_rateGeneration) {
        qCInfo(lcStore()).noquote() << QStringLiteral("Official rate answer dropped: the rate was changed since");
        co_return std::nullopt;
    }
    try {
        co_await writeCurrencyConfig(m_settings->billingCurrency(), m_settings->mainCurrency(),
                                     m_settings->secondaryCurrency(), QStringLiteral("bcv_oficial"), *rate,
                                     WriteDoor::Unattended);
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Error fetching BCV rate: ") + errorText(error);
        co_return std::nullopt;
    }
    co_return rate;
}

QCoro::Task<void> TaveloProvider::saveCurrencyConfig(QString billingCurrency, QString mainCurrency,
                                                     QString secondaryCurrency, QString source, double exchangeRate)
{
    ++m_rateGeneration;
    co_await writeCurrencyConfig(billingCurrency, mainCurrency, secondaryCurrency, source, exchangeRate,
                                 WriteDoor::Desk);
}

QCoro::Task<void> TaveloProvider::saveRateAutoSync(bool on)
{
    ++m_rateGeneration;
    QPointer<TaveloProvider> self(this);
    co_await m_settings->saveSetting(QStringLiteral("rate_auto_sync"), on ? QStringLiteral("1") : QStringLiteral("0"));
    if (self && on) {
        // Started without waiting; its rate shows through the store's notification.
        auto fetch = fetchOfficialExchangeRate();
        Q_UNUSED(fetch);
    }
}

QCoro::Task<void> TaveloProvider::writeCurrencyConfig(QString billingCurrency, QString mainCurrency,
                                                      QString secondaryCurrency, QString source, double exchangeRate,
                                                      WriteDoor door)
{
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("main_currency"), mainCurrency},
        {QStringLiteral("secondary_currency"), secondaryCurrency},
        {QStringLiteral("billing_currency"), billingCurrency},
        {QStringLiteral("exchange_rate_source"), source},
        {QStringLiteral("exchange_rate_last_sync"), Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
    };
    // The property's row as stored when the job runs, with only its rate changed: a details save
    // queued before this one keeps its fields.
    const bool withProperty = m_property.has_value();
    // Reached from the rate fetch, which nobody awaits: the store may be gone after the wait.
    QPointer<TaveloProvider> self(this);
    auto write = databaseJob(
        [values, withProperty, exchangeRate](QSqlDatabase& db) {
            Sql::Transaction transaction(db);
            for (const auto& [key, value] : values)
                Queries::writePlainSetting(db, key, value);
            std::optional<Property> written;
            if (withProperty) {
                const std::optional<Property> stored = Queries::getProperty(db);
                if (!stored)
                    throw DatabaseError(QStringLiteral("La propiedad ya no existe."));
                written = stored->copyWith(exchangeRate);
                Queries::updateProperty(db, *written);
            }
            transaction.commit();
            return written;
        },
        door);
    std::optional<Property> written = co_await write;
    if (!self)
        co_return;
    QStringList keys;
    for (const auto& [key, value] : values) {
        m_settings->keep(key, value);
        keys << key;
    }
    if (written)
        m_property = std::move(*written);
    announceSettings(keys, {StoreList::Property});
}

// ---- Restore ----------------------------------------------------------------------------------

// A restore replaces every list, so the file is put in place and then everything is read again.
QCoro::Task<void> TaveloProvider::restoreFromBackup(QString path)
{
    QPointer<TaveloProvider> self(this);
    // A load still reading stops before the file is replaced under it (its queued reads skip).
    const bool superseding = m_load.isRunning();
    const quint64 generation = m_load.begin();
    std::exception_ptr failure;
    try {
        co_await m_db.restoreDatabaseBackup(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // The file is as it was when the restore failed: read again only what a stopped load left.
    if (!failure || superseding) {
        // A load asked for during the restore read a file being replaced: this one reads it again.
        auto load = runLoad(m_load.isCurrent(generation) ? generation : m_load.begin());
        co_await std::move(load);
        if (!self)
            co_return;
    } else {
        m_load.end(generation);
    }
    co_await m_load.settled();
    if (failure)
        std::rethrow_exception(failure);
}
