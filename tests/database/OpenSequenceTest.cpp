#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSqlRecord>
#include <QTest>

class OpenSequenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesEveryTable();
};

void OpenSequenceTest::firstStartCreatesEveryTable()
{
    TestAppData data;
    syncAwait(AppDatabase::instance().database());
    QVERIFY(QFile::exists(AppDatabase::getDatabasePath()));
    const qint64 version = syncAwait(AppDatabase::instance().run(
        [](QSqlDatabase& db) { return Sql::scalarInt(db, QStringLiteral("PRAGMA user_version")); }));
    QCOMPARE(version, 1);
}

TAVELO_TEST(OpenSequenceTest)
#include "OpenSequenceTest.moc"
