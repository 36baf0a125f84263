/*
 * Works the users screen the way a person would, by filling fields and clicking buttons, and then
 * compares labels, messages and the state of the store. The form tests sign an account in, show
 * the screen, open a dialog through openAdd or openEdit and fill it. They finish with submit when
 * the save must go through, or with pressAndStay when it must be refused. Faults the form finds
 * itself are read from the field with messageFor, while refusals by the store arrive in
 * env.message().
 */
#include "UsersRolesFixture.h"

#include "screens/masters/UserDialog.h"
#include "screens/masters/UsersScreen.h"
#include "support/FocusStops.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace UsersRoles;

namespace {

// The result may be null when no dialog opened, so callers check it before use.
UserDialog* openAdd(Environment& env, UsersScreen* screen)
{
    click(screen->addButton());
    return env.dialog<UserDialog>();
}

// The row is looked up by user id and used unchecked, so the user has to be on the screen already.
UserDialog* openEdit(Environment& env, UsersScreen* screen, const QString& userId)
{
    click(rowButton(screen->rowFor(userId), u"editButton"_s));
    return env.dialog<UserDialog>();
}

// In the edit form both fields stay hidden until the change-password box is ticked, so tick it
// before calling this.
void typePassword(UserDialog* dialog, const QString& password, const QString& confirmation)
{
    dialog->passwordField()->setText(password);
    dialog->confirmField()->setText(confirmation);
}

// Presses the primary button of a dialog that must stay open, and lets the save it may have
// started run to its end.
void pressAndStay(UserDialog* dialog)
{
    // The save runs asynchronously. Without draining it, the dialog could still look open just
    // before a save that went through closes it. A failed QVERIFY in here marks the test as failed
    // but returns only from this helper, so the caller goes on.
    click(dialog->primaryButton());
    TestWaits::drainStartedWork();
    QVERIFY(dialog->isVisible());
}

} // namespace

class UsersScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsShowBadges();
    void createdUserSignsInWithTheRoleRights();
    void addFormChecks_data();
    void addFormChecks();
    void typedRoleBecomesARoleWithoutRights();
    void editMapsAliasAndChangesPassword();
    void managerIsRefusedWithMessages();
    void onlyAdministratorCannotBeDeactivated();
    void deleteGuards();
};

void UsersScreenTest::rowsShowBadges()
{
    Environment env;
    // These updates go past the store, so loadAll has to follow before a user is looked up or the
    // screen is built. One account gets a role that is not among the roles, the other a key that
    // differs in its capital letter.
    exec(u"UPDATE users SET is_active = 0, role = 'Jardinero' WHERE role = 'cashier'"_s);
    exec(u"UPDATE users SET role = 'Reception' WHERE role = 'reception'"_s);
    syncAwait(env.store->loadAll());
    env.store->session().loginAs(userWithRole(*env.store, u"admin"_s));
    auto* screen = env.show<UsersScreen>();
    QCOMPARE(screen->rows().size(), env.store->session().users().size());

    const UserModel admin = userWithRole(*env.store, u"admin"_s);
    CatalogueRow* row = screen->rowFor(admin.id);
    // The first letter of the account's name, SuperAdmin SaaS.
    QCOMPARE(row->findChild<QLabel*>(u"initialBadge"_s)->text(), u"S"_s);
    QCOMPARE(row->secondaryLabel()->text(), admin.email);
    QCOMPARE(row->findChild<QLabel*>(u"roleBadge"_s)->text(), u"Administrador General"_s);
    QCOMPARE(row->findChild<QLabel*>(u"statusBadge"_s)->text(), u"Activo"_s);

    // The role badge takes the role's name only for an exact key; else the role's label.
    const UserModel valentina = userWithRole(*env.store, u"Reception"_s);
    // Reception is not the exact key reception, so the badge falls back to the label
    // Recepcionista.
    QCOMPARE(screen->rowFor(valentina.id)->findChild<QLabel*>(u"roleBadge"_s)->text(), u"Recepcionista"_s);
    const UserModel miguel = userWithRole(*env.store, u"Jardinero"_s);
    // A role the program does not know is shown just as it is stored.
    QCOMPARE(screen->rowFor(miguel.id)->findChild<QLabel*>(u"roleBadge"_s)->text(), u"Jardinero"_s);
    QCOMPARE(screen->rowFor(miguel.id)->findChild<QLabel*>(u"statusBadge"_s)->text(), u"Inactivo"_s);
    // Screen readers announce a button by its accessible name, so both row buttons need one.
    QCOMPARE(rowButton(row, u"editButton"_s)->accessibleName(), u"Editar Usuario"_s);
    QCOMPARE(rowButton(row, u"deleteButton"_s)->accessibleName(), u"Eliminar Usuario"_s);
}

