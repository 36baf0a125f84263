/*
 * Drives the lodging plan screen and its dialogs through simulated clicks and typing, then
 * compares the outcome with the store and, for plan items, with the database table itself. Each
 * test builds its own environment, opens the screen, reaches a dialog through a button and reads a
 * plan by name. Copies taken before the action serve as the reference afterwards, so they must be
 * read before the first click that could change something. The cases cover defaults of a new plan,
 * a cancelled edit, a saved edit and a refused deletion.
 */
#include "CatalogueFixture.h"

#include "screens/masters/PlanDialog.h"
#include "screens/masters/PlansScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace Catalogues;

namespace {
// Returns a copy, so a plan read before an edit still holds the old values when the store changes.
// A missing name ends the whole run through qFatal, since the helper returns a value and cannot
// use the QVERIFY macros.
PlanModel planNamed(const TaveloProvider& store, const QString& name)
{
    const auto plan = find(store.catalogues().plans(), [&](const PlanModel& p) { return p.name == name; });
    if (!plan)
        qFatal("test: plan not found");
    return *plan;
}

// Reads the table directly instead of the store, so a test sees what was really written. The fixed
// order by id lets two snapshots be compared with a plain equality check.
QVariantList storedItems(const QString& planId)
{
    QVariantList items;
    for (const QVariantMap& row :
         rows(u"SELECT id, item_name, quantity, created_at FROM plan_items WHERE plan_id = ? ORDER BY id"_s, {planId}))
        items.append(row);
    return items;
}
} // namespace

class PlansScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newPlanDefaults();
    void cancelKeepsStoredItems();
    void savingRewritesItems();
    void deleteInUseRefused();
};

void PlansScreenTest::newPlanDefaults()
{
    Environment env;
    auto* screen = env.show<PlansScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<PlanDialog>();
    QVERIFY(dialog);
    // The proposed number is the count of plans plus one: with 4 plans loaded the field must read
    // PLAN-2026-5. The count is taken before saving, while the new plan is not yet part of it.
    QCOMPARE(dialog->findChild<QLineEdit*>(u"codeField"_s)->text(),
             u"PLAN-2026-%1"_s.arg(env.store->catalogues().plans().size() + 1));
    QVERIFY(dialog->findChild<QLabel*>(u"noItemsText"_s));
    setText(dialog, u"nameField"_s, u"Plan Nuevo"_s);
    submit(dialog);
    const PlanModel saved = planNamed(*env.store, u"Plan Nuevo"_s);
    QCOMPARE(saved.pricingBasis, u"per_room"_s);
    QCOMPARE(saved.iconName, u"free_breakfast"_s);
    QCOMPARE(saved.colorHex, u"#10B981"_s);
    QVERIFY(saved.items.isEmpty());
    QTRY_VERIFY(screen->rowFor(saved.id));
}

