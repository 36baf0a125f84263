#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "bot/LocalBotApiService.h"
#include "core/platform/AppPaths.h"
#include "core/platform/TerminationSignals.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace ShellSupport;

namespace {
// Set in the copy of this test program that plays the killed parent: the folder to work in.
constexpr auto kParentFolder = "TAVELO_TEST_TUNNEL_PARENT_FOLDER";

// Running and not a zombie waiting for a parent to reap it.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

int logoutBackups()
{
    return QDir(AppPaths::inAppData(QStringLiteral("backups")))
        .entryList({QStringLiteral("*_logout.db")}, QDir::Files)
        .size();
}
} // namespace

// How the program ends: termination signals reach the event loop instead of killing it, they
// close the window as a user would (sign-out backup first), and the tunnel client dies with us.
class ProcessLifetimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalsReachTheEventLoop_data();
    void signalsReachTheEventLoop();
    void terminationClosesAfterTheSignOutBackup();
    void tunnelChildEndsWithKilledParent();
};

void ProcessLifetimeTest::signalsReachTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void ProcessLifetimeTest::signalsReachTheEventLoop()
{
    QFETCH(int, number);
    TerminationSignals termination;
    QVERIFY(termination.isActive());
    QSignalSpy requested(&termination, &TerminationSignals::requested);
    // Twice: a second signal while the first is being handled is reported too, never fatal.
    QCOMPARE(::raise(number), 0);
    QCOMPARE(::raise(number), 0);
    QTRY_COMPARE(requested.size(), 2);
    QCOMPARE(requested.at(0).at(0).toInt(), number);
}

void ProcessLifetimeTest::terminationClosesAfterTheSignOutBackup()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    quietSettings();
    syncAwait(testDatabase().saveMultipleSettings({{QStringLiteral("backup_on_logout"), QStringLiteral("1")}}));
    Shell shell(recordingHooks(std::make_shared<Calls>()));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    std::optional<UserModel> admin;
    for (const UserModel& user : shell.provider().session().users()) {
        if (user.role == QLatin1String("admin"))
            admin = user;
    }
    QVERIFY(admin);
    shell.provider().session().loginAs(*admin);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QCOMPARE(logoutBackups(), 0);

    // As the program wires it: the signal closes the window, which waits for the backup.
    TerminationSignals termination;
    connect(&termination, &TerminationSignals::requested, shell.window.get(), &QWidget::close);
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_VERIFY(!shell.window->isVisible());
    QCOMPARE(logoutBackups(), 1);
    QVERIFY(!shell.provider().session().currentUser());

    // Nobody signed in: the window closes at once, with no further backup.
    shell.window->show();
    QVERIFY(shell.window->close());
    QCOMPARE(logoutBackups(), 1);
}

void ProcessLifetimeTest::tunnelChildEndsWithKilledParent()
{
    const QString parentFolder = qEnvironmentVariable(kParentFolder);
    if (!parentFolder.isEmpty()) {
        // The parent: starts a tunnel client (a script that only waits), tells its id and waits
        // to be killed.
        const QString client = QDir(parentFolder).filePath(QStringLiteral("cloudflared"));
        QFile script(client);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 300\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        LocalBotApiService::Options options;
        options.tunnel = LocalBotApiService::TunnelSetup();
        options.tunnel.systemCandidates = {client};
        options.tunnel.searchPath = false;
        LocalBotApiService service(options, nullptr);
        syncAwait(service.startCloudflareTunnel());
        QTRY_VERIFY(service.tunnelProcess() && service.tunnelProcess()->processId() > 0);
        QFile pid(QDir(parentFolder).filePath(QStringLiteral("pid")));
        QVERIFY(pid.open(QIODevice::WriteOnly));
        pid.write(QByteArray::number(service.tunnelProcess()->processId()));
        pid.close();
        QTest::qWait(120000);
        return;
    }

    QTemporaryDir folder;
    QProcess parent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kParentFolder), folder.path());
    parent.setProcessEnvironment(environment);
    parent.setProcessChannelMode(QProcess::MergedChannels);
    parent.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tunnelChildEndsWithKilledParent")});
    QVERIFY(parent.waitForStarted());
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && QFileInfo(pidFile).size() > 0, 60000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().toLongLong();
    QVERIFY(child > 0);
    QVERIFY(running(child));

    parent.kill(); // SIGKILL: no code of the parent runs any more
    QVERIFY(parent.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!running(child), TestWaits::kCeilingMs);
    if (running(child))
        ::kill(static_cast<pid_t>(child), SIGKILL);
}

TAVELO_TEST(ProcessLifetimeTest)
#include "ProcessLifetimeTest.moc"
