/*
 * Checks the two catalogues that carry stock, products and supplies: the figures on their rows,
 * the filters and cards, the entry forms, the stock dialog and the guards on deletion. Tests look
 * a record up by name or code, press a button on its row or the screen's add button, and compare
 * what the store holds afterwards. Products take whole stock figures when typed, supplies take
 * fractions, and much of the expected text follows from that. Records are copied out of the store,
 * so a test can compare the figures before a save with those after it.
 */
#include "CatalogueFixture.h"

#include "screens/masters/ProductDialog.h"
#include "screens/masters/ProductsScreen.h"
#include "screens/masters/StockDialog.h"
#include "screens/masters/SuppliesScreen.h"
#include "screens/masters/SupplyDialog.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ElidedLabel.h"
#include "widgets/StatCard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace Catalogues;

namespace {
// Returns a copy that later saves do not change. A missing name ends the whole run through qFatal,
// so the dereference is reached only with a product in hand.
ProductModel productNamed(const TaveloProvider& store, const QString& name)
{
    const auto product = find(store.catalogues().products(), [&](const ProductModel& p) { return p.name == name; });
    if (!product)
        qFatal("test: product not found");
    return *product;
}

// Looks up by code instead of name, with the same hard stop when nothing matches.
SupplyModel supplyCoded(const TaveloProvider& store, const QString& code)
{
    const auto supply = find(store.catalogues().supplies(), [&](const SupplyModel& s) { return s.code == code; });
    if (!supply)
        qFatal("test: supply not found");
    return *supply;
}

// Row texts are held by two widget classes, so a plain label is tried first and an elided one
// second. A name found in neither gives an empty string, which makes the caller's comparison fail
// instead of crashing on a null pointer.
QString label(CatalogueRow* row, const QString& name)
{
    if (auto* plain = row->findChild<QLabel*>(name))
        return plain->text();
    if (auto* elided = row->findChild<ElidedLabel*>(name))
        return elided->text();
    return QString();
}

const QString kBeer = u"Cerveza Polar Pilsen Lata 355ml"_s;
} // namespace

class StockScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void productRowFigures();
    void productFiltersAndCards();
    void newProductProposesSkuAndFallbacks();
    void productEditKeepsUntouchedFigures();
    void stockFormsRefuse_data();
    void stockFormsRefuse();
    void productStockDialog();
    void productDeleteRefused();
    void supplyNewDialogStoresCategory();
    void supplyRowsAndStock();
    void supplyDeleteGuardText();
    void staleRowOpensStoredRecord_data();
    void staleRowOpensStoredRecord();
};

void StockScreensTest::productRowFigures()
{
    Environment env;
    auto* screen = env.show<ProductsScreen>();
    const ProductModel beer = productNamed(*env.store, kBeer);
    CatalogueRow* row = screen->rowFor(beer.id);
    QVERIFY(row);
    QCOMPARE(label(row, u"stockTop"_s), u"48 Lata"_s);
    QCOMPARE(label(row, u"stockBottom"_s), u"Mín: 12 • Máx: 120"_s);
    QCOMPARE(label(row, u"costTop"_s), u"Costo: $0.85"_s);
    // The margin is taken over the cost, not the price: (1.75 - 0.85) / 0.85 is about 1.059, shown
    // as +106%.
    QCOMPARE(label(row, u"costBottom"_s), u"Margen: +106%"_s);
    QCOMPARE(label(row, u"priceTop"_s), u"$1.75"_s);
    // The same price in bolívares: 74.38 against $1.75 means a rate of about 42.50 to the dollar.
    QCOMPARE(label(row, u"priceBottom"_s), u"Bs. 74.38"_s);
    QCOMPARE(rowButton(row, u"editButton"_s)->toolTip(), u"Editar Producto"_s);
    QVERIFY(row->findChild<QPushButton*>(u"stockButton"_s));
}

