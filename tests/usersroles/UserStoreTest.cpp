/*
 * Drives a store's session object directly, with no window, and checks what its user and role
 * writes accept, refuse and save. A test builds its own Environment, signs an account in with
 * loginAs, waits for the write through syncAwait and then compares the refusal text, the lists in
 * memory or the rows read by SQL. The signed-in account decides what is allowed, so the place of
 * each loginAs call matters. The lookup helpers hand out copies, so a model has to be fetched
 * again to see what a write did.
 */
#include "UsersRolesFixture.h"

#include "support/TestRegistry.h"

#include <QSignalSpy>

#include <algorithm>

using namespace UsersRoles;

// The store's user and role writes: hashes, refusals on the stored rows, and role toggles.
class UserStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the private slots in this order and uses a slot ending in _data to feed the
    // slot of the same name.
    void newUserSignsInWithAHashOnly();
    void shortPasswordsAreRefused_data();
    void shortPasswordsAreRefused();
    void passwordChangeOnEdit();
    void managerCannotEscalate();
    void lastAdministratorStays();
    void roleWritesNeedEveryRight();
    void quickTogglesBothPersist();
    void heldRoleIsNotDeleted();
    void writesOfOneAccountKeepTheirOrder();
};

void UserStoreTest::newUserSignsInWithAHashOnly()
{
    Environment env;
    TaveloProvider& store = *env.store;
    // loginAs takes a user model and no password, so the test can start as an administrator at
    // once. The login calls further down are the ones that check a password.
    store.session().loginAs(userWithRole(store, u"admin"_s));
    const QString password = u"recepcion-2026"_s;
    syncAwait(store.session().addUser(u"rosa@brisolta.local"_s, u"Rosa Marín"_s, u"reception"_s, password));

    const UserModel rosa = userNamed(store, u"Rosa Marín"_s);
    const QString hash = storedHash(rosa.id);
    // An encoded Argon2id hash begins with this prefix. The next check makes sure the plain
    // password is not part of the stored text.
    QVERIFY(hash.startsWith(u"$argon2id$"_s));
    QVERIFY(!hash.contains(password));
    QVERIFY(store.session().hasPassword(rosa.id));

    // Signing out first means that the current user compared below can come only from login.
    signOut(store);
    // A wrong password gives false, not an exception. The next login writes the address with
    // capitals, ROSA for the stored rosa, so the address has to match whatever its case.
    QVERIFY(!syncAwait(store.session().login(u"rosa@brisolta.local"_s, u"otra-clave"_s)));
    QVERIFY(syncAwait(store.session().login(u"ROSA@brisolta.local"_s, password)));
    QCOMPARE(store.session().currentUser()->id, rosa.id);
    // Reception's rights, and nothing of masters or settings.
    QVERIFY(store.session().hasPermission(u"reservations"_s));
    QVERIFY(store.session().hasPermission(u"payments"_s));
    QVERIFY(!store.session().hasPermission(u"masters"_s));
    QVERIFY(!store.session().hasPermission(u"settings"_s));
}

void UserStoreTest::shortPasswordsAreRefused_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("seven characters") << u"abc1234"_s;
    // Eleven characters as typed, but seven once the blanks are cut. It is refused only if the
    // length is counted after trimming.
    QTest::newRow("seven between blanks") << u"  abc1234  "_s;
}

void UserStoreTest::shortPasswordsAreRefused()
{
    QFETCH(QString, password);
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    // The list size is compared after the refusal, and the table is counted by name as well, so an
    // account that reached just one of the two would show.
    const qsizetype before = store.session().users().size();
    const QString refusal = refusalOf(
        [&] { syncAwait(store.session().addUser(u"x@brisolta.local"_s, u"Corta"_s, u"reception"_s, password)); });
    QCOMPARE(refusal, u"La contraseña debe tener al menos 8 caracteres."_s);
    QCOMPARE(store.session().users().size(), before);
    QCOMPARE(row(u"SELECT COUNT(*) AS n FROM users WHERE name = 'Corta'"_s).value(u"n"_s).toInt(), 0);

    // The same check guards a password change.
    UserModel cashier = userWithRole(store, u"cashier"_s);
    // An edit without a new password is a valid save that keeps the stored one, so the empty row
    // has no refusal to expect here.
    if (!password.isEmpty()) {
        QCOMPARE(refusalOf([&] { syncAwait(store.session().updateUser(cashier, password)); }),
                 u"La contraseña debe tener al menos 8 caracteres."_s);
        // The cashier has no hash to begin with, so an empty column shows that the short password
        // was refused before anything was written.
        QVERIFY(storedHash(cashier.id).isEmpty());
    }
}

