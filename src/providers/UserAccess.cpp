/*
 * Decides who may write accounts and roles, and builds the texts and starting values for working
 * with them. A role text becomes a nine-bit mask, all bits for the administrator keys or else the
 * flags of the matching role row, and the refusal functions compare such masks bit by bit. Both
 * write checks first look the actor up again among the stored users, so rights come from the rows
 * passed in and not from the copy made at sign-in. A refusal is a Spanish message; an empty
 * optional lets the write go on.
 */
#include "providers/UserAccess.h"

#include <algorithm>

namespace UserAccess {

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString noSession()
{
    return QStringLiteral("Debe iniciar sesión para gestionar usuarios y roles.");
}

bool isActiveAdministrator(const UserModel& user)
{
    return user.isActive && isAdministratorRole(user.role);
}

// The actor as stored now (its role may have changed since it signed in).
std::optional<UserModel> storedActor(const std::optional<UserModel>& actor, const QList<UserModel>& users)
{
    if (!actor)
        return std::nullopt;
    // Only the id of the signed-in copy is used; an account since deleted or deactivated counts as
    // no session at all.
    const auto it =
        std::find_if(users.cbegin(), users.cend(), [&](const UserModel& user) { return user.id == actor->id; });
    if (it == users.cend() || !it->isActive)
        return std::nullopt;
    return *it;
}

} // namespace

const QStringList& permissionKeys()
{
    // The position of a key is its bit number, so this order must stay the same as in the flag
    // arrays of setFlag and rightsOf.
    static const QStringList keys{
        QStringLiteral("dashboard"), QStringLiteral("timeline"), QStringLiteral("reservations"),
        QStringLiteral("rooms"),     QStringLiteral("guests"),   QStringLiteral("payments"),
        QStringLiteral("masters"),   QStringLiteral("settings"), QStringLiteral("reports"),
    };
    return keys;
}

Rights rightOf(const QString& permissionKey)
{
    const qsizetype index = permissionKeys().indexOf(permissionKey);
    // "rooms" is at index 3 and gives 1 << 3 = 8. An unknown key gives 0, which matches no mask,
    // so flagOf answers false for it.
    return index < 0 ? 0u : (1u << index);
}

bool flagOf(const RolePermissionModel& role, const QString& permissionKey)
{
    return (rightsOf(role) & rightOf(permissionKey)) != 0;
}

void setFlag(RolePermissionModel& role, const QString& permissionKey, bool granted)
{
    // Pointers to the members in the order of permissionKeys(), so that the index of a key picks
    // the flag to write. An unknown key leaves the role as it was.
    bool* flags[] = {&role.canDashboard, &role.canTimeline, &role.canReservations, &role.canRooms, &role.canGuests,
                     &role.canPayments,  &role.canMasters,  &role.canSettings,     &role.canReports};
    const qsizetype index = permissionKeys().indexOf(permissionKey);
    if (index >= 0)
        *flags[index] = granted;
}

Rights rightsOf(const RolePermissionModel& role)
{
    const bool flags[] = {role.canDashboard, role.canTimeline, role.canReservations, role.canRooms, role.canGuests,
                          role.canPayments,  role.canMasters,  role.canSettings,     role.canReports};
    Rights rights = 0;
    // Bit n stands for key n: a role with only dashboard, timeline and rooms gives 1 + 2 + 8 = 11.
    // The bound has to follow the length of the array, and kEveryRight the number of bits.
    for (unsigned index = 0; index < 9; ++index) {
        if (flags[index])
            rights |= 1u << index;
    }
    return rights;
}

bool isAdministratorRole(const QString& role)
{
    const QString key = role.trimmed().toLower();
    return key == QLatin1String("admin") || key == QLatin1String("administrador");
}

