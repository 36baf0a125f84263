#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

// The real program, started several at a time (so that they load the machine) and sent SIGTERM
// at a random moment of its start-up: during the splash, the first-run form, the login or the
// full load. Whenever the signal comes, the program ends.
class StartupSignalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsWheneverTerminated_data();
    void endsWheneverTerminated();
};

namespace {

QString programPath()
{
#ifdef TAVELO_VELMORA_BINARY
    return QStringLiteral(TAVELO_VELMORA_BINARY);
#else
    return QString();
#endif
}

// One start of the program in a data folder of its own, and when it gets the signal.
struct Start {
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    int signalAfterMs = 0;
    bool signalled = false;
    qint64 signalledAtMs = 0;
    QByteArray output;
};

} // namespace

void StartupSignalTest::endsWheneverTerminated_data()
{
    QTest::addColumn<int>("batch");
    // Six batches of four starts at once: two dozen starts, each signalled at its own moment.
    for (int batch = 1; batch <= 6; ++batch)
        QTest::addRow("batch %d", batch) << batch;
}

void StartupSignalTest::endsWheneverTerminated()
{
    QFETCH(int, batch);
    const QString program = programPath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        QFAIL("the program is not built beside the tests");

    constexpr int kStarts = 4;
    // Generous: the program ends in well under a second; a busy machine may take many times that.
    constexpr int kEndCeilingMs = 45000;
    QRandomGenerator random(quint32(0x5eed0000 + batch));
    std::vector<Start> starts(kStarts);
    QElapsedTimer clock;
    clock.start();
    for (Start& start : starts) {
        QVERIFY(start.home->isValid());
        const QDir home(start.home->path());
        for (const char* folder : {"data", "config", "cache", "runtime"})
            QVERIFY(home.mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        start.process->setProcessEnvironment(environment);
        start.process->setProcessChannelMode(QProcess::MergedChannels);
        // From the first moments (before the window) to well after the full load.
        start.signalAfterMs = int(random.bounded(6000));
        start.process->start(program, {});
        QVERIFY2(start.process->waitForStarted(30000), qPrintable(start.process->errorString()));
    }

    while (true) {
        bool allEnded = true;
        for (Start& start : starts) {
            start.output += start.process->readAll();
            if (start.process->state() == QProcess::NotRunning)
                continue;
            allEnded = false;
            if (!start.signalled && clock.elapsed() >= start.signalAfterMs) {
                ::kill(pid_t(start.process->processId()), SIGTERM);
                start.signalled = true;
                start.signalledAtMs = clock.elapsed();
            }
            if (start.signalled && clock.elapsed() - start.signalledAtMs > kEndCeilingMs) {
                const QString why = QStringLiteral("still running %1 ms after SIGTERM sent %2 ms after start:\n%3")
                                        .arg(kEndCeilingMs)
                                        .arg(start.signalAfterMs)
                                        .arg(QString::fromLocal8Bit(start.output.right(4000)));
                for (Start& other : starts)
                    other.process->kill();
                for (Start& other : starts)
                    other.process->waitForFinished(10000);
                QFAIL(qPrintable(why));
            }
        }
        if (allEnded)
            break;
        QTest::qWait(20);
    }
    for (const Start& start : starts) {
        // Ended by the signal's default action before the handler was in place, or cleanly.
        const bool byDefault = start.process->exitStatus() == QProcess::CrashExit;
        QVERIFY2(byDefault || start.process->exitCode() == 0,
                 qPrintable(QStringLiteral("exit code %1 after SIGTERM at %2 ms:\n%3")
                                .arg(start.process->exitCode())
                                .arg(start.signalAfterMs)
                                .arg(QString::fromLocal8Bit(start.output.right(4000)))));
    }
}

TAVELO_TEST(StartupSignalTest)
#include "StartupSignalTest.moc"
