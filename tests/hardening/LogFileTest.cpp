/*
 * Installs the log file as Qt's message handler in a temporary folder, sends lines through the
 * program's logging categories and reads the files back from disk. The checks cover which lines
 * are written, the mode of the files, rotation, masking of secrets and links at the log's names.
 * Messages also go on to the handler installed before the file, normally the one of the test run,
 * which is why expected warnings are announced with QTest::ignoreMessage first. The handler and
 * the filter rules belong to the whole process, so a test that changes them has to put them back.
 */
#include "clients/ServiceLog.h"
#include "core/platform/LogCategories.h"
#include "core/platform/LogFile.h"
#include "support/TestRegistry.h"

#include "HardeningSupport.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Puts the handler of the test run back whatever a test did.
struct Uninstall {
    // A failed QVERIFY returns from the test at once, so a plain uninstall call at the end would
    // be skipped and the next test would start with this one's handler still in place.
    ~Uninstall() { LogFile::uninstall(); }
};

// Drops the empty piece after the last newline, so size() is the number of lines written. A file
// that cannot be read gives an empty list, because readFile then answers with no bytes.
QStringList lines(const QString& path)
{
    return QString::fromUtf8(HardeningSupport::readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class LogFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void warningsGoToAPrivateFile();
    void secretsNeverReachTheFile();
    void rotatesAndKeepsAFewFiles();
    void existingFileOnlyLosesGroupAndOtherBits();
    void olderRotatedFilesArePrivate();
    void fileKeepsWarningsTheRulesTurnOff();
    void categoriesAreSwitchedByRules();
    void linksAtTheLogsNamesAreNotFollowed();
};

void LogFileTest::warningsGoToAPrivateFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    // Declared after the folder and so destroyed before it: the log is uninstalled while its
    // folder still exists.
    Uninstall guard;
    QVERIFY(LogFile::install(path));
    QCOMPARE(HardeningSupport::modeOf(path), 0600);

    // Debug and info lines are below what the file takes; the count of 2 further down proves that
    // they were left out.
    qCDebug(lcDatabase()) << "a debug line";
    qCInfo(lcStore()) << "an info line";
    // ignoreMessage also fails the test when the message does not arrive, so this checks that
    // warnings still reach the earlier handler.
    QTest::ignoreMessage(QtWarningMsg, "the open failed");
    qCWarning(lcDatabase()).noquote() << "the open failed";
    QTest::ignoreMessage(QtCriticalMsg, "the tunnel broke");
    qCCritical(lcTunnel()).noquote() << "the tunnel broke";

    // Read while the log is still installed: a line has to be in the file by the time the logging
    // call returns, not just at uninstall.
    const QStringList written = lines(path);
    QCOMPARE(written.size(), 2);
    // Compares the end of the line alone, as what stands before the level is not fixed.
    QVERIFY2(written.at(0).endsWith(QStringLiteral(" warning velmora.database: the open failed")), qPrintable(written.at(0)));
    QVERIFY2(written.at(1).endsWith(QStringLiteral(" critical velmora.tunnel: the tunnel broke")), qPrintable(written.at(1)));
}

void LogFileTest::secretsNeverReachTheFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    const QString token = QStringLiteral("tok-3f9a1c77-secret");
    // The token has to be known to ServiceLog before the lines are logged; the masking function
    // given to install is what applies it to the file.
    ServiceLog::addSecret(token);
    Uninstall guard;
    QVERIFY(LogFile::install(path, &ServiceLog::masked));

    // A service line is masked before it is written anywhere; a plain warning that carries the
    // token (an error text quoting a request address) is masked by the file itself.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gateway refused")));
    ServiceLog::warn(lcBot(), QStringLiteral("gateway refused the key ") + token);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("request failed")));
    qCWarning(lcApi()).noquote() << QStringLiteral("request failed: /api?token=") + token;

    const QByteArray content = HardeningSupport::readFile(path);
    // Both lines must be there, otherwise a log that wrote nothing would pass the check for the
    // missing token.
    QCOMPARE(lines(path).size(), 2);
    QVERIFY2(!content.contains(token.toUtf8()), content.constData());
    QVERIFY(content.contains("token=****"));
}

