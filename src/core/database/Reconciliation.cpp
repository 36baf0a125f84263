/*
 * Fills gaps in role_permissions and job_positions so that the role texts of users and the titles
 * of staff find a row there. reconcileRolesAndPositions loads the present keys and titles into two
 * case-folded sets and passes each through two steps, the built-in rows first, then those derived
 * from users or staff. A step consults the set before it inserts and adds what it inserted, so a
 * set must stay in line with its table. Built-in rows have to go first, since they carry chosen
 * permissions, pay and departments, while derived ones are worked out from keywords and staff
 * rows.
 */
#include "core/database/Reconciliation.h"

#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Uuid.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <exception>

namespace Reconciliation {

namespace {

// Unlike the seeded maintenance role, the restored one does not read reports.
const SystemRole kSystemRoleTable[] = {
    {"admin",
     "Administrador General",
     "Control total de todos los módulos, maestros, finanzas y respaldos",
     {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"manager",
     "Gerente de Tavelo",
     "Acceso operativo y financiero completo, sin configuración del sistema",
     {1, 1, 1, 1, 1, 1, 1, 0, 1}},
    {"reception",
     "Recepción / Front Desk",
     "Gestión de huéspedes, reservaciones, rack, cobros y habitaciones",
     {1, 1, 1, 1, 1, 1, 0, 0, 1}},
    {"cashier",
     "Cajero / Facturación",
     "Gestión exclusiva de cobros, arqueo de caja y consulta de reservas",
     {0, 0, 1, 0, 1, 1, 0, 0, 1}},
    {"maintenance",
     "Mantenimiento / Housekeeping",
     "Control de estado de habitaciones y registro de insumos operativos",
     {0, 1, 0, 1, 0, 0, 1, 0, 0}},
};

} // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run
// of the program. The nine numbers of an entry fill RoleFlags by position: for cashier, {0, 0, 1,
// 0, 1, 1, 0, 0, 1} grants reservations, guests, payments and reports.
std::span<const SystemRole> systemRoles()
{
    return kSystemRoleTable;
}

// Each call makes a fresh id, and both timestamps get the same stamp. The map keys have to be
// column names of role_permissions, which has no is_synced column, unlike job_positions, so none
// is set here.
QVariantMap roleRow(const QString& key, const QString& name, const QString& description, const RoleFlags& flags,
                    bool isSystem, const QString& stamp)
{
    return {
        {QStringLiteral("id"), newUuid()},
        {QStringLiteral("role_key"), key},
        {QStringLiteral("role_name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("can_dashboard"), flags.dashboard},
        {QStringLiteral("can_timeline"), flags.timeline},
        {QStringLiteral("can_reservations"), flags.reservations},
        {QStringLiteral("can_rooms"), flags.rooms},
        {QStringLiteral("can_guests"), flags.guests},
        {QStringLiteral("can_payments"), flags.payments},
        {QStringLiteral("can_masters"), flags.masters},
        {QStringLiteral("can_settings"), flags.settings},
        {QStringLiteral("can_reports"), flags.reports},
        {QStringLiteral("is_system"), isSystem ? 1 : 0},
        {QStringLiteral("created_at"), stamp},
        {QStringLiteral("updated_at"), stamp},
    };
}

namespace {

// The texts in this file hold accented letters as UTF-8, so they must be decoded as such; a
// Latin-1 conversion would turn each accented letter into two wrong characters.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Keys and titles match ignoring letter case only. SQLite's lower() folds ASCII alone, so the
// comparison is made here, with the same Unicode folding on both sides ("TÉCNICO" = "técnico").
QString folded(const QString& text)
{
    return text.toLower();
}

QSet<QString> foldedColumn(const QSqlDatabase& db, const QString& sql)
{
    QSet<QString> values;
    QSqlQuery query = Sql::exec(db, sql);
    while (query.next())
        values.insert(folded(query.value(0).toString()));
    return values;
}


// Pay comes in as QVariant so that the amount and type read from a staff row pass straight
// through. New positions start active and marked as not synced.
QVariantMap positionRow(const QString& title, const QString& department, const QString& description,
                        const QVariant& baseSalary, const QVariant& salaryType, const QString& stamp)
{
    return {
        {QStringLiteral("id"), newUuid()},
        {QStringLiteral("title"), title},
        {QStringLiteral("department"), department},
        {QStringLiteral("description"), description},
        {QStringLiteral("base_salary"), baseSalary},
        {QStringLiteral("salary_type"), salaryType},
        {QStringLiteral("is_active"), 1},
        {QStringLiteral("created_at"), stamp},
        {QStringLiteral("updated_at"), stamp},
        {QStringLiteral("is_synced"), 0},
    };
}

struct DefaultPosition {
    const char* title;
    const char* department;
    const char* description;
    const char* salaryType;
    double baseSalary;
};

const DefaultPosition kDefaultPositions[] = {
    {"Recepcionista", "Atención & Recepción", "Atención al huésped, check-in, check-out y reservas", "Quincenal",
     250.0},
    {"Camarera / Ama de Llaves", "Pisos & Limpieza", "Limpieza e higienización de habitaciones y áreas comunes",
     "Quincenal", 200.0},
    {"Gerente Operativo", "Administración", "Coordinación general de operaciones y compras", "Mensual", 600.0},
    {"Capitán de Lancha / Guía", "Tours & Marina", "Conducción de paseos a Zeri/Tuja y mantenimiento de lancha",
     "Por Turno", 300.0},
    {"Técnico de Mantenimiento", "Servicios Generales",
     "Mantenimiento de plantas eléctricas, piscina y aire acondicionado", "Mensual", 250.0},
    {"Cocinero Principal", "Cocina & Restaurante", "Preparación de desayunos y gastronomía típica", "Mensual", 280.0},
    {"Cajero(a) / Cobrador", "Caja & Facturación", "Recepción de pagos multidivisa y arqueo de caja", "Quincenal",
     280.0},
};

// Well-known Spanish role texts get the name of the system role they stand for.
QString derivedRoleName(const QString& key, const QString& trimmedText)
{
    static const QHash<QString, QString> known = {
        {u8("administrador"), u8("Administrador General")},        {u8("gerente"), u8("Gerente de Tavelo")},
        {u8("recepcionista"), u8("Recepción / Front Desk")},       {u8("cajero"), u8("Cajero / Facturación")},
        {u8("mantenimiento"), u8("Mantenimiento / Housekeeping")},
    };
    const auto it = known.constFind(key);
    if (it != known.cend())
        return *it;
    // Only the first letter is raised and the rest stays as typed: "supervisor nocturno" gives
    // "Supervisor nocturno". The caller has already skipped empty texts.
    return trimmedText.left(1).toUpper() + trimmedText.mid(1);
}

// Starts from a base set without payments, masters and settings, then decides those three by
// fragments found anywhere in the lower-case key. "subgerente" contains "geren", so masters
// becomes 1, while settings stays 0 because that needs "admin".
RoleFlags derivedRoleFlags(const QString& key)
{
    const auto has = [&key](const char* part) { return key.contains(QLatin1String(part)); };
    RoleFlags flags{1, 1, 1, 1, 1, 0, 0, 0, 1};
    flags.payments = has("caja") || has("cashier") ? 1 : 0;
    flags.masters = has("admin") || has("geren") || has("manager") ? 1 : 0;
    flags.settings = has("admin") ? 1 : 0;
    return flags;
}

// A key already present is left alone, so permissions edited on a system role survive the run. New
// keys join the set so that addRolesOfUsers does not try them again.
void addSystemRoles(const QSqlDatabase& db, QSet<QString>& roleKeys, const QString& stamp)
{
    for (const SystemRole& role : systemRoles()) {
        const QString key = u8(role.key);
        if (roleKeys.contains(folded(key)))
            continue;
        Sql::insert(db, QStringLiteral("role_permissions"),
                    roleRow(key, u8(role.name), u8(role.description), role.flags, true, stamp));
        roleKeys.insert(folded(key));
    }
}

// DISTINCT tells "Gerente" from "gerente", and the SQL filter lets texts made of blanks through,
// so each text is trimmed, lower-cased and checked again here. Adding a new key to the set turns
// its second spelling into a skip; without that, the UNIQUE role_key would reject the second
// insert.
void addRolesOfUsers(const QSqlDatabase& db, QSet<QString>& roleKeys, const QString& stamp)
{
    const QList<QVariantMap> rows =
        Sql::select(db, QStringLiteral("SELECT DISTINCT role FROM users WHERE role IS NOT NULL AND role <> ''"));
    for (const QVariantMap& row : rows) {
        const QString trimmed = row.value(QStringLiteral("role")).toString().trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString key = trimmed.toLower();
        if (roleKeys.contains(folded(key)))
            continue;
        Sql::insert(db, QStringLiteral("role_permissions"),
                    roleRow(key, derivedRoleName(key, trimmed),
                            u8("Rol sincronizado automáticamente desde usuario activo"), derivedRoleFlags(key), false,
                            stamp));
        roleKeys.insert(folded(key));
    }
}

// job_positions has no UNIQUE constraint on title, so the set is the only guard against two rows
// with one title.
void addDefaultPositions(const QSqlDatabase& db, QSet<QString>& titles, const QString& stamp)
{
    for (const DefaultPosition& position : kDefaultPositions) {
        const QString title = u8(position.title);
        if (titles.contains(folded(title)))
            continue;
        Sql::insert(db, QStringLiteral("job_positions"),
                    positionRow(title, u8(position.department), u8(position.description), position.baseSalary,
                                u8(position.salaryType), stamp));
        titles.insert(folded(title));
    }
}

// Runs after the defaults, so a staff title that matches one keeps the default's department and
// pay. "Técnico de Mantenimiento" is inserted under "Servicios Generales", though
// departmentForTitle would answer "Mantenimiento & Servicios".
void addPositionsOfStaff(const QSqlDatabase& db, QSet<QString>& titles, const QString& stamp)
{
    const QList<QVariantMap> rows =
        Sql::select(db, QStringLiteral("SELECT DISTINCT role_title, salary_type, salary_amount FROM staff "
                                       "WHERE role_title IS NOT NULL AND role_title <> ''"));
    for (const QVariantMap& row : rows) {
        const QString title = row.value(QStringLiteral("role_title")).toString().trimmed();
        if (title.isEmpty() || titles.contains(folded(title)))
            continue;
        // When several pay combinations share a title, the first one read sets the position's pay.
        Sql::insert(db, QStringLiteral("job_positions"),
                    positionRow(title, departmentForTitle(title),
                                u8("Cargo registrado automáticamente desde el personal activo"),
                                row.value(QStringLiteral("salary_amount")), row.value(QStringLiteral("salary_type")),
                                stamp));
        titles.insert(folded(title));
    }
}

} // namespace

// Unused places among a rule's seven keywords are null pointers, hence the null test in the loop.
// Keywords must be lower case, as they are sought in the lower-cased title, and accented and plain
// spellings need separate entries. "Jefe de Cocina" contains "cocin" and goes to "Cocina &
// Restaurante"; "Vigilante" matches nothing and falls to "Operaciones Generales".
QString departmentForTitle(const QString& title)
{
    struct Rule {
        const char* keywords[7];
        const char* department;
    };
    // Order matters: the first rule with a keyword anywhere in the title wins, so cash keywords
    // come before management ones ("Administrador de Caja" is a cash position).
    static const Rule rules[] = {
        {{"limpieza", "camarera", "ama de llave"}, "Pisos & Limpieza"},
        {{"lancha", "patrón", "patron", "marino", "capitán", "capitan", "tour"}, "Tours & Marina"},
        {{"cocin", "chef", "alimento", "bar", "mesonero"}, "Cocina & Restaurante"},
        {{"mant", "técnico", "tecnico", "planta", "electr"}, "Mantenimiento & Servicios"},
        {{"recep", "front", "atención", "atencion", "hosped"}, "Atención & Recepción"},
        {{"caja", "cobro", "factur"}, "Caja & Facturación"},
        {{"geren", "admin", "direc"}, "Administración"},
    };
    const QString lower = title.toLower();
    for (const Rule& rule : rules) {
        for (const char* keyword : rule.keywords) {
            if (keyword && lower.contains(u8(keyword)))
                return u8(rule.department);
        }
    }
    return u8("Operaciones Generales");
}

// The two built-in steps stand outside the try blocks, so an exception there leaves this function
// and the later steps do not run. After a complete run, a second one over unchanged tables finds
// every key and title and inserts nothing.
void reconcileRolesAndPositions(const QSqlDatabase& db)
{
    const QString stamp = Clock::nowIso();

    QSet<QString> roleKeys = foldedColumn(db, QStringLiteral("SELECT role_key FROM role_permissions"));
    addSystemRoles(db, roleKeys, stamp);
    // Derived roles and positions are best effort: a failure stops that step quietly and keeps
    // what it inserted.
    try {
        addRolesOfUsers(db, roleKeys, stamp);
    } catch (const std::exception&) {
    }

    QSet<QString> titles = foldedColumn(db, QStringLiteral("SELECT title FROM job_positions"));
    addDefaultPositions(db, titles, stamp);
    try {
        addPositionsOfStaff(db, titles, stamp);
    } catch (const std::exception&) {
    }
}

} // namespace Reconciliation