void StockScreensTest::productFiltersAndCards()
{
    Environment env;
    auto* screen = env.show<ProductsScreen>();
    const qsizetype all = env.store->catalogues().products().size();
    int low = 0;
    // A product counts as low when its stock is at its minimum as well as below it: 12 in stock
    // with a minimum of 12 is low.
    for (const ProductModel& product : env.store->catalogues().products())
        low += product.currentStock <= product.minStock ? 1 : 0;
    // Without a low product the card's figure would only be checked at zero.
    QVERIFY(low > 0);
    QCOMPARE(screen->lowCard()->valueLabel()->text(), low == 1 ? u"1 artículo"_s : u"%1 artículos"_s.arg(low));
    QCOMPARE(screen->rows().size(), all);

    auto* category = screen->findChild<QComboBox*>(u"categoryFilter"_s);
    // The list shows one wording and the records hold another: choosing "Bebidas & Refrescos" has
    // to filter on the stored "Bebidas & Bar".
    category->setCurrentIndex(category->findText(u"Bebidas & Refrescos"_s));
    QCOMPARE(screen->categoryFilter(), u"Bebidas & Bar"_s);
    for (CatalogueRow* row : screen->rows())
        QCOMPARE(label(row, u"badge"_s), u"Bebidas & Bar"_s);
    // Guards the loop above, which would pass without comparing anything if the filter left no
    // rows.
    QCOMPARE(screen->rows().size(), 2);

    // Both filters: no low drinks.
    click(screen->findChild<QPushButton*>(u"lowStockChip"_s));
    QVERIFY(screen->lowStockOnly());
    QVERIFY(screen->showsEmptyText());
    // The cards count every product whatever the filters.
    QCOMPARE(screen->lowCard()->valueLabel()->text(), low == 1 ? u"1 artículo"_s : u"%1 artículos"_s.arg(low));
}

void StockScreensTest::newProductProposesSkuAndFallbacks()
{
    Environment env;
    auto* screen = env.show<ProductsScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<ProductDialog>();
    QVERIFY(dialog);
    // The proposed SKU is 759 followed by the last six digits of the clock's milliseconds: a time
    // ending in 123456 gives 759123456. It can be predicted only because the clock is fixed.
    const QString millis = QString::number(fixedNow().toMSecsSinceEpoch());
    QCOMPARE(dialog->findChild<QLineEdit*>(u"skuField"_s)->text(), u"759"_s + millis.right(6));
    // The price has no fallback: emptied, it blocks the save. The minimum, emptied further down,
    // is stored as 5 instead.
    setText(dialog, u"priceField"_s, QString());
    setText(dialog, u"nameField"_s, u"Refresco"_s);
    click(dialog->primaryButton());
    // Lets any work the press started run out before the message is read.
    TestWaits::drainStartedWork();
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"priceField"_s)), u"Requerido"_s);
    setText(dialog, u"priceField"_s, u"3.50"_s);
    setText(dialog, u"minField"_s, QString());
    submit(dialog);
    const ProductModel saved = productNamed(*env.store, u"Refresco"_s);
    QCOMPARE(saved.priceUsd, 3.5);
    QCOMPARE(saved.minStock, 5.0);
    // Nobody typed a stock, category or unit; these are the values the dialog proposes for a new
    // product.
    QCOMPARE(saved.currentStock, 24.0);
    QCOMPARE(saved.category, u"Bebidas & Bar"_s);
    QCOMPARE(saved.unitMeasure, u"Lata"_s);
}