void PlansScreenTest::cancelKeepsStoredItems()
{
    Environment env;
    auto* screen = env.show<PlansScreen>();
    const PlanModel plan = planNamed(*env.store, u"Plan Desayuno Criollo (CP)"_s);
    QVERIFY(!plan.items.isEmpty());
    const QVariantList before = storedItems(plan.id);
    click(rowButton(screen->rowFor(plan.id), u"editButton"_s));
    auto* dialog = env.dialog<PlanDialog>();
    QVERIFY(dialog);
    click(dialog->findChild<QPushButton*>(u"addExtraButton"_s));
    auto* item = env.dialog<PlanItemDialog>();
    QVERIFY(item);
    // Nothing chosen: "Agregar" does nothing.
    click(item->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(item->isVisible());
    item->findChild<QComboBox*>(u"entryField"_s)->setCurrentIndex(0);
    // Text that is no number, a fraction below one and a negative number must each leave the item
    // dialog open with a message at the quantity field.
    for (const QString& refused : {u"abc"_s, u"0.5"_s, u"-1"_s}) {
        setText(item, u"quantityField"_s, refused);
        click(item->primaryButton());
        TestWaits::drainStartedWork();
        QVERIFY(item->isVisible());
        QVERIFY(!item->messageFor(item->findChild<QLineEdit*>(u"quantityField"_s)).isEmpty());
    }
    // None of the refused attempts may have reached the plan dialog's working list.
    QCOMPARE(dialog->workingItems().size(), plan.items.size());
    // An empty quantity means one.
    setText(item, u"quantityField"_s, QString());
    click(item->primaryButton());
    QTRY_COMPARE(dialog->workingItems().size(), plan.items.size() + 1);
    QCOMPARE(dialog->workingItems().last().quantity, 1.0);
    QCOMPARE(dialog->workingItems().last().frequency, u"daily_per_person"_s);
    // Removing an item after adding one leaves the dialog with both kinds of pending change, so
    // cancelling has to discard an addition and a removal.
    click(dialog->findChildren<QToolButton*>(u"removeItemButton"_s).first());
    // The pointer turns null once the dialog is destroyed, which tells the test that cancelling
    // has finished before it reads the table.
    QPointer<PlanDialog> open(dialog);
    click(dialog->cancelButton());
    QTRY_VERIFY(!open);
    QCOMPARE(storedItems(plan.id), before);
}

void PlansScreenTest::savingRewritesItems()
{
    Environment env;
    auto* screen = env.show<PlansScreen>();
    const PlanModel plan = planNamed(*env.store, u"Plan Desayuno Criollo (CP)"_s);
    const QVariantList before = storedItems(plan.id);
    click(rowButton(screen->rowFor(plan.id), u"editButton"_s));
    auto* dialog = env.dialog<PlanDialog>();
    QVERIFY(dialog);
    click(dialog->findChild<QPushButton*>(u"addExtraButton"_s));
    auto* item = env.dialog<PlanItemDialog>();
    QVERIFY(item);
    click(item->findChild<QRadioButton*>(u"productRadio"_s));
    // The unit is checked before an entry is picked, so it must be there as soon as the product
    // option is chosen.
    QCOMPARE(item->findChild<QLineEdit*>(u"unitField"_s)->text(), u"Unidad"_s);
    item->findChild<QComboBox*>(u"entryField"_s)->setCurrentIndex(0);
    setText(item, u"quantityField"_s, u"2"_s);
    click(item->primaryButton());
    QTRY_COMPARE(dialog->workingItems().size(), plan.items.size() + 1);
    submit(dialog);

    const QVariantList after = storedItems(plan.id);
    // One item more than before, and below each old row must reappear with all its selected
    // columns equal. Deleting the items and inserting them again with fresh ids would pass the
    // count but fail that comparison.
    QCOMPARE(after.size(), before.size() + 1);
    // The stored items keep their ids and creation times.
    for (const QVariant& old : before)
        QVERIFY(after.contains(old));
    const PlanModel saved = planNamed(*env.store, plan.name);
    QCOMPARE(saved.items.size(), plan.items.size() + 1);
    QCOMPARE(saved.createdAt, plan.createdAt);
}

void PlansScreenTest::deleteInUseRefused()
{
    Environment env;
    auto* screen = env.show<PlansScreen>();
    const PlanModel plan = planNamed(*env.store, u"Plan Solo Alojamiento (EP)"_s);
    click(rowButton(screen->rowFor(plan.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->windowTitle(), u"Eliminar Plan de Hospedaje"_s);
    click(confirm->confirmButton());
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    const QString message = env.dialog<DeleteBlockedDialog>()->message();
    // Either reason for the refusal is accepted, because the plan may be held by reservations or
    // by tariffs. On a mismatch the actual text is printed.
    QVERIFY2(message == u"No es posible eliminar el plan \"Plan Solo Alojamiento (EP)\" porque tiene reservaciones "
                        "asociadas."_s ||
                 message == u"No es posible eliminar el plan \"Plan Solo Alojamiento (EP)\" porque tiene tarifas "
                            "configuradas en el tarifario."_s,
             qPrintable(message));
    QVERIFY(screen->rowFor(plan.id));
}

TAVELO_TEST(PlansScreenTest)
#include "PlansScreenTest.moc"
