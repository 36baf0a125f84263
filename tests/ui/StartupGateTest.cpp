/*
 * Tests the start-up sequence of StartupGate and the changing status line of SplashScreen in real
 * time. The gate tests pass in a loader coroutine and a main view factory that stamp a shared
 * Trace, and some also install a host handler that does so. Each test starts the clock, builds the
 * gate and polls until it is ready, then compares the stamps to prove order and delays. The clock
 * must start before the gate is built, and the host handler is global, so it is cleared after
 * every test.
 */
#include "screens/StartupGate.h"
#include "core/platform/WindowChannel.h"
#include "screens/SplashScreen.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {
using Reply = WindowChannel::Reply;

// Moments, in ms since the gate was made, at which the steps of the start-up happened.
struct Trace {
    // Must be started before the first stamp, since elapsed() on a timer that was never started
    // has no defined value. A field still at -1 means its step has not happened, because real
    // readings are 0 or more.
    QElapsedTimer clock;
    qint64 loadEnded = -1;
    qint64 hostCalled = -1;
    qint64 opened = -1;
};

// The captures live in the lambda object, not in the coroutine frame, so the loader must be kept
// alive until its task has finished.
StartupGate::Loader loaderTaking(int ms, std::shared_ptr<Trace> trace, bool fail = false)
{
    return [ms, trace, fail]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        // Stamped before the throw, so a failing load records its end as well.
        trace->loadEnded = trace->clock.elapsed();
        if (fail)
            throw std::runtime_error("load failed");
    };
}

// The stamp is taken when the gate asks for its view, so "opened" is the moment of creation, not
// the end of the cross-fade.
StartupGate::ViewFactory mainView(std::shared_ptr<Trace> trace)
{
    return [trace](QWidget* parent) -> QWidget* {
        trace->opened = trace->clock.elapsed();
        auto* view = new QLabel(QStringLiteral("main"), parent);
        view->setObjectName(QStringLiteral("mainView"));
        return view;
    };
}

void recordHost(std::shared_ptr<Trace> trace, Reply reply)
{
    // The handler shares ownership of the trace, so a late call still has somewhere valid to
    // write. Each call overwrites the previous stamp.
    WindowChannel::setHandler([trace, reply](const QString&, const QVariant&) {
        trace->hostCalled = trace->clock.elapsed();
        return reply;
    });
}
} // namespace

class StartupGateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. The "no handler" row relies on
    // it.
    void cleanup() { WindowChannel::setHandler({}); }

    void statusLineChangesAndWraps();
    void shortLoadKeepsTheSplashForTheMinimum();
    void longLoadAddsNoWait();
    void startupGoesOnWhateverTheHostDoes_data();
    void startupGoesOnWhateverTheHostDoes();
    void failedLoadStillOpens();
    void gateGoneBeforeTheEndSetsNothing();
    void crossFadeEndsOnTheMainView();
};

void StartupGateTest::statusLineChangesAndWraps()
{
    QCOMPARE(SplashScreen().messageIntervalMs(), 560);
    SplashScreen splash(15);
    QSignalSpy changes(&splash, &SplashScreen::messageIndexChanged);
    QCOMPARE(splash.messageIndex(), 0);
    QCOMPARE(splash.statusText(), QStringLiteral("Iniciando Velmora…"));
    // At 15 ms a step, six changes take about 90 ms. More may arrive between polls, hence >= and a
    // check of only the first six.
    QTRY_VERIFY(changes.size() >= 6);
    QList<int> seen;
    for (int i = 0; i < 6; ++i)
        seen << changes.at(i).at(0).toInt();
    // Index 0 is the starting state and emits nothing, so the first change reports 1. After 4, the
    // last line, it wraps to 0.
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 0, 1}));
    QCOMPARE(SplashScreen::statusLines().at(4), QStringLiteral("Preparando el panel de control…"));
}

void StartupGateTest::shortLoadKeepsTheSplashForTheMinimum()
{
    auto trace = std::make_shared<Trace>();
    recordHost(trace, Reply::success(true));
    trace->clock.start();
    StartupGate gate(loaderTaking(200, trace), mainView(trace), StartupGate::Timings{});
    QVERIFY(gate.splash());
    QVERIFY(!gate.isReady());
    QTRY_VERIFY_WITH_TIMEOUT(gate.isReady(), TestWaits::kCeilingMs);

    const QString times =
        QStringLiteral("load %1, host %2, open %3").arg(trace->loadEnded).arg(trace->hostCalled).arg(trace->opened);
    // Confirms that the load really was shorter than the minimum; otherwise the checks below would
    // prove nothing.
    QVERIFY2(trace->loadEnded > 0 && trace->loadEnded < 1500, qPrintable(times));
    // The host is asked once the minimum is over, not before; then 120 ms pass.
    QVERIFY2(trace->hostCalled >= 1500, qPrintable(times));
    QVERIFY2(trace->hostCalled - qMax<qint64>(trace->loadEnded, 1500) < 400, qPrintable(times));
    QVERIFY2(trace->opened - trace->hostCalled >= 120, qPrintable(times));
    QCOMPARE(gate.timings().crossFadeMs, 450);
}

