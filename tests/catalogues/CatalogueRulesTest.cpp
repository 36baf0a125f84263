/*
 * Exercises the rules behind the catalogue forms as plain functions, with no window or database:
 * required text, messages, season days and ranges, priorities, the saving of the tariff matrix and
 * the refusal of look-alike names. Most cases feed a table of inputs to one rule. The tariff cases
 * share a small matrix of one season, two room types and two plans with a single stored price, so
 * what is kept, added, skipped or refused can be followed cell by cell.
 */
#include "providers/CatalogueRules.h"
#include "models/FormRules.h"
#include "support/TestRegistry.h"

#include <QTest>

// Makes the optional text known to Qt's meta-type system, which table columns and QFETCH rely on.
// It has to come before the first such column.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace Qt::StringLiterals;

class CatalogueRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void required_data();
    void required();
    void deletedMessages();
    void seasonDays_data();
    void seasonDays();
    void toggleKeepsLastDay();
    void priority_data();
    void priority();
    void tariffSaveWritesEditedAndStoredCells();
    void seasonRange_data();
    void seasonRange();
    void tariffSaveRefusesBadCells_data();
    void tariffSaveRefusesBadCells();
    void lookAlikeNames_data();
    void lookAlikeNames();
};

void CatalogueRulesTest::required_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    QTest::newRow("empty") << QString() << true;
    // Blanks and tabs alone count as nothing typed, while blanks around real text do no harm.
    QTest::newRow("blanks only") << u"   "_s << true;
    QTest::newRow("tab and blanks") << u" \t "_s << true;
    QTest::newRow("text within blanks") << u"  Alta "_s << false;
    QTest::newRow("text") << u"Alta"_s << false;
}

void CatalogueRulesTest::required()
{
    QFETCH(QString, text);
    QFETCH(bool, fails);
    const std::optional<QString> problem = requiredValidator(text);
    QCOMPARE(problem.has_value(), fails);
    if (fails)
        QCOMPARE(*problem, u"Requerido"_s);
}

void CatalogueRulesTest::deletedMessages()
{
    // The last argument picks the grammatical gender of the Spanish participle: true gives
    // "eliminada", false "eliminado".
    QCOMPARE(deletedMessage(u"Temporada"_s, u"Alta"_s, true), u"Temporada \"Alta\" eliminada correctamente."_s);
    QCOMPARE(deletedMessage(u"Cargo"_s, u"Chofer"_s, false), u"Cargo \"Chofer\" eliminado correctamente."_s);
    // The proposed number is one above the number passed in, so 3 leads to 4.
    QCOMPARE(CatalogueRules::proposedCode(u"TEMP"_s, 2026, 3), u"TEMP-2026-4"_s);
    // 63.82 × 42.5 = 2712.35 is shown as 2712.4. Halves round away from zero, as -1.25 to -1.3
    // shows, and a small negative that rounds to nothing loses its minus sign.
    QCOMPARE(CatalogueRules::tenthsText(63.82 * 42.5), u"2712.4"_s);
    QCOMPARE(CatalogueRules::tenthsText(0.0), u"0.0"_s);
    QCOMPARE(CatalogueRules::tenthsText(-0.04), u"0.0"_s);
    QCOMPARE(CatalogueRules::tenthsText(-1.25), u"-1.3"_s);
}

void CatalogueRulesTest::seasonDays_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QList<int>>("days");
    // With nothing stored, or an empty text, the days are 5, 6 and 7. Stored days keep their order
    // and are not sorted; in "2,x,2,4.5,6" the letter, the repeated 2 and the fraction are
    // dropped, leaving 2 and 6.
    QTest::newRow("none") << std::optional<QString>() << QList<int>{5, 6, 7};
    QTest::newRow("empty") << std::optional<QString>(u""_s) << QList<int>{5, 6, 7};
    QTest::newRow("order kept") << std::optional<QString>(u"7, 1,3"_s) << QList<int>{7, 1, 3};
    QTest::newRow("repeats and junk dropped") << std::optional<QString>(u"2,x,2,4.5,6"_s) << QList<int>{2, 6};
}

void CatalogueRulesTest::seasonDays()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QList<int>, days);
    QCOMPARE(CatalogueRules::seasonDays(stored), days);
}

void CatalogueRulesTest::toggleKeepsLastDay()
{
    QList<int> days{5, 6, 7};
    // A day that is off is added at the end, giving 5,6,7,1. Once 5, 6 and 7 are taken out, day 1
    // is the last one: toggling it returns false and leaves the list as it was, so a season is
    // never left without days.
    QVERIFY(CatalogueRules::toggleDay(days, 1));
    QCOMPARE(CatalogueRules::joinDays(days), u"5,6,7,1"_s);
    QVERIFY(CatalogueRules::toggleDay(days, 5));
    QVERIFY(CatalogueRules::toggleDay(days, 6));
    QVERIFY(CatalogueRules::toggleDay(days, 7));
    QVERIFY(!CatalogueRules::toggleDay(days, 1));
    QCOMPARE(days, QList<int>{1});
}