void UserStoreTest::passwordChangeOnEdit()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    UserModel cashier = userWithRole(store, u"cashier"_s);
    // Starting without a password ties the hash found below to the edit.
    QVERIFY(!store.session().hasPassword(cashier.id));
    cashier.name = u"Miguel S."_s;
    syncAwait(store.session().updateUser(cashier, u"caja-segura-1"_s));
    const QString first = storedHash(cashier.id);
    QVERIFY(first.startsWith(u"$argon2id$"_s));
    QVERIFY(store.session().hasPassword(cashier.id));

    // An edit without a new password keeps the stored one.
    cashier.name = u"Miguel Salazar"_s;
    syncAwait(store.session().updateUser(cashier));
    // Argon2 hashes are normally salted, so hashing the same password again would give another
    // text. Equal texts mean the column was left alone.
    QCOMPARE(storedHash(cashier.id), first);
    signOut(store);
    // Signing in after the second edit shows that the password set by the first one still works.
    QVERIFY(syncAwait(store.session().login(u"miguel.salazar@brisolta.local"_s, u"caja-segura-1"_s)));
}

// The administrator first prepares a role with a right the manager lacks. The manager then tries
// to hand out roles above his own and to change his own account.
void UserStoreTest::managerCannotEscalate()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    RolePermissionModel accountant = newRole(u"contable"_s, u"Contable"_s);
    // This one flag goes beyond the manager's rights and is what makes the role refusable for him.
    accountant.canSettings = true;
    syncAwait(store.session().addRolePermission(accountant));

    const UserModel manager = userWithRole(store, u"manager"_s);
    store.session().loginAs(manager);
    const qsizetype users = store.session().users().size();
    const qsizetype roles = store.session().rolePermissions().size();
    // Gives the refusal text, or an empty string once the account is stored. The same address and
    // name can be used again because the first three calls are refused.
    const auto add = [&](const QString& role) {
        return refusalOf(
            [&] { syncAwait(store.session().addUser(u"n@brisolta.local"_s, u"Nuevo"_s, role, kPassword)); });
    };
    QCOMPARE(add(u"admin"_s), u"Solo un Administrador puede asignar el rol de Administrador."_s);
    // The role count is checked below too, because adding an account with an unknown role key can
    // also create that role.
    QVERIFY(add(u"Auditor"_s).startsWith(u"Solo un Administrador puede asignar un rol que no existe"_s));
    QCOMPARE(add(u"contable"_s), u"No puede asignar el rol \"Contable\": tiene accesos que su rol no posee."_s);
    QCOMPARE(store.session().users().size(), users);
    QCOMPARE(store.session().rolePermissions().size(), roles);

    // Own role and active flag stay; the name may change.
    UserModel self = manager;
    // Each attempt starts from an unchanged copy of the manager, so one field differs and the
    // refusal can be tied to it.
    self.role = u"reception"_s;
    QCOMPARE(refusalOf([&] { syncAwait(store.session().updateUser(self)); }), u"No puede cambiar su propio rol."_s);
    self = manager;
    self.isActive = false;
    QCOMPARE(refusalOf([&] { syncAwait(store.session().updateUser(self)); }),
             u"No puede cambiar el estado de su propia cuenta."_s);
    QCOMPARE(userWithRole(store, u"manager"_s).isActive, true);
    self = manager;
    self.name = u"Andrés P."_s;
    syncAwait(store.session().updateUser(self));
    // The signed-in account shows the new name without another sign-in.
    QCOMPARE(store.session().currentUser()->name, u"Andrés P."_s);

    // Within his own rights he may add accounts.
    QVERIFY(add(u"cashier"_s).isEmpty());

    // A role taken away after sign-in counts at once: the stored account decides.
    exec(u"UPDATE users SET role = 'reception' WHERE id = ?"_s, {manager.id});
    // The SQL update went past the store and nothing was reloaded, so the refusal has to come from
    // reading the stored row before the write.
    QVERIFY(add(u"cashier"_s).startsWith(u"Su rol no permite gestionar"_s));
}

