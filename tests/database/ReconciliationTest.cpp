/*
 * Checks what opening a database adds to the role and job position catalogues when users' role
 * texts or staff titles have no matching row, or when default rows are gone. initTestCase prepares
 * one shared database, changes it and opens it again; most slots then read the result. Qt Test
 * runs slots in declaration order, so the expected totals hold only while no slot writes to the
 * shared tables. newDatabase works on a database of its own, and departmentForTitle calls the
 * title rule directly without one.
 */
#include "SqlTestHelpers.h"
#include "core/database/AppDatabase.h"
#include "core/database/Reconciliation.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>

#include <memory>

using namespace SqlTest;

namespace {

// One fixed text for both stamps, so the inserted rows do not depend on the clock.
const QString kStamp = QStringLiteral("2027-03-10T09:30:00.000");

// Only the role text matters to the tests. Each call draws a new email, so several users can share
// the other values. The user is inactive and derivedRoles still expects a role from it, so the
// derivation must not filter on is_active.
void addUser(const QString& role)
{
    insertRow(QStringLiteral("users"), {{QStringLiteral("id"), newUuid()},
                                        {QStringLiteral("name"), QStringLiteral("Usuario de prueba")},
                                        {QStringLiteral("email"), newUuid() + QStringLiteral("@example.com")},
                                        {QStringLiteral("role"), role},
                                        {QStringLiteral("is_active"), 0},
                                        {QStringLiteral("created_at"), kStamp},
                                        {QStringLiteral("updated_at"), kStamp}});
}

// Title, pay and status are what differ between calls; the rows even share one document number.
// Insertion order matters: where two rows have the same title, the position is expected to take
// the pay of the first.
void addStaff(const QString& title, const QString& salaryType, double salary, const QString& status)
{
    insertRow(QStringLiteral("staff"), {{QStringLiteral("id"), newUuid()},
                                        {QStringLiteral("first_name"), QStringLiteral("Ana")},
                                        {QStringLiteral("last_name"), QStringLiteral("Prueba")},
                                        {QStringLiteral("doc_type"), QStringLiteral("V")},
                                        {QStringLiteral("doc_number"), QStringLiteral("12345678")},
                                        {QStringLiteral("role_title"), title},
                                        {QStringLiteral("phone"), QStringLiteral("+584145550199")},
                                        {QStringLiteral("hire_date"), QStringLiteral("2026-01-01")},
                                        {QStringLiteral("salary_type"), salaryType},
                                        {QStringLiteral("salary_amount"), salary},
                                        {QStringLiteral("status"), status},
                                        {QStringLiteral("created_at"), kStamp},
                                        {QStringLiteral("updated_at"), kStamp}});
}

// The order gives each digit of the flag strings its meaning. In "010100100" the ones stand for
// can_timeline, can_rooms and can_masters. Moving a column here would shift the strings expected
// in derivedRoles_data and deletedSystemRoleComesBack.
const char* const kFlagColumns[] = {"can_dashboard", "can_timeline", "can_reservations", "can_rooms",  "can_guests",
                                    "can_payments",  "can_masters",  "can_settings",     "can_reports"};

// The nine flags as a string of digits, in column order.
QString flagsOf(const QVariantMap& role)
{
    QString digits;
    // A column absent from the map gives a null QVariant, which toInt turns into 0, so it still
    // holds its place in the string.
    for (const char* column : kFlagColumns)
        digits += QString::number(role.value(QLatin1String(column)).toInt());
    return digits;
}

// Gives an empty map when no row has the key, because QList::value returns a default value past
// the end. The SQL comparison respects letter case, which existingRowsAreNeverChanged needs to
// tell "cashier" from "CASHIER".
QVariantMap roleByKey(const QString& key)
{
    return selectRows(QStringLiteral("SELECT * FROM role_permissions WHERE role_key = ?"), {key}).value(0);
}

// Returns the whole list, so callers can tell a missing position from a duplicated one by its
// size.
QList<QVariantMap> positionsTitled(const QString& title)
{
    return selectRows(QStringLiteral("SELECT * FROM job_positions WHERE title = ?"), {title});
}

} // namespace

class ReconciliationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void newDatabase();
    void derivedRoles_data();
    void derivedRoles();
    void roleTextsThatAddNoRole();
    void deletedSystemRoleComesBack();
    void existingRowsAreNeverChanged();
    void staffPositions_data();
    void staffPositions();
    void staffTitlesThatAddNoPosition();
    void deletedDefaultPositionComesBack();
    void secondOpenAddsNothing();
    void departmentForTitle_data();
    void departmentForTitle();

private:
    // A database with users' role texts and staff titles added, some catalogue rows deleted or
    // edited, then opened again.
    std::unique_ptr<TestAppData> m_data;
};

// Three stages in a fixed order: the first open fills the catalogues, then rows are added, deleted
// and edited directly in the tables, then reopen() lets reconciliation run over the result.
// Without the last stage the derived and restored rows would not exist.
void ReconciliationTest::initTestCase()
{
    m_data = std::make_unique<TestAppData>();
    // Waits for the first open to finish, so the rows that the statements below delete and update
    // are already there.
    syncAwait(testDatabase().database());

    // The mixed-case spellings come before the capitals, and the expected role names keep them: "
    // Jefe de Caja " gives the key "jefe de caja" and the name "Jefe de Caja". Swapping such a
    // pair could change the stored name.
    for (const QString& role :
         {QStringLiteral(" Jefe de Caja "), QStringLiteral("JEFE DE CAJA"), QStringLiteral("Administrador"),
          QStringLiteral("recepcionista"), QStringLiteral("MANAGER"), QStringLiteral("   "),
          QStringLiteral("Ádmin Sénior"), QStringLiteral("ÁDMIN SÉNIOR")})
        addUser(role);

    addStaff(QStringLiteral("Bartender"), QStringLiteral("Mensual"), 150.0, QStringLiteral("active"));
    // Inactive, yet a position is expected from it, so staff status must not filter the titles.
    addStaff(QStringLiteral("Administrador de Caja"), QStringLiteral("Quincenal"), 400.0, QStringLiteral("inactive"));
    addStaff(QStringLiteral("  Técnico de Limpieza  "), QStringLiteral("Mensual"), 180.0, QStringLiteral("active"));
    // Two rows with one title and different pay. The position is expected with "Por Turno" and
    // 120, from the first row, not with "Mensual" and 300.
    addStaff(QStringLiteral("Vigilante"), QStringLiteral("Por Turno"), 120.0, QStringLiteral("active"));
    addStaff(QStringLiteral("Vigilante"), QStringLiteral("Mensual"), 300.0, QStringLiteral("active"));
    // Both spellings meet the catalogue title that is put in capitals below, so neither may add a
    // row or bring in its pay of 260 or 270.
    addStaff(QStringLiteral("recepcionista"), QStringLiteral("Mensual"), 260.0, QStringLiteral("active"));
    addStaff(QStringLiteral("RECEPCIONISTA"), QStringLiteral("Mensual"), 270.0, QStringLiteral("active"));
    // Differs from the seeded "Técnico de Mantenimiento" only in letter case, including the
    // accented É. Matching it takes case folding beyond ASCII, which SQLite's built-in lower()
    // does not do by default.
    addStaff(QStringLiteral("TÉCNICO DE MANTENIMIENTO"), QStringLiteral("Mensual"), 500.0, QStringLiteral("active"));
    addStaff(QStringLiteral("   "), QStringLiteral("Mensual"), 100.0, QStringLiteral("active"));

    execute(QStringLiteral("DELETE FROM role_permissions WHERE role_key = 'maintenance'"));
    execute(QStringLiteral("DELETE FROM job_positions WHERE title = ?"), {QStringLiteral("Gerente Operativo")});
    // User edits that reconciliation must leave alone.
    execute(QStringLiteral("UPDATE role_permissions SET can_settings = 1, role_name = 'Gerencia' "
                           "WHERE role_key = 'manager'"));
    // Only the case of the key changes. A lookup that respected case would add a second cashier
    // role and raise the nine roles counted in roleTextsThatAddNoRole to ten.
    execute(QStringLiteral("UPDATE role_permissions SET role_key = 'CASHIER' WHERE role_key = 'cashier'"));
    // The pay of 999 marks the row: a rewrite from the defaults or from the receptionists on the
    // staff would replace it.
    execute(QStringLiteral("UPDATE job_positions SET title = 'RECEPCIONISTA', base_salary = 999 "
                           "WHERE title = 'Recepcionista'"));
    reopen();
}

