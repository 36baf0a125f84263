/*
 * Checks which season the catalogues pick for a check-in date and which tariff they find for a
 * plan, a room type and a season. A test prepares the database first and only then calls
 * loadedStore(), because the answers come from what the store read in that load. seasonRules
 * replaces the seeded seasons with rows written as short text lines, while the other two tests
 * rely on the seeded data.
 */
#include "ProviderFixture.h"

#include "models/Uuid.h"
#include "support/TestRegistry.h"

using namespace ProviderFixture;

class PricingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seededSeasons_data();
    void seededSeasons();
    void seasonRules_data();
    void seasonRules();
    void tariffLookup();
};

namespace {

// Keeps absent and empty apart: "-" gives no value, while an empty field gives an empty string. An
// index past the end also gives an empty string, since QStringList::value() returns a default
// there.
std::optional<QString> part(const QStringList& fields, int index)
{
    const QString value = fields.value(index);
    if (value == QLatin1String("-"))
        return std::nullopt;
    return value;
}

// "name|code|type|start|end|days|priority|active", "-" for an absent value.
SeasonModel seasonFrom(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    SeasonModel season;
    season.id = newUuid();
    season.name = fields.value(0);
    season.code = fields.value(1);
    season.type = fields.value(2);
    season.startDate = part(fields, 3);
    season.endDate = part(fields, 4);
    season.daysOfWeek = part(fields, 5);
    // Text that is no number becomes priority 0 without any complaint.
    season.priority = fields.value(6).toInt();
    season.isActive = fields.value(7) == QLatin1String("1");
    // The same instant for every season, so creation time cannot decide between two of them.
    season.createdAt = QStringLiteral("2025-01-01T00:00:00.000");
    season.updatedAt = season.createdAt;
    return season;
}

} // namespace

void PricingTest::seededSeasons_data()
{
    QTest::addColumn<QDate>("checkIn");
    QTest::addColumn<QString>("expect");
    QTest::newRow("saturday") << QDate(2026, 6, 13) << "Fines de Semana (Vie a Dom)";
    QTest::newRow("tuesday") << QDate(2026, 6, 16) << "Temporada Regular (Entre Semana)";
    // This date is a Sunday too, yet the Christmas season is expected and not the weekend one.
    QTest::newRow("christmas sunday") << QDate(2026, 12, 20) << "Temporada Alta (Navidad / Fin de Año)";
}

void PricingTest::seededSeasons()
{
    QFETCH(QDate, checkIn);
    QFETCH(QString, expect);
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore();
    const auto season = store->catalogues().resolveSeasonForDates(checkIn);
    QVERIFY(season);
    QCOMPARE(season->name, expect);
    TestWaits::drainStartedWork();
}