void UserStoreTest::lastAdministratorStays()
{
    Environment env;
    TaveloProvider& store = *env.store;
    // A custom role that holds every right, but is no administrator role.
    RolePermissionModel director = newRole(u"director"_s, u"Director"_s);
    // Going through the key list, not naming flags, keeps this role complete when a key is added.
    for (const QString& key : UserAccess::permissionKeys())
        UserAccess::setFlag(director, key, true);
    store.session().loginAs(userWithRole(store, u"admin"_s));
    syncAwait(store.session().addRolePermission(director));
    syncAwait(store.session().addUser(u"dora@brisolta.local"_s, u"Dora"_s, u"director"_s, kPassword));
    // Dora holds every right and is not the account being edited, so neither missing rights nor
    // the own-account rule can explain the refusals below.
    store.session().loginAs(userNamed(store, u"Dora"_s));

    const QString lastAdmin = u"No es posible desactivar ni cambiar el rol del usuario \"SuperAdmin SaaS\" porque es "
                              u"el único Administrador activo del sistema.\n\nDebe existir al menos un Administrador "
                              u"con acceso al sistema."_s;
    UserModel admin = userWithRole(store, u"admin"_s);
    admin.isActive = false;
    QCOMPARE(refusalOf([&] { syncAwait(store.session().updateUser(admin)); }), lastAdmin);
    // Fetched again because the local copy still has isActive set to false. This attempt must
    // change the role alone.
    admin = userWithRole(store, u"admin"_s);
    admin.role = u"manager"_s;
    QCOMPARE(refusalOf([&] { syncAwait(store.session().updateUser(admin)); }), lastAdmin);
    QVERIFY(userWithRole(store, u"admin"_s).isActive);

    // With a second active administrator the first may go.
    syncAwait(store.session().addUser(u"otra@brisolta.local"_s, u"Otra"_s, u"administrador"_s, kPassword));
    // The second account is stored with the role administrador, which counts as an administrator
    // too. This lookup compares the exact text admin, so it still finds the first account.
    admin = userWithRole(store, u"admin"_s);
    admin.isActive = false;
    syncAwait(store.session().updateUser(admin));
    QVERIFY(!userWithRole(store, u"admin"_s).isActive);
}

void UserStoreTest::roleWritesNeedEveryRight()
{
    Environment env;
    TaveloProvider& store = *env.store;
    const RolePermissionModel reception = roleKeyed(store, u"reception"_s);
    RolePermissionModel custom = newRole(u"auditor"_s, u"Auditor"_s);

    const QString onlyFull = u"Solo un usuario con todos los permisos puede crear, modificar o eliminar roles."_s;
    store.session().loginAs(userWithRole(store, u"manager"_s));
    // The manager lacks at least one right, so toggling, adding and deleting a role are all
    // answered with the same text.
    QCOMPARE(refusalOf([&] { syncAwait(store.session().setRolePermission(reception.id, u"settings"_s, true)); }),
             onlyFull);
    QCOMPARE(refusalOf([&] { syncAwait(store.session().addRolePermission(custom)); }), onlyFull);
    QCOMPARE(refusalOf([&] { syncAwait(store.session().validateAndDeleteRolePermission(reception.id)); }),
             onlyFull);
    QVERIFY(!roleKeyed(store, u"reception"_s).canSettings);

    signOut(store);
    // With nobody signed in, the test asks just for some refusal and leaves its wording open.
    QVERIFY(!refusalOf([&] { syncAwait(store.session().addRolePermission(custom)); }).isEmpty());

    // The administrator keys are reserved for new roles, whoever asks.
    store.session().loginAs(userWithRole(store, u"admin"_s));
    RolePermissionModel reserved = custom;
    reserved.id = newUuid();
    // The blanks and the capital do not get round the reservation, and the message quotes the key
    // without its blanks.
    reserved.roleKey = u" Administrador "_s;
    QCOMPARE(refusalOf([&] { syncAwait(store.session().addRolePermission(reserved)); }),
             u"La clave \"Administrador\" está reservada para el Administrador del sistema."_s);
    // The same model was refused twice above, so what changed the outcome is who is signed in.
    syncAwait(store.session().addRolePermission(custom));
    QCOMPARE(roleKeyed(store, u"auditor"_s).roleName, u"Auditor"_s);
}