// Ends the shared database when the last slot has run, without waiting for the test object to be
// destroyed.
void ReconciliationTest::cleanupTestCase()
{
    m_data.reset();
}

// Opens a second database while the one in m_data stays alive. The later slots read the shared one
// again, so this object must stay local to the slot.
void ReconciliationTest::newDatabase()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    // The total and the system count are both 5, so the sample users' roles all match system roles
    // and a new database holds no derived one.
    QCOMPARE(countOf(QStringLiteral("role_permissions")), 5);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE is_system = 1")), 5);
    QCOMPARE(countOf(QStringLiteral("job_positions")), 9);

    // The texts are narrow literals with accented letters, hence the fromUtf8 conversions in the
    // loop.
    struct Expected {
        const char* title;
        const char* department;
        const char* salaryType;
        double salary;
    };
    // Added by the default list (the cook) and from the sample staff (the other two); the
    // maintenance technician keeps the seeded pay.
    const Expected expected[] = {
        {"Cocinero Principal", "Cocina & Restaurante", "Mensual", 280.0},
        {"Camarera (Limpieza)", "Pisos & Limpieza", "Mensual", 220.0},
        {"Capitán de Lancha", "Tours & Marina", "Comisión", 300.0},
        {"Técnico de Mantenimiento", "Servicios Generales", "Quincenal", 350.0},
    };
    for (const Expected& position : expected) {
        const QList<QVariantMap> rows = positionsTitled(QString::fromUtf8(position.title));
        // Needed before first(), which must not be called on an empty list; a failing QCOMPARE
        // leaves the function here.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("department")).toString(), QString::fromUtf8(position.department));
        QCOMPARE(rows.first().value(QStringLiteral("salary_type")).toString(), QString::fromUtf8(position.salaryType));
        QCOMPARE(rows.first().value(QStringLiteral("base_salary")).toDouble(), position.salary);
        QCOMPARE(rows.first().value(QStringLiteral("is_active")).toInt(), 1);
    }
    // This description marks a position made from a staff row; staffPositions expects the same
    // text.
    QCOMPARE(
        positionsTitled(QStringLiteral("Camarera (Limpieza)")).first().value(QStringLiteral("description")).toString(),
        QStringLiteral("Cargo registrado automáticamente desde el personal activo"));
}

// The key is the trimmed text in lower case. The name is either the text as typed or a fixed label
// for a known word, as when "recepcionista" becomes "Recepción / Front Desk". Flags follow
// kFlagColumns, so "111111001" grants all but can_masters and can_settings.
void ReconciliationTest::derivedRoles_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("flags");

    QTest::newRow("trimmed and lower-cased") << "jefe de caja"
                                             << "Jefe de Caja"
                                             << "111111001";
    // The zero is the sixth digit: all flags but can_payments.
    QTest::newRow("known Spanish text") << "administrador"
                                        << "Administrador General"
                                        << "111110111";
    QTest::newRow("reception text has no payments") << "recepcionista"
                                                    << "Recepción / Front Desk"
                                                    << "111110001";
    // "ádmin" does not hold the plain-letter keyword "admin".
    QTest::newRow("accented capitals") << "ádmin sénior"
                                       << "Ádmin Sénior"
                                       << "111110001";
}

// The lookup uses the exact key, so a row stored with the blanks or capitals of the user's text
// would not be found and the size check would fail.
void ReconciliationTest::derivedRoles()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, flags);
    const QList<QVariantMap> rows =
        selectRows(QStringLiteral("SELECT * FROM role_permissions WHERE role_key = ?"), {key});
    QCOMPARE(rows.size(), 1);
    const QVariantMap& role = rows.first();
    QCOMPARE(role.value(QStringLiteral("role_name")).toString(), name);
    QCOMPARE(flagsOf(role), flags);
    // Zero sets derived roles apart from the five system ones that newDatabase counts by this
    // column.
    QCOMPARE(role.value(QStringLiteral("is_system")).toInt(), 0);
    QCOMPARE(role.value(QStringLiteral("description")).toString(),
             QStringLiteral("Rol sincronizado automáticamente desde usuario activo"));
}