void StockScreensTest::productEditKeepsUntouchedFigures()
{
    Environment env;
    ProductModel product = productNamed(*env.store, kBeer);
    // Gives the product values the form does not handle as typed input: a fractional stock, which
    // the form refuses when typed, a cost with three decimals, and a category missing from its
    // list. An edit that leaves them alone must store them unrounded.
    product.currentStock = 2.5;
    product.costUsd = 0.855;
    product.category = u"General"_s;
    syncAwait(env.store->catalogues().updateProduct(product));
    auto* screen = env.show<ProductsScreen>();
    click(rowButton(screen->rowFor(product.id), u"editButton"_s));
    auto* dialog = env.dialog<ProductDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"stockField"_s)->text(), u"2.5"_s);
    // An index of -1 means nothing is selected, because "General" is not among the choices. Saving
    // must then keep the stored category, not clear it or take the first entry.
    QCOMPARE(dialog->findChild<QComboBox*>(u"categoryField"_s)->currentIndex(), -1);
    setText(dialog, u"nameField"_s, u"Cerveza Renombrada"_s);
    // Blanks in the maximum count as nothing typed, and on an edit the stored maximum stays.
    setText(dialog, u"maxField"_s, u"  "_s);
    submit(dialog);
    QCOMPARE(env.message(), u"Producto \"Cerveza Renombrada\" actualizado."_s);
    // The lookup uses the new name, since the old one no longer matches any record and would stop
    // the run.
    const ProductModel saved = productNamed(*env.store, u"Cerveza Renombrada"_s);
    QCOMPARE(saved.currentStock, 2.5);
    QCOMPARE(saved.costUsd, 0.855);
    QCOMPARE(saved.maxStock, product.maxStock);
    QCOMPARE(saved.category, u"General"_s);
    QCOMPARE(saved.createdAt, product.createdAt);
}

void StockScreensTest::stockFormsRefuse_data()
{
    QTest::addColumn<bool>("supply");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // The message under the field, or empty when the record is saved.
    QTest::addColumn<QString>("message");

    const QString number = u"Escriba un número con punto decimal (ej. 45.50)"_s;
    const QString whole = u"Escriba un número entero (ej. 12)"_s;
    const QString negative = u"No puede ser negativo"_s;
    const QString ceiling = u"Debe ser como máximo $10,000,000"_s;
    QTest::newRow("stock letters") << false << u"stockField"_s << u"abc"_s << whole;
    QTest::newRow("stock fraction") << false << u"stockField"_s << u"2.5"_s << whole;
    // Blanks around a figure are ignored, so this one is saved.
    QTest::newRow("stock with blanks") << false << u"stockField"_s << u" 24 "_s << QString();
    // One unit above the limit of a million.
    QTest::newRow("stock above a million") << false << u"stockField"_s << u"1000001"_s
                                           << u"Debe ser como máximo 1,000,000"_s;
    QTest::newRow("minimum negative") << false << u"minField"_s << u"-4"_s << negative;
    // A comma is not read as a decimal point, nor dropped to make 15.
    QTest::newRow("minimum decimal comma") << false << u"minField"_s << u"1,5"_s << whole;
    QTest::newRow("cost in words") << false << u"costField"_s << u"dos"_s << number;
    QTest::newRow("price negative") << false << u"priceField"_s << u"-3"_s << negative;
    // A number of 308 nines is just under 1e308 and still fits in a double, so it is read as a
    // number and only the ceiling can refuse it.
    QTest::newRow("price 308 nines") << false << u"priceField"_s << QString(308, u'9') << ceiling;
    // The ceiling itself is allowed; the next row shows that one cent more is not.
    QTest::newRow("price at the ceiling") << false << u"priceField"_s << u"10000000"_s << QString();
    QTest::newRow("price a cent above") << false << u"priceField"_s << u"10000000.01"_s << ceiling;
    QTest::newRow("product name of blanks") << false << u"nameField"_s << u"   "_s << u"Requerido"_s;
    // Supplies are counted in litres and kilos: a fraction is a stock, a negative one is not.
    QTest::newRow("supply litres") << true << u"stockField"_s << u"2.5"_s << QString();
    QTest::newRow("supply stock letters") << true << u"stockField"_s << u"abc"_s << number;
    QTest::newRow("supply maximum negative") << true << u"maxField"_s << u"-1"_s << negative;
    // Qt's own conversion from text to double accepts "inf", so the form has to turn it away as no
    // number before any range check.
    QTest::newRow("supply cost inf") << true << u"costField"_s << u"inf"_s << number;
    QTest::newRow("supply name of blanks") << true << u"nameField"_s << u" "_s << u"Requerido"_s;
}

