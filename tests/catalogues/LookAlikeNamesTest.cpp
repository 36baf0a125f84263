#include "CatalogueFixture.h"

#include "models/FormRules.h"
#include "screens/masters/PlanDialog.h"
#include "screens/masters/PlansScreen.h"
#include "screens/masters/ProductDialog.h"
#include "screens/masters/ProductsScreen.h"
#include "screens/masters/SeasonDialog.h"
#include "screens/masters/SeasonsScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;
using namespace Catalogues;

// Names that tell catalogue records apart: a look-alike of another record's name (letter case,
// blanks around and inside) is refused under its field and by the store itself.
class LookAlikeNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookAlikeIsRefused_data();
    void lookAlikeIsRefused();
    void ownNameIsKept();
    void taxableSwitchNamesTheConfiguredIva();
};

namespace {
// "Plan Europeo" -> "  PLAN  EUROPEO ".
QString lookAlike(const QString& name)
{
    return u"  "_s + name.toUpper().replace(u' ', u"  "_s) + u' ';
}

qsizetype countOf(const TaveloProvider& store, const QString& table)
{
    if (table == u"plans"_s)
        return store.catalogues().plans().size();
    if (table == u"seasons"_s)
        return store.catalogues().seasons().size();
    return store.catalogues().products().size();
}
} // namespace

void LookAlikeNamesTest::lookAlikeIsRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("plan name") << u"plans"_s << u"nameField"_s;
    QTest::newRow("season name") << u"seasons"_s << u"nameField"_s;
    QTest::newRow("product name") << u"products"_s << u"nameField"_s;
    QTest::newRow("product SKU") << u"products"_s << u"skuField"_s;
}

void LookAlikeNamesTest::lookAlikeIsRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    Environment env;
    StoreCatalogues& lists = env.store->catalogues();
    CatalogueScreen* screen = nullptr;
    QString taken;
    QString expected;
    if (table == u"plans"_s) {
        screen = env.show<PlansScreen>();
        const PlanModel plan = lists.plans().first();
        taken = plan.name;
        expected = u"Ya existe el plan \"%1\" (%2)."_s.arg(plan.name, plan.code);
    } else if (table == u"seasons"_s) {
        screen = env.show<SeasonsScreen>();
        const SeasonModel season = lists.seasons().first();
        taken = season.name;
        expected = u"Ya existe la temporada \"%1\" (%2)."_s.arg(season.name, season.code);
    } else {
        screen = env.show<ProductsScreen>();
        const ProductModel product = lists.products().first();
        taken = field == u"skuField"_s ? product.sku : product.name;
        expected = field == u"skuField"_s
                       ? u"El SKU \"%1\" ya pertenece al producto \"%2\"."_s.arg(product.sku, product.name)
                       : u"Ya existe el producto \"%1\" (SKU %2)."_s.arg(product.name, product.sku);
    }
    const qsizetype before = countOf(*env.store, table);

    click(screen->addButton());
    QPointer<CatalogueFormDialog> dialog = env.dialog<CatalogueFormDialog>();
    QVERIFY(dialog);
    setText(dialog, u"nameField"_s, u"Nombre Nuevo de Prueba"_s);
    setText(dialog, field, lookAlike(taken));
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(field)), expected);
    QCOMPARE(countOf(*env.store, table), before);

    // The store refuses it too, whatever door the record comes through.
    std::optional<QString> refusal;
    try {
        if (table == u"plans"_s) {
            PlanModel plan = lists.plans().last();
            plan.id = u"another-plan"_s;
            plan.name = lookAlike(taken);
            syncAwait(lists.addPlan(plan));
        } else if (table == u"seasons"_s) {
            SeasonModel season = lists.seasons().last();
            season.id = u"another-season"_s;
            season.name = lookAlike(taken);
            syncAwait(lists.addSeason(season));
        } else {
            NewProduct product;
            product.sku = field == u"skuField"_s ? lookAlike(taken) : u"SKU-NUEVO-1"_s;
            product.name = field == u"skuField"_s ? u"Nombre Nuevo de Prueba"_s : lookAlike(taken);
            product.category = u"Bebidas & Bar"_s;
            product.unitMeasure = u"Lata"_s;
            syncAwait(lists.addProduct(product));
        }
    } catch (const std::exception& error) {
        refusal = QString::fromUtf8(error.what());
    }
    QCOMPARE(refusal.value_or(QString()), expected);
    QCOMPARE(countOf(*env.store, table), before);
    QCOMPARE(row(u"SELECT COUNT(*) AS n FROM %1"_s.arg(table)).value(u"n"_s).toInt(), int(before));
    dialog->reject();
}

// An edit that keeps the record's own name (in another case) is no look-alike of itself.
void LookAlikeNamesTest::ownNameIsKept()
{
    Environment env;
    auto* screen = env.show<PlansScreen>();
    const PlanModel plan = env.store->catalogues().plans().first();
    click(rowButton(screen->rowFor(plan.id), u"editButton"_s));
    auto* dialog = env.dialog<PlanDialog>();
    QVERIFY(dialog);
    setText(dialog, u"nameField"_s, plan.name.toUpper());
    submit(dialog);
    const auto saved = find(env.store->catalogues().plans(), [&](const PlanModel& p) { return p.id == plan.id; });
    QVERIFY(saved);
    QCOMPARE(saved->name, plan.name.toUpper());
}

void LookAlikeNamesTest::taxableSwitchNamesTheConfiguredIva()
{
    Environment env;
    syncAwait(env.store->settings().saveSetting(u"invoice_tax_iva"_s, u"15.50"_s));
    auto* screen = env.show<ProductsScreen>();
    const ProductModel product = env.store->catalogues().products().first();
    click(rowButton(screen->rowFor(product.id), u"editButton"_s));
    auto* dialog = env.dialog<ProductDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QCheckBox*>(u"taxableSwitch"_s)->text(), u"Aplica IVA (15.5%)"_s);
    dialog->reject();
}

TAVELO_TEST(LookAlikeNamesTest)
#include "LookAlikeNamesTest.moc"
