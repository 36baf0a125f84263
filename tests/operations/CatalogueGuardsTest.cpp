/*
 * Runs the store's guarded deletes and catalogue writes against a seeded database and checks the
 * answer, the stored rows and the changed signal together. For deletes, a data row names a case,
 * set-up code turns it into a GuardCase, and the test runs it and counts the row left behind. The
 * other tests follow one write at a time: what it fills in by default, which lists it reads back
 * and what it does to a search in progress. Each test builds an Environment before its store, so
 * the store is destroyed first. Signal spies are attached after the set-up, because the counts
 * must cover only the operation under test.
 */
#include "OperationsFixture.h"

#include "models/Clock.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>

#include <functional>

using namespace Ops;

namespace {

// One guarded delete, ready to run, with the row it must leave in place or remove.
struct GuardCase {
    // The delete is deferred so that a test can finish the set-up and attach its spy before
    // running it. The callable holds a plain pointer to the store and a copy of the model, so it
    // must run while the store is alive.
    std::function<DeleteValidationResult()> run;
    QString table;
    QString id;
};

// A table name cannot be a bound parameter, so it is placed in the SQL text and must come from the
// test's own constants; the id is bound. With a unique id the answer is 1 while the row exists and
// 0 once it is deleted.
qint64 rowsWithId(const QString& table, const QString& id)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(table), {id});
}

// Writes the movement straight to the table, so the item's own stock figure does not change. The
// guard can then be shown a history without going through a stock operation.
void addMovement(const QString& itemId, const QString& itemType)
{
    exec(QStringLiteral("INSERT INTO inventory_movements (id, item_id, item_type, movement_type, quantity, unit_cost, "
                        "previous_stock, new_stock, created_at) VALUES (?, ?, ?, 'salida', 1, 1, 1, 0, ?)"),
         {newUuid(), itemId, itemType, Clock::nowIso()});
}

// The line refers to the charged service or product through its description alone; no catalogue id
// is stored. That is why the callers choose the wording with care. The amounts are 0, so the line
// adds nothing to the stay's total.
void addFolioLine(const QString& reservationId, const QString& description)
{
    exec(QStringLiteral("INSERT INTO folio_items (id, reservation_id, category, description, quantity, unit_price, "
                        "total, date, status, created_at, updated_at) "
                        "VALUES (?, ?, 'Extra', ?, 1, 0, 0, '2027-03-10', 'charged', ?, ?)"),
         {newUuid(), reservationId, description, Clock::nowIso(), Clock::nowIso()});
}

// The role is compared exactly, letter case included, on the users the store has loaded.
UserModel userByRole(const TaveloProvider& store, const QString& role)
{
    return findIn(store.session().users(), [&](const UserModel& user) { return user.role == role; });
}

