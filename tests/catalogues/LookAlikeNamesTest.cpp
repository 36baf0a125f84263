/*
 * Runs every row of a look-alike table through one path: a record with the stored text is put in
 * place, the lookalike is typed into the add dialog, and the same text is then sent straight to
 * the store. Both routes must answer with one identical message and leave the record count
 * unchanged. The catalogue string in each row steers all the helpers and is also the SQL table
 * name, so a new catalogue needs a branch in each helper that tells catalogues apart. Two further
 * tests open edit dialogs, one saving a plan under its own name in capitals, one reading the tax
 * label.
 */
#include "CatalogueFixture.h"

#include "models/Clock.h"
#include "models/FormRules.h"
#include "models/Uuid.h"
#include "providers/CatalogueRules.h"
#include "providers/UserAccess.h"
#include "screens/masters/PlanDialog.h"
#include "screens/masters/PlansScreen.h"
#include "screens/masters/PositionsScreen.h"
#include "screens/masters/ProductDialog.h"
#include "screens/masters/ProductsScreen.h"
#include "screens/masters/RolesPermissionsScreen.h"
#include "screens/masters/SeasonDialog.h"
#include "screens/masters/SeasonsScreen.h"
#include "screens/masters/ServicesScreen.h"
#include "screens/masters/SuppliesScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace Catalogues;

// Names that tell catalogue records apart: a look-alike of another record's name (letter case,
// accents, blanks around and inside, characters that show nothing) is refused under its field and
// by the store itself, in every catalogue that holds names or codes.
class LookAlikeNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this slot with the next one by its `_data` suffix and runs the test once for
    // each row added here.
    void lookAlikeIsRefused_data();
    void lookAlikeIsRefused();
    void ownNameIsKept();
    void taxableSwitchNamesTheConfiguredIva();
};

