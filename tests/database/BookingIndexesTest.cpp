#include "SqlTestHelpers.h"

#include "core/database/Queries.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

// The two look-ups every booking repeats (its new code, the room's stays on the nights) go
// through an index, also on a file written before those indexes existed; so do the searches for
// the day's stays.
class BookingIndexesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_data = std::make_unique<TestAppData>(); }
    void cleanup() { m_data.reset(); }
    void lookupsUseAnIndex();
    void olderFileGainsTheIndexes();

private:
    std::unique_ptr<TestAppData> m_data;
};

namespace {

// The query plan's detail lines of `sql`.
QStringList planOf(const QString& sql, const QVariantList& binds)
{
    QStringList details;
    for (const QVariantMap& row : SqlTest::selectRows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, binds))
        details << row.value(QStringLiteral("detail")).toString();
    return details;
}

void requireIndexedSearch(const QStringList& plan, const QString& index)
{
    QVERIFY2(!plan.isEmpty(), "no plan");
    for (const QString& step : plan)
        QVERIFY2(!step.startsWith(QLatin1String("SCAN")), qPrintable(plan.join(QStringLiteral(" | "))));
    QVERIFY2(plan.join(QLatin1Char(' ')).contains(index), qPrintable(plan.join(QStringLiteral(" | "))));
}

} // namespace

void BookingIndexesTest::lookupsUseAnIndex()
{
    syncAwait(testDatabase().database());
    requireIndexedSearch(planOf(Queries::reservationCodeStatement(), {QStringLiteral("RES-2027-001")}),
                         QStringLiteral("idx_reservations_code"));
    requireIndexedSearch(planOf(Queries::staysHoldingRoomStatement(),
                                {QStringLiteral("room"), QStringLiteral("2027-03-10"), QStringLiteral("2027-03-10"),
                                 QStringLiteral("2027-03-12")}),
                         QStringLiteral("idx_reservations_room_out"));
}

void BookingIndexesTest::olderFileGainsTheIndexes()
{
    // The booking look-ups' and the first screens' (the day's stays) indexes.
    const QStringList indexes{QStringLiteral("idx_reservations_code"), QStringLiteral("idx_reservations_room_out"),
                              QStringLiteral("idx_reservations_check_out"), QStringLiteral("idx_reservations_status"),
                              QStringLiteral("idx_reservations_created_day")};
    syncAwait(testDatabase().database());
    for (const QString& index : indexes)
        SqlTest::execute(QStringLiteral("DROP INDEX ") + index);
    SqlTest::reopen();
    QCOMPARE(SqlTest::scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('")
                             + indexes.join(QStringLiteral("', '")) + QStringLiteral("')")),
             qint64(indexes.size()));
}

TAVELO_TEST(BookingIndexesTest)
#include "BookingIndexesTest.moc"
