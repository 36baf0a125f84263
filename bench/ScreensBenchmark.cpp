// The real main window, offscreen, on a generated history (ten years, or 2x / 4x with --size):
// - start-up: the file's open with its integrity check alone; from the window's creation (database
//   closed) until the store can sign in (what the splash covers) and until the login form is
//   painted (the splash's 1.5 s included), after the program last ended cleanly (no whole-file
//   check) and after a close that left no stamp (the check, as after a crash); a sign-in with the password check until the working
//   page is painted (no splash in it); a first payment made while the history is still arriving;
// - the UI thread's CPU time per change (payment, new stay, check-in, status change) with each
//   section shown, and its longest stall: the most UI-thread CPU time an event posted to the UI
//   thread waited before it was handled (nested event loops handle it too, as they handle input);
// - a payment from the call until the dashboard has painted it; a status chip and a report preset;
// - the reservations and guest directories shown and searched keystroke by keystroke, and a search
//   typed fast into the reservations (the UI thread's work and longest stall);
// - the process's resident memory once signed in and after a full load.
// Every figure is one printed line, so that runs can be compared line by line.

#include "HistoryGenerator.h"

#include "core/database/AppDatabase.h"
#include "core/platform/MemoryTuning.h"
#include "providers/GuestTableModel.h"
#include "providers/StoreList.h"
#include "providers/StoreRequests.h"
#include "providers/TaveloProvider.h"
#include "screens/AppServices.h"
#include "screens/GuestsScreen.h"
#include "screens/LoginScreen.h"
#include "screens/MainLayout.h"
#include "screens/MainWindow.h"
#include "screens/ReservationsScreen.h"
#include "support/LayoutProbe.h"
#include "widgets/StatCard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What a user feels as a freeze. A probe thread looks at the UI thread's CPU clock every
// millisecond; when the thread has been working, it posts an event to it, stamped with that clock,
// unless one is still waiting. The UI thread's CPU time from the post until the event is handled
// is how long input would have waited. Events handled by a nested event loop (a dialog's, a wait
// inside a coroutine) count as handled, since input is handled there too. An idle UI thread gets
// no events from the probe, so the probe adds nothing to the CPU time measured.
//
// Time the UI thread spends blocked (on the allocator's lock, another lock, page faults it waits
// for) is not CPU time, though input waits through it as well. Beside the CPU probe, a heartbeat:
// whenever the UI thread is not asleep in its event loop, an event stamped with the wall clock is
// posted to it (one at a time), and its lateness when handled is the stall in wall time. An idle
// thread, asleep in the event loop, gets no heartbeat either.
class StallProbe : public QObject {
public:
    static constexpr QEvent::Type kPing = QEvent::Type(QEvent::User + 77);
    static constexpr QEvent::Type kBeat = QEvent::Type(QEvent::User + 78);

    StallProbe()
    {
        pthread_getcpuclockid(pthread_self(), &m_uiClock);
        // Asleep from the moment the event loop is about to wait until the next event is handled
        // (awake()); the dispatcher's own awake signal does not come after every wait.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { m_uiAsleep = true; });
        m_thread = std::thread([this] { run(); });
    }
    ~StallProbe() override
    {
        m_stop = true;
        m_thread.join();
    }

    // The UI thread handles an event.
    void awake() { m_uiAsleep = false; }
    void reset()
    {
        m_longestNs = 0;
        m_longestWallNs = 0;
    }
    void note(double ms) { m_longestNs = std::max<qint64>(m_longestNs, qint64(ms * 1e6)); }
    double longestMs() const { return double(m_longestNs.load()) / 1e6; }
    double longestWallMs() const { return double(m_longestWallNs.load()) / 1e6; }

    bool event(QEvent* event) override
    {
        if (event->type() == kBeat) {
            const qint64 late = wallNs() - m_beatPostedAt.load();
            if (late > m_longestWallNs)
                m_longestWallNs = late;
            m_beatInFlight = false;
            return true;
        }
        if (event->type() != kPing)
            return QObject::event(event);
        const qint64 waited = uiCpuNs() - m_postedAt.load();
        if (waited > m_longestNs)
            m_longestNs = waited;
        m_inFlight = false;
        return true;
    }

private:
    qint64 uiCpuNs() const
    {
        timespec now{};
        clock_gettime(m_uiClock, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    static qint64 wallNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void run()
    {
        qint64 seen = uiCpuNs();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!m_uiAsleep && !m_beatInFlight) {
                m_beatInFlight = true;
                m_beatPostedAt = wallNs();
                QCoreApplication::postEvent(this, new QEvent(kBeat), Qt::HighEventPriority);
            }
            const qint64 now = uiCpuNs();
            if (now - seen > 100000 && !m_inFlight) {
                m_inFlight = true;
                m_postedAt = now;
                QCoreApplication::postEvent(this, new QEvent(kPing), Qt::HighEventPriority);
            }
            seen = now;
        }
    }