void UsersScreenTest::createdUserSignsInWithTheRoleRights()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    auto* screen = env.show<UsersScreen>();
    UserDialog* dialog = openAdd(env, screen);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Nuevo Usuario del Sistema"_s);
    // The form for a new user has no close button, unlike the edit form.
    QVERIFY(!dialog->closeButton());
    // No role until one is chosen (the administrator's name sorts first: it must not be the default).
    QCOMPARE(dialog->roleField()->currentIndex(), -1);
    // An index of -1 is how QComboBox says that nothing is selected, but an editable box could
    // still hold text. The text and the role to be saved are therefore checked as well.
    QCOMPARE(dialog->roleField()->currentText(), QString());
    QCOMPARE(dialog->chosenRole(), QString());
    // Every stop of the form reads as something, the role's typing part included.
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(FocusStops::unnamed(dialog), QStringList());
    // The item data carries the role key and the visible text its name. Selecting with findData
    // below depends on this.
    QCOMPARE(dialog->roleField()->itemData(0).toString(), u"admin"_s);
    QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);

    // The blanks around the name and the address must be gone after saving: userNamed below
    // compares the exact text and would abort the run on a name with blanks.
    setText(dialog, u"nameField"_s, u" Rosa Marín "_s);
    setText(dialog, u"emailField"_s, u" rosa@brisolta.local "_s);
    typePassword(dialog, u"recepcion-2026"_s, u"recepcion-2026"_s);
    // Without a choice the form stays open and nothing is stored.
    const qsizetype before = store.session().users().size();
    // Every other field is valid by now, so the missing role alone has to hold the form open.
    pressAndStay(dialog);
    QCOMPARE(dialog->messageFor(dialog->roleField()), u"Seleccione un rol"_s);
    QCOMPARE(store.session().users().size(), before);

    // Finding the entry by its key keeps the test independent of role names and their sorting.
    dialog->roleField()->setCurrentIndex(dialog->roleField()->findData(u"reception"_s));
    submit(dialog);

    const UserModel rosa = userNamed(store, u"Rosa Marín"_s);
    QCOMPARE(rosa.email, u"rosa@brisolta.local"_s);
    QCOMPARE(rosa.role, u"reception"_s);
    QVERIFY(rosa.isActive);
    QVERIFY(storedHash(rosa.id).startsWith(u"$argon2id$"_s));
    // The row may appear a little after the save, so this waits for it.
    QTRY_VERIFY(screen->rowFor(rosa.id));
    // Creating a user leaves no message behind, while a successful edit reports one.
    QVERIFY(env.message().isEmpty());

    // Signed out and in again as the new user, the sections follow the reception role.
    signOut(store);
    // Uses the password typed into the form, so it covers the whole way from the dialog through
    // the stored hash to the sign-in.
    QVERIFY(syncAwait(store.session().login(u"rosa@brisolta.local"_s, u"recepcion-2026"_s)));
    QCOMPARE(store.session().currentUser()->id, rosa.id);
    QVERIFY(store.session().hasPermission(u"timeline"_s));
    QVERIFY(store.session().hasPermission(u"reservations"_s));
    QVERIFY(!store.session().hasPermission(u"masters"_s));
    QVERIFY(!store.session().hasPermission(u"settings"_s));
}

// The last three columns are the messages expected at the name, the password and the confirmation.
// An empty text means that field must show none.
void UsersScreenTest::addFormChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("nameMessage");
    QTest::addColumn<QString>("passwordMessage");
    QTest::addColumn<QString>("confirmMessage");
    QTest::newRow("empty name") << QString() << kPassword << kPassword << u"Requerido"_s << QString() << QString();
    // An empty pair is reported at both fields, each with its own text, although the two are
    // equal.
    QTest::newRow("empty password") << u"Ana"_s << QString() << QString() << QString() << u"Requerido"_s
                                    << u"Confirme la contraseña."_s;
    // Seven characters, typed alike twice: the length is reported and the confirmation has no
    // fault.
    QTest::newRow("seven characters") << u"Ana"_s << u"abc1234"_s << u"abc1234"_s << QString()
                                      << u"La contraseña debe tener al menos 8 caracteres."_s << QString();
    // Eight characters is the shortest length accepted, so the password itself passes and just the
    // differing last character is reported, at the confirmation.
    QTest::newRow("different") << u"Ana"_s << u"abcd1234"_s << u"abcd1235"_s << QString() << QString()
                               << u"Las contraseñas no coinciden."_s;
}