// What the inventory cards count is what was typed: a figure that is no number or out of range
// shows its message on the field and nothing is stored.
void StockScreensTest::stockFormsRefuse()
{
    QFETCH(bool, supply);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Environment env;
    CatalogueFormDialog* dialog = nullptr;
    const qsizetype before = supply ? env.store->catalogues().supplies().size() : env.store->catalogues().products().size();
    if (supply) {
        click(env.show<SuppliesScreen>()->addButton());
        dialog = env.dialog<SupplyDialog>();
    } else {
        click(env.show<ProductsScreen>()->addButton());
        dialog = env.dialog<ProductDialog>();
    }
    QVERIFY(dialog);
    // The valid name goes in first and the entry under test second, so that in the rows about the
    // name the blanks replace it.
    setText(dialog, u"nameField"_s, u"Artículo de prueba"_s);
    setText(dialog, field, typed);
    // Reads the store afresh at each call, so the same expression serves after a save and after a
    // refusal.
    const auto count = [&] { return supply ? env.store->catalogues().supplies().size() : env.store->catalogues().products().size(); };
    // No expected message means the entry is valid, and exactly one record must be added.
    if (message.isEmpty()) {
        submit(dialog);
        QCOMPARE(count(), before + 1);
        return;
    }
    click(dialog->primaryButton());
    // The count below proves a refusal only when no write is still on its way.
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(field)), message);
    QCOMPARE(count(), before);
}

void StockScreensTest::productStockDialog()
{
    Environment env;
    auto* screen = env.show<ProductsScreen>();
    const ProductModel beer = productNamed(*env.store, kBeer);
    click(screen->rowFor(beer.id)->findChild<QPushButton*>(u"stockButton"_s));
    auto* dialog = env.dialog<StockDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Ajustar Stock: "_s + kBeer);
    // Both refusals and the final save go through one dialog, so a refused entry must leave it
    // usable.
    for (const QString& refused : {u"-1"_s, u"mucho"_s}) {
        setText(dialog, u"stockField"_s, refused);
        click(dialog->primaryButton());
        TestWaits::drainStartedWork();
        QVERIFY(dialog->isVisible());
    }
    // Neither refused entry may have touched the stock, still the 48 it began with.
    QCOMPARE(productNamed(*env.store, kBeer).currentStock, 48.0);
    // Zero is the lowest stock allowed: only negative figures are refused.
    setText(dialog, u"stockField"_s, u"0"_s);
    submit(dialog);
    QCOMPARE(productNamed(*env.store, kBeer).currentStock, 0.0);
}

