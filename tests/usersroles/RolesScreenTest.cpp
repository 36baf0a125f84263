#include "UsersRolesFixture.h"

#include "screens/masters/RoleDialog.h"
#include "screens/masters/RolesPermissionsScreen.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ElidedLabel.h"

#include <QLabel>

using namespace UsersRoles;

namespace {

QStringList chipStates(RolesPermissionsScreen* screen, const QString& roleId)
{
    QStringList states;
    for (const RolesPermissionsScreen::Module& module : RolesPermissionsScreen::modules()) {
        QPushButton* chip = screen->chipFor(roleId, module.permissionKey);
        states << (chip ? QString::number(chip->isChecked()) + (chip->isEnabled() ? u"e"_s : u"d"_s) : u"-"_s);
    }
    return states;
}

} // namespace

class RolesScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardsShowKeysBadgesAndChips();
    void chipTogglesSaveAndBothPersist();
    void readOnlyWithoutEveryRight();
    void newRoleDialog();
    void newRoleRefusesAdministratorKeys();
    void lookAlikeRoleNameIsRefused();
    void deleteCustomRole();
    void roleHeldByUsersIsNotDeleted();
};

void RolesScreenTest::cardsShowKeysBadgesAndChips()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    syncAwait(store.session().addRolePermission(newRole(u"auditor"_s, u"Auditor"_s)));
    auto* screen = env.show<RolesPermissionsScreen>();
    QCOMPARE(screen->rows().size(), store.session().rolePermissions().size());

    const RolePermissionModel admin = roleKeyed(store, u"admin"_s);
    CatalogueRow* adminRow = screen->rowFor(admin.id);
    QCOMPARE(adminRow->findChild<QLabel*>(u"codeBadge"_s)->text(), u"Clave: admin"_s);
    QVERIFY(adminRow->findChild<QLabel*>(u"systemBadge"_s));
    QVERIFY(!rowButton(adminRow, u"deleteButton"_s));
    // Collapsed at first; the administrator's chips show its flags and cannot change.
    QPushButton* chip = screen->chipFor(admin.id, u"settings"_s);
    QVERIFY(chip && !chip->isVisibleTo(screen));
    click(rowButton(adminRow, u"expandButton"_s));
    QVERIFY(chip->isVisibleTo(screen));
    QCOMPARE(chipStates(screen, admin.id), QStringList(8, u"1d"_s));
    QCOMPARE(chip->property("label").toString(), u"⚙\uFE0F Configuraciones & Respaldos"_s);

    // Other system roles: badge, no delete, changeable chips.
    const RolePermissionModel cashier = roleKeyed(store, u"cashier"_s);
    QVERIFY(screen->rowFor(cashier.id)->findChild<QLabel*>(u"systemBadge"_s));
    QVERIFY(!rowButton(screen->rowFor(cashier.id), u"deleteButton"_s));
    QCOMPARE(chipStates(screen, cashier.id),
             (QStringList{u"0e"_s, u"0e"_s, u"1e"_s, u"0e"_s, u"1e"_s, u"1e"_s, u"0e"_s, u"0e"_s}));

    // A custom role: no system badge, a delete button, "Sin descripción".
    const RolePermissionModel auditor = roleKeyed(store, u"auditor"_s);
    CatalogueRow* auditorRow = screen->rowFor(auditor.id);
    QVERIFY(!auditorRow->findChild<QLabel*>(u"systemBadge"_s));
    QCOMPARE(rowButton(auditorRow, u"deleteButton"_s)->accessibleName(), u"Eliminar Rol"_s);
    QCOMPARE(auditorRow->secondaryLabel()->text(), u"Sin descripción"_s);
}

