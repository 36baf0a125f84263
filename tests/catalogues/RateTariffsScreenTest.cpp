/*
 * Tests the tariff grid, where a price belongs to a season, a plan and a room type. The tests pick
 * one known cell, type into its field and watch the amount in bolivars, the pending mark, the
 * table rows and the questions asked before edits are lost. The season has to be selected before a
 * cell is fetched, because the screen shows one season at a time. Edits stay on the screen until
 * they are saved or the season changes, and a snapshot of the table shows what a save has touched.
 */
#include "CatalogueFixture.h"

#include "screens/masters/RateTariffsScreen.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace Catalogues;

namespace {
// The three ids that together name one price in the grid.
struct Cell {
    QString seasonId;
    QString planId;
    QString roomTypeId;
};

// Finds the cell used by nearly all tests here. Season and plan are matched by exact text, while
// the room type is the first whose name starts with "Suite"; the check for an empty id keeps later
// suites from replacing it. An id without a match stays empty, and the helper itself does not
// fail.
Cell weekendSuiteCp(const TaveloProvider& store)
{
    Cell cell;
    for (const SeasonModel& season : store.catalogues().seasons()) {
        if (season.name == u"Fines de Semana (Vie a Dom)"_s)
            cell.seasonId = season.id;
    }
    for (const PlanModel& plan : store.catalogues().plans()) {
        if (plan.code == u"CP"_s)
            cell.planId = plan.id;
    }
    for (const RoomType& type : store.roomTypes()) {
        if (type.name.startsWith(u"Suite"_s) && cell.roomTypeId.isEmpty())
            cell.roomTypeId = type.id;
    }
    return cell;
}

// Ordered by id so that the same index means the same row in two snapshots, as long as no row was
// added, removed or given a new id.
QList<QVariantMap> tariffRows()
{
    return rows(u"SELECT id, season_id, plan_id, room_type_id, price_usd FROM rate_tariffs ORDER BY id"_s);
}
} // namespace

class RateTariffsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsStoredPriceAndBolivars();
    void typingUpdatesOnlyItsCell();
    void saveWritesTheEditedCellOnly();
    void badCellRefused();
    void changingSeasonDropsEdits();
    void leavingWithEditsAsks();
    void seasonChipAsksBeforeDroppingEdits();
    void emptyCatalogues();
};

void RateTariffsScreenTest::showsStoredPriceAndBolivars()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    QCOMPARE(screen->selectedSeasonId(), env.store->catalogues().seasons().first().id);
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    QLineEdit* field = screen->cellField(cell.planId, cell.roomTypeId);
    QVERIFY(field);
    QCOMPARE(field->text(), u"63.82"_s);
    // At the 42.5 bolivars per dollar that this test data implies, 63.82 gives 2712.35, shown with
    // one decimal as 2712.4.
    QCOMPARE(screen->cellBolivars(cell.planId, cell.roomTypeId)->text(), u"Bs. 2712.4"_s);
    QVERIFY(!screen->findChild<QLabel*>(u"pendingBadge"_s)->isVisible());
}

void RateTariffsScreenTest::typingUpdatesOnlyItsCell()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    QLineEdit* field = screen->cellField(cell.planId, cell.roomTypeId);
    field->setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise they would be inserted
    // into 63.82.
    field->selectAll();
    QTest::keyClicks(field, u"100"_s);
    // 100 times 42.5 is 4250.0, and it must appear while typing, without a save.
    QCOMPARE(screen->cellBolivars(cell.planId, cell.roomTypeId)->text(), u"Bs. 4250.0"_s);
    // The same field keeps the focus and the cursor: the table was not rebuilt.
    QCOMPARE(screen->cellField(cell.planId, cell.roomTypeId), field);
    QCOMPARE(field->cursorPosition(), 3);
    QVERIFY(screen->hasChanges());
    QVERIFY(screen->findChild<QLabel*>(u"pendingBadge"_s)->isVisible());
}