const RolePermissionModel* roleFor(const QString& role, const QList<RolePermissionModel>& roles)
{
    const QString key = role.trimmed().toLower();
    for (const RolePermissionModel& entry : roles) {
        // The first match wins when two rows differ only in case or blanks. The pointer returned
        // leads into the caller's list and is valid only while that list lives unchanged.
        if (entry.roleKey.trimmed().toLower() == key)
            return &entry;
    }
    return nullptr;
}

QList<UserModel> holdersOf(const RolePermissionModel& role, const QList<UserModel>& users)
{
    // A list of one lets roleFor do the comparison, so "holds this role" means the same here as
    // where rights are worked out.
    const QList<RolePermissionModel> only{role};
    QList<UserModel> holders;
    for (const UserModel& user : users) {
        if (roleFor(user.role, only))
            holders << user;
    }
    return holders;
}

QString roleInUseMessage(const RolePermissionModel& role, const QList<UserModel>& holders)
{
    constexpr qsizetype kNamed = 5;
    QStringList names;
    for (qsizetype i = 0; i < holders.size() && i < kNamed; ++i)
        names << QLatin1Char('"') + holders.at(i).name + QLatin1Char('"');
    QString list = names.join(QStringLiteral(", "));
    // With seven holders the text names five and ends in " y 2 más"; the message itself still
    // gives the full count of seven.
    if (holders.size() > kNamed)
        list += QStringLiteral(" y %1 más").arg(holders.size() - kNamed);
    return QStringLiteral("No es posible eliminar el rol \"%1\" porque lo tiene asignado %2 usuario(s): %3.\n\n"
                          "Asigne otro rol a esos usuarios antes de eliminarlo.")
        .arg(role.roleName, QString::number(holders.size()), list);
}

std::optional<Rights> rightsOfRole(const QString& role, const QList<RolePermissionModel>& roles)
{
    // Tested before the rows, so an administrator keeps every right even if its row has flags
    // switched off or does not exist.
    if (isAdministratorRole(role))
        return kEveryRight;
    if (const RolePermissionModel* entry = roleFor(role, roles))
        return rightsOf(*entry);
    return std::nullopt;
}

bool holdsEveryRight(const UserModel& user, const QList<RolePermissionModel>& roles)
{
    // A role without a row counts as no rights. A role whose nine flags are all on passes here
    // just as the administrator keys do.
    return rightsOfRole(user.role, roles).value_or(0) == kEveryRight;
}

QString editKeyOf(const QString& storedRole)
{
    const QString key = storedRole.trimmed().toLower();
    // For example " Gerente General " becomes "manager"; a text that is not listed here comes back
    // trimmed and in lower case.
    if (key == QLatin1String("administrador"))
        return QStringLiteral("admin");
    if (key == QLatin1String("gerente") || key == QLatin1String("gerente general"))
        return QStringLiteral("manager");
    if (key == QLatin1String("recepcionista"))
        return QStringLiteral("reception");
    if (key == QLatin1String("cajero"))
        return QStringLiteral("cashier");
    return key;
}

QList<RoleChoice> roleChoices(const QList<RolePermissionModel>& roles)
{
    QList<RoleChoice> choices;
    for (const RolePermissionModel& role : roles)
        choices.append({role.roleKey, role.roleName});
    if (choices.isEmpty()) {
        // The throwaway UserModel is there only to get the label from roleLabel(), so the fallback
        // entries read the same as the labels used elsewhere.
        for (const char* key : {"admin", "manager", "reception", "cashier", "maintenance"}) {
            UserModel user;
            user.role = QString::fromLatin1(key);
            choices.append({user.role, user.roleLabel()});
        }
    }
    return choices;
}

QString roleBadgeText(const UserModel& user, const QList<RolePermissionModel>& roles)
{
    for (const RolePermissionModel& role : roles) {
        if (role.roleKey == user.role)
            return role.roleName;
    }
    return user.roleLabel();
}