// Builds the guarded delete named by `kind` on the seed (with the extra rows it needs).
GuardCase guardCase(TaveloProvider& store, const QString& kind)
{
    // The returned callables outlive this function, so they capture this pointer by value, as they
    // do the model they delete.
    TaveloProvider* s = &store;
    const QString stayId = seededStay(store).id;
    // The cases of one family share a prefix and differ in the extra rows added. "plan with
    // tariffs" adds nothing, because the seeded plan already has tariffs. A misspelt name that
    // keeps the prefix would therefore run as the plain case and not reach the qFatal at the end.
    if (kind.startsWith(QLatin1String("plan"))) {
        const PlanModel plan = planByCode(store, QStringLiteral("CP"));
        // There is no WHERE, so every reservation moves to this plan. The store is not reloaded
        // afterwards: the guard has to ask the database to see it.
        if (kind == QLatin1String("plan with stay"))
            exec(QStringLiteral("UPDATE reservations SET plan_id = ?, status = 'confirmed'"), {plan.id});
        return {[s, plan] { return syncAwait(s->catalogues().validateAndDeletePlan(plan)); }, QStringLiteral("plans"), plan.id};
    }
    if (kind.startsWith(QLatin1String("season"))) {
        const SeasonModel season = findIn(store.catalogues().seasons(), [](const SeasonModel& candidate) {
            return candidate.name == QLatin1String("Temporada Regular (Entre Semana)");
        });
        // Like the plan case, this changes the stored reservations only, on top of the tariffs the
        // season already has.
        if (kind == QLatin1String("season with stay"))
            exec(QStringLiteral("UPDATE reservations SET season_id = ?"), {season.id});
        return {[s, season] { return syncAwait(s->catalogues().validateAndDeleteSeason(season)); }, QStringLiteral("seasons"),
                season.id};
    }
    if (kind == QLatin1String("service charged")) {
        const ServiceModel service = findIn(store.catalogues().services(), [](const ServiceModel& candidate) {
            return candidate.name == QStringLiteral("Servicio de Lavandería Express");
        });
        // Two wordings on purpose: one has text after the service name, the other has text before
        // it. The expected message counts 2, so the guard must look for the name anywhere in the
        // description; an exact or prefix match would count fewer.
        addFolioLine(stayId, QStringLiteral("Servicio de Lavandería Express (2 cargas)"));
        addFolioLine(stayId, QStringLiteral("Otro Servicio de Lavandería Express"));
        return {[s, service] { return syncAwait(s->catalogues().validateAndDeleteService(service)); }, QStringLiteral("services"),
                service.id};
    }
    // Needs no extra rows: this guest already owns the one seeded stay that the message counts.
    if (kind == QLatin1String("guest with stay")) {
        const Guest guest = guestByDocument(store, QStringLiteral("18456723"));
        return {[s, guest] { return syncAwait(s->validateAndDeleteGuest(guest)); }, QStringLiteral("guests"), guest.id};
    }
    if (kind == QLatin1String("room with stay")) {
        const Room room = roomByNumber(store, QStringLiteral("101"));
        return {[s, room] { return syncAwait(s->validateAndDeleteRoom(room)); }, QStringLiteral("rooms"), room.id};
    }
    if (kind.startsWith(QLatin1String("product"))) {
        // A local copy, because the cases below alter its stock without storing it. The guard
        // judges the stock of the model it is handed, as the form would pass it, while the row in
        // the table keeps its seeded figure.
        ProductModel product = findIn(store.catalogues().products(), [](const ProductModel& candidate) {
            return candidate.sku == QLatin1String("PROD-CERV-01");
        });
        if (kind == QLatin1String("product with movements")) {
            // Stock is checked before history, so it must be 0 for the second check to be reached.
            // One movement plus one folio line that contains the product name make the 2 reported
            // in the message.
            product.currentStock = 0;
            addMovement(product.id, QStringLiteral("product"));
            addFolioLine(stayId, QStringLiteral("2 x Cerveza Polar Pilsen Lata 355ml"));
        } else if (kind == QLatin1String("product with 0.4")) {
            // Above zero but displayed as 0: the guard must compare the real quantity and not the
            // rounded text.
            product.currentStock = 0.4;
        }
        return {[s, product] { return syncAwait(s->catalogues().validateAndDeleteProduct(product)); }, QStringLiteral("products"),
                product.id};
    }
    if (kind.startsWith(QLatin1String("supply"))) {
        SupplyModel supply = findIn(store.catalogues().supplies(), [](const SupplyModel& candidate) {
            return candidate.code == QLatin1String("INS-PISC-01");
        });
        // With stock at 0 the history check decides. Just one movement is added here, without a
        // folio line, so the message counts 1.
        if (kind == QLatin1String("supply with movements")) {
            supply.currentStock = 0;
            addMovement(supply.id, QStringLiteral("supply"));
        } else if (kind == QLatin1String("supply with 0.04")) {
            // Supplies are shown with one decimal, so 0.04 reads "0.0" and must still be refused.
            supply.currentStock = 0.04;
        }
        return {[s, supply] { return syncAwait(s->catalogues().validateAndDeleteSupply(supply)); }, QStringLiteral("supplies"),
                supply.id};
    }
    // This employee is active in the seed, and that status is the whole reason for the refusal, so
    // nothing is added.
    if (kind == QLatin1String("active staff")) {
        const StaffModel member = findIn(store.catalogues().staff(), [](const StaffModel& candidate) {
            return candidate.docNumber == QLatin1String("19654321");
        });
        return {[s, member] { return syncAwait(s->catalogues().validateAndDeleteStaff(member)); }, QStringLiteral("staff"),
                member.id};
    }
    if (kind == QLatin1String("own user")) {
        const UserModel manager = userByRole(store, QStringLiteral("manager"));
        // The refusal depends on who is signed in: the manager must be both the session's user and
        // the one deleted.
        store.session().loginAs(manager);
        return {[s, manager] { return syncAwait(s->session().validateAndDeleteUser(manager)); },
                QStringLiteral("users"), manager.id};
    }
    if (kind == QLatin1String("only admin")) {
        const UserModel admin = userByRole(store, QStringLiteral("admin"));
        // Someone else signs in first. If the admin were the current user, the own-user refusal
        // would answer and the last-administrator rule would go untested.
        store.session().loginAs(userByRole(store, QStringLiteral("manager")));
        return {[s, admin] { return syncAwait(s->session().validateAndDeleteUser(admin)); }, QStringLiteral("users"),
                admin.id};
    }
    // A name outside the known families stops the whole test run instead of returning an empty
    // callable.
    qFatal("unknown guard case");
}

} // namespace

// The delete guards come first, as refused and allowed tables that mirror each other; the tests
// after them cover writes that create related rows, searches, reloads, stock, tariffs and cash
// closings.
class CatalogueGuardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusals_data();
    void refusals();
    void allowedDeletes_data();
    void allowedDeletes();
    void planThatPassesIsDeletedWithItsItems();
    void usersGetTheirRole();
    void staffGetTheirPosition();
    void guestSearchNarrowsOnlyTheDirectory();
    void staffSearchReplacesTheList();
    void addGuestAnswersTheStoredGuest();
    void catalogueWritesReloadOnlyTheirList();
    void stockAdjustmentsAreAbsolute();
    void bulkSaveTariffsUpsertsAllOrNothing();
    void cashClosingsAreReplacedById();
};