void RolesScreenTest::chipTogglesSaveAndBothPersist()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    auto* screen = env.show<RolesPermissionsScreen>();
    const RolePermissionModel reception = roleKeyed(store, u"reception"_s);
    screen->setExpanded(reception.id, true);

    // Two chips clicked before the store has reloaded the roles.
    click(screen->chipFor(reception.id, u"masters"_s));
    click(screen->chipFor(reception.id, u"dashboard"_s));
    QTRY_COMPARE(env.message(), u"Permiso actualizado para rol \"%1\"."_s.arg(reception.roleName));
    QTRY_VERIFY(roleKeyed(store, u"reception"_s).canMasters && !roleKeyed(store, u"reception"_s).canDashboard);
    const QVariantMap stored =
        row(u"SELECT can_masters, can_dashboard FROM role_permissions WHERE id = ?"_s, {reception.id});
    QCOMPARE(stored.value(u"can_masters"_s).toInt(), 1);
    QCOMPARE(stored.value(u"can_dashboard"_s).toInt(), 0);
    // The card stays open across the rebuild and shows the stored flags.
    QTRY_VERIFY(screen->chipFor(reception.id, u"masters"_s)->isChecked() &&
                !screen->chipFor(reception.id, u"dashboard"_s)->isChecked());
    QVERIFY(screen->chipFor(reception.id, u"masters"_s)->isVisibleTo(screen));
}

void RolesScreenTest::readOnlyWithoutEveryRight()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    syncAwait(store.session().addRolePermission(newRole(u"auditor"_s, u"Auditor"_s)));
    store.session().loginAs(userWithRole(store, u"manager"_s));
    auto* screen = env.show<RolesPermissionsScreen>();
    const RolePermissionModel reception = roleKeyed(store, u"reception"_s);
    QVERIFY(!screen->addButton()->isEnabled());
    QVERIFY(!rowButton(screen->rowFor(roleKeyed(store, u"auditor"_s).id), u"deleteButton"_s));
    for (const QString& state : chipStates(screen, reception.id))
        QVERIFY(state.endsWith(u'd'));
    // The store refuses as well, whatever the screen offers.
    QVERIFY(
        !refusalOf([&] { syncAwait(store.session().setRolePermission(reception.id, u"settings"_s, true)); }).isEmpty());
}

void RolesScreenTest::newRoleDialog()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    auto* screen = env.show<RolesPermissionsScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<RoleDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Nuevo Rol de Usuario"_s);
    QVERIFY(!dialog->closeButton());

    // Empty fields are refused under them.
    click(dialog->primaryButton());
    QTRY_COMPARE(dialog->messageFor(dialog->nameField()), u"Requerido"_s);
    QCOMPARE(dialog->messageFor(dialog->keyField()), u"Requerido"_s);

    // The key follows the name until saved; a typed key is kept as typed, trimmed.
    dialog->nameField()->setText(u"Recepción 2"_s);
    QCOMPARE(dialog->keyField()->text(), u"recepcin_2"_s);
    dialog->nameField()->setText(u"Auditor Nocturno"_s);
    QCOMPARE(dialog->keyField()->text(), u"auditor_nocturno"_s);
    dialog->keyField()->setText(u"  Night Audit "_s);
    click(dialog->chipFor(u"payments"_s));
    submit(dialog);

    const RolePermissionModel made = roleKeyed(store, u"Night Audit"_s);
    QCOMPARE(made.roleName, u"Auditor Nocturno"_s);
    QVERIFY(!made.description);
    QVERIFY(!made.isSystem);
    QVERIFY(made.canDashboard && made.canTimeline && made.canReservations && made.canRooms && made.canGuests);
    QVERIFY(made.canPayments && made.canReports);
    QVERIFY(!made.canMasters && !made.canSettings);
    QVERIFY(env.message().isEmpty());
    QTRY_VERIFY(screen->rowFor(made.id));
}

void RolesScreenTest::newRoleRefusesAdministratorKeys()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    auto* screen = env.show<RolesPermissionsScreen>();
    const qsizetype before = store.session().rolePermissions().size();
    click(screen->addButton());
    auto* dialog = env.dialog<RoleDialog>();
    QVERIFY(dialog);
    dialog->nameField()->setText(u"Administrador"_s);
    QCOMPARE(dialog->keyField()->text(), u"administrador"_s);
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageFor(dialog->keyField()),
             u"La clave \"administrador\" está reservada para el Administrador del sistema."_s);

    // A key already in use: the store's insert fails and the dialog stays with its entries.
    dialog->keyField()->setText(u"cashier"_s);
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->keyField()->text(), u"cashier"_s);
    QCOMPARE(store.session().rolePermissions().size(), before);
}

