#include "providers/UserAccess.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

RolePermissionModel role(const QString& key, const QString& name, UserAccess::Rights rights)
{
    RolePermissionModel entry;
    entry.id = key + u"-id"_s;
    entry.roleKey = key;
    entry.roleName = name;
    const QStringList& keys = UserAccess::permissionKeys();
    for (const QString& permission : keys)
        UserAccess::setFlag(entry, permission, (rights & UserAccess::rightOf(permission)) != 0);
    return entry;
}

UserAccess::Rights rights(const QStringList& permissions)
{
    UserAccess::Rights bits = 0;
    for (const QString& permission : permissions)
        bits |= UserAccess::rightOf(permission);
    return bits;
}

UserModel account(const QString& id, const QString& name, const QString& role, bool active = true)
{
    UserModel user;
    user.id = id;
    user.name = name;
    user.email = id + u"@tavelo.local"_s;
    user.role = role;
    user.isActive = active;
    return user;
}

const QStringList kFrontDesk{u"dashboard"_s, u"timeline"_s, u"reservations"_s, u"rooms"_s, u"guests"_s, u"reports"_s};

// The seeded catalogue in short: an administrator role, a manager with masters but without
// settings, reception below it, an accountant with settings, and a custom role holding all nine.
QList<RolePermissionModel> roles()
{
    return {
        role(u"admin"_s, u"Administrador General"_s, UserAccess::kEveryRight),
        role(u"manager"_s, u"Gerente"_s, UserAccess::kEveryRight & ~UserAccess::rightOf(u"settings"_s)),
        role(u"reception"_s, u"Recepción"_s, rights(kFrontDesk)),
        role(u"contable"_s, u"Contable"_s, rights({u"payments"_s, u"settings"_s, u"reports"_s})),
        role(u"director"_s, u"Director"_s, UserAccess::kEveryRight),
        role(u"clerk"_s, u"Auxiliar"_s, rights({u"masters"_s, u"dashboard"_s})),
    };
}

QList<UserModel> users()
{
    return {
        account(u"admin"_s, u"SuperAdmin"_s, u"admin"_s),
        account(u"manager"_s, u"Andrés"_s, u"manager"_s),
        account(u"reception"_s, u"Valentina"_s, u"reception"_s),
        account(u"director"_s, u"Dora"_s, u"director"_s),
        account(u"clerk"_s, u"Aníbal"_s, u"clerk"_s),
        account(u"old-admin"_s, u"Antiguo"_s, u"admin"_s, false),
    };
}

UserModel stored(const QString& id)
{
    for (const UserModel& user : users()) {
        if (user.id == id)
            return user;
    }
    return {};
}

} // namespace

class UserAccessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyFromName_data();
    void keyFromName();
    void editKey_data();
    void editKey();
    void userWrites_data();
    void userWrites();
    void roleWritesNeedEveryRight();
    void reservedRoleKeys_data();
    void reservedRoleKeys();
    void screenTexts();
    void madeRoleGrantsNothing();
    void roleHolders();
};

void UserAccessTest::keyFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("two words") << u"Auditor Nocturno"_s << u"auditor_nocturno"_s;
    QTest::newRow("accent removed") << u"Recepción 2"_s << u"recepcin_2"_s;
    QTest::newRow("leading space") << u" Guía"_s << u"_gua"_s;
    QTest::newRow("signs only") << u"¡¿#!"_s << QString();
    QTest::newRow("tab is not a space") << u"a\tb"_s << u"ab"_s;
}

void UserAccessTest::keyFromName()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(UserAccess::keyFromName(name), key);
}

void UserAccessTest::editKey_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::newRow("gerente") << u"Gerente"_s << u"manager"_s;
    QTest::newRow("gerente general") << u" Gerente General "_s << u"manager"_s;
    QTest::newRow("administrador") << u"ADMINISTRADOR"_s << u"admin"_s;
    QTest::newRow("recepcionista") << u"Recepcionista"_s << u"reception"_s;
    QTest::newRow("cajero") << u"cajero"_s << u"cashier"_s;
    QTest::newRow("mantenimiento stays") << u"mantenimiento"_s << u"mantenimiento"_s;
    QTest::newRow("other text") << u" Conserje "_s << u"conserje"_s;
}

void UserAccessTest::editKey()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QCOMPARE(UserAccess::editKeyOf(stored), key);
}