void UsersScreenTest::addFormChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, nameMessage);
    QFETCH(QString, passwordMessage);
    QFETCH(QString, confirmMessage);
    Environment env;
    env.store->session().loginAs(userWithRole(*env.store, u"admin"_s));
    auto* screen = env.show<UsersScreen>();
    const qsizetype before = env.store->session().users().size();
    UserDialog* dialog = openAdd(env, screen);
    QVERIFY(dialog);
    setText(dialog, u"nameField"_s, name);
    setText(dialog, u"emailField"_s, u"ana@brisolta.local"_s);
    typePassword(dialog, password, confirmation);
    // No role is chosen in these cases, yet the messages of the other fields are expected too, so
    // the form must not stop at its first fault.
    pressAndStay(dialog);
    QCOMPARE(dialog->messageFor(dialog->findChild<QLineEdit*>(u"nameField"_s)), nameMessage);
    QCOMPARE(dialog->messageFor(dialog->passwordField()), passwordMessage);
    QCOMPARE(dialog->messageFor(dialog->confirmField()), confirmMessage);
    // A form with a fault must not reach the store, whichever field is wrong.
    QCOMPARE(env.store->session().users().size(), before);
}

void UsersScreenTest::typedRoleBecomesARoleWithoutRights()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    auto* screen = env.show<UsersScreen>();
    UserDialog* dialog = openAdd(env, screen);
    QVERIFY(dialog);
    setText(dialog, u"nameField"_s, u"Ramón"_s);
    setText(dialog, u"emailField"_s, u"ramon@brisolta.local"_s);
    // Free text typed into the editable box. chosenRole hands it on with its blanks, while the
    // message below quotes it without them.
    dialog->roleField()->setEditText(u"  Auditor "_s);
    QCOMPARE(dialog->chosenRole(), u"  Auditor "_s);
    typePassword(dialog, kPassword, kPassword);

    // The dialog makes no role: its account would sign in to a window without any section.
    const qsizetype users = store.session().users().size();
    const qsizetype roles = store.session().rolePermissions().size();
    pressAndStay(dialog);
    QCOMPARE(dialog->messageFor(dialog->roleField()),
             u"El rol «Auditor» no existe. Créelo con sus permisos en «Roles & Permisos» o elija uno de la lista."_s);
    QCOMPARE(store.session().users().size(), users);
    QCOMPARE(store.session().rolePermissions().size(), roles);

    // A role of the list is that role.
    dialog->roleField()->setCurrentIndex(dialog->roleField()->findData(u"cashier"_s));
    // After a choice from the list the key is returned, not the name shown in the box.
    QCOMPARE(dialog->chosenRole(), u"cashier"_s);
    submit(dialog);
    QCOMPARE(userNamed(store, u"Ramón"_s).role, u"cashier"_s);

    // The store itself still gives an unknown role key a role without rights.
    syncAwait(store.session().addUser(u"lia@brisolta.local"_s, u"Lía"_s, u"  Auditor "_s, kPassword));
    // The account keeps the role text as given, blanks included, while the role made for it is
    // found under the trimmed, lower-case key auditor.
    QCOMPARE(userNamed(store, u"Lía"_s).role, u"  Auditor "_s);
    // Zero means that not one right is set.
    QCOMPARE(UserAccess::rightsOf(roleKeyed(store, u"auditor"_s)), 0u);
}