void StockScreensTest::productDeleteRefused()
{
    Environment env;
    auto* screen = env.show<ProductsScreen>();
    const ProductModel beer = productNamed(*env.store, kBeer);
    click(rowButton(screen->rowFor(beer.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    click(confirm->confirmButton());
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    // Stock on hand is what blocks the deletion, so the text has to name the figure and unit, 48
    // Lata.
    QCOMPARE(env.dialog<DeleteBlockedDialog>()->message(),
             u"El producto \"Cerveza Polar Pilsen Lata 355ml\" posee actualmente 48 Lata en inventario físico.\n\n"
             "Para no desfasar el stock real, primero debe ajustar su existencia a 0 o desactivarlo en lugar de "
             "eliminarlo."_s);
    QVERIFY(screen->rowFor(beer.id));
}

void StockScreensTest::supplyNewDialogStoresCategory()
{
    Environment env;
    auto* screen = env.show<SuppliesScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<SupplyDialog>();
    QVERIFY(dialog);
    const QString millis = QString::number(fixedNow().toMSecsSinceEpoch());
    // The code takes the milliseconds from the ninth digit on: of a 13-digit time the last five
    // remain, so one ending in 12345 gives INS-12345.
    QCOMPARE(dialog->findChild<QLineEdit*>(u"codeField"_s)->text(), u"INS-"_s + millis.mid(8));
    auto* category = dialog->findChild<QComboBox*>(u"categoryField"_s);
    // As with the product filter, the wording shown and the wording stored differ: "Limpieza" is
    // saved as "Limpieza Habitaciones".
    category->setCurrentIndex(category->findText(u"Limpieza"_s));
    // The unit Paila is missing when a supply is created but offered when one is edited, as the
    // second dialog shows.
    QCOMPARE(dialog->findChild<QComboBox*>(u"unitField"_s)->findText(u"Paila"_s), -1);
    setText(dialog, u"nameField"_s, u"Jabón"_s);
    // The two emptied fields are treated differently on a new supply: the maximum falls back to
    // 50, while the location is stored empty.
    setText(dialog, u"maxField"_s, QString());
    setText(dialog, u"locationField"_s, QString());
    submit(dialog);
    const auto saved = find(env.store->catalogues().supplies(), [](const SupplyModel& s) { return s.name == u"Jabón"_s; });
    QVERIFY(saved);
    QCOMPARE(saved->category, u"Limpieza Habitaciones"_s);
    QCOMPARE(saved->maxStock, 50.0);
    QCOMPARE(saved->storageLocation, QString());

    // The row appears some time after the save, so it has to be waited for before its button can
    // be pressed.
    QTRY_VERIFY(screen->rowFor(saved->id));
    click(rowButton(screen->rowFor(saved->id), u"editButton"_s));
    auto* edit = env.dialog<SupplyDialog>();
    QVERIFY(edit);
    QCOMPARE(edit->findChild<QComboBox*>(u"categoryField"_s)->currentText(), u"Limpieza Habitaciones"_s);
    QVERIFY(edit->findChild<QComboBox*>(u"unitField"_s)->findText(u"Paila"_s) >= 0);
    submit(edit);
    // Saving the edit without typing anything fills the empty location with "Depósito General",
    // which the first save did not do.
    QCOMPARE(supplyCoded(*env.store, saved->code).storageLocation, u"Depósito General"_s);
    QCOMPARE(env.message(), u"Insumo \"Jabón\" actualizado."_s);
}

void StockScreensTest::supplyRowsAndStock()
{
    Environment env;
    auto* screen = env.show<SuppliesScreen>();
    const SupplyModel diesel = supplyCoded(*env.store, u"INS-COMB-01"_s);
    // Supplies show at least one decimal, so 180 appears as 180.0, where products show a bare 48.
    QCOMPARE(label(screen->rowFor(diesel.id), u"stockTop"_s), u"180.0 Litros"_s);
    const SupplyModel detergent = supplyCoded(*env.store, u"INS-LIMP-01"_s);
    QCOMPARE(label(screen->rowFor(detergent.id), u"totalText"_s), u"Total: $57.60"_s);
    const SupplyModel algaecide = supplyCoded(*env.store, u"INS-PISC-02"_s);
    QVERIFY(screen->rowFor(algaecide.id)->findChild<QLabel*>(u"lowMark"_s));

    click(screen->rowFor(diesel.id)->findChild<QPushButton*>(u"stockButton"_s));
    auto* dialog = env.dialog<StockDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(u"currentStockText"_s)->text(), u"Existencia actual: 180.0 Litros"_s);
    setText(dialog, u"stockField"_s, u"3.25"_s);
    submit(dialog);
    QCOMPARE(supplyCoded(*env.store, u"INS-COMB-01"_s).currentStock, 3.25);
    // The row is looked up again instead of being kept from before, because the save can make the
    // screen rebuild its rows.
    QTRY_VERIFY(screen->rowFor(diesel.id));
    click(screen->rowFor(diesel.id)->findChild<QPushButton*>(u"stockButton"_s));
    auto* again = env.dialog<StockDialog>();
    QVERIFY(again);
    // The second decimal is kept, so the text and the field agree with what was stored.
    QCOMPARE(again->findChild<QLabel*>(u"currentStockText"_s)->text(), u"Existencia actual: 3.25 Litros"_s);
    QCOMPARE(again->findChild<QLineEdit*>(u"stockField"_s)->text(), u"3.25"_s);
    again->reject();
}

void StockScreensTest::supplyDeleteGuardText()
{
    Environment env;
    const SupplyModel diesel = supplyCoded(*env.store, u"INS-COMB-01"_s);
    // A stock of 0.04 prints as 0.0 but is not zero. The deletion must still be refused, which
    // shows that the guard compares the stored figure and not the rounded text.
    syncAwait(env.store->catalogues().adjustSupplyStock(diesel.id, 0.04));
    auto* screen = env.show<SuppliesScreen>();
    click(rowButton(screen->rowFor(diesel.id), u"deleteButton"_s));
    auto* confirm = env.dialog<ConfirmDeleteDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->windowTitle(), u"Eliminar Insumo Operativo"_s);
    click(confirm->confirmButton());
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    QVERIFY2(env.dialog<DeleteBlockedDialog>()->message().contains(u"posee actualmente 0.0 Litros en stock físico"_s),
             qPrintable(env.dialog<DeleteBlockedDialog>()->message()));
}

// A row's buttons act on the record as stored when pressed: a save lands, and the row drawn before
// it (kept here, as a press between the save and the rebuild finds it) opens the stored figures.
void StockScreensTest::staleRowOpensStoredRecord_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    // Supplies are set to 3.25 and products to 7, and each row names the widget in which the new
    // figure must appear.
    QTest::newRow("supply, stock") << u"supplies"_s << u"stockButton"_s << u"currentStockText"_s
                                   << u"Existencia actual: 3.25 Litros"_s;
    QTest::newRow("supply, stock field") << u"supplies"_s << u"stockButton"_s << u"stockField"_s << u"3.25"_s;
    QTest::newRow("supply, edit") << u"supplies"_s << u"editButton"_s << u"stockField"_s << u"3.25"_s;
    QTest::newRow("product, stock") << u"products"_s << u"stockButton"_s << u"currentStockText"_s
                                    << u"Existencia actual: 7 Lata"_s;
    QTest::newRow("product, edit") << u"products"_s << u"editButton"_s << u"stockField"_s << u"7"_s;
}