void ReconciliationTest::roleTextsThatAddNoRole()
{
    // Five system roles plus the four derived ones: "JEFE DE CAJA" and "ÁDMIN SÉNIOR" found the
    // rows made for their other spelling, "MANAGER" found `manager`, blanks were skipped.
    QCOMPARE(countOf(QStringLiteral("role_permissions")), 9);
    // SQLite's LIKE ignores the case of ASCII letters, so a row keyed "MANAGER" would be counted
    // too and make this 2.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE role_key LIKE '%manager%'")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE trim(role_key) = ''")), 0);
}

// Only this one system role was deleted, so the table still held rows at the second open and the
// missing role had to be restored on its own.
void ReconciliationTest::deletedSystemRoleComesBack()
{
    const QVariantMap role = roleByKey(QStringLiteral("maintenance"));
    QVERIFY(!role.isEmpty());
    QCOMPARE(role.value(QStringLiteral("role_name")).toString(), QStringLiteral("Mantenimiento / Housekeeping"));
    // Restored without reports, unlike the seeded row.
    QCOMPARE(flagsOf(role), QStringLiteral("010100100"));
    QCOMPARE(role.value(QStringLiteral("is_system")).toInt(), 1);
}

void ReconciliationTest::existingRowsAreNeverChanged()
{
    const QVariantMap manager = roleByKey(QStringLiteral("manager"));
    QCOMPARE(manager.value(QStringLiteral("role_name")).toString(), QStringLiteral("Gerencia"));
    QCOMPARE(manager.value(QStringLiteral("can_settings")).toInt(), 1);
    // A system key stored in other letter case counts as present.
    QVERIFY(roleByKey(QStringLiteral("cashier")).isEmpty());
    QVERIFY(!roleByKey(QStringLiteral("CASHIER")).isEmpty());
    QVERIFY(positionsTitled(QStringLiteral("Recepcionista")).isEmpty());
    // value(0) gives an empty map when the row is missing, which reads as 0.0 and fails against
    // 999.
    QCOMPARE(positionsTitled(QStringLiteral("RECEPCIONISTA")).value(0).value(QStringLiteral("base_salary")).toDouble(),
             999.0);
}

// Pay type and salary come from the staff row, the department from words in the title.
// "Administrador de Caja" holds a cash word and a management word and goes to cash; "Vigilante"
// matches no group and gets "Operaciones Generales".
void ReconciliationTest::staffPositions_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("salaryType");
    QTest::addColumn<double>("salary");

    QTest::newRow("bar keyword") << "Bartender"
                                 << "Cocina & Restaurante"
                                 << "Mensual" << 150.0;
    QTest::newRow("cash before management, inactive staff") << "Administrador de Caja"
                                                            << "Caja & Facturación"
                                                            << "Quincenal" << 400.0;
    // The staff row has two blanks on each side of the title; the position must be stored without
    // them to be found here.
    QTest::newRow("trimmed title, cleaning first") << "Técnico de Limpieza"
                                                   << "Pisos & Limpieza"
                                                   << "Mensual" << 180.0;
    QTest::newRow("no keyword, first pay read") << "Vigilante"
                                                << "Operaciones Generales"
                                                << "Por Turno" << 120.0;
}

void ReconciliationTest::staffPositions()
{
    QFETCH(QString, title);
    QFETCH(QString, department);
    QFETCH(QString, salaryType);
    QFETCH(double, salary);
    const QList<QVariantMap> rows = positionsTitled(title);
    // Exactly one row also shows that repeated titles were merged, as "Vigilante" stands on two
    // staff rows.
    QCOMPARE(rows.size(), 1);
    const QVariantMap& position = rows.first();
    QCOMPARE(position.value(QStringLiteral("department")).toString(), department);
    QCOMPARE(position.value(QStringLiteral("salary_type")).toString(), salaryType);
    QCOMPARE(position.value(QStringLiteral("base_salary")).toDouble(), salary);
    // Active even for "Administrador de Caja", whose only staff row added here is inactive.
    QCOMPARE(position.value(QStringLiteral("is_active")).toInt(), 1);
    QCOMPARE(position.value(QStringLiteral("description")).toString(),
             QStringLiteral("Cargo registrado automáticamente desde el personal activo"));
}