    clockid_t m_uiClock{};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_inFlight{false};
    std::atomic<qint64> m_postedAt{0};
    std::atomic<qint64> m_longestNs{0};
    std::atomic<bool> m_uiAsleep{false};
    std::atomic<bool> m_beatInFlight{false};
    std::atomic<qint64> m_beatPostedAt{0};
    std::atomic<qint64> m_longestWallNs{0};
};

// Watches paints after a change; with TAVELO_BENCH_PROFILE set, sums the CPU time per receiver
// class and event type of the events handled at the outermost level.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (receiver != m_probe.get() && receiver != m_ignored)
            ++m_activity;
        // The database worker's jobs come through here too, on the worker's thread. Only the UI
        // thread's events are timed and nested: a job the worker was running made every UI event
        // look nested, so a paint counted only once that job ended.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_probe)
            m_probe->awake();
        const bool outermost = m_depth == 0;
        const bool profiled = m_profile && outermost;
        // Read before the event: a deferred delete takes the receiver with it.
        const char* receiverClass = profiled ? receiver->metaObject()->className() : nullptr;
        const int eventType = int(event->type());
        const bool watchedPaint = m_watchPaint && eventType == QEvent::Paint && receiver == m_paintTarget;
        const double started = profiled ? threadCpuMs() : 0.0;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (profiled) {
            const QString key = QString::fromLatin1(receiverClass) + u':' + QString::number(eventType);
            const double spent = threadCpuMs() - started;
            m_spentBy[key] += spent;
            if (spent > m_longestEvent.first)
                m_longestEvent = {spent, key};
        }
        if (!m_watchedName.isEmpty() && m_paintedAt < 0) {
            // The first paint of the named widget ends with the outermost event it was painted in,
            // after the widgets inside it.
            if (eventType == QEvent::Paint && receiver->objectName() == m_watchedName)
                m_sawWatched = true;
            if (m_sawWatched && outermost)
                m_paintedAt = m_wall.nsecsElapsed();
        }
        if (m_watchPaint && m_paintedAt < 0) {
            // A watched label counts once it has been painted with a text other than the one it had
            // before the change, wherever that paint happened (a repaint may be handled inside the
            // very event that announced the change).
            if (watchedPaint && m_paintTarget->text() != m_staleText)
                m_paintedAt = m_wall.nsecsElapsed();
            else if (!m_paintTarget && outermost && eventType == QEvent::UpdateRequest)
                m_paintedAt = m_wall.nsecsElapsed();
        }
        return result;
    }

    void startProbe() { m_probe = std::make_unique<StallProbe>(); }
    // Events handled so far, the probe's and those of `ignored` (the settling timer) left out.
    quint64 activity() const { return m_activity.load(); }
    void ignore(QObject* ignored) { m_ignored = ignored; }
    void stopProbe() { m_probe.reset(); }

    void startWatch()
    {
        if (m_probe)
            m_probe->reset();
        m_paintedAt = -1;
        m_wall.start();
    }
    void noteStall(double ms)
    {
        if (m_probe)
            m_probe->note(ms);
    }
    double longest() const { return m_probe ? m_probe->longestMs() : 0.0; }
    double longestWall() const { return m_probe ? m_probe->longestWallMs() : 0.0; }
    // Wall time of the end of the first paint of the window after `watchPaints(true)`, -1 when
    // none; with `label`, of the first paint of that label showing a text other than its present one.
    void watchPaints(bool on, QLabel* label = nullptr)
    {
        m_watchPaint = on;
        m_paintTarget = on ? label : nullptr;
        m_staleText = m_paintTarget ? m_paintTarget->text() : QString();
        m_paintedAt = -1;
    }
    // Wall time of the end of the first paint of the widget named `objectName` (which may not
    // exist yet) since startWatch(), as paintedAtMs(); an empty name stops watching.
    void watchPaintOf(const QString& objectName)
    {
        m_watchedName = objectName;
        m_sawWatched = false;
        m_paintedAt = -1;
    }
    double paintedAtMs() const { return m_paintedAt < 0 ? -1.0 : double(m_paintedAt) / 1e6; }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }

    // With TAVELO_BENCH_PROFILE set, the CPU time per receiver class and event type is summed and
    // printed per figure (to find what a change costs).
    void printProfile(const char* what)
    {
        if (!m_profile)
            return;
        QList<QPair<double, QString>> sorted;
        for (auto it = m_spentBy.cbegin(); it != m_spentBy.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        std::printf("profile %s:", what);
        for (qsizetype i = 0; i < std::min<qsizetype>(6, sorted.size()); ++i)
            std::printf(" %s=%.1f", qPrintable(sorted.at(i).second), sorted.at(i).first);
        std::printf(" longest_event=%s:%.1f\n", qPrintable(m_longestEvent.second), m_longestEvent.first);
        m_spentBy.clear();
        m_longestEvent = {};
    }

private:
    bool m_profile = qEnvironmentVariableIsSet("TAVELO_BENCH_PROFILE");
    QHash<QString, double> m_spentBy;
    QPair<double, QString> m_longestEvent;
    int m_depth = 0;
    bool m_watchPaint = false;
    QPointer<QLabel> m_paintTarget;
    QString m_watchedName;
    bool m_sawWatched = false;
    QString m_staleText;
    qint64 m_paintedAt = -1;
    QElapsedTimer m_wall;
    std::unique_ptr<StallProbe> m_probe;
    QObject* m_ignored = nullptr;
    std::atomic<quint64> m_activity{0};
};