namespace {
// Fills the name when a code or SKU is under test, so the typed code is the one value that clashes
// with the held record.
const QString kFreshName = u"Nombre Nuevo de Prueba"_s;

// Reads the size of the store's list in memory. A string that matches no branch counts products,
// so a misspelt catalogue would give a wrong number instead of an error.
qsizetype countOf(const TaveloProvider& store, const QString& catalogue)
{
    if (catalogue == u"job_positions"_s)
        return store.catalogues().jobPositions().size();
    if (catalogue == u"role_permissions"_s)
        return store.session().rolePermissions().size();
    if (catalogue == u"plans"_s)
        return store.catalogues().plans().size();
    if (catalogue == u"seasons"_s)
        return store.catalogues().seasons().size();
    if (catalogue == u"services"_s)
        return store.catalogues().services().size();
    if (catalogue == u"supplies"_s)
        return store.catalogues().supplies().size();
    return store.catalogues().products().size();
}

// A record of `catalogue` whose `field` reads exactly `stored`, added through the store unless the
// seed has one; answers the refusal a look-alike of it earns.
QString holdTaken(TaveloProvider& store, const QString& catalogue, const QString& field, const QString& stored)
{
    StoreCatalogues& lists = store.catalogues();
    if (catalogue == u"job_positions"_s) {
        // The match is exact, accents and case included, because the expected message quotes the
        // record's own spelling. A record that merely resembles `stored` does not count as held.
        auto held = find(lists.jobPositions(), [&](const JobPositionModel& p) { return p.title == stored; });
        if (!held) {
            JobPositionModel position;
            position.id = newUuid();
            position.title = stored;
            position.department = u"Operaciones"_s;
            position.salaryType = u"Quincenal"_s;
            position.createdAt = position.updatedAt = Clock::nowIso();
            syncAwait(lists.addJobPosition(position));
            held = position;
        }
        // The position message comes from the shared rule itself, while the other catalogues spell
        // their wording out here. Position rows therefore check that dialog and store agree with
        // the rule, and the others pin the text itself.
        return CatalogueRules::duplicatePositionMessage(*held);
    }
    if (catalogue == u"role_permissions"_s) {
        auto held =
            find(store.session().rolePermissions(), [&](const RolePermissionModel& r) { return r.roleName == stored; });
        if (!held) {
            RolePermissionModel role = UserAccess::newRoleDefaults();
            role.id = newUuid();
            // Differs from the `clave_nueva` that storeRefusal uses, so the two roles share a
            // look-alike name and not a key.
            role.roleKey = u"clave_sembrada"_s;
            role.roleName = stored;
            role.createdAt = role.updatedAt = Clock::nowIso();
            syncAwait(store.session().addRolePermission(role));
            held = role;
        }
        return u"Ya existe el rol \"%1\" (clave \"%2\")."_s.arg(held->roleName, held->roleKey);
    }
    if (catalogue == u"plans"_s) {
        // `field` decides which of the two texts is the taken one. With `codeField` and "CP" the
        // search compares codes; with `nameField` it compares names.
        const bool byCode = field == u"codeField"_s;
        auto held = find(lists.plans(), [&](const PlanModel& p) { return (byCode ? p.code : p.name) == stored; });
        if (!held) {
            // Copying the first plan supplies the fields not set here, which requires the store to
            // hold at least one plan already. The id, name and code are then replaced so the copy
            // does not clash with its source.
            PlanModel plan = lists.plans().first();
            plan.id = newUuid();
            plan.name = byCode ? u"Plan Sembrado"_s : stored;
            plan.code = byCode ? stored : u"SEMBRADO-1"_s;
            // The items come along with the copy and still carry the source plan's ids. Each needs
            // its own id and must point at the new plan, or it would still refer to the plan it
            // was copied from.
            for (PlanItemModel& item : plan.items) {
                item.id = newUuid();
                item.planId = plan.id;
            }
            syncAwait(lists.addPlan(plan));
            held = plan;
        }
        // The wording depends on the field: a taken code names the plan that owns it, a taken name
        // gives that plan's code in brackets. Both texts go through one arg() call, so a "%1"
        // inside a name would not be replaced a second time.
        return byCode ? u"El código \"%1\" ya pertenece al plan \"%2\"."_s.arg(held->code, held->name)
                      : u"Ya existe el plan \"%1\" (%2)."_s.arg(held->name, held->code);
    }
    if (catalogue == u"seasons"_s) {
        auto held = find(lists.seasons(), [&](const SeasonModel& s) { return s.name == stored; });
        if (!held) {
            // Takes the remaining season fields from an existing one, so the list must not be
            // empty at this point.
            SeasonModel season = lists.seasons().first();
            season.id = newUuid();
            season.name = stored;
            season.code = u"SEMBRADA-1"_s;
            syncAwait(lists.addSeason(season));
            held = season;
        }
        return u"Ya existe la temporada \"%1\" (%2)."_s.arg(held->name, held->code);
    }
    if (catalogue == u"services"_s) {
        auto held = find(lists.services(), [&](const ServiceModel& s) { return s.name == stored; });
        if (!held) {
            NewService service;
            service.name = stored;
            service.category = u"General"_s;
            service.priceUsd = 10.0;
            syncAwait(lists.addService(service));
            // addService takes a NewService while the message needs a ServiceModel, so the record
            // is read back from the list by its exact name. Supplies and products do the same
            // below.
            held = find(lists.services(), [&](const ServiceModel& s) { return s.name == stored; });
        }
        return u"Ya existe el servicio \"%1\" (%2)."_s.arg(held->name, held->category);
    }
    if (catalogue == u"supplies"_s) {
        const bool byCode = field == u"codeField"_s;
        auto held = find(lists.supplies(), [&](const SupplyModel& s) { return (byCode ? s.code : s.name) == stored; });
        if (!held) {
            NewSupply supply;
            supply.code = byCode ? stored : u"INS-SEMBRADO-1"_s;
            supply.name = byCode ? u"Insumo Sembrado"_s : stored;
            supply.category = u"Combustibles"_s;
            supply.unitMeasure = u"Litros"_s;
            syncAwait(lists.addSupply(supply));
            held = find(lists.supplies(), [&](const SupplyModel& s) { return (byCode ? s.code : s.name) == stored; });
        }
        return byCode ? u"El código \"%1\" ya pertenece al insumo \"%2\"."_s.arg(held->code, held->name)
                      : u"Ya existe el insumo \"%1\" (código %2)."_s.arg(held->name, held->code);
    }
    // Products are the fallback here as in countOf. If "SKU-Ñ1" has to be added, it goes in as the
    // SKU of "Producto Sembrado", and the expected text is: El SKU "SKU-Ñ1" ya pertenece al
    // producto "Producto Sembrado".
    const bool bySku = field == u"skuField"_s;
    auto held = find(lists.products(), [&](const ProductModel& p) { return (bySku ? p.sku : p.name) == stored; });
    if (!held) {
        NewProduct product;
        product.sku = bySku ? stored : u"SKU-SEMBRADO-1"_s;
        product.name = bySku ? u"Producto Sembrado"_s : stored;
        product.category = u"Bebidas & Bar"_s;
        product.unitMeasure = u"Lata"_s;
        syncAwait(lists.addProduct(product));
        held = find(lists.products(), [&](const ProductModel& p) { return (bySku ? p.sku : p.name) == stored; });
    }
    return bySku ? u"El SKU \"%1\" ya pertenece al producto \"%2\"."_s.arg(held->sku, held->name)
                 : u"Ya existe el producto \"%1\" (SKU %2)."_s.arg(held->name, held->sku);
}

// Returns the common base type, which is enough for the test to reach the add button without
// knowing the catalogue. The order and the products fallback match countOf.
CatalogueScreen* showScreen(Environment& env, const QString& catalogue)
{
    if (catalogue == u"job_positions"_s)
        return env.show<PositionsScreen>();
    if (catalogue == u"role_permissions"_s)
        return env.show<RolesPermissionsScreen>();
    if (catalogue == u"plans"_s)
        return env.show<PlansScreen>();
    if (catalogue == u"seasons"_s)
        return env.show<SeasonsScreen>();
    if (catalogue == u"services"_s)
        return env.show<ServicesScreen>();
    if (catalogue == u"supplies"_s)
        return env.show<SuppliesScreen>();
    return env.show<ProductsScreen>();
}

// The new record's name field in each dialog.
QString nameFieldOf(const QString& catalogue)
{
    // The test compares this with the field under test to decide whether the name still has to be
    // filled in, so the strings must equal the object names of the line edits.
    if (catalogue == u"job_positions"_s)
        return u"titleField"_s;
    if (catalogue == u"role_permissions"_s)
        return u"roleNameField"_s;
    return u"nameField"_s;
}

// The look-alike sent to the store through its own door; answers the refusal it threw.
QString storeRefusal(TaveloProvider& store, const QString& catalogue, const QString& field, const QString& typed)
{
    // An accepted record yields an empty string, which cannot equal the expected message, so a
    // store that lets the look-alike through fails the comparison. A refusal for another reason
    // fails it too, since the whole text is compared.
    StoreCatalogues& lists = store.catalogues();
    try {
        if (catalogue == u"job_positions"_s) {
            JobPositionModel position;
            position.id = newUuid();
            position.title = typed;
            position.department = u"Operaciones"_s;
            position.createdAt = position.updatedAt = Clock::nowIso();
            syncAwait(lists.addJobPosition(position));
        } else if (catalogue == u"role_permissions"_s) {
            RolePermissionModel role = UserAccess::newRoleDefaults();
            role.id = newUuid();
            role.roleKey = u"clave_nueva"_s;
            role.roleName = typed;
            role.createdAt = role.updatedAt = Clock::nowIso();
            syncAwait(store.session().addRolePermission(role));
        } else if (catalogue == u"plans"_s) {
            PlanModel plan;
            plan.id = newUuid();
            // Just one of the two fields carries the look-alike; the other gets a value that
            // differs from what holdTaken plants, such as "NUEVO-1" against "SEMBRADO-1".
            plan.name = field == u"codeField"_s ? kFreshName : typed;
            plan.code = field == u"codeField"_s ? typed : u"NUEVO-1"_s;
            plan.createdAt = plan.updatedAt = Clock::nowIso();
            syncAwait(lists.addPlan(plan));
        } else if (catalogue == u"seasons"_s) {
            // Only id, name and code are changed on the copy, and the code differs from the
            // planted "SEMBRADA-1", which leaves the name to clash with the held season.
            SeasonModel season = lists.seasons().first();
            season.id = newUuid();
            season.name = typed;
            season.code = u"NUEVA-1"_s;
            syncAwait(lists.addSeason(season));
        } else if (catalogue == u"services"_s) {
            NewService service;
            service.name = typed;
            service.category = u"General"_s;
            service.priceUsd = 10.0;
            syncAwait(lists.addService(service));
        } else if (catalogue == u"supplies"_s) {
            NewSupply supply;
            supply.code = field == u"codeField"_s ? typed : u"INS-NUEVO-1"_s;
            supply.name = field == u"codeField"_s ? kFreshName : typed;
            supply.category = u"Combustibles"_s;
            supply.unitMeasure = u"Litros"_s;
            syncAwait(lists.addSupply(supply));
        } else {
            NewProduct product;
            product.sku = field == u"skuField"_s ? typed : u"SKU-NUEVO-1"_s;
            product.name = field == u"skuField"_s ? kFreshName : typed;
            product.category = u"Bebidas & Bar"_s;
            product.unitMeasure = u"Lata"_s;
            syncAwait(lists.addProduct(product));
        }
    } catch (const std::exception& error) {
        // The messages contain accented letters, as in "código", so the bytes of what() are
        // decoded as UTF-8 before they are compared.
        return QString::fromUtf8(error.what());
    }
    return QString();
}
} // namespace

