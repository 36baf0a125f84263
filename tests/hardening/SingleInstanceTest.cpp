#include "core/platform/SingleInstance.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
// A second copy is started as a child of this test program pointed at the same data folder.
constexpr auto kChildFolder = "TAVELO_TEST_SECOND_COPY_FOLDER";
constexpr auto kRunningFolder = "TAVELO_TEST_RUNNING_COPY_FOLDER";
} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartHandsOverAndExits();
    void secondCopyInThisProcessIsRefused();
    void lockOfADeadCopyIsTakenOver();
    void lockNamingAnotherFoldersCopyIsTakenOver();
    void liveHolderThatDoesNotAnswerIsNotTakenOver();
    void stoppedCopyIsNotSaidToShowItsWindow();
    void lockOfAnotherProgramIsNamed();
};

void SingleInstanceTest::secondStartHandsOverAndExits()
{
    const QString childFolder = qEnvironmentVariable(kChildFolder);
    if (!childFolder.isEmpty()) {
        // The child: the second start. It must find the first copy, hand over and stop.
        SingleInstance second(childFolder);
        const bool claimed = second.claim(5000);
        QVERIFY(!claimed);
        QVERIFY(second.handedOver());
        return;
    }
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QVERIFY(first.claim());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFolder), folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("secondStartHandsOverAndExits")});
    QVERIFY(child.waitForStarted());
    // The first copy keeps serving its event loop while the second one runs.
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 30000);
    const QByteArray output = child.readAll();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(output.contains("PASS   : SingleInstanceTest::secondStartHandsOverAndExits()"), output.constData());
    QTRY_COMPARE(raised.size(), 1);
}

void SingleInstanceTest::secondCopyInThisProcessIsRefused()
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QVERIFY(first.claim());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);
    {
        SingleInstance second(folder.path());
        QVERIFY(!second.claim(2000));
        QVERIFY(second.handedOver());
    }
    QTRY_COMPARE(raised.size(), 1);
    // Another folder is another installation: its own copy runs.
    QTemporaryDir elsewhere;
    SingleInstance other(elsewhere.path());
    QVERIFY(other.claim());
    QVERIFY(other.serverName() != first.serverName());
}

void SingleInstanceTest::lockOfADeadCopyIsTakenOver()
{
    QTemporaryDir folder;
    // A copy killed with -9 leaves its lock and its socket file behind.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    SingleInstance probe(folder.path());
    QFile lock(probe.lockPath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("%1\n%2\n%3\n")
                   .arg(deadPid)
                   .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                   .toUtf8());
    lock.close();
    QFile stale(probe.serverName());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(folder.path());
    QVERIFY(next.claim(1000));
    QSignalSpy raised(&next, &SingleInstance::activationRequested);
    SingleInstance after(folder.path());
    QVERIFY(!after.claim(2000));
    QTRY_COMPARE(raised.size(), 1);
}

void SingleInstanceTest::lockNamingAnotherFoldersCopyIsTakenOver()
{
    QTemporaryDir folder;
    // The folder was copied while a copy ran elsewhere: its lock names a live copy of the program
    // (this process stands in for it) that does not hold this file and does not serve this folder.
    SingleInstance probe(folder.path());
    QFile lock(probe.lockPath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("%1\n%2\n%3\n")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                   .toUtf8());
    lock.close();

    SingleInstance next(folder.path());
    QVERIFY(next.claim(500));
    QVERIFY(!next.handedOver());
    QSignalSpy raised(&next, &SingleInstance::activationRequested);
    SingleInstance after(folder.path());
    QVERIFY(!after.claim(2000));
    QVERIFY(after.handedOver());
    QVERIFY(after.refusalText().contains(folder.path()));
    QTRY_COMPARE(raised.size(), 1);
}

void SingleInstanceTest::liveHolderThatDoesNotAnswerIsNotTakenOver()
{
    QTemporaryDir folder;
    SingleInstance probe(folder.path());
    // A copy that holds the lock but does not answer (it could not listen) keeps the folder.
    QLockFile held(probe.lockPath());
    QVERIFY(held.tryLock(0));
    SingleInstance next(folder.path());
    QVERIFY(!next.claim(300));
    QVERIFY(!next.handedOver());
    QVERIFY(!next.lockUnavailable());
    QVERIFY(QFile::exists(probe.lockPath()));
    const QString said = next.refusalText();
    QVERIFY2(said.contains(folder.path()) && said.contains(QStringLiteral("no respondió")), qPrintable(said));
    QVERIFY2(said.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(said));
}

void SingleInstanceTest::stoppedCopyIsNotSaidToShowItsWindow()
{
    const QString runningFolder = qEnvironmentVariable(kRunningFolder);
    if (!runningFolder.isEmpty()) {
        // The child: the running copy, serving its folder until it is stopped and killed.
        SingleInstance first(runningFolder);
        QVERIFY(first.claim());
        QTest::qWait(300000);
        return;
    }
    QTemporaryDir folder;
    SingleInstance probe(folder.path());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRunningFolder), folder.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("stoppedCopyIsNotSaidToShowItsWindow")});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(probe.serverName()), 30000);
    // Hung: it still takes connections (the system queues them) but answers none.
    QVERIFY(::kill(pid_t(child.processId()), SIGSTOP) == 0);
    SingleInstance second(folder.path());
    QVERIFY(!second.claim(1500));
    QVERIFY(!second.handedOver());
    const QString said = second.refusalText();
    QVERIFY2(said.contains(QStringLiteral("no respondió")) && !said.contains(QStringLiteral("se muestra")), qPrintable(said));
    QVERIFY2(said.contains(QString::number(child.processId())), qPrintable(said));
    ::kill(pid_t(child.processId()), SIGKILL);
    ::kill(pid_t(child.processId()), SIGCONT);
    QVERIFY(child.waitForFinished(30000));
}

void SingleInstanceTest::lockOfAnotherProgramIsNamed()
{
    QTemporaryDir folder;
    SingleInstance probe(folder.path());
    // Another program takes the kernel lock on the lock file and holds it until its input ends.
    QProcess other;
    other.start(QStringLiteral("flock"),
                {QStringLiteral("-o"), probe.lockPath(), QStringLiteral("-c"), QStringLiteral("echo listo; exec cat")});
    if (!other.waitForStarted())
        QSKIP("flock(1) is not available");
    QByteArray ready;
    QTRY_VERIFY_WITH_TIMEOUT((ready += other.readAllStandardOutput()).contains("listo"), 30000);

    SingleInstance next(folder.path());
    QVERIFY(!next.claim(300));
    QVERIFY(!next.handedOver());
    const QString said = next.refusalText();
    QVERIFY2(said.startsWith(QStringLiteral("Otro programa, flock (proceso %1), tiene bloqueado ").arg(other.processId())),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("Velmora ya está abierto")), qPrintable(said));
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(30000));
}

TAVELO_TEST(SingleInstanceTest)
#include "SingleInstanceTest.moc"