// The kind is looked up by guardCase and the message is compared as a whole, line breaks and
// plural forms included. A change of wording in a guard must be repeated here.
void CatalogueGuardsTest::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("plan with tariffs")
        << "plan with tariffs"
        << QStringLiteral("No es posible eliminar el plan \"Plan Desayuno Criollo (CP)\" porque tiene tarifas "
                          "configuradas en el tarifario.");
    // Both reasons apply at once, as the plan keeps its seeded tariffs. The text fixes the order:
    // reservations are reported before tariffs.
    QTest::newRow("plan with stay and tariffs")
        << "plan with stay"
        << QStringLiteral("No es posible eliminar el plan \"Plan Desayuno Criollo (CP)\" porque tiene reservaciones "
                          "asociadas.");
    QTest::newRow("season with tariffs")
        << "season with tariffs"
        << QStringLiteral("No es posible eliminar la temporada \"Temporada Regular (Entre Semana)\" porque tiene "
                          "tarifas configuradas en el tarifario.");
    // Same precedence as for plans: with a stay and tariffs both present, the stay is the reason
    // given.
    QTest::newRow("season with stay and tariffs")
        << "season with stay"
        << QStringLiteral("No es posible eliminar la temporada \"Temporada Regular (Entre Semana)\" porque tiene "
                          "reservaciones registradas.");
    QTest::newRow("service charged")
        << "service charged"
        << QStringLiteral("No es posible eliminar el servicio \"Servicio de Lavandería Express\" porque ha sido "
                          "facturado o cargado en 2 folio(s) de reservaciones.\n\nPara no alterar los estados de "
                          "cuenta históricos de las tavelos, edite el servicio y desmárquelo como activo.");
    QTest::newRow("guest with stay")
        << "guest with stay"
        << QStringLiteral("No es posible eliminar al huésped \"Carolina Mendoza\" porque posee 1 reservación(es) "
                          "registrada(s) en la tavelo.\n\nPara garantizar la trazabilidad de auditoría e historial "
                          "contable, los huéspedes con estancias pasadas o activas deben conservarse.");
    QTest::newRow("room with stay")
        << "room with stay"
        << QStringLiteral("No es posible eliminar la habitación \"101\" (Arrecife Coral) porque registra 1 "
                          "reservación(es) asociada(s).\n\nPara suspender temporalmente su venta o asignación, "
                          "cambie su estado a \"Mantenimiento\".");
    // The stock is printed without decimals and followed by the product's unit, so 48 gives "48
    // Lata".
    QTest::newRow("product in stock")
        << "product in stock"
        << QStringLiteral("El producto \"Cerveza Polar Pilsen Lata 355ml\" posee actualmente 48 Lata en inventario "
                          "físico.\n\nPara no desfasar el stock real, primero debe ajustar su existencia a 0 o "
                          "desactivarlo en lugar de eliminarlo.");
    QTest::newRow("product with 0.4")
        << "product with 0.4"
        << QStringLiteral("El producto \"Cerveza Polar Pilsen Lata 355ml\" posee actualmente 0 Lata en inventario "
                          "físico.\n\nPara no desfasar el stock real, primero debe ajustar su existencia a 0 o "
                          "desactivarlo en lugar de eliminarlo.");
    QTest::newRow("product with movements")
        << "product with movements"
        << QStringLiteral("No es posible eliminar el producto \"Cerveza Polar Pilsen Lata 355ml\" porque registra 2 "
                          "movimiento(s) histórico(s) en inventario/kardex o consumos facturados en folios de "
                          "huéspedes.\n\nPara preservar la integridad contable y la auditoría histórica, le "
                          "sugerimos editar el producto y marcarlo como Inactivo.");
    // Unlike a product, a supply prints one decimal and also names its storage place: 25 becomes
    // "25.0 Kg".
    QTest::newRow("supply in stock")
        << "supply in stock"
        << QStringLiteral("El insumo \"Cloro Granular al 90% Piscina\" posee actualmente 25.0 Kg en stock físico en "
                          "Cuarto de Bombas y Filtros.\n\nPara no generar descuadres de almacén, debe ajustar su "
                          "stock a 0 antes de intentar darlo de baja.");
    QTest::newRow("supply with 0.04")
        << "supply with 0.04"
        << QStringLiteral("El insumo \"Cloro Granular al 90% Piscina\" posee actualmente 0.0 Kg en stock físico en "
                          "Cuarto de Bombas y Filtros.\n\nPara no generar descuadres de almacén, debe ajustar su "
                          "stock a 0 antes de intentar darlo de baja.");
    QTest::newRow("supply with movements")
        << "supply with movements"
        << QStringLiteral("No es posible eliminar el insumo \"Cloro Granular al 90% Piscina\" porque registra 1 "
                          "movimiento(s) de stock en el kardex de la tavelo.\n\nPara preservar la integridad y "
                          "trazabilidad de los costos operativos, manténgalo inactivo o con stock en 0.");
    QTest::newRow("active staff")
        << "active staff"
        << QStringLiteral("El empleado \"Yusmary Hernández\" se encuentra actualmente en estado Activo.\n\nPara "
                          "desincorporar formalmente a un miembro del personal, edite su registro y cambie su estado "
                          "a \"Inactivo\" en lugar de borrar su ficha.");
    QTest::newRow("own user") << "own user"
                              << QStringLiteral(
                                     "No puede eliminar su propio usuario mientras tiene la sesión activa en "
                                     "el sistema.");
    QTest::newRow("only admin")
        << "only admin"
        << QStringLiteral("No es posible eliminar al usuario \"SuperAdmin SaaS\" porque es el único Administrador "
                          "activo del sistema.\n\nDebe existir al menos un Administrador con acceso al sistema.");
}

void CatalogueGuardsTest::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    Environment env;
    auto store = loadedStore();
    // The guards look at every stored reservation, whatever the directory shows.
    store->setReservationFilter(QStringLiteral("cancelled"));
    // Changing the filter starts a directory read. Waiting for it keeps its changed signal from
    // arriving later and being counted by the spy.
    waitForDirectory(*store);
    const GuardCase guard = guardCase(*store, kind);
    // Attached after guardCase, whose set-up may sign a user in, and before the delete, so that
    // the expected count of 0 speaks for the refusal alone.
    QSignalSpy changed(store.get(), &TaveloProvider::changed);

    const DeleteValidationResult result = guard.run();
    QVERIFY(!result.allowed);
    // The message is optional, so the expected text is wrapped in an optional too; a refusal
    // without a message fails here.
    QCOMPARE(result.message, std::optional<QString>(message));
    // A refusal must leave the row in the table, not merely answer that the delete is not allowed.
    QCOMPARE(rowsWithId(guard.table, guard.id), 1);
    QCOMPARE(changed.count(), 0);
}