void LogFileTest::rotatesAndKeepsAFewFiles()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    Uninstall guard;
    LogFile::Options options;
    // The lines carry over 100 bytes of text, so at most three fit into 400 bytes. Thirty lines
    // then need ten files or more, far beyond the three that may remain.
    options.maxBytes = 400;
    options.keptFiles = 2;
    QVERIFY(LogFile::install(path, {}, options));

    const QString filler(100, QLatin1Char('x'));
    for (int i = 0; i < 30; ++i) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^line %1 ").arg(i)));
        qCWarning(lcUi()).noquote() << QStringLiteral("line %1 ").arg(i) + filler;
    }

    // keptFiles counts the rotated files without the current one: with 2, the log itself, .1 and
    // .2 may exist, and .3 may not.
    for (const QString& name : {QStringLiteral("velmora.log"), QStringLiteral("velmora.log.1"),
                                QStringLiteral("velmora.log.2")}) {
        const QString file = folder.filePath(name);
        QVERIFY2(QFile::exists(file), qPrintable(name));
        // The limit holds for finished files too, so a rotation has to come before the line that
        // would pass it, not after.
        QVERIFY2(QFileInfo(file).size() <= options.maxBytes, qPrintable(name));
        QCOMPARE(HardeningSupport::modeOf(file), 0600);
    }
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("velmora.log.3"))));
    // Nothing is lost between the files that are kept: the newest lines are in order.
    const QStringList newest = lines(path);
    QVERIFY(!newest.isEmpty());
    QVERIFY2(newest.last().contains(QStringLiteral("line 29 ")), qPrintable(newest.last()));
    const QStringList before = lines(folder.filePath(QStringLiteral("velmora.log.1")));
    const int lastBefore = before.last().section(QStringLiteral("line "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    const int firstNewest = newest.first().section(QStringLiteral("line "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    // The current file has to begin with the line after the one that closed .1, for example 28
    // after 27. A line dropped or written twice during the rotation breaks this.
    QCOMPARE(firstNewest, lastBefore + 1);
}

void LogFileTest::existingFileOnlyLosesGroupAndOtherBits()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    QVERIFY(HardeningSupport::writeFile(path, "earlier line\n"));
    // Gives the file mode 0644, so the 0600 expected below can come from nothing but the install.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    Uninstall guard;
    QVERIFY(LogFile::install(path));
    QCOMPARE(HardeningSupport::modeOf(path), 0600);
    QTest::ignoreMessage(QtWarningMsg, "appended");
    qCWarning(lcStore()).noquote() << "appended";
    const QStringList written = lines(path);
    // Two lines show that install appends to an existing file instead of emptying it.
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.first(), QStringLiteral("earlier line"));
}

void LogFileTest::olderRotatedFilesArePrivate()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    // An installation from before the rule: every log readable by all.
    for (const QString& name : {path, path + QStringLiteral(".1"), path + QStringLiteral(".2")}) {
        QVERIFY(HardeningSupport::writeFile(name, "earlier line\n"));
        ::chmod(QFile::encodeName(name).constData(), 0644);
    }
    Uninstall guard;
    LogFile::Options options;
    options.keptFiles = 2;
    // Nothing is logged in this test: install itself has to tighten the rotated files, without
    // waiting for the next rotation to touch them.
    QVERIFY(LogFile::install(path, {}, options));
    for (const QString& name : {path, path + QStringLiteral(".1"), path + QStringLiteral(".2")})
        QCOMPARE(HardeningSupport::modeOf(name), 0600);
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture anything, so the recorded
// lines are kept outside the test.
QStringList g_console;
void recordConsole(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_console << message;
}
} // namespace