// One table of look-alikes, each driven through the catalogue's dialog and through its store.
void LookAlikeNamesTest::lookAlikeIsRefused_data()
{
    // Values are streamed in the order the columns are added, and the test fetches them by these
    // names. `catalogue` doubles as a table name and `field` as the object name of a line edit.
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::newRow("position, accent") << u"job_positions"_s << u"titleField"_s << u"Recepción / Front Desk"_s
                                      << u"Recepcion / Front Desk"_s;
    // The accent is kept here, so the row isolates letter case, blanks at both ends and doubled
    // blanks around the slash.
    QTest::newRow("position, case and blanks")
        << u"job_positions"_s << u"titleField"_s << u"Recepción / Front Desk"_s << u"  RECEPCIÓN  /  front desk "_s;
    // U+0301 is a combining acute accent: "o" followed by it displays like the single letter "ó"
    // but is a different sequence of code units, so a plain string comparison would call the names
    // different.
    QTest::newRow("position, mark after the letter")
        << u"job_positions"_s << u"titleField"_s << u"Recepción / Front Desk"_s << u"Recepcio\u0301n / Front Desk"_s;
    QTest::newRow("role name, accent") << u"role_permissions"_s << u"roleNameField"_s << u"Supervisión de Pisos"_s
                                       << u"supervision de pisos"_s;
    QTest::newRow("plan name, case and blanks")
        << u"plans"_s << u"nameField"_s << u"Plan Económico"_s << u"  PLAN   ECONOMICO "_s;
    QTest::newRow("plan code, case") << u"plans"_s << u"codeField"_s << u"CP"_s << u"cp"_s;
    QTest::newRow("plan code, blanks around") << u"plans"_s << u"codeField"_s << u"CP"_s << u" Cp "_s;
    // A tab stands where the stored name has a space, so blanks other than the space character
    // have to be treated alike.
    QTest::newRow("season name, accent and tab")
        << u"seasons"_s << u"nameField"_s << u"Temporada Única"_s << u"temporada\tunica"_s;
    QTest::newRow("product name, accent") << u"products"_s << u"nameField"_s << u"Café Molido"_s << u"CAFE  MOLIDO"_s;
    // Codes fold like names: trimmed and compared without case or the tilde, " sku-n1 " and
    // "SKU-Ñ1" come out the same. Ñ is thus not a distinct letter for this check.
    QTest::newRow("product SKU, case and ñ") << u"products"_s << u"skuField"_s << u"SKU-Ñ1"_s << u" sku-n1 "_s;
    // Characters that show nothing do not make a name new.
    QTest::newRow("position, zero-width space")
        << u"job_positions"_s << u"titleField"_s << u"Recepción / Front Desk"_s << u"Recep\u200Bción / Front Desk"_s;
    // The soft hyphen sits inside a word and the joiner just before the space. Dropping both
    // leaves exactly "Temporada Única".
    QTest::newRow("season name, zero-width joiner and soft hyphen")
        << u"seasons"_s << u"nameField"_s << u"Temporada Única"_s << u"Tempo\u00ADrada\u200D Única"_s;
    QTest::newRow("product name, byte-order mark") << u"products"_s << u"nameField"_s << u"Café Molido"_s
                                                   << u"\uFEFFCafé Molido"_s;
    // The word joiner has to be dropped, not turned into a blank: "C", U+2060, "P" must become
    // "CP", whereas "C P" would still differ from the stored code.
    QTest::newRow("plan code, word joiner") << u"plans"_s << u"codeField"_s << u"CP"_s << u"C\u2060P"_s;
    // Services and supplies follow the same rule.
    QTest::newRow("service, exact") << u"services"_s << u"nameField"_s << u"Tour a la Laguna"_s
                                    << u"Tour a la Laguna"_s;
    QTest::newRow("service, accent and case") << u"services"_s << u"nameField"_s << u"Excursión Río Caura"_s
                                              << u"EXCURSION rio caura"_s;
    // The invisible character stands next to a real space, so removing it must leave that single
    // space in place.
    QTest::newRow("service, zero-width space") << u"services"_s << u"nameField"_s << u"Tour a la Laguna"_s
                                               << u"Tour a la\u200B Laguna"_s;
    QTest::newRow("supply name, exact") << u"supplies"_s << u"nameField"_s << u"Gasoil Planta"_s
                                        << u"Gasoil Planta"_s;
    QTest::newRow("supply name, accent and blanks") << u"supplies"_s << u"nameField"_s << u"Cloro Líquido"_s
                                                    << u" cloro   liquido"_s;
    QTest::newRow("supply code, case only") << u"supplies"_s << u"codeField"_s << u"INS-ABC1"_s << u"ins-abc1"_s;
}