void UserAccessTest::userWrites_data()
{
    QTest::addColumn<QString>("actor"); // id of the signed-in user, empty for nobody
    QTest::addColumn<QString>("before"); // id of the edited account, empty for a new one
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("refusal"); // start of the message, empty when allowed

    // A manager holds masters but not settings.
    QTest::newRow("manager adds reception") << u"manager"_s << QString() << u"reception"_s << true << QString();
    QTest::newRow("manager adds admin") << u"manager"_s << QString() << u"admin"_s << true
                                        << u"Solo un Administrador puede asignar el rol de Administrador."_s;
    QTest::newRow("manager adds administrador")
        << u"manager"_s << QString() << u" Administrador "_s << true
        << u"Solo un Administrador puede asignar el rol de Administrador."_s;
    QTest::newRow("manager adds unknown") << u"manager"_s << QString() << u"Auditor"_s << true
                                          << u"Solo un Administrador puede asignar un rol que no existe"_s;
    QTest::newRow("manager adds role with settings") << u"manager"_s << QString() << u"contable"_s << true
                                                     << u"No puede asignar el rol \"Contable\""_s;
    QTest::newRow("manager adds full custom role") << u"manager"_s << QString() << u"director"_s << true
                                                   << u"No puede asignar el rol \"Director\""_s;
    QTest::newRow("manager edits the administrator")
        << u"manager"_s << u"admin"_s << u"admin"_s << true << u"No puede modificar al usuario \"SuperAdmin\""_s;
    QTest::newRow("manager edits a full custom user")
        << u"manager"_s << u"director"_s << u"reception"_s << true << u"No puede modificar al usuario \"Dora\""_s;
    QTest::newRow("manager deactivates reception")
        << u"manager"_s << u"reception"_s << u"reception"_s << false << QString();
    QTest::newRow("manager changes own role")
        << u"manager"_s << u"manager"_s << u"reception"_s << true << u"No puede cambiar su propio rol."_s;
    QTest::newRow("manager deactivates himself")
        << u"manager"_s << u"manager"_s << u"manager"_s << false << u"No puede cambiar el estado de su propia cuenta."_s;
    QTest::newRow("manager keeps own role in capitals")
        << u"manager"_s << u"manager"_s << u" MANAGER "_s << true << QString();
    QTest::newRow("clerk without the manager's rights")
        << u"clerk"_s << QString() << u"reception"_s << true << u"No puede asignar el rol \"Recepción\""_s;
    QTest::newRow("reception has no masters")
        << u"reception"_s << QString() << u"reception"_s << true << u"Su rol no permite gestionar"_s;
    QTest::newRow("nobody signed in") << QString() << QString() << u"reception"_s << true << u"Debe iniciar sesión"_s;

    // Holders of every right may assign anything, but not strip the last administrator.
    QTest::newRow("admin adds unknown") << u"admin"_s << QString() << u"Auditor"_s << true << QString();
    QTest::newRow("admin adds admin") << u"admin"_s << QString() << u"admin"_s << true << QString();
    QTest::newRow("admin changes own role")
        << u"admin"_s << u"admin"_s << u"manager"_s << true << u"No puede cambiar su propio rol."_s;
    QTest::newRow("admin renamed in Spanish") << u"admin"_s << u"admin"_s << u"Administrador"_s << true << QString();
    QTest::newRow("director deactivates the last administrator")
        << u"director"_s << u"admin"_s << u"admin"_s << false << u"No es posible desactivar ni cambiar el rol"_s;
    QTest::newRow("director demotes the last administrator")
        << u"director"_s << u"admin"_s << u"manager"_s << true << u"No es posible desactivar ni cambiar el rol"_s;
    QTest::newRow("director reactivates an old administrator")
        << u"director"_s << u"old-admin"_s << u"admin"_s << true << QString();
}

void UserAccessTest::userWrites()
{
    QFETCH(QString, actor);
    QFETCH(QString, before);
    QFETCH(QString, role);
    QFETCH(bool, active);
    QFETCH(QString, refusal);

    const std::optional<UserModel> signedIn = actor.isEmpty() ? std::nullopt : std::optional(stored(actor));
    const std::optional<UserModel> original = before.isEmpty() ? std::nullopt : std::optional(stored(before));
    UserModel after = original.value_or(account(u"new"_s, u"Nuevo"_s, QString()));
    after.role = role;
    after.isActive = active;
    const std::optional<QString> answer = UserAccess::userWriteRefusal(signedIn, users(), roles(), original, after);
    if (refusal.isEmpty())
        QVERIFY2(!answer, qPrintable(answer.value_or(QString())));
    else
        QVERIFY2(answer && answer->startsWith(refusal), qPrintable(answer.value_or(u"(allowed)"_s)));
}

void UserAccessTest::roleWritesNeedEveryRight()
{
    QVERIFY(!UserAccess::roleWriteRefusal(stored(u"admin"_s), users(), roles()));
    QVERIFY(!UserAccess::roleWriteRefusal(stored(u"director"_s), users(), roles()));
    QCOMPARE(UserAccess::roleWriteRefusal(stored(u"manager"_s), users(), roles()),
             std::optional(u"Solo un usuario con todos los permisos puede crear, modificar o eliminar roles."_s));
    QVERIFY(UserAccess::roleWriteRefusal(std::nullopt, users(), roles()));
    // The rights come from the account as stored, not from the record held at sign-in.
    UserModel promotedInMemory = stored(u"manager"_s);
    promotedInMemory.role = u"admin"_s;
    QVERIFY(UserAccess::roleWriteRefusal(promotedInMemory, users(), roles()));
    // A deactivated account holds nothing.
    QVERIFY(UserAccess::roleWriteRefusal(stored(u"old-admin"_s), users(), roles()));
}

