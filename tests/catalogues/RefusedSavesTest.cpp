/*
 * Puts SQLite triggers on one catalogue table so that its inserts and updates abort, then drives
 * that table's add, edit or stock dialog into the refusal. Each data row gives a table name, a
 * button name and the message prefix to expect. The table name picks the trigger's target, the
 * screen and the stored list to count, so the three must agree on its spelling. The triggers are
 * created once the environment exists and before the dialog opens.
 */
#include "CatalogueFixture.h"

#include "screens/masters/PlansScreen.h"
#include "screens/masters/ProductsScreen.h"
#include "screens/masters/SeasonsScreen.h"
#include "screens/masters/ServicesScreen.h"
#include "screens/masters/SuppliesScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

using namespace Qt::StringLiterals;
using namespace Catalogues;

// A write the file refuses leaves the dialog open with its entries and says why on the dialog.
class RefusedSavesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedSaveIsToldOnTheDialog_data();
    void refusedSaveIsToldOnTheDialog();
};

namespace {
// The catalogue screen of a table, shown in the environment's window.
CatalogueScreen* showScreen(Environment& env, const QString& table)
{
    if (table == u"plans"_s)
        return env.show<PlansScreen>();
    if (table == u"seasons"_s)
        return env.show<SeasonsScreen>();
    if (table == u"products"_s)
        return env.show<ProductsScreen>();
    if (table == u"services"_s)
        return env.show<ServicesScreen>();
    // Every name other than the four above ends here, so a new catalogue needs its own branch both
    // here and in storedCount.
    return env.show<SuppliesScreen>();
}

qsizetype storedCount(const TaveloProvider& store, const QString& table)
{
    const StoreCatalogues& lists = store.catalogues();
    if (table == u"plans"_s)
        return lists.plans().size();
    if (table == u"seasons"_s)
        return lists.seasons().size();
    if (table == u"products"_s)
        return lists.products().size();
    if (table == u"services"_s)
        return lists.services().size();
    return lists.supplies().size();
}
} // namespace

void RefusedSavesTest::refusedSaveIsToldOnTheDialog_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("button"); // empty: the screen's add button
    QTest::addColumn<QString>("prefix");
    // Each prefix ends in a colon and a blank; the test later asks for text beyond it, which is
    // the reason for the refusal.
    const QString plan = u"No se pudo guardar el plan: "_s;
    const QString season = u"No se pudo guardar la temporada: "_s;
    const QString product = u"No se pudo guardar el producto: "_s;
    const QString service = u"No se pudo guardar el servicio: "_s;
    const QString supply = u"No se pudo guardar el insumo: "_s;
    const QString stock = u"No se pudo actualizar la existencia: "_s;
    QTest::newRow("new plan") << u"plans"_s << QString() << plan;
    QTest::newRow("plan edit") << u"plans"_s << u"editButton"_s << plan;
    QTest::newRow("new season") << u"seasons"_s << QString() << season;
    QTest::newRow("season edit") << u"seasons"_s << u"editButton"_s << season;
    QTest::newRow("new product") << u"products"_s << QString() << product;
    QTest::newRow("product edit") << u"products"_s << u"editButton"_s << product;
    QTest::newRow("product stock") << u"products"_s << u"stockButton"_s << stock;
    QTest::newRow("new service") << u"services"_s << QString() << service;
    QTest::newRow("service edit") << u"services"_s << u"editButton"_s << service;
    QTest::newRow("new supply") << u"supplies"_s << QString() << supply;
    QTest::newRow("supply edit") << u"supplies"_s << u"editButton"_s << supply;
    QTest::newRow("supply stock") << u"supplies"_s << u"stockButton"_s << stock;
}

void RefusedSavesTest::refusedSaveIsToldOnTheDialog()
{
    QFETCH(QString, table);
    QFETCH(QString, button);
    QFETCH(QString, prefix);
    Environment env;
    // New records insert while edits and stock changes update, so both events are refused whatever
    // the row does. For plans the names become refuse_plans_INSERT and refuse_plans_UPDATE,
    // distinct so that both can exist.
    for (const char* event : {"INSERT", "UPDATE"}) {
        exec(u"CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(
            table, QString::fromLatin1(event)));
    }
    CatalogueScreen* screen = showScreen(env, table);
    const qsizetype before = storedCount(*env.store, table);
    QVERIFY(!screen->rows().isEmpty());
    if (button.isEmpty())
        click(screen->addButton());
    else if (button == u"stockButton"_s)
        click(screen->rows().first()->findChild<QPushButton*>(button));
    else
        click(rowButton(screen->rows().first(), button));
    // A QPointer turns null when its dialog is deleted, so a dialog that closed on the failed save
    // is caught by the check below instead of being read after deletion.
    QPointer<CatalogueFormDialog> dialog = env.dialog<CatalogueFormDialog>();
    QVERIFY(dialog);
    // A new record starts without a name, and the form's own checks would stop the press before
    // any write. Edit and stock dialogs open on a stored record and need nothing typed.
    if (button.isEmpty()) {
        setText(dialog, u"nameField"_s, u"Registro Rechazado"_s);
        if (table == u"services"_s)
            setText(dialog, u"priceField"_s, u"10.00"_s);
    }

    click(dialog->primaryButton());
    // The refusal comes back after the press has returned, so the message is polled for rather
    // than read once.
    QTRY_VERIFY2(MessageBar::currentText(dialog).startsWith(prefix), qPrintable(MessageBar::currentText(dialog)));
    QVERIFY(MessageBar::currentText(dialog).size() > prefix.size());
    QVERIFY(dialog && dialog->isVisible());
    // The button has to be usable again after the failure, or the entries left in the dialog could
    // not be sent a second time.
    QVERIFY(dialog->primaryButton()->isEnabled());
    QCOMPARE(storedCount(*env.store, table), before);
    dialog->reject();
}

TAVELO_TEST(RefusedSavesTest)
#include "RefusedSavesTest.moc"
