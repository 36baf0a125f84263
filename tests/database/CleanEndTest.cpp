#include "core/database/AppDatabase.h"
#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// The whole-file check reads every page of the file; it runs only when the file is not as the
// program's last clean end left it. Told apart here by a file damaged in one page: the check's
// report names the page; without the check the open fails later, on the first read of that page.
class CleanEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkRunsUnlessTheFileIsAsLeft_data();
    void checkRunsUnlessTheFileIsAsLeft();
};

namespace {

// Fills one page deep in the file with garbage, keeping its size and (when asked) its time.
void damagePage(const QString& path, bool keepTime)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 page = 4096;
    QVERIFY(file.size() > 8 * page);
    QVERIFY(file.seek(file.size() - page));
    QVERIFY(file.write(QByteArray(page, char(0x5a))) == page);
    file.close();
    if (keepTime) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

} // namespace

void CleanEndTest::checkRunsUnlessTheFileIsAsLeft_data()
{
    QTest::addColumn<bool>("endedCleanly"); // the program closed the file at its end
    QTest::addColumn<bool>("keepTime");     // the damage left the file's time as it was
    QTest::addColumn<bool>("linkedStamp"); // the stamp replaced by a link to a copy of it
    QTest::addColumn<bool>("checked");
    QTest::newRow("clean end, file as left") << true << true << false << false;
    QTest::newRow("clean end, file written since") << true << false << false << true;
    QTest::newRow("no clean end") << false << true << false << true;
    QTest::newRow("clean end, its stamp now a link to a copy") << true << true << true << true;
}

void CleanEndTest::checkRunsUnlessTheFileIsAsLeft()
{
    QFETCH(bool, endedCleanly);
    QFETCH(bool, keepTime);
    QFETCH(bool, linkedStamp);
    QFETCH(bool, checked);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    {
        AppDatabase database(testDatabase().credentials());
        syncAwait(database.open());
    }
    const QString stamp = path + QStringLiteral(".closed");
    QVERIFY(QFileInfo::exists(stamp));
    QCOMPARE(QFileInfo(stamp).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    if (!endedCleanly)
        QVERIFY(QFile::remove(stamp));
    // Only the stamp the program wrote counts, never what a link there leads to.
    if (linkedStamp) {
        const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/../copia.closed");
        QFile::remove(copy);
        QVERIFY(QFile::copy(stamp, copy));
        QVERIFY(QFile::remove(stamp));
        QVERIFY(QFile::link(copy, stamp));
    }
    damagePage(path, keepTime);

    AppDatabase database(testDatabase().credentials());
    QString detail;
    try {
        syncAwait(database.open());
    } catch (const DatabaseOpenError& error) {
        QCOMPARE(error.failure().reason, DatabaseOpenReason::Damaged);
        detail = error.failure().detail;
    }
    // Refused as damaged either way; by the check's own report only when it ran.
    QCOMPARE(detail.contains(QLatin1String("*** in database main ***")), checked);
}

TAVELO_TEST(CleanEndTest)
#include "CleanEndTest.moc"