void UserAccessTest::reservedRoleKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("refused");
    QTest::newRow("admin") << u"admin"_s << true;
    QTest::newRow("ADMIN with blanks") << u"  ADMIN "_s << true;
    QTest::newRow("Administrador") << u"Administrador"_s << true;
    QTest::newRow("admin_2") << u"admin_2"_s << false;
    QTest::newRow("night_auditor") << u"night_auditor"_s << false;
}

void UserAccessTest::reservedRoleKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, refused);
    QCOMPARE(UserAccess::newRoleKeyRefusal(key).has_value(), refused);
}

void UserAccessTest::screenTexts()
{
    // With no role, the five system keys with their labels; otherwise the roles as held.
    const QList<UserAccess::RoleChoice> fallback = UserAccess::roleChoices({});
    QStringList keys;
    for (const UserAccess::RoleChoice& choice : fallback)
        keys << choice.key;
    QCOMPARE(keys, (QStringList{u"admin"_s, u"manager"_s, u"reception"_s, u"cashier"_s, u"maintenance"_s}));
    QCOMPARE(fallback.first().label, u"Administrador"_s);
    QCOMPARE(UserAccess::roleChoices(roles()).size(), roles().size());

    // The badge matches the role key exactly; otherwise the role's label.
    QCOMPARE(UserAccess::roleBadgeText(account(u"a"_s, u"A"_s, u"reception"_s), roles()), u"Recepción"_s);
    QCOMPARE(UserAccess::roleBadgeText(account(u"a"_s, u"A"_s, u"Reception"_s), roles()), u"Recepcionista"_s);
    QCOMPARE(UserAccess::roleBadgeText(account(u"a"_s, u"A"_s, u"Jardinero"_s), roles()), u"Jardinero"_s);

    QCOMPARE(UserAccess::initialOf(u"valentina"_s), u"V"_s);
    QCOMPARE(UserAccess::initialOf(QString()), u"U"_s);

    QVERIFY(UserAccess::makesNewRole(u"  Auditor "_s, roles()));
    QVERIFY(!UserAccess::makesNewRole(u" RECEPTION "_s, roles()));
    QVERIFY(!UserAccess::makesNewRole(u"   "_s, roles()));
}

void UserAccessTest::madeRoleGrantsNothing()
{
    const RolePermissionModel made =
        UserAccess::roleMadeForUser(u"  Auditor "_s, u"Auditor"_s, u"Rol creado"_s, u"2026-06-10T09:00:00"_s);
    QCOMPARE(made.roleKey, u"auditor"_s);
    QCOMPARE(UserAccess::rightsOf(made), 0u);
    QVERIFY(!made.isSystem);

    const RolePermissionModel fresh = UserAccess::newRoleDefaults();
    QCOMPARE(UserAccess::rightsOf(fresh), rights(kFrontDesk));
}

void UserAccessTest::roleHolders()
{
    const RolePermissionModel reception = role(u"reception"_s, u"Recepción"_s, rights(kFrontDesk));
    // Held through the key as hasPermission reads it: trimmed, any letter case; not by a Spanish name.
    QList<UserModel> accounts{account(u"a"_s, u"Ana"_s, u" Reception "_s), account(u"b"_s, u"Beto"_s, u"admin"_s),
                              account(u"c"_s, u"Carla"_s, u"recepcionista"_s),
                              account(u"d"_s, u"Dora"_s, u"reception"_s, false)};
    QList<UserModel> holders = UserAccess::holdersOf(reception, accounts);
    QCOMPARE(holders.size(), 2);
    QCOMPARE(holders.at(0).name, u"Ana"_s);
    QCOMPARE(holders.at(1).name, u"Dora"_s); // an inactive account holds it too
    QCOMPARE(UserAccess::roleInUseMessage(reception, holders),
             u"No es posible eliminar el rol \"Recepción\" porque lo tiene asignado 2 usuario(s): \"Ana\", "
             "\"Dora\".\n\nAsigne otro rol a esos usuarios antes de eliminarlo."_s);

    // Five are named, the rest counted.
    for (int i = 0; i < 5; ++i)
        accounts << account(u"x%1"_s.arg(i), u"Extra %1"_s.arg(i), u"reception"_s);
    holders = UserAccess::holdersOf(reception, accounts);
    QCOMPARE(holders.size(), 7);
    QVERIFY(UserAccess::roleInUseMessage(reception, holders)
                .contains(u"7 usuario(s): \"Ana\", \"Dora\", \"Extra 0\", \"Extra 1\", \"Extra 2\" y 2 más."_s));
}

TAVELO_TEST(UserAccessTest)
#include "UserAccessTest.moc"