void UsersScreenTest::editMapsAliasAndChangesPassword()
{
    Environment env;
    TaveloProvider& store = *env.store;
    // Gerente is another word for the manager role. userWithRole compares the stored text, so the
    // account is looked up under that word below.
    exec(u"UPDATE users SET role = 'Gerente' WHERE role = 'manager'"_s);
    syncAwait(store.loadAll());
    store.session().loginAs(userWithRole(store, u"admin"_s));
    auto* screen = env.show<UsersScreen>();
    const UserModel manager = userWithRole(store, u"Gerente"_s);

    // Moves the test clock on by a minute before the save, so that the new updatedAt can be told
    // from the old one.
    env.clock.set(fixedNow().addSecs(60));
    UserDialog* dialog = openEdit(env, screen, manager.id);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Editar Usuario del Sistema"_s);
    QVERIFY(dialog->closeButton());
    // The dialog resolves the stored word to the key manager when it opens, and saving then writes
    // that key, as the check on the saved role shows.
    QCOMPARE(dialog->chosenRole(), u"manager"_s);
    QVERIFY(dialog->activeBox()->isChecked());
    // The password stays unless asked for.
    QVERIFY(!dialog->passwordField()->isVisibleTo(dialog));
    dialog->changePasswordBox()->click();
    // isVisibleTo asks whether the field would show inside the dialog, so the answer does not
    // depend on the dialog itself being on screen.
    QVERIFY(dialog->passwordField()->isVisibleTo(dialog));
    // Five characters, so the form refuses it and stays open for the second try below.
    typePassword(dialog, u"corta"_s, u"corta"_s);
    pressAndStay(dialog);
    QCOMPARE(dialog->messageFor(dialog->passwordField()), u"La contraseña debe tener al menos 8 caracteres."_s);
    typePassword(dialog, u"gerencia-2026"_s, u"gerencia-2026"_s);
    submit(dialog);

    const UserModel saved = userNamed(store, manager.name);
    QCOMPARE(saved.role, u"manager"_s);
    // An edit moves updatedAt but has to leave createdAt as it was.
    QCOMPARE(saved.createdAt, manager.createdAt);
    QVERIFY(saved.updatedAt != manager.updatedAt);
    QCOMPARE(env.message(), u"Usuario \"%1\" actualizado correctamente."_s.arg(manager.name));
    QVERIFY(storedHash(manager.id).startsWith(u"$argon2id$"_s));

    // An edit without ticking the box keeps the password.
    const QString hash = storedHash(manager.id);
    // Reopened without touching the box: the save still goes through, and the hash has to be the
    // same text as before.
    dialog = openEdit(env, screen, manager.id);
    QVERIFY(dialog);
    submit(dialog);
    QCOMPARE(storedHash(manager.id), hash);
}

void UsersScreenTest::managerIsRefusedWithMessages()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    // The role is built in a lambda that is called on the spot. It has to be added while the
    // administrator is signed in, because role writes need every right.
    syncAwait(store.session().addRolePermission([] {
        RolePermissionModel role = newRole(u"contable"_s, u"Contable"_s);
        role.canSettings = true;
        return role;
    }()));
    const UserModel manager = userWithRole(store, u"manager"_s);
    store.session().loginAs(manager);
    auto* screen = env.show<UsersScreen>();
    const qsizetype before = store.session().users().size();

    // Fills a valid form with the given role, expects the store to refuse it and closes the form,
    // so the next call opens a new one. The message is compared by its beginning, which lets
    // callers pass a shortened text.
    const auto tryRole = [&](const QString& typed, const QString& message) {
        UserDialog* dialog = openAdd(env, screen);
        QVERIFY(dialog);
        setText(dialog, u"nameField"_s, u"Nuevo"_s);
        setText(dialog, u"emailField"_s, u"nuevo@brisolta.local"_s);
        const int index = dialog->roleField()->findData(typed);
        // findData gives -1 for a key that is not in the list, and the text is then typed in.
        if (index >= 0)
            dialog->roleField()->setCurrentIndex(index);
        else
            dialog->roleField()->setEditText(typed);
        typePassword(dialog, kPassword, kPassword);
        pressAndStay(dialog);
        QVERIFY2(env.message().startsWith(message), qPrintable(env.message()));
        click(dialog->cancelButton());
    };
    tryRole(u"admin"_s, u"Solo un Administrador puede asignar el rol de Administrador."_s);
    // A role that does not exist is refused in the dialog itself, whoever types it.
    {
        UserDialog* dialog = openAdd(env, screen);
        QVERIFY(dialog);
        setText(dialog, u"nameField"_s, u"Nuevo"_s);
        setText(dialog, u"emailField"_s, u"nuevo@brisolta.local"_s);
        dialog->roleField()->setEditText(u"Auditor"_s);
        typePassword(dialog, kPassword, kPassword);
        pressAndStay(dialog);
        // This text is read from the role field and not from env.message(), since the form stops
        // the save before the store is asked.
        QVERIFY2(dialog->messageFor(dialog->roleField()).startsWith(u"El rol «Auditor» no existe."_s),
                 qPrintable(dialog->messageFor(dialog->roleField())));
        click(dialog->cancelButton());
    }
    tryRole(u"contable"_s, u"No puede asignar el rol \"Contable\""_s);
    // None of the three refused forms may have left an account behind.
    QCOMPARE(store.session().users().size(), before);

    // His own account: neither role nor active flag.
    UserDialog* dialog = openEdit(env, screen, manager.id);
    QVERIFY(dialog);
    dialog->roleField()->setCurrentIndex(dialog->roleField()->findData(u"reception"_s));
    pressAndStay(dialog);
    QCOMPARE(env.message(), u"No puede cambiar su propio rol."_s);
    // The dialog is still open with the refused role in it. Setting the role back leaves the
    // active flag as the single change, so the second refusal is about that flag.
    dialog->roleField()->setCurrentIndex(dialog->roleField()->findData(u"manager"_s));
    dialog->activeBox()->setChecked(false);
    pressAndStay(dialog);
    QCOMPARE(env.message(), u"No puede cambiar el estado de su propia cuenta."_s);
    click(dialog->cancelButton());
    // Read from the store again, because the earlier copy would not show a change.
    QCOMPARE(userWithRole(store, u"manager"_s).isActive, true);
}