// These rows sit just outside the limits of the refusals: negative stock against positive,
// vacation against active, two administrators against one. The kinds are read by allowedDeletes
// itself and not by guardCase.
void CatalogueGuardsTest::allowedDeletes_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("product with negative stock, no movements") << "product";
    QTest::newRow("staff on vacation") << "staff vacation";
    // The refusal applies to the exact text "active"; the comparison is sensitive to letter case,
    // so "Active" passes.
    QTest::newRow("staff 'Active' with a capital") << "staff Active";
    QTest::newRow("inactive administrator") << "inactive admin";
    QTest::newRow("one of two active administrators") << "second admin";
    QTest::newRow("supply with no stock and no movements") << "supply";
    QTest::newRow("guest without stays") << "guest";
    QTest::newRow("room without stays") << "room";
    QTest::newRow("service never charged") << "service";
    QTest::newRow("season without stays or tariffs") << "season";
}

void CatalogueGuardsTest::allowedDeletes()
{
    QFETCH(QString, kind);

    Environment env;
    auto store = loadedStore();
    TaveloProvider* s = store.get();
    // Starts empty and is filled by whichever branch matches. The final else takes "season" and
    // would also take a misspelt kind, so a new row needs its own branch above it.
    GuardCase guard;
    if (kind == QLatin1String("product")) {
        ProductModel product = store->catalogues().products().first();
        // The guard refuses stock above 0, not stock different from 0: -3 passes, and the movement
        // check finds nothing in the seed.
        product.currentStock = -3;
        guard = {[s, product] { return syncAwait(s->catalogues().validateAndDeleteProduct(product)); }, "products", product.id};
    } else if (kind.startsWith(QLatin1String("staff"))) {
        StaffModel member = store->catalogues().staff().first();
        // Set on the copy handed to the guard and not stored, which shows that the status checked
        // is that of the model passed in.
        member.status = kind == QLatin1String("staff vacation") ? QStringLiteral("vacation") : QStringLiteral("Active");
        guard = {[s, member] { return syncAwait(s->catalogues().validateAndDeleteStaff(member)); }, "staff", member.id};
    } else if (kind == QLatin1String("inactive admin") || kind == QLatin1String("second admin")) {
        UserModel admin = userByRole(*store, QStringLiteral("admin"));
        if (kind == QLatin1String("inactive admin")) {
            // The flag is changed in the table and in the copy, so the guard sees an inactive
            // administrator whichever of the two it reads. Deleting one takes no active
            // administrator away, so the last-administrator rule does not apply.
            exec(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = ?"), {admin.id});
            admin.isActive = false;
        } else {
            // The first admin signs in to create a second one, then hands the session to the
            // manager. Without that last step the delete would hit the own-user refusal, even
            // though two active administrators exist.
            store->session().loginAs(admin);
            syncAwait(store->session().addUser(QStringLiteral("otra@brisolta.local"), QStringLiteral("Otra Admin"),
                                               QStringLiteral("admin"), QStringLiteral("clave-segura-1")));
            store->session().loginAs(userByRole(*store, QStringLiteral("manager")));
        }
        guard = {[s, admin] { return syncAwait(s->session().validateAndDeleteUser(admin)); }, "users", admin.id};
    } else if (kind == QLatin1String("supply")) {
        SupplyModel supply = store->catalogues().supplies().first();
        // Zero is the boundary that passes: the same guard refuses 0.04.
        supply.currentStock = 0;
        guard = {[s, supply] { return syncAwait(s->catalogues().validateAndDeleteSupply(supply)); }, "supplies", supply.id};
    } else if (kind == QLatin1String("guest")) {
        const Guest guest = guestByDocument(*store, QStringLiteral("C4827315"));
        guard = {[s, guest] { return syncAwait(s->validateAndDeleteGuest(guest)); }, "guests", guest.id};
    } else if (kind == QLatin1String("room")) {
        const Room room = roomByNumber(*store, QStringLiteral("204"));
        guard = {[s, room] { return syncAwait(s->validateAndDeleteRoom(room)); }, "rooms", room.id};
    } else if (kind == QLatin1String("service")) {
        const ServiceModel service = store->catalogues().services().first();
        guard = {[s, service] { return syncAwait(s->catalogues().validateAndDeleteService(service)); }, "services", service.id};
    } else {
        // A season of its own is stored, because this delete needs one that no tariff or
        // reservation refers to.
        SeasonModel season;
        season.id = newUuid();
        season.name = QStringLiteral("Semana Santa");
        season.createdAt = season.updatedAt = Clock::nowIso();
        syncAwait(store->catalogues().addSeason(season));
        guard = {[s, season] { return syncAwait(s->catalogues().validateAndDeleteSeason(season)); }, "seasons", season.id};
    }
    // The set-up above may itself write through the store, so the spy starts here and counts the
    // delete alone.
    QSignalSpy changed(store.get(), &TaveloProvider::changed);

    const DeleteValidationResult result = guard.run();
    QVERIFY(result.allowed);
    QVERIFY(!result.message);
    QCOMPARE(rowsWithId(guard.table, guard.id), 0);
    // A successful delete notifies once, however many tables or lists it touches.
    QCOMPARE(changed.count(), 1);
}

// Follows a plan through create, edit and delete, to show that its items are rewritten with it and
// do not remain as orphan rows.
void CatalogueGuardsTest::planThatPassesIsDeletedWithItsItems()
{
    Environment env;
    auto store = loadedStore();
    PlanModel plan;
    plan.id = newUuid();
    plan.name = QStringLiteral("Plan Buceo");
    plan.code = QStringLiteral("DIVE");
    plan.createdAt = plan.updatedAt = Clock::nowIso();
    // Each item carries the plan's id, which is set here by the caller and is the column the final
    // count searches by.
    for (const QString& name : {QStringLiteral("Inmersión"), QStringLiteral("Equipo")}) {
        PlanItemModel item;
        item.id = newUuid();
        item.planId = plan.id;
        item.itemName = name;
        plan.items << item;
    }
    syncAwait(store->catalogues().addPlan(plan));
    QCOMPARE(planByCode(*store, QStringLiteral("DIVE")).items.size(), 2);

    // An update takes the items of the model as the complete list: the one left out is removed
    // from storage, taking the count from 2 to 1.
    plan.items.removeLast();
    syncAwait(store->catalogues().updatePlan(plan));
    QCOMPARE(planByCode(*store, QStringLiteral("DIVE")).items.size(), 1);

    // The new plan has neither tariffs nor stays, so the guard passes. Its items do not count as a
    // reason to refuse.
    const DeleteValidationResult result = syncAwait(store->catalogues().validateAndDeletePlan(plan));
    QVERIFY(result.allowed);
    // Counted in the table, as a leftover item would not be visible once its plan is gone from the
    // list.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM plan_items WHERE plan_id = ?"), {plan.id}), 0);
    QVERIFY(std::none_of(store->catalogues().plans().cbegin(), store->catalogues().plans().cend(),
                         [&](const PlanModel& candidate) { return candidate.id == plan.id; }));
}

void CatalogueGuardsTest::usersGetTheirRole()
{
    Environment env;
    auto store = loadedStore();
    // The baseline for the counts below: the seed's roles, before a typed role adds any.
    const qsizetype roles = store->session().rolePermissions().size();
    store->session().loginAs(userByRole(*store, QStringLiteral("admin")));

    // The spaces around the role are deliberate. The user keeps the text as typed, while the role
    // made from it gets the trimmed name "Conserje" and the trimmed lower-case key "conserje".
    syncAwait(store->session().addUser(QStringLiteral("carlos@brisolta.local"), QStringLiteral("Carlos"),
                                       QStringLiteral("  Conserje  "), QStringLiteral("clave-segura-1")));
    const UserModel carlos =
        findIn(store->session().users(), [](const UserModel& u) { return u.name == QLatin1String("Carlos"); });
    QCOMPARE(carlos.role, QStringLiteral("  Conserje  "));
    QVERIFY(carlos.isActive);
    QCOMPARE(store->session().rolePermissions().size(), roles + 1);
    const RolePermissionModel made = findIn(store->session().rolePermissions(), [](const RolePermissionModel& r) {
        return r.roleKey == QLatin1String("conserje");
    });
    QCOMPARE(made.roleName, QStringLiteral("Conserje"));
    QCOMPARE(made.description,
             std::optional<QString>(QStringLiteral("Rol creado automáticamente al registrar usuario")));
    // A role made from a typed role text grants nothing until it is set on the roles screen.
    QVERIFY(!made.canDashboard && !made.canTimeline && !made.canReservations && !made.canRooms && !made.canGuests &&
            !made.canPayments && !made.canMasters && !made.canSettings && !made.canReports);
    QVERIFY(!made.isSystem);

    // "CONSERJE" reduces to the same key as before, so the existing role is reused and the count
    // stays at one above the baseline.
    syncAwait(store->session().addUser(QStringLiteral("cc@brisolta.local"), QStringLiteral("Cira"),
                                       QStringLiteral("CONSERJE"), QStringLiteral("clave-segura-2")));
    QCOMPARE(store->session().rolePermissions().size(), roles + 1);

    // An edit of the signed-in user's own record takes effect at once.
    UserModel self = userByRole(*store, QStringLiteral("admin"));
    self.name = QStringLiteral("Admin Renombrado");
    syncAwait(store->session().updateUser(self));
    // Read from the session and not from the users list: the signed-in copy has to be refreshed
    // too, or the old name would show until the next sign-in.
    QCOMPARE(store->session().currentUser()->name, QStringLiteral("Admin Renombrado"));

    // An edit names its new role after the user's role label.
    UserModel edited = carlos;
    edited.name = QStringLiteral("Carlos Rivas");
    // The new title makes a second role. The description differs from the one made on
    // registration, which tells the two paths apart.
    edited.role = QStringLiteral("Jardinero");
    syncAwait(store->session().updateUser(edited));
    QVERIFY(std::any_of(store->session().users().cbegin(), store->session().users().cend(),
                        [](const UserModel& u) { return u.name == QLatin1String("Carlos Rivas"); }));
    const RolePermissionModel gardener = findIn(store->session().rolePermissions(), [](const RolePermissionModel& r) {
        return r.roleKey == QLatin1String("jardinero");
    });
    QCOMPARE(gardener.roleName, QStringLiteral("Jardinero"));
    QCOMPARE(gardener.description,
             std::optional<QString>(QStringLiteral("Rol creado automáticamente al actualizar usuario")));

    // A system key adds nothing.
    edited.role = QStringLiteral("Manager");
    // "Manager" matches the existing key "manager" once lower-cased. The total stays at two above
    // the baseline, conserje and jardinero: moving Carlos to another role does not remove the ones
    // he leaves behind.
    syncAwait(store->session().updateUser(edited));
    QCOMPARE(store->session().rolePermissions().size(), roles + 2);
}

void CatalogueGuardsTest::staffGetTheirPosition()
{
    Environment env;
    auto store = loadedStore();
    const qsizetype positions = store->catalogues().jobPositions().size();

    // Filled by position, so the order of the fields in NewStaff matters: several neighbours are
    // texts and a swap would still compile.
    NewStaff member{QStringLiteral("Rosa"),
                    QStringLiteral("Marín"),
                    QStringLiteral("V"),
                    QStringLiteral("21000111"),
                    QStringLiteral("recepcionista"),
                    QStringLiteral("+584125550101"),
                    QStringLiteral("2027-03-01"),
                    QStringLiteral("Quincenal"),
                    260.0,
                    std::nullopt};
    syncAwait(store->catalogues().addStaff(member));
    // "recepcionista" matches a position that already exists, so none is made.
    QCOMPARE(store->catalogues().jobPositions().size(), positions);
    const StaffModel rosa =
        findIn(store->catalogues().staff(), [](const StaffModel& m) { return m.docNumber == QLatin1String("21000111"); });
    QCOMPARE(rosa.status, QStringLiteral("active"));
    // A missing e-mail is stored as an empty text, while address and notes stay unset; code that
    // reads them must treat the two differently.
    QCOMPARE(rosa.email, QString());
    QVERIFY(!rosa.address && !rosa.notes);

    member.docNumber = QStringLiteral("21000222");
    // No position has this title, so one is made from the trimmed text. Salary and pay period are
    // copied from the employee, 260 and "Quincenal", and the department gets a fixed default.
    member.roleTitle = QStringLiteral(" Bartender ");
    syncAwait(store->catalogues().addStaff(member));
    QCOMPARE(store->catalogues().jobPositions().size(), positions + 1);
    const JobPositionModel made =
        findIn(store->catalogues().jobPositions(), [](const JobPositionModel& p) { return p.title == QLatin1String("Bartender"); });
    QCOMPARE(made.department, QStringLiteral("Operaciones"));
    QCOMPARE(made.baseSalary, 260.0);
    QCOMPARE(made.salaryType, QStringLiteral("Quincenal"));
    QVERIFY(made.isActive);
    QCOMPARE(made.description,
             std::optional<QString>(QStringLiteral("Cargo creado automáticamente al registrar personal")));

    // An edit creates a missing position too, with its own description. The text checked below is
    // what separates this path from registration.
    StaffModel edited = rosa;
    edited.roleTitle = QStringLiteral("Salvavidas");
    syncAwait(store->catalogues().updateStaff(edited));
    const JobPositionModel lifeguard =
        findIn(store->catalogues().jobPositions(), [](const JobPositionModel& p) { return p.title == QLatin1String("Salvavidas"); });
    QCOMPARE(lifeguard.description,
             std::optional<QString>(QStringLiteral("Cargo creado automáticamente al actualizar personal")));

    // Deleting a position leaves the employees' titles alone.
    syncAwait(store->catalogues().deleteJobPosition(lifeguard.id));
    // Employees hold the title as text and not as a link to the position, so the title survives
    // the deletion.
    QCOMPARE(
        findIn(store->catalogues().staff(), [](const StaffModel& m) { return m.docNumber == QLatin1String("21000111"); }).roleTitle,
        QStringLiteral("Salvavidas"));
}

void CatalogueGuardsTest::guestSearchNarrowsOnlyTheDirectory()
{
    Environment env;
    auto store = loadedStore();

    // The query is trimmed before matching. The search narrows directoryGuests alone; guests keeps
    // its 3 entries, because other parts of the store look guests up there.
    syncAwait(store->searchGuests(QStringLiteral("  Mendoza ")));
    QCOMPARE(store->directoryGuests().size(), 1);
    QCOMPARE(store->directoryGuests().first().lastName, QStringLiteral("Mendoza"));
    QCOMPARE(store->guests().size(), 3);

    // Part of the number is enough, so phones are matched by their content and not as a whole.
    syncAwait(store->searchGuests(QStringLiteral("5550143"))); // a phone
    QCOMPARE(store->directoryGuests().size(), 1);
    QCOMPARE(store->directoryGuests().first().lastName, QStringLiteral("Carter"));

    // Blank text counts as no search and brings the whole directory back.
    syncAwait(store->searchGuests(QStringLiteral("   ")));
    QCOMPARE(store->directoryGuests().size(), 3);

    syncAwait(store->searchGuests(QStringLiteral("Guerrero")));
    // A full load drops the search, so the directory returns to 3 entries without another call.
    syncAwait(store->loadAll());
    QCOMPARE(store->directoryGuests().size(), 3);

    // The search is set again because the load above cleared it. Storing a guest clears it as
    // well, unlike a staff write, which keeps its search.
    syncAwait(store->searchGuests(QStringLiteral("Guerrero")));
    Guest guerrero = store->directoryGuests().first();
    guerrero.notes = QStringLiteral("Prefiere planta baja");
    syncAwait(store->updateGuest(guerrero));
    QCOMPARE(store->directoryGuests().size(), 3);
}

void CatalogueGuardsTest::staffSearchReplacesTheList()
{
    Environment env;
    auto store = loadedStore();
    // Finds the cook by job title, so the search covers more than names. The result replaces staff
    // itself; there is no separate full list as there is for guests.
    syncAwait(store->catalogues().searchStaff(QStringLiteral(" cocinero ")));
    QCOMPARE(store->catalogues().staff().size(), 1);
    QCOMPARE(store->catalogues().staff().first().lastName, QStringLiteral("Velásquez"));
    // Accents and letter case are ignored both ways.
    for (const QString& query : {QStringLiteral("velasquez"), QStringLiteral("VELÁSQUEZ"), QStringLiteral("COCINÉRO")}) {
        // The last query of the loop stays in force and is the one expected after the write below,
        // so the order of the list matters.
        syncAwait(store->catalogues().searchStaff(query));
        QCOMPARE(store->catalogues().staff().size(), 1);
    }

    NewStaff member{QStringLiteral("Luis"),
                    QStringLiteral("Aguilera"),
                    QStringLiteral("V"),
                    QStringLiteral("22000333"),
                    QStringLiteral("Cocinero Principal"),
                    QString(),
                    QStringLiteral("2027-03-01"),
                    QStringLiteral("Mensual"),
                    280.0,
                    std::nullopt};
    // A write reads the list back with the search still shown: the new cook matches it.
    syncAwait(store->catalogues().addStaff(member));
    QCOMPARE(store->catalogues().staffSearch(), QStringLiteral("COCINÉRO"));
    // Both cooks match: the seeded one and the new one. A write that dropped the search would show
    // the full list of 5 instead.
    QCOMPARE(store->catalogues().staff().size(), 2);
    syncAwait(store->catalogues().searchStaff(QString()));
    // Clearing the search shows the whole staff: the 4 seeded employees and the one added here.
    QCOMPARE(store->catalogues().staff().size(), 5);
}

void CatalogueGuardsTest::addGuestAnswersTheStoredGuest()
{
    Environment env;
    auto store = loadedStore();
    // A search is put in place first so that the last check can show that adding a guest clears
    // it.
    syncAwait(store->searchGuests(QStringLiteral("Carter")));

    // Nationality and address are left untouched, to see what gets stored for each.
    NewGuest entered;
    entered.firstName = QStringLiteral("Mariela");
    entered.lastName = QStringLiteral("Suárez");
    entered.documentNumber = QStringLiteral("25111222");
    entered.phone = QStringLiteral("+584125550177");
    entered.dietaryPreference = QStringLiteral("Vegano");
    const Guest added = syncAwait(store->addGuest(entered));

    QVERIFY(!added.id.isEmpty());
    // The untouched nationality is stored as the default "Venezolana", and the answer already
    // carries it, so the caller need not read the guest back.
    QCOMPARE(added.nationality, QStringLiteral("Venezolana"));
    // The exact time can be compared because the test clock stands still.
    QCOMPARE(added.createdAt, QStringLiteral("2027-03-10T10:30:00.000"));
    const Guest listed = guestByDocument(*store, QStringLiteral("25111222"));
    // The guest returned and the one in the reloaded list must be the same row, or a caller would
    // book with an id that leads nowhere.
    QCOMPARE(listed.id, added.id);
    QCOMPARE(listed.nationality, QStringLiteral("Venezolana"));
    QCOMPARE(listed.dietaryPreference, std::optional<QString>(QStringLiteral("Vegano")));
    QVERIFY(!listed.address);
    // Three seeded guests plus the new one: with the search for Carter still in force there would
    // be fewer.
    QCOMPARE(store->directoryGuests().size(), 4);
}

void CatalogueGuardsTest::catalogueWritesReloadOnlyTheirList()
{
    Environment env;
    auto store = loadedStore();
    // Changed behind the store's back: only a full load would show it.
    exec(QStringLiteral("UPDATE reservations SET guest_name = 'Cambiado'"));
    // Created after the load, so the counts below cover the catalogue writes alone.
    QSignalSpy changed(store.get(), &TaveloProvider::changed);

    // Cost comes before price in the positional list: 4 and 12, as the checks below confirm.
    NewService service{QStringLiteral("Kayak"),
                       QStringLiteral("Tours & Lanchas"),
                       QStringLiteral("Una hora"),
                       QStringLiteral("Por Hora"),
                       4.0,
                       12.0};
    syncAwait(store->catalogues().addService(service));
    QCOMPARE(changed.count(), 1);
    const ServiceModel kayak =
        findIn(store->catalogues().services(), [](const ServiceModel& s) { return s.name == QLatin1String("Kayak"); });
    QCOMPARE(kayak.priceUsd, 12.0);
    QCOMPARE(kayak.costUsd, 4.0);
    QCOMPARE(kayak.commissionPercentage, 0.0);
    QVERIFY(kayak.isActive);

    NewRoom room{QStringLiteral("301"),
                 QStringLiteral("Mirador"),
                 store->roomTypes().first().id,
                 store->roomTypes().first().name,
                 3,
                 QStringLiteral("Piso 3"),
                 QStringLiteral("Vista"),
                 {}};
    syncAwait(store->addRoom(room));
    const Room added = roomByNumber(*store, QStringLiteral("301"));
    // A new room starts as available with a price of 0, neither of which is given by the caller.
    QCOMPARE(added.status, QStringLiteral("available"));
    QCOMPARE(added.pricePerNight, 0.0);
    // Uses the id from the reloaded list, as addRoom is given no id and the store assigns it.
    syncAwait(store->changeRoomStatus(added.id, QStringLiteral("maintenance")));
    QCOMPARE(roomByNumber(*store, QStringLiteral("301")).status, QStringLiteral("maintenance"));

    NewProduct product{QStringLiteral("PROD-X"),
                       QStringLiteral("Hielo"),
                       QStringLiteral("Bar"),
                       QStringLiteral("Bolsa"),
                       10,
                       2,
                       40,
                       0.5,
                       1.0};
    syncAwait(store->catalogues().addProduct(product));
    NewSupply supply{QStringLiteral("INS-X"),
                     QStringLiteral("Bolsas"),
                     QStringLiteral("Limpieza"),
                     QStringLiteral("Rollos"),
                     3,
                     1,
                     9,
                     2.5,
                     QStringLiteral("Depósito")};
    syncAwait(store->catalogues().addSupply(supply));
    // One signal for each write: service, room, room status, product and supply. A write that
    // reloaded several lists with a signal for each would push the count higher.
    QCOMPARE(changed.count(), 5);

    // The renamed guest is in the table but must not appear here. If it did, one of the writes
    // above would have read the reservations again.
    QVERIFY(std::all_of(store->reservations().cbegin(), store->reservations().cend(),
                        [](const Reservation& r) { return r.guestName != QLatin1String("Cambiado"); }));
    QVERIFY(!store->isLoading());
}

void CatalogueGuardsTest::stockAdjustmentsAreAbsolute()
{
    Environment env;
    auto store = loadedStore();
    ProductModel beer = store->catalogues().products().first();
    // Changes the table without telling the store, so the stored stock and the loaded stock
    // differ. If the adjustment were added to the stored 12, the result would be 17; the expected
    // 5 shows that the value replaces it.
    exec(QStringLiteral("UPDATE products SET current_stock = 12 WHERE id = ?"), {beer.id});
    syncAwait(store->catalogues().adjustProductStock(beer.id, 5));
    // The list was read again after the write, so the product is looked up by id; the copy taken
    // earlier still has the old stock.
    beer = findIn(store->catalogues().products(), [&](const ProductModel& p) { return p.id == beer.id; });
    QCOMPARE(beer.currentStock, 5.0);
    QCOMPARE(beer.updatedAt, QStringLiteral("2027-03-10T10:30:00.000"));

    const SupplyModel supply = store->catalogues().supplies().first();
    // Fractions are kept: half a unit is stored as 0.5 and not rounded.
    syncAwait(store->catalogues().adjustSupplyStock(supply.id, 0.5));
    QCOMPARE(findIn(store->catalogues().supplies(), [&](const SupplyModel& s) { return s.id == supply.id; }).currentStock, 0.5);
    // The adjustment sets the figure without recording a movement, so it does not create the
    // history that would later block a delete.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_movements")), 0);
}

// Saves a batch with one update and one insert, then a batch whose second row fails, to show that
// a batch is stored completely or not at all.
void CatalogueGuardsTest::bulkSaveTariffsUpsertsAllOrNothing()
{
    Environment env;
    auto store = loadedStore();
    const RateTariffModel existing = store->catalogues().rateTariffs().first();
    const qsizetype count = store->catalogues().rateTariffs().size();

    RateTariffModel changedPrice = existing;
    changedPrice.id = newUuid(); // matched on season, plan and room type, not on the id
    changedPrice.priceUsd = 123.0;
    // The new season id gives a combination that no tariff has, so this row is inserted while the
    // other updates its match. That is why two rows raise the count by just one.
    RateTariffModel fresh = existing;
    fresh.id = newUuid();
    fresh.seasonId = newUuid();
    fresh.seasonName = QStringLiteral("Temporada Nueva");
    fresh.priceUsd = 77.0;
    QSignalSpy changed(store.get(), &TaveloProvider::changed);
    syncAwait(store->catalogues().bulkSaveTariffs({changedPrice, fresh}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store->catalogues().rateTariffs().size(), count + 1);
    // Found under the original id: the update keeps the stored row's id and discards the new one
    // sent with the batch.
    const RateTariffModel updated =
        findIn(store->catalogues().rateTariffs(), [&](const RateTariffModel& t) { return t.id == existing.id; });
    QCOMPARE(updated.priceUsd, 123.0);

    // One failing row (an id that is already taken) leaves every tariff as it was.
    RateTariffModel again = changedPrice;
    // The valid row goes first, so 999 would already be written when the next row fails. Finding
    // none afterwards proves a rollback and not just an early stop.
    again.priceUsd = 999.0;
    RateTariffModel clash = fresh;
    // The new season makes this an insert, and the id copied from a stored tariff then breaks the
    // primary key. With the old season it would match a row and be updated instead.
    clash.seasonId = newUuid();
    clash.id = existing.id;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, syncAwait(store->catalogues().bulkSaveTariffs({again, clash})));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM rate_tariffs WHERE price_usd = 999")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM rate_tariffs")), count + 1);
    // Still the one signal from the successful batch: a failed save must not announce a change.
    QCOMPARE(changed.count(), 1);
}

// Saving has no separate create and update: the id decides, and the same one saved twice leaves a
// single closing with the latest figures.
void CatalogueGuardsTest::cashClosingsAreReplacedById()
{
    Environment env;
    auto store = loadedStore();
    CashClosing closing;
    closing.id = newUuid();
    closing.closingCode = QStringLiteral("CIE-001");
    closing.openingDate = closing.closingDate = closing.createdAt = Clock::nowIso();
    closing.physicalCashUsd = 100;
    QSignalSpy changed(store.get(), &TaveloProvider::changed);
    syncAwait(store->saveCashClosing(closing));
    // The id stays the same, so this save must replace the 100 stored before. An insert would fail
    // or leave two closings.
    closing.physicalCashUsd = 120;
    syncAwait(store->saveCashClosing(closing));
    // Replacing a closing notifies just as storing it the first time does, so two saves give two
    // signals.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(store->cashClosings().size(), 1);
    QCOMPARE(store->cashClosings().first().physicalCashUsd, 120.0);
}

TAVELO_TEST(CatalogueGuardsTest)
#include "CatalogueGuardsTest.moc"