void LookAlikeNamesTest::lookAlikeIsRefused()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    Environment env;
    // Picks the user by role instead of by name, so the test does not depend on how the
    // administrator is called.
    const auto admin = find(env.store->session().users(), [](const UserModel& u) { return u.role == u"admin"_s; });
    QVERIFY(admin);
    env.store->session().loginAs(*admin);
    // Has to come before the count, because it may add a record itself; counted the other way
    // round, the planted record would look like a look-alike that got in.
    const QString expected = holdTaken(*env.store, catalogue, field, stored);
    const qsizetype before = countOf(*env.store, catalogue);

    CatalogueScreen* screen = showScreen(env, catalogue);
    click(screen->addButton());
    QPointer<CatalogueFormDialog> dialog = env.dialog<CatalogueFormDialog>();
    QVERIFY(dialog);
    // When a code or SKU is tested, the name is still blank and gets a fresh value, so that a
    // missing name is not a second reason for refusal.
    if (field != nameFieldOf(catalogue))
        setText(dialog, nameFieldOf(catalogue), kFreshName);
    if (catalogue == u"services"_s)
        setText(dialog, u"priceField"_s, u"10"_s);
    setText(dialog, field, typed);
    click(dialog->primaryButton());
    // Work started by the click is finished before anything is read. Without this, a dialog still
    // open could simply mean that its save had not ended yet.
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    // The message is looked up by the line edit, so it must stand under the field that holds the
    // look-alike and not under another one.
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(field)), expected);
    QCOMPARE(countOf(*env.store, catalogue), before);
    // The message is read whole: wrapped within the field's column, none of it cut off.
    auto* message = dialog->findChild<QLineEdit*>(field)->parentWidget()->findChild<QLabel*>(u"fieldMessage"_s);
    QVERIFY(message);
    // Measures how tall the text becomes when wrapped at the label's present width; the 100000 is
    // just a ceiling the text will not reach. It is a lambda because the width can change while
    // the layout settles, so each poll must measure again.
    const auto wrappedHeight = [message] {
        return QFontMetrics(message->font())
            .boundingRect(QRect(0, 0, message->contentsRect().width(), 100000), Qt::TextWordWrap, message->text())
            .height();
    };
    // Retried because the label may get its final height after the message is set. On failure the
    // text reports the actual height against the needed one.
    QTRY_VERIFY2(message->isVisible() && message->contentsRect().height() >= wrappedHeight(),
                 qPrintable(u"%1 px for %2 px"_s.arg(message->contentsRect().height()).arg(wrappedHeight())));
    // geometry() is in the parent's coordinates, so the label's right edge can be compared
    // directly with the parent's contents; a label wider than its column fails here.
    QVERIFY(message->geometry().right() <= message->parentWidget()->contentsRect().right());
    dialog->reject();

    // The store refuses it too, whatever door the record comes through.
    QCOMPARE(storeRefusal(*env.store, catalogue, field, typed), expected);
    QCOMPARE(countOf(*env.store, catalogue), before);
    // Asks the database as well, since a row could be written even though the list in memory did
    // not grow. The comparison relies on the list holding every row of the table.
    QCOMPARE(row(u"SELECT COUNT(*) AS n FROM %1"_s.arg(catalogue)).value(u"n"_s).toInt(), int(before));
}