void RateTariffsScreenTest::saveWritesTheEditedCellOnly()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    const QList<QVariantMap> before = tariffRows();
    QLineEdit* field = screen->cellField(cell.planId, cell.roomTypeId);
    field->selectAll();
    QTest::keyClicks(field, u"70"_s);
    click(screen->findChild<QPushButton*>(u"saveButton"_s));
    // The pending state clears when the save is done, so this wait has to come before the message
    // and the table are read.
    QTRY_VERIFY(!screen->hasChanges());
    // Compared up to the opening bracket, leaving the rest of the message open.
    QVERIFY(env.message().startsWith(u"Tarifario para \"Fines de Semana (Vie a Dom)\" guardado exitosamente ("_s));

    const QList<QVariantMap> after = tariffRows();
    QCOMPARE(after.size(), before.size());
    // Rows are compared index by index. Equal ids prove that the save updated the existing rows
    // instead of deleting and inserting them.
    for (int index = 0; index < after.size(); ++index) {
        const QVariantMap& row = after.at(index);
        QCOMPARE(row.value(u"id"_s), before.at(index).value(u"id"_s));
        // All three ids must match: the same plan and room type in another season has to keep its
        // old price.
        const bool edited = row.value(u"season_id"_s).toString() == cell.seasonId &&
                            row.value(u"plan_id"_s).toString() == cell.planId &&
                            row.value(u"room_type_id"_s).toString() == cell.roomTypeId;
        QCOMPARE(row.value(u"price_usd"_s).toDouble(),
                 edited ? 70.0 : before.at(index).value(u"price_usd"_s).toDouble());
    }
    // The field shows the stored price with two decimals again, so the typed "70" becomes "70.00".
    QTRY_COMPARE(screen->cellField(cell.planId, cell.roomTypeId)->text(), u"70.00"_s);
}

void RateTariffsScreenTest::badCellRefused()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    const QList<QVariantMap> before = tariffRows();
    QLineEdit* field = screen->cellField(cell.planId, cell.roomTypeId);
    field->selectAll();
    // The comma makes this no valid price, so the bolivar label falls back to a dash at once
    // instead of showing an amount for 45 or 455.
    QTest::keyClicks(field, u"45,5"_s);
    QCOMPARE(screen->cellBolivars(cell.planId, cell.roomTypeId)->text(), u"Bs. —"_s);
    click(screen->findChild<QPushButton*>(u"saveButton"_s));
    QTRY_VERIFY(!env.message().isEmpty());
    // The message has to name the plan of the bad cell so that the user can find it. The edit
    // stays pending and the table stays as it was.
    QVERIFY2(env.message().contains(u"Plan Desayuno Criollo (CP)"_s), qPrintable(env.message()));
    QVERIFY(screen->hasChanges());
    QCOMPARE(tariffRows(), before);
}

void RateTariffsScreenTest::changingSeasonDropsEdits()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    QLineEdit* field = screen->cellField(cell.planId, cell.roomTypeId);
    field->selectAll();
    QTest::keyClicks(field, u"99"_s);
    // Takes the first season, or the last one if the first is already selected, because a real
    // change of season is needed to drop the edit. Calling selectSeason directly asks no question,
    // unlike a click on a chip.
    screen->selectSeason(env.store->catalogues().seasons().first().id == cell.seasonId ? env.store->catalogues().seasons().last().id
                                                                          : env.store->catalogues().seasons().first().id);
    QVERIFY(!screen->hasChanges());
    screen->selectSeason(cell.seasonId);
    // Coming back shows the stored price, not the 99 typed before.
    QCOMPARE(screen->cellField(cell.planId, cell.roomTypeId)->text(), u"63.82"_s);
}