TimedApplication* g_app = nullptr;

struct Sample {
    double cpu = 0;
    double stall = 0;
    double shown = -1;     // wall ms until the watched label was painted with its new text
    double announced = -1; // wall ms until the change was announced
    double wall = 0;       // longest stall in wall time (the heartbeat's lateness)
};

// Handles events until `done` and then until nothing happened for `quietMs`. The thread sleeps in
// the event loop between events, as the program's does (polling would add its own CPU time).
void settle(const std::function<bool()>& done, int quietMs = 80, int limitMs = 30000)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QTimer wake;
    wake.setSingleShot(true);
    g_app->ignore(&wake);
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    quint64 seen = g_app->activity();
    while (total.elapsed() < limitMs) {
        if (g_app->activity() != seen) {
            seen = g_app->activity();
            quiet.restart();
        }
        if (done() && quiet.elapsed() >= quietMs)
            break;
        // Wake up when the quiet time would be over; while waiting for `done`, its event wakes us.
        const qint64 left = quietMs - quiet.elapsed();
        wake.start(int(left > 0 ? left : 50));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // As the program's event loop does between events. Without it, the watchers of awaited
        // jobs stayed to the end of the run with the lists they answered (a full history each).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    g_app->ignore(nullptr);
}

// UI-thread CPU from `start` until the change is announced (`changed()`) and the screens are quiet.
// With `shownBy`, also the wall time until that label was painted with its new text.
Sample measureChange(TaveloProvider& store, const std::function<void()>& start, QLabel* shownBy = nullptr)
{
    settle([] { return true; }, 40);
    bool announced = false;
    double announcedAt = -1;
    const QMetaObject::Connection connection =
        QObject::connect(&store, &TaveloProvider::changed, &store, [&announced, &announcedAt] {
            if (!announced)
                announcedAt = g_app->wallMs();
            announced = true;
        });
    g_app->startWatch();
    // Watched from the call: the screens repaint in answer to the notice, and this connection,
    // made last, runs after theirs.
    g_app->watchPaints(shownBy != nullptr, shownBy);
    const double cpu0 = threadCpuMs();
    start();
    g_app->noteStall(threadCpuMs() - cpu0);
    settle([&announced] { return announced; });
    Sample sample;
    sample.cpu = threadCpuMs() - cpu0;
    sample.stall = g_app->longest();
    sample.shown = shownBy ? g_app->paintedAtMs() : -1;
    sample.announced = announcedAt;
    sample.wall = g_app->longestWall();
    g_app->watchPaints(false);
    QObject::disconnect(connection);
    return sample;
}

Sample measureInteraction(const std::function<void()>& start, const std::function<bool()>& done = [] { return true; })
{
    settle([] { return true; }, 40);
    g_app->startWatch();
    const double cpu0 = threadCpuMs();
    start();
    g_app->noteStall(threadCpuMs() - cpu0);
    settle(done);
    Sample sample{threadCpuMs() - cpu0, g_app->longest(), -1};
    sample.wall = g_app->longestWall();
    return sample;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.cbegin(), values.cend());
}

// One `ui_thread_ms` line: `what` names the figure ("section=dashboard change=payment",
// "action=status_chip"); the median of the samples' CPU time, the longest of their stalls in CPU
// time (`max`) and in wall time (`wall_max`).
void printUiLine(const std::string& what, int size, const std::vector<Sample>& samples)
{
    std::vector<double> cpu, stall, wall;
    for (const Sample& s : samples) {
        cpu.push_back(s.cpu);
        stall.push_back(s.stall);
        wall.push_back(s.wall);
    }
    std::printf("ui_thread_ms %s size=%d median=%.1f max=%.1f wall_max=%.1f\n", what.c_str(), size, median(cpu),
                maximum(stall), maximum(wall));
    std::fflush(stdout);
}

// The window's clients of outside services, at the sandbox's closed port; made once and kept to
// the end of the program, past every window.
AppServices& benchServices()
{
    static AppServices* services = [] {
        AppServices::Options options;
        options.rateBase = QUrl(benchClosedAddress());
        options.gateway = std::make_pair(benchClosedAddress(), QString::fromLatin1(kBenchGatewayKey));
        options.cloudBase = benchClosedAddress() + QStringLiteral("/admin/api");
        options.localApi = benchLocalApi();
        return new AppServices(benchDatabase(), options);
    }();
    return *services;
}