void StockScreensTest::staleRowOpensStoredRecord()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, button);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    Environment env;
    const bool supplies = catalogue == u"supplies"_s;
    // The casts give both branches one type; pointers to two different screen classes have no
    // common type the conditional operator could find by itself.
    CatalogueScreen* screen = supplies ? static_cast<CatalogueScreen*>(env.show<SuppliesScreen>())
                                       : static_cast<CatalogueScreen*>(env.show<ProductsScreen>());
    const QString id = supplies ? supplyCoded(*env.store, u"INS-COMB-01"_s).id : productNamed(*env.store, kBeer).id;
    // Takes the row out of the screen and owns it from here on. Once it has no parent, the rebuild
    // after the save cannot delete it, and being declared after the environment it is destroyed
    // before it.
    std::unique_ptr<CatalogueRow> drawn(screen->rowFor(id));
    QVERIFY(drawn);
    drawn->setParent(nullptr);
    auto* pressed = drawn->findChild<QAbstractButton*>(button);
    QVERIFY(pressed);

    // The save comes after the row was drawn and detached, so the row still carries the old
    // figures when its button is pressed.
    if (supplies)
        syncAwait(env.store->catalogues().adjustSupplyStock(id, 3.25));
    else
        syncAwait(env.store->catalogues().adjustProductStock(id, 7));
    // Triggers the button directly, which works although the detached row is no longer on the
    // screen.
    pressed->click();
    auto* dialog = env.dialog<CatalogueFormDialog>();
    QVERIFY(dialog);
    // The data names either a label or an entry field. The label is looked for first, and if there
    // is none the name must belong to a line edit.
    if (auto* text = dialog->findChild<QLabel*>(shown))
        QCOMPARE(text->text(), expected);
    else
        QCOMPARE(dialog->findChild<QLineEdit*>(shown)->text(), expected);
    dialog->reject();
}

TAVELO_TEST(StockScreensTest)
#include "StockScreensTest.moc"