void StartupGateTest::longLoadAddsNoWait()
{
    auto trace = std::make_shared<Trace>();
    recordHost(trace, Reply::success(true));
    trace->clock.start();
    StartupGate gate(loaderTaking(300, trace), mainView(trace), StartupGate::Timings{100, 20, 30, 560});
    QTRY_VERIFY(gate.isReady());
    // The 100 ms minimum is long over when the load ends at about 300. Were it counted from the
    // end of the load, the host would be called near 400 and the gap of 100 would fail.
    QVERIFY2(trace->hostCalled - trace->loadEnded < 80,
             qPrintable(QStringLiteral("%1 %2").arg(trace->loadEnded).arg(trace->hostCalled)));
}

void StartupGateTest::startupGoesOnWhateverTheHostDoes_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("no handler") << "none";
    QTest::newRow("not implemented") << "notImplemented";
    QTest::newRow("error answer") << "error";
    QTest::newRow("handler throws") << "throws";
}

void StartupGateTest::startupGoesOnWhateverTheHostDoes()
{
    QFETCH(QString, host);
    // "none" matches no branch and leaves the channel without a handler. The throwing lambda needs
    // its explicit return type, which would otherwise be deduced as void.
    if (host == QLatin1String("notImplemented"))
        WindowChannel::setHandler([](const QString&, const QVariant&) { return Reply::notImplemented(); });
    else if (host == QLatin1String("error"))
        WindowChannel::setHandler([](const QString&, const QVariant&) { return Reply::error(QStringLiteral("E")); });
    else if (host == QLatin1String("throws"))
        WindowChannel::setHandler([](const QString&, const QVariant&) -> Reply { throw std::runtime_error("host"); });
    auto trace = std::make_shared<Trace>();
    trace->clock.start();
    StartupGate gate(loaderTaking(10, trace), mainView(trace), StartupGate::Timings{50, 10, 20, 560});
    QTRY_VERIFY(gate.isReady());
    QCOMPARE(gate.mainView()->objectName(), QStringLiteral("mainView"));
}

void StartupGateTest::failedLoadStillOpens()
{
    auto trace = std::make_shared<Trace>();
    recordHost(trace, Reply::success(true));
    trace->clock.start();
    StartupGate gate(loaderTaking(10, trace, true), mainView(trace), StartupGate::Timings{150, 10, 20, 560});
    QTRY_VERIFY(gate.isReady());
    // The load fails at about 10 ms, yet the host call still waits for the 150 ms minimum.
    QVERIFY(trace->hostCalled >= 150);
}

void StartupGateTest::gateGoneBeforeTheEndSetsNothing()
{
    auto trace = std::make_shared<Trace>();
    recordHost(trace, Reply::success(true));
    trace->clock.start();
    // The gate opens 400 ms after the host is called: far more than the wait's polling takes to
    // notice the call, even on a busy machine, so the gate is always gone before it would open.
    auto* gate = new StartupGate(loaderTaking(20, trace), mainView(trace), StartupGate::Timings{60, 400, 20, 560});
    QTRY_VERIFY(trace->hostCalled >= 0);
    delete gate;
    // A gate with the same timings, made after it, opens later than it would have: once that one
    // has opened, the deleted gate's moment has passed.
    auto witness = std::make_shared<Trace>();
    witness->clock.start();
    StartupGate later(loaderTaking(20, witness), mainView(witness), StartupGate::Timings{60, 400, 20, 560});
    QTRY_VERIFY(witness->opened >= 0);
    // Only the deleted gate's factory writes this field. The second gate stamps the witness,
    // though its host call still lands in the first trace.
    QCOMPARE(trace->opened, qint64(-1));
}

void StartupGateTest::crossFadeEndsOnTheMainView()
{
    auto trace = std::make_shared<Trace>();
    trace->clock.start();
    StartupGate gate(loaderTaking(0, trace), mainView(trace), StartupGate::Timings{30, 10, 150, 560});
    gate.resize(400, 300);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    // Becomes null by itself when the splash is destroyed, which the end of the test waits for.
    QPointer<SplashScreen> splash(gate.splash());
    // Ready is reported while the fade is still running, so the overlay must be looked up at once,
    // within its 150 ms.
    QTRY_VERIFY(gate.isReady());
    // The splash's picture lies over the main view and fades away.
    QVERIFY(gate.findChild<QLabel*>(QStringLiteral("crossFadeOverlay")));
    QVERIFY(gate.mainView()->isVisible());
    QTRY_VERIFY(!gate.findChild<QLabel*>(QStringLiteral("crossFadeOverlay")));
    QTRY_VERIFY(splash.isNull());
    QVERIFY(!gate.mainView()->graphicsEffect());
}

TAVELO_TEST(StartupGateTest)
#include "StartupGateTest.moc"