void PricingTest::seasonRules_data()
{
    QTest::addColumn<QStringList>("seasons");
    QTest::addColumn<QDate>("checkIn");
    QTest::addColumn<QString>("expect"); // empty: none

    const QString july = QStringLiteral("Julio|TEMP-JUL|date_range|2025-07-01|2025-07-31|-|1|1");
    QTest::newRow("no seasons") << QStringList{} << QDate(2025, 7, 1) << "";
    // Seasons exist but none is active: the answer is still a season, not none.
    QTest::newRow("none active: first of the list")
        << QStringList{"B|TEMP-B|date_range|2025-07-01|2025-07-31|-|5|0", "A|TEMP-A|recurring_days|-|-|1|1|0"}
        << QDate(2025, 7, 2) << "B";
    QTest::newRow("range first day") << QStringList{july} << QDate(2025, 7, 1) << "Julio";
    QTest::newRow("range last day") << QStringList{july} << QDate(2025, 7, 31) << "Julio";
    // 1 August 2025 is a Friday, day 5, so "1,2" does not match either and Regular is reached only
    // as the fallback.
    QTest::newRow("day after range falls back")
        << QStringList{july, "Regular|TEMP-REG|recurring_days|-|-|1,2|0|1"} << QDate(2025, 8, 1) << "Regular";
    // The open range started in January and has priority 9, but without an end it is passed over.
    QTest::newRow("range without end never matches")
        << QStringList{"Abierta|TEMP-X|date_range|2025-01-01|-|-|9|1", "Regular|TEMP-REG|recurring_days|-|-|-|0|1"}
        << QDate(2025, 7, 1) << "Regular";
    // Days count from Monday as 1, so Saturday 5 July is 6; the blanks around it must not matter.
    QTest::newRow("weekdays with blanks: saturday")
        << QStringList{"Finde|TEMP-F|recurring_days|-|-| 6 , 7 |1|1", "Regular|TEMP-REG|recurring_days|-|-|1|0|1"}
        << QDate(2025, 7, 5) << "Finde";
    // The "x" is skipped without spoiling the rest of the list: Sunday is 7 and still matches.
    QTest::newRow("weekdays with junk: sunday")
        << QStringList{"Finde|TEMP-F|recurring_days|-|-|6,x,7|1|1", "Regular|TEMP-REG|recurring_days|-|-|1|0|1"}
        << QDate(2025, 7, 6) << "Finde";
    QTest::newRow("empty weekdays match nothing")
        << QStringList{"Nada|TEMP-N|recurring_days|-|-||5|1", "Regular|TEMP-REG|recurring_days|-|-|1|0|1"}
        << QDate(2025, 7, 6) << "Regular";
    // The kind of season is decided before priority: 9 July matches both, and the range with
    // priority 1 wins over the weekdays with 10.
    QTest::newRow("range beats weekdays of higher priority")
        << QStringList{"Finde|TEMP-F|recurring_days|-|-|1,2,3,4,5,6,7|10|1", july} << QDate(2025, 7, 9) << "Julio";
    // Baja is inserted first, so Alta cannot win by insertion order; 8 beats 2.
    QTest::newRow("overlapping ranges: priority")
        << QStringList{"Baja|TEMP-1|date_range|2025-07-01|2025-07-31|-|2|1", "Alta|TEMP-2|date_range|2025-07-01|2025-07-31|-|8|1"}
        << QDate(2025, 7, 9) << "Alta";
    QTest::newRow("overlapping ranges: name on equal priority")
        << QStringList{"Zeta|TEMP-1|date_range|2025-07-01|2025-07-31|-|3|1", "Alfa|TEMP-2|date_range|2025-07-01|2025-07-31|-|3|1"}
        << QDate(2025, 7, 9) << "Alfa";
    // 6 July is a Sunday and matches neither "1" nor "2"; the code TEMP-REG then counts for more
    // than priority 9.
    QTest::newRow("fallback TEMP-REG even when not first")
        << QStringList{"Primera|TEMP-A|recurring_days|-|-|1|9|1", "Regular|TEMP-REG|recurring_days|-|-|2|1|1"}
        << QDate(2025, 7, 6) << "Regular";
    QTest::newRow("fallback first active without TEMP-REG")
        << QStringList{"Inactiva|TEMP-I|recurring_days|-|-|1|9|0", "Activa|TEMP-A|recurring_days|-|-|2|1|1"}
        << QDate(2025, 7, 6) << "Activa";
    QTest::newRow("inactive range is skipped")
        << QStringList{"Julio|TEMP-JUL|date_range|2025-07-01|2025-07-31|-|9|0", "Regular|TEMP-REG|recurring_days|-|-|1|0|1"}
        << QDate(2025, 7, 9) << "Regular";
}

void PricingTest::seasonRules()
{
    QFETCH(QStringList, seasons);
    QFETCH(QDate, checkIn);
    QFETCH(QString, expect);

    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    // Clears the seeded seasons, so that only those of the row can be chosen.
    exec(QStringLiteral("DELETE FROM seasons"));
    for (const QString& line : seasons) {
        const SeasonModel season = seasonFrom(line);
        // The season is captured by value because the job runs on the database worker. Each insert
        // is awaited, so the seasons go in one by one in the row's order.
        onDatabase([season](QSqlDatabase& db) { return Queries::insertSeason(db, season); });
    }
    auto store = loadedStore();
    // Inactive seasons must be loaded as well; the "none active" row depends on it.
    QCOMPARE(store->catalogues().seasons().size(), seasons.size());
    const auto season = store->catalogues().resolveSeasonForDates(checkIn);
    QCOMPARE(season ? season->name : QString(), expect);
    TestWaits::drainStartedWork();
}

void PricingTest::tariffLookup()
{
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore();
    // With a single tariff, a lookup that ignored its arguments would pass the loop below.
    QVERIFY(store->catalogues().rateTariffs().size() > 1);

    for (const RateTariffModel& tariff : store->catalogues().rateTariffs()) {
        // Also shows that no two tariffs share plan, room type and season: the lookup would give
        // the same id for both, and one comparison would fail.
        const auto found = store->catalogues().findTariff(tariff.planId, tariff.roomTypeId, tariff.seasonId);
        QVERIFY(found);
        QCOMPARE(found->id, tariff.id);
        QCOMPARE(found->priceUsd, tariff.priceUsd);
    }
    const RateTariffModel& any = store->catalogues().rateTariffs().first();
    // An unknown season finds nothing, even though the plan and the room type exist.
    QVERIFY(!store->catalogues().findTariff(any.planId, any.roomTypeId, QStringLiteral("sin-temporada")));
    // Argument order is plan, room type, season.
    QVERIFY(!store->catalogues().findTariff(any.seasonId, any.roomTypeId, any.planId));
    TestWaits::drainStartedWork();
}

TAVELO_TEST(PricingTest)
#include "PricingTest.moc"