QString roleReadName(const UserModel& user, const QList<RolePermissionModel>& roles)
{
    const QString label = user.roleLabel();
    // A label that differs from the role text by more than letter case is used at once. One that
    // merely repeats the role text says nothing new, so the rows are searched for a better name.
    if (label.compare(user.role, Qt::CaseInsensitive) != 0)
        return label;
    for (const RolePermissionModel& role : roles) {
        // A row with a blank name is passed over, so the reader never gets an empty role.
        if (role.roleKey.compare(user.role.trimmed(), Qt::CaseInsensitive) == 0 && !role.roleName.trimmed().isEmpty())
            return role.roleName.trimmed();
    }
    return label;
}

QString initialOf(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("U") : name.left(1).toUpper();
}

bool makesNewRole(const QString& role, const QList<RolePermissionModel>& roles)
{
    // A blank role text makes no role, although no row matches it either.
    return !role.trimmed().isEmpty() && !roleFor(role, roles);
}

std::optional<QString> userWriteRefusal(const std::optional<UserModel>& actorSignedIn, const QList<UserModel>& users,
                                        const QList<RolePermissionModel>& roles,
                                        const std::optional<UserModel>& before, const UserModel& after)
{
    const std::optional<UserModel> actor = storedActor(actorSignedIn, users);
    if (!actor)
        return noSession();
    // An actor whose role has no row gets 0 here and is stopped by the next test.
    const Rights own = rightsOfRole(actor->role, roles).value_or(0);
    if (!(own & rightOf(QStringLiteral("masters"))))
        return QStringLiteral("Su rol no permite gestionar los usuarios del sistema.");

    // These two tests come before the comparison of rights, so they bind administrators too. Other
    // fields of one's own account go on to the later checks.
    if (before && before->id == actor->id) {
        // Both sides go through editKeyOf, so a stored "Administrador" saved again as "admin" is
        // not taken for a change of role.
        if (editKeyOf(before->role) != editKeyOf(after.role))
            return QStringLiteral("No puede cambiar su propio rol.");
        if (before->isActive != after.isActive)
            return QStringLiteral("No puede cambiar el estado de su propia cuenta.");
    }

    // An actor with less than every right may neither touch an account that can do more than it
    // can, nor hand out a role that can. Actors holding all nine bits skip the whole block.
    if (own != kEveryRight) {
        if (before) {
            // "held & ~own" leaves the rights the account has and the actor lacks. With dashboard
            // and masters (1 + 64 = 65) against dashboard and payments (1 + 32 = 33), bit 32 is
            // left and the edit is refused. A previous role without a row grants nothing and
            // passes.
            const std::optional<Rights> held = rightsOfRole(before->role, roles);
            if (isAdministratorRole(before->role) || (held && (*held & ~own)))
                return QStringLiteral("No puede modificar al usuario ") + quoted(before->name) +
                       QStringLiteral(": su rol tiene accesos que el suyo no posee.");
        }
        if (isAdministratorRole(after.role))
            return QStringLiteral("Solo un Administrador puede asignar el rol de Administrador.");
        // A role text without a row would lead to a new role, so it is refused here before the
        // target's rights are compared; the pointer is not null below.
        const RolePermissionModel* target = roleFor(after.role, roles);
        if (!target)
            return QStringLiteral("Solo un Administrador puede asignar un rol que no existe en el catálogo de roles (") +
                   quoted(after.role.trimmed()) + QStringLiteral(").");
        if (rightsOf(*target) & ~own)
            return QStringLiteral("No puede asignar el rol ") + quoted(target->roleName) +
                   QStringLiteral(": tiene accesos que su rol no posee.");
    }

    // Applies whatever rights the actor has. Administrators are counted by role key and not by
    // mask, so an account with all nine flags under another key does not count as the one that
    // remains.
    if (before && isActiveAdministrator(*before) && !isActiveAdministrator(after)) {
        const bool another = std::any_of(users.cbegin(), users.cend(), [&](const UserModel& user) {
            // The edited account is left out because the stored rows still show it as it was
            // before the write.
            return user.id != before->id && isActiveAdministrator(user);
        });
        if (!another)
            return QStringLiteral("No es posible desactivar ni cambiar el rol del usuario ") + quoted(before->name) +
                   QStringLiteral(" porque es el único Administrador activo del sistema.\n\nDebe existir al menos "
                                  "un Administrador con acceso al sistema.");
    }
    return std::nullopt;
}