void ReconciliationTest::staffTitlesThatAddNoPosition()
{
    // 9 of a new database, minus none (the deleted one is back), plus the four new titles.
    QCOMPARE(countOf(QStringLiteral("job_positions")), 13);
    // lower() is enough for this word, which has only ASCII letters; the accented title is checked
    // by its exact spellings further down.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM job_positions WHERE lower(title) = 'recepcionista'")), 1);
    // "TÉCNICO DE MANTENIMIENTO" found the seeded position, whose pay is unchanged.
    const QList<QVariantMap> technician = positionsTitled(QStringLiteral("Técnico de Mantenimiento"));
    QCOMPARE(technician.size(), 1);
    QCOMPARE(technician.first().value(QStringLiteral("base_salary")).toDouble(), 350.0);
    QVERIFY(positionsTitled(QStringLiteral("TÉCNICO DE MANTENIMIENTO")).isEmpty());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM job_positions WHERE trim(title) = ''")), 0);
}

// None of the staff added in initTestCase holds this title, so the restored department and the pay
// of 600 cannot come from those rows.
void ReconciliationTest::deletedDefaultPositionComesBack()
{
    const QList<QVariantMap> rows = positionsTitled(QStringLiteral("Gerente Operativo"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("department")).toString(), QStringLiteral("Administración"));
    QCOMPARE(rows.first().value(QStringLiteral("salary_type")).toString(), QStringLiteral("Mensual"));
    QCOMPARE(rows.first().value(QStringLiteral("base_salary")).toDouble(), 600.0);
}

// Compares whole rows in rowid order, not just totals, so a change in any column would be noticed
// as well as an added row.
void ReconciliationTest::secondOpenAddsNothing()
{
    const QList<QVariantMap> roles = selectRows(QStringLiteral("SELECT * FROM role_permissions ORDER BY rowid"));
    const QList<QVariantMap> positions = selectRows(QStringLiteral("SELECT * FROM job_positions ORDER BY rowid"));
    reopen();
    QCOMPARE(selectRows(QStringLiteral("SELECT * FROM role_permissions ORDER BY rowid")), roles);
    QCOMPARE(selectRows(QStringLiteral("SELECT * FROM job_positions ORDER BY rowid")), positions);
}

// Some titles hold words of two groups, and their rows fix which group wins: cleaning before
// technician, tours and cash before management. Reordering the keyword groups could send "Director
// de Tours" to "Administración".
void ReconciliationTest::departmentForTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("department");

    QTest::newRow("ama de llaves") << "Ama de Llaves"
                                   << "Pisos & Limpieza";
    QTest::newRow("cleaning before technician") << "Técnico de Limpieza"
                                                << "Pisos & Limpieza";
    QTest::newRow("accented capitals") << "PATRÓN DE YATE"
                                       << "Tours & Marina";
    QTest::newRow("tours before management") << "Director de Tours"
                                             << "Tours & Marina";
    QTest::newRow("bar") << "Bartender"
                         << "Cocina & Restaurante";
    QTest::newRow("mesonero") << "Mesonero"
                              << "Cocina & Restaurante";
    // The department computed from a title differs from the "Servicios Generales" that newDatabase
    // expects on the seeded maintenance technician.
    QTest::newRow("electr") << "Electricista"
                            << "Mantenimiento & Servicios";
    QTest::newRow("front") << "Front Desk Nocturno"
                           << "Atención & Recepción";
    QTest::newRow("atención") << "Atención al Cliente"
                              << "Atención & Recepción";
    QTest::newRow("cash before management") << "Administrador de Caja"
                                            << "Caja & Facturación";
    QTest::newRow("factur") << "Analista de Facturación"
                            << "Caja & Facturación";
    QTest::newRow("management") << "Gerente de Ventas"
                                << "Administración";
    QTest::newRow("none") << "Vigilante"
                          << "Operaciones Generales";
}

void ReconciliationTest::departmentForTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, department);
    QCOMPARE(Reconciliation::departmentForTitle(title), department);
}

// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp;
// without it the meta-object code would be missing at link time.
TAVELO_TEST(ReconciliationTest)
#include "ReconciliationTest.moc"