void LogFileTest::fileKeepsWarningsTheRulesTurnOff()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    g_console.clear();
    // The console is what was installed before the file.
    const QtMessageHandler testHandler = qInstallMessageHandler(recordConsole);
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.database.warning=false\nvelmora.store.critical=false"));
    {
        // The block ends the log file before the handler and the rules are put back below, undoing
        // the steps in reverse order.
        Uninstall guard;
        QVERIFY(LogFile::install(path));
        qCWarning(lcDatabase()).noquote() << "database warning";
        qCCritical(lcStore()).noquote() << "store critical";
        qCWarning(lcStore()).noquote() << "store warning";
        qCWarning(lcUi()).noquote() << "ui warning";
        // Rules set while the file is written apply to the console only as well.
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.ui.warning=false"));
        qCWarning(lcUi()).noquote() << "ui warning, now quiet";
        qCWarning(lcDatabase()).noquote() << "database warning, now heard";
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(testHandler);

    const QStringList written = lines(path);
    // All six lines are in the file, while the console got the three that the rules in force at
    // that moment let through.
    QCOMPARE(written.size(), 6);
    QCOMPARE(g_console, (QStringList{"store warning", "ui warning", "database warning, now heard"}));
    // Without the file, the rules decide alone again.
    QVERIFY(lcDatabase().isWarningEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.database.warning=false"));
    QVERIFY(!lcDatabase().isWarningEnabled());
    QLoggingCategory::setFilterRules(QString());
}

void LogFileTest::categoriesAreSwitchedByRules()
{
    const QStringList names = {QStringLiteral("velmora.database"), QStringLiteral("velmora.store"),
                               QStringLiteral("velmora.bot"),      QStringLiteral("velmora.api"),
                               QStringLiteral("velmora.tunnel"),   QStringLiteral("velmora.cloud"),
                               QStringLiteral("velmora.mail"),     QStringLiteral("velmora.ui")};
    // Matched with the names above by position, so both lists need the same order and length.
    const QList<const QLoggingCategory*> categories = {&lcDatabase(), &lcStore(), &lcBot(),    &lcApi(),
                                                       &lcTunnel(),   &lcCloud(), &lcMail(),   &lcUi()};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(QString::fromLatin1(categories.at(i)->categoryName()), names.at(i));

    // The same rules QT_LOGGING_RULES carries.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.bot.debug=false\nvelmora.*.warning=true"));
    QVERIFY(!lcBot().isDebugEnabled());
    QVERIFY(lcBot().isWarningEnabled());
    QVERIFY(lcDatabase().isDebugEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*=false"));
    QVERIFY(!lcDatabase().isWarningEnabled());
    // Empty rules bring back the defaults, for the check below and for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(lcBot().isDebugEnabled());
}

void LogFileTest::linksAtTheLogsNamesAreNotFollowed()
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString path = folder.filePath(QStringLiteral("velmora.log"));
    const QString outside = elsewhere.filePath(QStringLiteral("notas.txt"));
    const QString outsideOld = elsewhere.filePath(QStringLiteral("antiguas.txt"));
    QVERIFY(HardeningSupport::writeFile(outside, QByteArray("de otro\n")));
    QVERIFY(HardeningSupport::writeFile(outsideOld, QByteArray("de otro\n")));
    ::chmod(QFile::encodeName(outside).constData(), 0644);
    ::chmod(QFile::encodeName(outsideOld).constData(), 0644);
    QVERIFY(QFile::link(outside, path));
    Uninstall guard;
    // A link at the log's name: nothing is written through it, and the file it names keeps its rights.
    QVERIFY(!LogFile::install(path));
    QTest::ignoreMessage(QtWarningMsg, "after the link");
    qCWarning(lcDatabase()).noquote() << "after the link";
    // Ends the first part after an install that answered false, so the second install starts
    // afresh.
    LogFile::uninstall();
    QCOMPARE(HardeningSupport::readFile(outside), QByteArray("de otro\n"));
    QCOMPARE(HardeningSupport::modeOf(outside), 0644);

    // A link at an older log's name is not made private either.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(outsideOld, path + QStringLiteral(".1")));
    // Unlike a link at the log's own name, one at a rotated name does not stop the install; it is
    // passed over.
    QVERIFY(LogFile::install(path));
    QCOMPARE(HardeningSupport::modeOf(outsideOld), 0644);
    QCOMPARE(HardeningSupport::readFile(outsideOld), QByteArray("de otro\n"));
}

TAVELO_TEST(LogFileTest)
#include "LogFileTest.moc"