void CatalogueRulesTest::priority_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("priority");
    // Whole numbers are accepted, negative ones too, with blanks around them ignored. Anything
    // else here falls back to 10; "2.5" is neither rounded nor cut to 2.
    QTest::newRow("whole") << u" 20 "_s << 20;
    QTest::newRow("negative") << u"-3"_s << -3;
    QTest::newRow("decimal") << u"2.5"_s << 10;
    QTest::newRow("letters") << u"abc"_s << 10;
    QTest::newRow("empty") << QString() << 10;
}

void CatalogueRulesTest::priority()
{
    QFETCH(QString, text);
    QFETCH(int, priority);
    QCOMPARE(CatalogueRules::seasonPriority(text), priority);
}

namespace {
// Two room types by two plans make four cells, of which only plan p1 with room type r1 has a
// stored tariff.
struct Matrix {
    SeasonModel season;
    QList<RoomType> roomTypes;
    QList<PlanModel> plans;
    QList<RateTariffModel> stored;

    Matrix()
    {
        season.id = u"s1"_s;
        season.name = u"Alta"_s;
        for (const QString& id : {u"r1"_s, u"r2"_s}) {
            RoomType type;
            type.id = id;
            type.name = u"Tipo "_s + id;
            roomTypes.append(type);
        }
        for (const QString& id : {u"p1"_s, u"p2"_s}) {
            PlanModel plan;
            plan.id = id;
            plan.name = u"Plan "_s + id;
            plans.append(plan);
        }
        RateTariffModel tariff;
        tariff.id = u"t1"_s;
        tariff.seasonId = u"s1"_s;
        tariff.planId = u"p1"_s;
        tariff.roomTypeId = u"r1"_s;
        // Four decimals, so that rounding the price to cents on its way through a save would show
        // up.
        tariff.priceUsd = 25.8849;
        tariff.createdAt = u"2025-01-01T00:00:00.000"_s;
        stored.append(tariff);
    }
};
} // namespace

void CatalogueRulesTest::tariffSaveWritesEditedAndStoredCells()
{
    const Matrix matrix;
    // The key is built from season, plan and room type, in that order; mixing up the last two
    // points to a cell that does not exist.
    const QString edited = CatalogueRules::tariffCellKey(u"s1"_s, u"p2"_s, u"r2"_s);
    const QHash<QString, QString> texts{{edited, u" 45.5 "_s}};
    const CatalogueRules::TariffSave save = CatalogueRules::buildTariffSave(
        matrix.season, matrix.roomTypes, matrix.plans, matrix.stored, texts, {edited}, u"NOW"_s);
    QVERIFY(!save.refusal);
    // Of the four cells, one is stored and one was edited, so two are written.
    QCOMPARE(save.tariffs.size(), 2);
    // The stored cell goes back unchanged and keeps its row; the untouched empty cells are skipped.
    QCOMPARE(save.tariffs.at(0).id, u"t1"_s);
    QCOMPARE(save.tariffs.at(0).priceUsd, 25.8849);
    QCOMPARE(save.tariffs.at(0).createdAt, u"2025-01-01T00:00:00.000"_s);
    // The new cell has its blanks trimmed from " 45.5 ", takes its names from the plan and the
    // room type, and gets a fresh id and the moment passed in as its creation time.
    QCOMPARE(save.tariffs.at(1).priceUsd, 45.5);
    QCOMPARE(save.tariffs.at(1).planName, u"Plan p2"_s);
    QCOMPARE(save.tariffs.at(1).roomTypeName, u"Tipo r2"_s);
    QCOMPARE(save.tariffs.at(1).createdAt, u"NOW"_s);
    QCOMPARE(save.tariffs.at(1).notes, std::optional<QString>(u"Actualizado vía matriz tarifaria"_s));
    QVERIFY(!save.tariffs.at(1).id.isEmpty());
}

void CatalogueRulesTest::seasonRange_data()
{
    QTest::addColumn<std::optional<QString>>("start");
    QTest::addColumn<std::optional<QString>>("end");
    QTest::addColumn<bool>("refused");
    // Wraps the text so that the value has exactly the column's type, which Qt Test requires.
    const auto day = [](const char* text) { return std::optional<QString>(QString::fromLatin1(text)); };
    QTest::newRow("a week") << day("2026-07-01") << day("2026-07-08") << false;
    QTest::newRow("one day") << day("2026-07-01") << day("2026-07-01") << false;
    QTest::newRow("end a day before") << day("2026-07-01") << day("2026-06-30") << true;
    // This pair lies across a new year: the end has the higher day and month, so only a comparison
    // of the full dates finds it too early.
    QTest::newRow("end a year before") << day("2027-01-01") << day("2026-12-31") << true;
    QTest::newRow("no end") << day("2026-07-01") << std::optional<QString>() << false;
}

void CatalogueRulesTest::seasonRange()
{
    QFETCH(std::optional<QString>, start);
    QFETCH(std::optional<QString>, end);
    QFETCH(bool, refused);
    QCOMPARE(CatalogueRules::seasonRangeProblem(start, end).isEmpty(), !refused);
}