MainLayout::Hooks quietHooks()
{
    MainLayout::Hooks hooks = MainLayout::Hooks::defaults(benchServices().updates());
    hooks.checkForUpdates = []() -> QCoro::Task<std::optional<AppVersionInfo>> { co_return std::nullopt; };
    hooks.showUpdateDialog = [](QWidget*, const AppVersionInfo&) {};
    return hooks;
}

// The process's resident memory now, in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

bool waitFor(const std::function<bool()>& condition, int limitMs = 120000)
{
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (waited.elapsed() > limitMs)
            return false;
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Shows a section as a click in the sidebar does. Called outside any event, the replaced section's
// deleteLater() would wait for an event loop that never runs here: the hidden screen would stay
// and keep following the store. The deferred deletes are run here, as the event loop would.
void navigate(MainLayout& layout, int index)
{
    layout.onNavigate(index);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page the window shows, found as the tests find it (by the pages' object names).
bool onPage(MainWindow& window, MainLayout::Page page)
{
    MainLayout* layout = window.mainLayout();
    return layout && layout->isVisible() && LayoutProbe::onPage(layout, page);
}

// The shown section's screen, by its object name. navigate() has run the replaced one's
// deferred delete, so one at most is left.
QWidget* sectionScreen(MainLayout& layout, const QString& name)
{
    QWidget* screen = layout.findChild<QWidget*>(name);
    if (!screen)
        qFatal("bench: no %s in the content area", qPrintable(name));
    return screen;
}

// Start-up as the program does it (default timings), the database closed first so that its open
// and checks count. Returns the window, signed in and on the working page.
void payOnce(TaveloProvider& store);

// A payment of $10 on `stay`; `done` is set once the store has shown it (or refused it).
// A payment, and the time on `clock` when it has ended (the store shows it then): taken when it
// ends, not when the caller next looks, which may be after the sign-in.
QCoro::Task<void> payAndMark(TaveloProvider& store, QString stay, const QElapsedTimer* clock, bool* done, double* endedMs)
{
    try {
        auto task = store.addPayment(
            PaymentEntry{stay, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 10.0, 10.0, 1.0});
        co_await std::move(task);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench: the payment failed: %s\n", error.what());
    }
    *endedMs = double(clock->nsecsElapsed()) / 1e6;
    *done = true;
}

const QString kBenchPassword = QStringLiteral("Clave-de-prueba-2024");

// The window made as the program makes it, once the machine has settled, with `timer` started and
// the login form's first paint watched. Both pages count once painted, wherever that paint happens:
// a page can be painted in the very events that put it up.
std::unique_ptr<MainWindow> startWindow(QElapsedTimer& timer)
{
    settle([] { return true; }, 100);
    g_app->startWatch();
    g_app->watchPaintOf(QStringLiteral("loginScreen"));
    timer.start();
    MainWindow::Options options;
    options.hooks = quietHooks();
    return std::make_unique<MainWindow>(benchServices(), options);
}

// The start-up after the program last ended cleanly (the database's close at the program's end
// stamps the file, and an open that finds it so skips the whole-file check): until the store can
// sign in and until the login form is painted.
void startUpAfterCleanEnd(int size, int runs)
{
    std::vector<double> signInReady, login;
    for (int run = 0; run < runs; ++run) {
        QCoro::waitFor(benchDatabase().close());
        {
            // A run of the program on the file that ends as the program ends: its database is
            // destroyed, not merely closed.
            AppDatabase ended(benchDatabase().credentials());
            QCoro::waitFor(ended.open());
        }
        QElapsedTimer timer;
        auto window = startWindow(timer);
        double readyAt = -1;
        QObject::connect(&window->provider(), &TaveloProvider::signInReady, &window->provider(),
                         [&readyAt, &timer] { readyAt = double(timer.nsecsElapsed()) / 1e6; });
        window->resize(1280, 800);
        window->show();
        if (!waitFor([&] { return onPage(*window, MainLayout::Page::Login) && g_app->paintedAtMs() >= 0; }))
            qFatal("bench: no login page");
        login.push_back(g_app->paintedAtMs());
        g_app->watchPaintOf(QString());
        if (!waitFor([&readyAt] { return readyAt >= 0; }))
            qFatal("bench: the store never became ready to sign in");
        signInReady.push_back(readyAt);
        if (!waitFor([&window] { return !window->provider().isLoading(); }))
            qFatal("bench: the load did not end");
        window.reset();
        settle([] { return true; }, 100);
    }
    std::printf("startup_ms stage=sign_in_ready after=clean_end size=%d median=%.0f max=%.0f\n", size,
                median(signInReady), maximum(signInReady));
    std::printf("startup_ms stage=login after=clean_end size=%d median=%.0f max=%.0f\n", size, median(login),
                maximum(login));
    std::fflush(stdout);
}

std::unique_ptr<MainWindow> startUp(int size, int runs)
{
    startUpAfterCleanEnd(size, runs);
    std::vector<double> opens, signInReady, login, work, duringHistory;
    double firstWrite = -1, secondWrite = -1, signedInMb = 0, afterReloadMb = 0;
    std::unique_ptr<MainWindow> window;
    // Start-up 0 is the program's first, whose first write is timed after the load (with no write
    // during it) and whose memory is read; its start-up figures are not counted. Every start-up
    // after it is counted in each line alike, whatever the number of runs.
    for (int run = 0; run <= runs; ++run) {
        window.reset();
        QCoro::waitFor(benchDatabase().close());
        // As after a crash: no stamp of a clean end beside the file, whatever closed it last.
        QFile::remove(AppDatabase::getDatabasePath() + QStringLiteral(".closed"));
        // The open alone, with its integrity check (it reads the whole file), then closed again so
        // that the window's own start-up opens it as the program does.
        {
            QElapsedTimer opening;
            opening.start();
            QCoro::waitFor(benchDatabase().open());
            if (run > 0)
                opens.push_back(double(opening.nsecsElapsed()) / 1e6);
            QCoro::waitFor(benchDatabase().close());
            QFile::remove(AppDatabase::getDatabasePath() + QStringLiteral(".closed"));
        }
        QElapsedTimer timer;
        window = startWindow(timer);
        // Both connections capture this run's locals: cut before the run ends (the window's later
        // loads emit the same signals).
        double readyAt = -1;
        const QMetaObject::Connection noteReady =
            QObject::connect(&window->provider(), &TaveloProvider::signInReady, &window->provider(),
                             [&readyAt, &timer] { readyAt = double(timer.nsecsElapsed()) / 1e6; });
        // A payment made as soon as the first screens are read, while the rest of the history is
        // still to come (as the bot or the API may write; after the first start-up, whose first
        // write is timed apart below): until it is shown.
        bool paid = false;
        double paidAtMs = -1;
        std::optional<QCoro::Task<void>> payment;
        QElapsedTimer paying;
        QMetaObject::Connection payingAtFirstScreens;
        if (run > 0) {
            payingAtFirstScreens = QObject::connect(&window->provider(), &TaveloProvider::firstScreensReady, &window->provider(),
                             [&payment, &paid, &paidAtMs, &paying, &store = window->provider()] {
                                 if (payment || store.reservations().isEmpty())
                                     return;
                                 paying.start();
                                 payment = payAndMark(store, store.reservations().at(store.reservations().size() / 2).id,
                                                      &paying, &paid, &paidAtMs);
                             });
        }
        window->resize(1280, 800);
        window->show();
        if (!waitFor([&] { return onPage(*window, MainLayout::Page::Login) && g_app->paintedAtMs() >= 0; }))
            qFatal("bench: no login page");
        if (run > 0)
            login.push_back(g_app->paintedAtMs());
        QObject::disconnect(noteReady);
        if (run > 0)
            signInReady.push_back(readyAt);

        TaveloProvider& store = window->provider();
        std::optional<UserModel> admin;
        for (const UserModel& user : store.session().users()) {
            if (user.role == QLatin1String("admin") || !admin)
                admin = user;
        }
        if (!store.session().hasPassword(admin->id))
            QCoro::waitFor(store.session().setUserPassword(admin->id, kBenchPassword));
        settle([] { return true; }, 100);
        // Signed in as at the form: the stored hash read and checked on the pool, then the working
        // page painted.
        g_app->startWatch();
        g_app->watchPaintOf(QStringLiteral("workPage"));
        auto signingIn = store.session().login(admin->email, kBenchPassword);
        if (!waitFor([&] { return onPage(*window, MainLayout::Page::Work) && g_app->paintedAtMs() >= 0; }))
            qFatal("bench: no working page (the sign-in was refused?)");
        if (run > 0)
            work.push_back(g_app->paintedAtMs());
        g_app->watchPaintOf(QString());
        QObject::disconnect(payingAtFirstScreens);
        if (payment) {
            if (!waitFor([&paid] { return paid; }))
                qFatal("bench: the payment made during the load did not end");
            duringHistory.push_back(paidAtMs);
        }
        // The working page shows while the rest of the history is read: what follows is measured
        // on the whole history, as before.
        if (!waitFor([&store] { return !store.isLoading(); }))
            qFatal("bench: the load did not end");
        if (run == 0) {
            // The first write of the program, then one more: until the change is announced.
            settle([] { return true; }, 300);
            firstWrite = measureChange(store, [&store] { payOnce(store); }).announced;
            secondWrite = measureChange(store, [&store] { payOnce(store); }).announced;
            // Resident memory once the load has ended and what it and the writes replaced has
            // been let go of, then the same after a full load (as after a restore).
            const auto steady = [&store] {
                if (!waitFor([&store] { return !store.isLoading(); }))
                    qFatal("bench: the load did not end");
                settle([] { return true; }, 1000);
                QThreadPool::globalInstance()->waitForDone();
                settle([] { return true; }, 200);
                return residentMb();
            };
            signedInMb = steady();
            auto reload = store.loadAll();
            afterReloadMb = steady();
        }
    }
    std::printf("startup_ms stage=open size=%d median=%.0f max=%.0f\n", size, median(opens), maximum(opens));
    std::printf("startup_ms stage=sign_in_ready size=%d median=%.0f max=%.0f\n", size, median(signInReady),
                maximum(signInReady));
    std::printf("startup_ms stage=login size=%d median=%.0f\n", size, median(login));
    std::printf("startup_ms stage=sign_in_to_main size=%d median=%.0f max=%.0f\n", size, median(work),
                maximum(work));
    std::printf("wall_ms measure=write_during_history size=%d median=%.0f max=%.0f samples=%zu\n", size,
                duringHistory.empty() ? -1.0 : median(duringHistory),
                duringHistory.empty() ? -1.0 : maximum(duringHistory), duringHistory.size());
    std::printf("wall_ms measure=first_write size=%d median=%.0f max=%.0f\n", size, firstWrite, firstWrite);
    std::printf("wall_ms measure=second_write size=%d median=%.0f max=%.0f\n", size, secondWrite, secondWrite);
    std::printf("rss_mb stage=signed_in size=%d value=%.0f\n", size, signedInMb);
    std::printf("rss_mb stage=after_reload size=%d value=%.0f\n", size, afterReloadMb);
    std::fflush(stdout);
    settle([] { return true; }, 300);
    return window;
}

// A payment of $10 on the stay in the middle of the history.
void payOnce(TaveloProvider& store)
{
    const Reservation& stay = store.reservations().at(store.reservations().size() / 2);
    PaymentEntry entry{stay.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 10.0, 10.0, 1.0};
    auto task = store.addPayment(entry);
}

struct Section {
    const char* name;
    int index;
};

// A change of each kind on a different stay every run. The stays are picked beforehand, as a user
// has the stay at hand in its dialog: the lookup is not part of the change.
class Changes {
public:
    explicit Changes(TaveloProvider& store) : m_store(store)
    {
        const DayRows<Reservation>& stays = store.reservations();
        for (qsizetype i = stays.size() / 3; i < stays.size() && m_confirmed.size() < 400; ++i) {
            if (stays.at(i).status == QLatin1String("confirmed"))
                m_confirmed << stays.at(i);
        }
        m_paid = stays.at(stays.size() / 2).id;
    }

    std::function<void()> payment()
    {
        return [this] {
            PaymentEntry entry{m_paid, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 10.0, 10.0, 1.0};
            auto task = m_store.addPayment(entry);
        };
    }
    std::function<void()> create()
    {
        return [this] {
            NewReservation request;
            const int n = m_created++;
            request.guest = m_store.guests().at(n % m_store.guests().size());
            request.room = m_store.rooms().at(n % m_store.rooms().size());
            const QDate day = QDate(2090, 1, 1).addDays(3 * (n / m_store.rooms().size()));
            request.checkIn = QDateTime(day, QTime(14, 0));
            request.checkOut = QDateTime(day.addDays(2), QTime(12, 0));
            request.adults = 2;
            request.roomRate = 50.0;
            auto task = m_store.createReservation(request);
        };
    }
    std::function<void()> checkIn()
    {
        return [this] {
            if (!m_confirmed.isEmpty())
                auto task = m_store.checkInReservation(m_confirmed.takeFirst());
        };
    }
    std::function<void()> status()
    {
        return [this] {
            if (!m_confirmed.isEmpty())
                auto task = m_store.cancelOrUnblockReservation(m_confirmed.takeFirst());
        };
    }

private:
    TaveloProvider& m_store;
    QList<Reservation> m_confirmed;
    QString m_paid;
    int m_created = 0;
};

void changesPerSection(MainWindow& window, int size, int runs)
{
    TaveloProvider& store = window.provider();
    MainLayout* layout = window.mainLayout();
    Changes changes(store);
    const Section sections[] = {{"dashboard", 0}, {"rack", 1}, {"reservations", 2}, {"cashbook", 5}, {"reports", 6}};
    std::vector<double> paymentShown;
    for (const Section& section : sections) {
        // The section opened: the UI thread's work until it is idle again, painting included (the
        // stall is the longest stretch of it).
        settle([] { return true; }, 200);
        // A section that builds what it shows on the pool is open once its loading notice is gone.
        const Sample opened = measureInteraction(
            [&] {
                navigate(*layout, section.index);
                window.repaint();
            },
            [layout] {
                const QWidget* loading = layout->findChild<QWidget*>(QStringLiteral("historyLoading"));
                return !loading || !loading->isVisible();
            });
        printUiLine(std::string("section=") + section.name + " action=open", size, {opened});
        settle([] { return true; }, 200);
        const std::pair<const char*, std::function<void()>> kinds[] = {
            {"payment", changes.payment()},
            {"create", changes.create()},
            {"checkin", changes.checkIn()},
            {"status", changes.status()},
        };
        // The dashboard's one money tile, today's income: a payment is shown once it is painted anew.
        QLabel* income = nullptr;
        if (section.index == 0) {
            QWidget* dashboard = sectionScreen(*layout, QStringLiteral("dashboardScreen"));
            for (StatCard* card : dashboard->findChildren<StatCard*>()) {
                if (card->valueLabel()->text().startsWith(u'$'))
                    income = card->valueLabel();
            }
            if (!income)
                qFatal("bench: no income tile on the dashboard");
        }
        for (const auto& [kind, start] : kinds) {
            const bool payment = std::string_view(kind) == "payment";
            std::vector<Sample> samples;
            for (int run = 0; run < runs; ++run) {
                samples.push_back(measureChange(store, start, payment ? income : nullptr));
                if (payment && income) {
                    if (samples.back().shown < 0)
                        std::fprintf(stderr, "bench: the dashboard did not paint a payment\n");
                    else
                        paymentShown.push_back(samples.back().shown);
                }
            }
            printUiLine(std::string("section=") + section.name + " change=" + kind, size, samples);
            g_app->printProfile(kind);
        }
    }
    std::printf("payment_shown_ms section=dashboard size=%d median=%.0f max=%.0f\n", size, median(paymentShown),
                maximum(paymentShown));

    // A status chip on the reservations directory, a report preset on the reports.
    std::vector<Sample> chips, presets;
    navigate(*layout, 2);
    settle([] { return true; }, 200);
    const QStringList chipNames{QStringLiteral("chip_checked_out"), QStringLiteral("chip_all")};
    for (int run = 0; run < 2 * runs; ++run) {
        QWidget* directory = sectionScreen(*layout, QStringLiteral("reservationsScreen"));
        auto* chip = directory->findChild<QPushButton*>(chipNames.at(run % 2));
        bool narrowed = false;
        const QMetaObject::Connection connection =
            QObject::connect(&store, &TaveloProvider::listChanged, &store, [&narrowed](StoreList list) {
                narrowed = narrowed || list == StoreList::DirectoryReservations;
            });
        g_app->startWatch();
        const double cpu0 = threadCpuMs();
        chip->click();
        g_app->noteStall(threadCpuMs() - cpu0);
        settle([&narrowed] { return narrowed; });
        Sample chipSample{threadCpuMs() - cpu0, g_app->longest(), -1};
        chipSample.wall = g_app->longestWall();
        chips.push_back(chipSample);
        QObject::disconnect(connection);
    }
    navigate(*layout, 6);
    settle([] { return true; }, 200);
    const QStringList presetNames{QStringLiteral("preset_month"), QStringLiteral("preset_week"),
                                  QStringLiteral("preset_yesterday"), QStringLiteral("preset_today")};
    for (int run = 0; run < 2 * runs; ++run) {
        QWidget* reports = sectionScreen(*layout, QStringLiteral("reportsScreen"));
        auto* preset = reports->findChild<QPushButton*>(presetNames.at(run % 4));
        presets.push_back(measureInteraction([preset] { preset->click(); }));
    }
    printUiLine("action=status_chip", size, chips);
    printUiLine("action=report_preset", size, presets);

    // The UI thread during a full load with the dashboard shown.
    navigate(*layout, 0);
    settle([] { return true; }, 200);
    g_app->printProfile("interactions");
    std::vector<Sample> loads;
    for (int run = 0; run < std::max(3, runs / 2); ++run)
        loads.push_back(measureChange(store, [&store] { auto task = store.loadAll(); }));
    printUiLine("action=full_load", size, loads);
    g_app->printProfile("full_load");
    std::fflush(stdout);
}

// The directories shown and searched (as before: wall time with the repaint), and the UI thread's
// work and longest stall while a search is typed into the reservations.
void directories(TaveloProvider& store, int size, int runs)
{
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    window.show();
    settle([] { return true; }, 100);
    const auto timed = [&window](const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        work();
        window.repaint();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> shown, keystroke, guestsShown, guestKeystroke, guestFollowed;
    std::vector<Sample> typed, guestSearched;
    // Resident memory before the typed searches and after them (each followed by every status chip).
    settle([] { return true; }, 200);
    const double searchFromMb = residentMb();
    for (int run = 0; run < runs; ++run) {
        store.setReservationFilter(QStringLiteral("all"));
        store.setReservationSearch(QString());
        settle([] { return true; }, 40);
        ReservationsScreen* reservations = nullptr;
        shown.push_back(timed([&] {
            reservations = new ReservationsScreen(store, &window);
            layout->addWidget(reservations);
        }));
        auto* box = reservations->findChild<QLineEdit*>(QStringLiteral("reservationSearch"));
        for (const QChar c : QStringLiteral("RES-2019"))
            keystroke.push_back(timed([&] { box->setText(box->text() + c); }));
        box->clear();
        settle([] { return true; }, 200);
        // Typed fast: between keystrokes what came in is handled, but no narrowing is waited for,
        // so every keystroke's but the last is overtaken. Until the last one is shown and the
        // overtaken ones have been let go.
        g_app->startWatch();
        const double typedFrom = threadCpuMs();
        for (const QChar c : QStringLiteral("RES-2019")) {
            box->setText(box->text() + c);
            QCoreApplication::processEvents();
        }
        settle([] { return true; }, 200);
        Sample typedSample{threadCpuMs() - typedFrom, g_app->longest(), -1};
        typedSample.wall = g_app->longestWall();
        typed.push_back(typedSample);
        for (const char* status : {"confirmed", "checked_in", "checked_out", "cancelled", "pre_reservation", "blocked",
                                   "all"}) {
            store.setReservationFilter(QString::fromLatin1(status));
            settle([&store] { return store.isDirectoryCurrent(); });
        }
        delete reservations;
        store.setReservationSearch(QString());

        GuestsScreen* guests = nullptr;
        guestsShown.push_back(timed([&] {
            guests = new GuestsScreen(store, &window);
            layout->addWidget(guests);
        }));
        auto* guestBox = guests->findChild<QLineEdit*>(QStringLiteral("guestSearch"));
        for (const QChar c : QStringLiteral("Gonz"))
            guestKeystroke.push_back(timed([&] { guestBox->setText(guestBox->text() + c); }));
        // The same keystrokes until the rows have followed each (one layout change of the view's
        // model, wherever the guests are looked through): the UI thread's work for one.
        QAbstractItemModel* shownRows = guests->proxy();
        guestBox->clear();
        settle([] { return true; }, 200);
        for (const QChar c : QStringLiteral("Gonz")) {
            bool followed = false;
            double followedAtMs = -1;
            const QMetaObject::Connection connection =
                QObject::connect(shownRows, &QAbstractItemModel::layoutChanged, shownRows, [&followed, &followedAtMs] {
                    if (!followed)
                        followedAtMs = g_app->wallMs();
                    followed = true;
                });
            g_app->startWatch();
            const double cpu0 = threadCpuMs();
            guestBox->setText(guestBox->text() + c);
            g_app->noteStall(threadCpuMs() - cpu0);
            settle([&followed] { return followed; });
            Sample sample{threadCpuMs() - cpu0, g_app->longest(), -1};
            sample.wall = g_app->longestWall();
            guestSearched.push_back(sample);
            guestFollowed.push_back(followedAtMs);
            QObject::disconnect(connection);
        }
        delete guests;
    }
    const auto line = [](const char* what, const std::vector<double>& ms) {
        std::printf("wall_ms measure=%s median=%.1f max=%.1f\n", what, median(ms), maximum(ms));
    };
    line("reservations_shown", shown);
    line("reservations_keystroke", keystroke);
    line("guests_shown", guestsShown);
    line("guests_keystroke", guestKeystroke);
    line("guest_keystroke_until_rows", guestFollowed);
    printUiLine("action=search_typed", size, typed);
    printUiLine("action=guest_keystroke", size, guestSearched);
    settle([] { return true; }, 2500);
    std::printf("rss_mb stage=typed_search size=%d before=%.0f after=%.0f\n", size, searchFromMb, residentMb());
}

} // namespace

int main(int argc, char** argv)
{
    // Measured as the program runs.
    MemoryTuning::keepLargeBlocksInHeap();
    QApplication::setApplicationName(QStringLiteral("velmora"));
    TimedApplication app(argc, argv);
    g_app = &app;
    // --size=<1|2|4> scales the guests and the stays; --runs=<n> the runs per figure (7);
    // --startup-runs=<n> the start-ups measured (3).
    int size = 1, runs = 7, startupRuns = 3;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--size=")))
            size = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QStringLiteral("--runs=")))
            runs = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QStringLiteral("--startup-runs=")))
            startupRuns = std::max(1, argument.mid(15).toInt());
    }
    QTemporaryDir appData;
    useBenchSandbox(appData.path());

    HistorySize history;
    history.guests *= size;
    history.reservationsPerRoom *= size;
    QCoro::waitFor(benchDatabase().database());
    const HistoryCounts counts =
        QCoro::waitFor(benchDatabase().run([history](QSqlDatabase& db) { return generateHistory(db, history); }));
    const QMap<QString, QString> settings{{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                                          {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
                                          {QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("false")},
                                          {QStringLiteral("backup_on_logout"), QStringLiteral("0")}};
    QCoro::waitFor(benchDatabase().saveMultipleSettings(settings));
    std::printf("History %dx: %lld rooms, %lld guests, %lld reservations\n", size, counts.rooms, counts.guests,
                counts.reservations);
    std::fflush(stdout);
    app.startProbe();

    {
        std::unique_ptr<MainWindow> window = startUp(size, startupRuns);
        changesPerSection(*window, size, runs);
        directories(window->provider(), size, std::max(3, runs / 2));
        settle([] { return true; }, 200);
    }
    app.stopProbe();
    QCoro::waitFor(benchDatabase().close());
    return 0;
}