void UsersScreenTest::onlyAdministratorCannotBeDeactivated()
{
    Environment env;
    TaveloProvider& store = *env.store;
    store.session().loginAs(userWithRole(store, u"admin"_s));
    // A role with every right under a key that is not an administrator's, so its holder does not
    // count as a second administrator.
    syncAwait(store.session().addRolePermission([] {
        RolePermissionModel role = newRole(u"director"_s, u"Director"_s);
        for (const QString& key : UserAccess::permissionKeys())
            UserAccess::setFlag(role, key, true);
        return role;
    }()));
    syncAwait(store.session().addUser(u"dora@brisolta.local"_s, u"Dora"_s, u"director"_s, kPassword));
    // Signed in as Dora, the test edits someone else's account, which keeps the rule about one's
    // own account from answering first.
    store.session().loginAs(userNamed(store, u"Dora"_s));
    auto* screen = env.show<UsersScreen>();
    const UserModel admin = userWithRole(store, u"admin"_s);
    UserDialog* dialog = openEdit(env, screen, admin.id);
    QVERIFY(dialog);
    dialog->activeBox()->setChecked(false);
    pressAndStay(dialog);
    // The store's message goes on after this part, so just its beginning is compared. The actual
    // text is printed when the check fails.
    QVERIFY2(env.message().startsWith(u"No es posible desactivar ni cambiar el rol del usuario \"SuperAdmin SaaS\""_s),
             qPrintable(env.message()));
    QVERIFY(userWithRole(store, u"admin"_s).isActive);
}

// A delete passes through a confirmation first. The store's answer then comes either as a second
// dialog with the reason or as a message with the row gone.
void UsersScreenTest::deleteGuards()
{
    Environment env;
    TaveloProvider& store = *env.store;
    const UserModel admin = userWithRole(store, u"admin"_s);
    store.session().loginAs(admin);
    auto* screen = env.show<UsersScreen>();

    // The signed-in account is refused with the store's message.
    click(rowButton(screen->rowFor(admin.id), u"deleteButton"_s));
    // QTRY keeps the event loop running until the dialog appears, which a plain check right after
    // the click would not do.
    QTRY_VERIFY(env.dialog<ConfirmDeleteDialog>());
    click(env.dialog<ConfirmDeleteDialog>()->confirmButton());
    QTRY_VERIFY(env.dialog<DeleteBlockedDialog>());
    QCOMPARE(env.dialog<DeleteBlockedDialog>()->message(),
             u"No puede eliminar su propio usuario mientras tiene la sesión activa en el sistema."_s);
    // userWithRole would abort the run if the account had been deleted, so the lookup is itself
    // part of the check.
    QCOMPARE(userWithRole(store, u"admin"_s).id, admin.id);
    // Closes the notice before the second delete begins.
    env.dialog<DeleteBlockedDialog>()->reject();

    // Another account goes, with the green message.
    const UserModel cashier = userWithRole(store, u"cashier"_s);
    click(rowButton(screen->rowFor(cashier.id), u"deleteButton"_s));
    QTRY_VERIFY(env.dialog<ConfirmDeleteDialog>());
    click(env.dialog<ConfirmDeleteDialog>()->confirmButton());
    QTRY_COMPARE(env.message(), u"Usuario \"%1\" eliminado correctamente."_s.arg(cashier.name));
    // The row may leave the list a little later than the message appears, so this check waits too.
    QTRY_VERIFY(!screen->rowFor(cashier.id));
}

TAVELO_TEST(UsersScreenTest)
#include "UsersScreenTest.moc"