void UserStoreTest::quickTogglesBothPersist()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    const RolePermissionModel reception = roleKeyed(store, u"reception"_s);
    // Both flags have to start off, or finding them on at the end would prove nothing.
    QVERIFY(!reception.canMasters && !reception.canSettings);

    // Both started before either has reloaded the roles.
    QCoro::Task<void> first = store.session().setRolePermission(reception.id, u"masters"_s, true);
    // A QCoro task runs up to its first suspension as soon as it is called, so both toggles are
    // under way before either is awaited. If each saved the whole role from its old copy, masters
    // and settings could go from 0, 0 to 1, 0 and then to 0, 1.
    QCoro::Task<void> second = store.session().setRolePermission(reception.id, u"settings"_s, true);
    syncAwait(std::move(first));
    syncAwait(std::move(second));
    const RolePermissionModel saved = roleKeyed(store, u"reception"_s);
    QVERIFY(saved.canMasters);
    QVERIFY(saved.canSettings);
    // A toggle touches its own flag: another flag and the time stamp must match the copy taken
    // before.
    QCOMPARE(saved.canReports, reception.canReports);
    QCOMPARE(saved.updatedAt, reception.updatedAt);
    const QVariantMap stored = row(u"SELECT can_masters, can_settings FROM role_permissions WHERE id = ?"_s, {reception.id});
    QCOMPARE(stored.value(u"can_masters"_s).toInt(), 1);
    QCOMPARE(stored.value(u"can_settings"_s).toInt(), 1);
}

void UserStoreTest::heldRoleIsNotDeleted()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    const RolePermissionModel cashier = roleKeyed(store, u"cashier"_s);
    const UserModel holder = userWithRole(store, u"cashier"_s);
    // The spy counts from here on, so the check for zero below means the refused delete announced
    // no change.
    QSignalSpy notices(&store, &TaveloProvider::changed);

    // A role in use is reported in the result, with allowed set to false, while missing rights
    // throw Refused.
    const DeleteValidationResult refused = syncAwait(store.session().validateAndDeleteRolePermission(cashier.id));
    QVERIFY(!refused.allowed);
    QVERIFY(refused.message.value_or(QString()).contains(u"\"%1\""_s.arg(holder.name)));
    QCOMPARE(notices.size(), 0);
    QCOMPARE(roleKeyed(store, u"cashier"_s).id, cashier.id);

    // Once nobody holds it, it goes.
    UserModel moved = holder;
    moved.role = u"reception"_s;
    syncAwait(store.session().updateUser(moved));
    QVERIFY(syncAwait(store.session().validateAndDeleteRolePermission(cashier.id)).allowed);
    // Searched by id because roleKeyed would abort the whole run on a role that is gone.
    QVERIFY(std::none_of(store.session().rolePermissions().cbegin(), store.session().rolePermissions().cend(),
                         [&](const RolePermissionModel& role) { return role.id == cashier.id; }));
}

// A save with a new password hashes it before its write is queued; a later save of the same account
// (without one) or its delete must still come after it.
void UserStoreTest::writesOfOneAccountKeepTheirOrder()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    UserModel rosa = userWithRole(store, u"cashier"_s);

    // Two copies of the same account with different names, so the stored name tells which write
    // came last.
    UserModel first = rosa;
    first.name = u"Primero"_s;
    UserModel second = rosa;
    second.name = u"Segundo"_s;
    // Neither save is awaited yet. The first has a password to hash and the second has none, so
    // without a fixed order the second could be written first and Primero would remain.
    auto withPassword = store.session().updateUser(first, u"otra-clave-2026"_s);
    auto withoutPassword = store.session().updateUser(second);
    syncAwait(std::move(withPassword));
    syncAwait(std::move(withoutPassword));
    QCOMPARE(row(u"SELECT name FROM users WHERE id = ?"_s, {rosa.id}).value(u"name"_s).toString(), u"Segundo"_s);
    QCOMPARE(userNamed(store, u"Segundo"_s).id, rosa.id);

    // The delete waits for the password save before it: that save is stored, then the account goes.
    UserModel third = second;
    third.name = u"Tercero"_s;
    auto saved = store.session().updateUser(third, u"tercera-clave-2026"_s);
    auto removed = store.session().validateAndDeleteUser(third);
    syncAwait(std::move(saved));
    QVERIFY(syncAwait(std::move(removed)).allowed);
    // A deleted account shows as an empty list of rows.
    QVERIFY(rows(u"SELECT id FROM users WHERE id = ?"_s, {rosa.id}).isEmpty());
}

// The moc file included next is needed because the Q_OBJECT class is declared in a .cpp file, and
// it has to come after that class.
TAVELO_TEST(UserStoreTest)
#include "UserStoreTest.moc"