// An edit that keeps the record's own name (in another case) is no look-alike of itself.
void LookAlikeNamesTest::ownNameIsKept()
{
    Environment env;
    auto* screen = env.show<PlansScreen>();
    // A copy, not a reference, because the save below may change the list the plan came from.
    const PlanModel plan = env.store->catalogues().plans().first();
    click(rowButton(screen->rowFor(plan.id), u"editButton"_s));
    auto* dialog = env.dialog<PlanDialog>();
    QVERIFY(dialog);
    setText(dialog, u"nameField"_s, plan.name.toUpper());
    submit(dialog);
    // Looked up by id, as the name is the very thing that changed.
    const auto saved = find(env.store->catalogues().plans(), [&](const PlanModel& p) { return p.id == plan.id; });
    QVERIFY(saved);
    // The capitals must be stored as typed: folding serves the comparison and does not alter the
    // name that is saved.
    QCOMPARE(saved->name, plan.name.toUpper());
}

void LookAlikeNamesTest::taxableSwitchNamesTheConfiguredIva()
{
    Environment env;
    // Saved before the dialog is opened, so its label has to reflect the stored setting. "15.50"
    // must show as "15.5%", without the trailing zero.
    syncAwait(env.store->settings().saveSetting(u"invoice_tax_iva"_s, u"15.50"_s));
    auto* screen = env.show<ProductsScreen>();
    const ProductModel product = env.store->catalogues().products().first();
    click(rowButton(screen->rowFor(product.id), u"editButton"_s));
    auto* dialog = env.dialog<ProductDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QCheckBox*>(u"taxableSwitch"_s)->text(), u"Aplica IVA (15.5%)"_s);
    dialog->reject();
}

// The class is declared in a .cpp file, so the moc output has to be included below it; without
// that its meta-object code would be missing at link time.
TAVELO_TEST(LookAlikeNamesTest)
#include "LookAlikeNamesTest.moc"