void RateTariffsScreenTest::leavingWithEditsAsks()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    QVERIFY(syncAwait(screen->confirmLeave())); // nothing pending: no question
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    QLineEdit* field = screen->cellField(cell.planId, cell.roomTypeId);
    field->selectAll();
    QTest::keyClicks(field, u"99"_s);

    // Both answers are tried on the same edit. This works because confirmLeave merely reports the
    // choice: the changes are still pending even after the user agrees to discard them.
    for (const bool discard : {false, true}) {
        std::optional<bool> answer;
        // The question is started without waiting for it, since the loop itself must press the
        // button that ends it. The lambda is kept in a variable because the coroutine still uses
        // its captures after it is suspended.
        auto ask = [&]() -> QCoro::Task<void> { answer = co_await screen->confirmLeave(); };
        auto running = ask();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        QCOMPARE(box->defaultButton()->text(), u"Seguir Editando"_s); // Enter keeps the edits
        if (discard)
            box->findChild<QPushButton*>(u"discardButton"_s)->click();
        else
            box->defaultButton()->click();
        QTRY_VERIFY(answer.has_value());
        // True means that leaving is allowed, false that the user stays with the edits.
        QCOMPARE(*answer, discard);
        QVERIFY(screen->hasChanges());
    }
}

void RateTariffsScreenTest::seasonChipAsksBeforeDroppingEdits()
{
    Environment env;
    auto* screen = env.show<RateTariffsScreen>();
    const Cell cell = weekendSuiteCp(*env.store);
    screen->selectSeason(cell.seasonId);
    screen->cellField(cell.planId, cell.roomTypeId)->selectAll();
    QTest::keyClicks(screen->cellField(cell.planId, cell.roomTypeId), u"99"_s);
    // Searches again on each call because the bar may have been rebuilt, and returns null if no
    // chip for another season is shown.
    const auto otherChip = [&]() -> QPushButton* {
        for (QPushButton* chip : screen->findChildren<QPushButton*>(u"seasonChip"_s)) {
            // The chips of the bar shown now (a rebuilt bar's old chips wait for their deletion).
            const bool shown = chip->parentWidget()->layout() && chip->parentWidget()->layout()->indexOf(chip) >= 0;
            if (shown && chip->property("seasonId").toString() != cell.seasonId)
                return chip;
        }
        return nullptr;
    };

    // Keeping comes first, since the discard round drops the edit that both rounds need.
    for (const bool discard : {false, true}) {
        QPushButton* chip = otherChip();
        QVERIFY(chip);
        // Read before the click, because changing the season may rebuild the bar and delete this
        // chip.
        const QString target = chip->property("seasonId").toString();
        chip->click();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        if (discard)
            box->findChild<QPushButton*>(u"discardButton"_s)->click();
        else
            box->defaultButton()->click();
        // The box must be gone before the next round, which would otherwise take the old one for
        // its own.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (discard) {
            QTRY_COMPARE(screen->selectedSeasonId(), target);
            QVERIFY(!screen->hasChanges());
        } else {
            // The edits and their season stay, and so does the chip that shows it.
            QTRY_VERIFY(!otherChip()->isChecked());
            QCOMPARE(screen->selectedSeasonId(), cell.seasonId);
            QVERIFY(screen->hasChanges());
            QCOMPARE(screen->cellField(cell.planId, cell.roomTypeId)->text(), u"99"_s);
        }
    }
}

void RateTariffsScreenTest::emptyCatalogues()
{
    Environment env;
    // Tariffs and plan items refer to plans, so they are deleted first. Seasons and room types
    // remain, which shows that one empty catalogue is enough to replace the grid with the text.
    exec(u"DELETE FROM rate_tariffs"_s);
    exec(u"DELETE FROM plan_items"_s);
    exec(u"DELETE FROM plans"_s);
    syncAwait(env.store->loadAll());
    auto* screen = env.show<RateTariffsScreen>();
    QCOMPARE(screen->findChild<QLabel*>(u"emptyText"_s)->text(),
             u"Se requieren Temporadas, Planes y Tipos de Habitación para generar el tarifario."_s);
    QVERIFY(screen->findChild<QLabel*>(u"emptyText"_s)->isVisible());
}

TAVELO_TEST(RateTariffsScreenTest)
#include "RateTariffsScreenTest.moc"
