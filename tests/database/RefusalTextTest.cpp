/*
 * Checks that a row refused by SQLite reaches the caller as a DatabaseError whose Spanish message
 * names the kind of rule broken. Each data row gives one INSERT and the expected text; the slot
 * builds a small table in a new database, runs the INSERT and compares.
 */
#include "core/database/AppDatabase.h"
#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {
const QString kUnique = QStringLiteral("No se guardó: ya existe otro registro con ese dato, que debe ser único.");
const QString kMissing = QStringLiteral("No se guardó: falta un dato obligatorio.");
const QString kRefused = QStringLiteral("No se guardó: la base de datos rechazó el cambio por una de sus reglas.");
} // namespace

// A refused row names the rule that refused it, from the statement SQLite really ran.
class RefusalTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesTheCause_data();
    void namesTheCause();
};

// Each statement breaks one rule against the stored row (1, 'B', 'x', 1): id 1 comes with a new
// code, code 'B' with a new id. SQLite reports these two with different extended codes, yet both
// must give the same text.
void RefusalTextTest::namesTheCause_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::newRow("repeated key") << "INSERT INTO probe (id, code, name, amount) VALUES (1, 'A', 'x', 1)" << kUnique;
    QTest::newRow("repeated unique value") << "INSERT INTO probe (id, code, name, amount) VALUES (2, 'B', 'x', 1)"
                                           << kUnique;
    QTest::newRow("missing value") << "INSERT INTO probe (id, code, name, amount) VALUES (3, 'C', NULL, 1)"
                                   << kMissing;
    QTest::newRow("check") << "INSERT INTO probe (id, code, name, amount) VALUES (4, 'D', 'y', -1)" << kRefused;
    QTest::newRow("trigger that aborts") << "INSERT INTO probe (id, code, name, amount) VALUES (5, 'E', 'veto', 1)"
                                         << kRefused;
}

void RefusalTextTest::namesTheCause()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    // A new database for each data row, since the table is created every time.
    TestAppData data;
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        Sql::exec(db, QStringLiteral("CREATE TABLE probe (id INTEGER PRIMARY KEY, code TEXT UNIQUE, name TEXT NOT "
                                     "NULL, amount REAL CHECK (amount >= 0))"));
        Sql::exec(db, QStringLiteral("CREATE TRIGGER probe_veto BEFORE INSERT ON probe WHEN NEW.name = 'veto' "
                                     "BEGIN SELECT RAISE(ABORT, 'vetado'); END"));
        Sql::exec(db, QStringLiteral("INSERT INTO probe (id, code, name, amount) VALUES (1, 'B', 'x', 1)"));
    }));
    try {
        syncAwait(testDatabase().run([statement](QSqlDatabase& db) { Sql::exec(db, statement); }));
        QFAIL("the row was stored");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), message);
        // SQLite's own text, such as "UNIQUE constraint failed: probe.code", names the table; the
        // message must not pass that on.
        QVERIFY(!error.message().contains(QLatin1String("probe")));
    }
}

TAVELO_TEST(RefusalTextTest)
#include "RefusalTextTest.moc"