// "Administrador  General" (two blanks, any case) is the administrator's role's name: refused under
// the name field and by the store, whatever the key.
void RolesScreenTest::lookAlikeRoleNameIsRefused()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    const RolePermissionModel admin = roleKeyed(store, u"admin"_s);
    const QString lookAlike = u" "_s + admin.roleName.toLower().replace(u' ', u"  "_s);
    const QString expected = u"Ya existe el rol \"%1\" (clave \"%2\")."_s.arg(admin.roleName, admin.roleKey);
    const qsizetype before = store.session().rolePermissions().size();
    auto* screen = env.show<RolesPermissionsScreen>();
    click(screen->addButton());
    auto* dialog = env.dialog<RoleDialog>();
    QVERIFY(dialog);
    dialog->nameField()->setText(lookAlike);
    dialog->keyField()->setText(u"jefe_general"_s);
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->messageFor(dialog->nameField()), expected);
    QCOMPARE(store.session().rolePermissions().size(), before);

    std::optional<QString> refusal;
    try {
        syncAwait(store.session().addRolePermission(newRole(u"jefe_general"_s, lookAlike)));
    } catch (const std::exception& error) {
        refusal = QString::fromUtf8(error.what());
    }
    QCOMPARE(refusal.value_or(QString()), expected);
    QCOMPARE(store.session().rolePermissions().size(), before);
}

void RolesScreenTest::deleteCustomRole()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    syncAwait(store.session().addRolePermission(newRole(u"auditor"_s, u"Auditor"_s)));
    auto* screen = env.show<RolesPermissionsScreen>();
    const RolePermissionModel auditor = roleKeyed(store, u"auditor"_s);
    click(rowButton(screen->rowFor(auditor.id), u"deleteButton"_s));
    QTRY_VERIFY(env.dialog<ConfirmDeleteDialog>());
    click(env.dialog<ConfirmDeleteDialog>()->confirmButton());
    QTRY_COMPARE(env.message(), u"Rol \"Auditor\" eliminado correctamente."_s);
    QTRY_VERIFY(!screen->rowFor(auditor.id));
}

// A role that accounts hold stays: the refusal names them, and they keep their rights.
void RolesScreenTest::roleHeldByUsersIsNotDeleted()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    syncAwait(store.session().addRolePermission(newRole(u"auditor"_s, u"Auditor"_s)));
    syncAwait(store.session().addUser(u"rosa@brisolta.local"_s, u"Rosa Marín"_s, u" Auditor "_s, kPassword));
    auto* screen = env.show<RolesPermissionsScreen>();
    const RolePermissionModel auditor = roleKeyed(store, u"auditor"_s);
    click(rowButton(screen->rowFor(auditor.id), u"deleteButton"_s));
    QTRY_VERIFY(env.dialog<ConfirmDeleteDialog>());
    click(env.dialog<ConfirmDeleteDialog>()->confirmButton());
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    QCOMPARE(env.dialog<DeleteBlockedDialog>()->message(),
             u"No es posible eliminar el rol \"Auditor\" porque lo tiene asignado 1 usuario(s): \"Rosa Marín\".\n\n"
             "Asigne otro rol a esos usuarios antes de eliminarlo."_s);
    env.dialog<DeleteBlockedDialog>()->reject();
    QVERIFY(screen->rowFor(auditor.id));
    QCOMPARE(roleKeyed(store, u"auditor"_s).id, auditor.id);
    QCOMPARE(rows(u"SELECT id FROM role_permissions WHERE id = ?"_s, {auditor.id}).size(), 1);
}

TAVELO_TEST(RolesScreenTest)
#include "RolesScreenTest.moc"