std::optional<QString> roleWriteRefusal(const std::optional<UserModel>& actorSignedIn, const QList<UserModel>& users,
                                        const QList<RolePermissionModel>& roles)
{
    const std::optional<UserModel> actor = storedActor(actorSignedIn, users);
    if (!actor)
        return noSession();
    // Being allowed to manage users is not enough: whoever can edit role flags could grant any
    // right, so the full mask is asked for.
    if (!holdsEveryRight(*actor, roles))
        return QStringLiteral("Solo un usuario con todos los permisos puede crear, modificar o eliminar roles.");
    return std::nullopt;
}

std::optional<QString> newRoleKeyRefusal(const QString& key)
{
    // A role under such a key would grant everything whatever its flags say, because rightsOfRole
    // looks at the key first.
    if (isAdministratorRole(key))
        return QStringLiteral("La clave ") + quoted(key.trimmed()) +
               QStringLiteral(" está reservada para el Administrador del sistema.");
    return std::nullopt;
}

QString keyFromName(const QString& name)
{
    // "Jefe de Área" becomes "jefe_de_área" and then "jefe_de_rea": accented letters are dropped,
    // not replaced. A name with no usable character gives an empty key.
    const QString lowered = name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    QString key;
    key.reserve(lowered.size());
    for (const QChar c : lowered) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_')
            key.append(c);
    }
    return key;
}

RolePermissionModel newRoleDefaults()
{
    RolePermissionModel role;
    role.canDashboard = role.canTimeline = role.canReservations = role.canRooms = role.canGuests = true;
    role.canPayments = role.canMasters = role.canSettings = false;
    role.canReports = true;
    role.isSystem = false;
    return role;
}

RolePermissionModel roleMadeForUser(const QString& role, const QString& roleName, const QString& description,
                                    const QString& stamp)
{
    RolePermissionModel made;
    // Stored in the form roleFor compares, so the account that caused the role finds it again.
    made.roleKey = role.trimmed().toLower();
    made.roleName = roleName;
    made.description = description;
    made.canDashboard = made.canTimeline = made.canReservations = made.canRooms = made.canGuests = false;
    made.canPayments = made.canMasters = made.canSettings = made.canReports = false;
    made.isSystem = false;
    made.createdAt = stamp;
    made.updatedAt = stamp;
    return made;
}

PasswordProblems passwordProblems(const QString& password, const QString& confirmation)
{
    // The two fields are judged separately, so a form can show both messages at once.
    PasswordProblems problems;
    if (password.isEmpty())
        problems.password = QStringLiteral("Requerido");
    else
        problems.password = passwordRefusal(password);
    if (confirmation.isEmpty())
        problems.confirmation = QStringLiteral("Confirme la contraseña.");
    else if (password != confirmation)
        problems.confirmation = QStringLiteral("Las contraseñas no coinciden.");
    return problems;
}

std::optional<QString> passwordProblem(const QString& password, const QString& confirmation)
{
    const PasswordProblems problems = passwordProblems(password, confirmation);
    // The password's own problem comes first; the confirmation's shows only once the password is
    // acceptable.
    return problems.password ? problems.password : problems.confirmation;
}

std::optional<QString> passwordRefusal(const QString& password)
{
    // toUcs4 counts code points, so an emoji that takes two UTF-16 units counts once. "  abcdef  "
    // counts as 6 and is refused.
    if (password.trimmed().toUcs4().size() < kMinimumPasswordLength)
        return QStringLiteral("La contraseña debe tener al menos %1 caracteres.").arg(kMinimumPasswordLength);
    return std::nullopt;
}

} // namespace UserAccess