void CatalogueRulesTest::tariffSaveRefusesBadCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("decimal comma") << u"45,5"_s;
    QTest::newRow("negative") << u"-1"_s;
    // Clearing a cell is not a way to delete its price: an edited cell left empty is refused, even
    // though this one has a stored tariff.
    QTest::newRow("empty") << QString();
    QTest::newRow("letters") << u"abc"_s;
    QTest::newRow("inf") << u"inf"_s;
    QTest::newRow("a cent above the ceiling") << u"10000000.01"_s;
    QTest::newRow("308 nines") << QString(308, u'9');
}

void CatalogueRulesTest::tariffSaveRefusesBadCells()
{
    QFETCH(QString, text);
    const Matrix matrix;
    const QString good = CatalogueRules::tariffCellKey(u"s1"_s, u"p2"_s, u"r1"_s);
    const QString bad = CatalogueRules::tariffCellKey(u"s1"_s, u"p1"_s, u"r1"_s);
    // One valid and one bad cell are edited together. The refusal names the bad one by room type
    // and plan, and the list of tariffs stays empty, so the valid price of 10 is not saved alone:
    // it is all or nothing.
    const QHash<QString, QString> texts{{good, u"10"_s}, {bad, text}};
    const CatalogueRules::TariffSave save = CatalogueRules::buildTariffSave(
        matrix.season, matrix.roomTypes, matrix.plans, matrix.stored, texts, {good, bad}, u"NOW"_s);
    QVERIFY(save.refusal);
    QVERIFY(save.refusal->contains(u"\"Tipo r1\" × \"Plan p1\""_s));
    QVERIFY(save.tariffs.isEmpty());
}

// A plan's name is refused when another plan's folds equal to it (blanks trimmed, inner runs of
// blanks as one, letter case and accents ignored); the record itself is never its own look-alike.
void CatalogueRulesTest::lookAlikeNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ownId");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name") << u"Plan Europeo"_s << QString() << true;
    QTest::newRow("case and blanks") << u"  plan   EUROPEO "_s << QString() << true;
    QTest::newRow("tab inside") << u"Plan\tEuropeo"_s << QString() << true;
    QTest::newRow("its own name") << u"PLAN EUROPEO"_s << u"p1"_s << false;
    QTest::newRow("accent differs") << u"Plan Européo"_s << QString() << true;
    // The same letter as in the row above, here written as a plain e followed by a combining
    // accent. Both spellings have to fold to the same name.
    QTest::newRow("mark after the letter") << u"Plan Europe\u0301o"_s << QString() << true;
    // The whole folded names are compared, so a name that merely begins like another one is
    // allowed.
    QTest::newRow("another name") << u"Plan Europeo Plus"_s << QString() << false;
    QTest::newRow("empty") << u"  "_s << QString() << false;
}

void CatalogueRulesTest::lookAlikeNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, ownId);
    QFETCH(bool, refused);
    PlanModel europe;
    europe.id = u"p1"_s;
    europe.name = u"Plan Europeo"_s;
    europe.code = u"EP"_s;
    PlanModel blank;
    blank.id = u"p2"_s;
    // The blank name is here for the "empty" row: a blank typed name would fold to the same
    // nothing as this plan's, yet it must not be reported as a duplicate. Empty names are left to
    // the required check.
    blank.name = u" "_s;
    const std::optional<QString> refusal = CatalogueRules::planNameRefusal({europe, blank}, typed, ownId);
    QCOMPARE(refusal.has_value(), refused);
    // The message quotes the stored record's own spelling and code, not what was typed.
    if (refused)
        QCOMPARE(*refusal, u"Ya existe el plan \"Plan Europeo\" (EP)."_s);

    // The other catalogues read their names, and the products their SKU, by the same rule.
    SeasonModel high;
    high.id = u"s1"_s;
    high.name = europe.name;
    high.code = u"ALTA"_s;
    // The table gives the plan's id as the record being edited, so it is translated to the id used
    // in this catalogue. An empty id, meaning no record of its own to leave out, is passed on
    // unchanged.
    QCOMPARE(CatalogueRules::seasonNameRefusal({high}, typed, ownId == u"p1"_s ? u"s1"_s : ownId).has_value(),
             refused);
    ProductModel product;
    product.id = u"x1"_s;
    product.name = europe.name;
    // The SKU is given the same text as the name, so one table serves both checks.
    product.sku = europe.name;
    const QString productId = ownId == u"p1"_s ? u"x1"_s : ownId;
    QCOMPARE(CatalogueRules::productNameRefusal({product}, typed, productId).has_value(), refused);
    QCOMPARE(CatalogueRules::productSkuRefusal({product}, typed, productId).has_value(), refused);
    RolePermissionModel role;
    role.id = u"r1"_s;
    role.roleName = europe.name;
    role.roleKey = u"europe"_s;
    QCOMPARE(CatalogueRules::roleNameRefusal({role}, typed, ownId == u"p1"_s ? u"r1"_s : ownId).has_value(), refused);
}

TAVELO_TEST(CatalogueRulesTest)
#include "CatalogueRulesTest.moc"
