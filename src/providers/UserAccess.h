#pragma once

#include "models/RolePermissionModel.h"
#include "models/UserModel.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// Who may change which accounts and roles, and the small texts of the users and roles screens.
// Pure functions: the store applies them to the rows it is about to write, the screens to show
// the same refusal before a slow save starts.
namespace UserAccess {

// A refused account or role write; what() is the Spanish message for the user.
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The nine rights as bits, in the order of the permission keys.
using Rights = unsigned;
inline constexpr Rights kEveryRight = 0x1FF;

// "dashboard", "timeline", ... "reports".
const QStringList& permissionKeys();
// The bit of a permission key, 0 for any other text.
Rights rightOf(const QString& permissionKey);
bool flagOf(const RolePermissionModel& role, const QString& permissionKey);
void setFlag(RolePermissionModel& role, const QString& permissionKey, bool granted);
Rights rightsOf(const RolePermissionModel& role);

// "admin" or "administrador", in any case and with blanks around.
bool isAdministratorRole(const QString& role);
// The role row an account's role text stands for: role keys compared trimmed and in lower case.
const RolePermissionModel* roleFor(const QString& role, const QList<RolePermissionModel>& roles);
// What a role text grants: everything for the administrator keys, the flags of its row, or
// none when no row matches.
std::optional<Rights> rightsOfRole(const QString& role, const QList<RolePermissionModel>& roles);
bool holdsEveryRight(const UserModel& user, const QList<RolePermissionModel>& roles);

// The key the edit dialog starts from: the stored role trimmed, in lower case, with the Spanish
// names of the system roles mapped to their keys.
QString editKeyOf(const QString& storedRole);

// One entry of the role selector of the account dialogs.
struct RoleChoice {
    QString key;
    QString label;
};
// The roles as the store holds them (key, name), or the five system keys with their Spanish
// labels when there is none.
QList<RoleChoice> roleChoices(const QList<RolePermissionModel>& roles);
// The role badge of an account: the name of the first role whose key equals the account's role
// exactly, else the role's label.
QString roleBadgeText(const UserModel& user, const QList<RolePermissionModel>& roles);
// The role as people read it where space is short (the sign-in shortcuts): the short label of a
// system role, else the name of the role row with the account's key (letter case and blanks
// ignored), the key itself only when no row has it.
QString roleReadName(const UserModel& user, const QList<RolePermissionModel>& roles);
// The account's initial on its badge: the first character in upper case, "U" for no name.
QString initialOf(const QString& name);
// The accounts whose role is `role` (compared as roleFor does), in the order given.
QList<UserModel> holdersOf(const RolePermissionModel& role, const QList<UserModel>& users);
// Why a role that accounts hold may not be deleted, naming them (the first five, then how many
// more): they would keep a role that no longer exists and lose every right.
QString roleInUseMessage(const RolePermissionModel& role, const QList<UserModel>& holders);
// Whether a role text would make the store create a new role (no role has that key).
bool makesNewRole(const QString& role, const QList<RolePermissionModel>& roles);

// Why `actor` may not write `after` (a new account when `before` is empty, else the edit of
// `before`), or none. `users` and `roles` are the stored rows.
std::optional<QString> userWriteRefusal(const std::optional<UserModel>& actor, const QList<UserModel>& users,
                                        const QList<RolePermissionModel>& roles,
                                        const std::optional<UserModel>& before, const UserModel& after);
// Why `actor` may not create, change or delete roles, or none.
std::optional<QString> roleWriteRefusal(const std::optional<UserModel>& actor, const QList<UserModel>& users,
                                        const QList<RolePermissionModel>& roles);
// Why a new role may not take that key, or none (the administrator keys are reserved).
std::optional<QString> newRoleKeyRefusal(const QString& key);

// The key the new-role dialog proposes for a name: lower case, each space "_", then only a-z,
// 0-9 and "_" kept.
QString keyFromName(const QString& name);

// The new-role dialog's starting flags: the five front-desk modules on, payments, masters and
// settings off; reports always on.
RolePermissionModel newRoleDefaults();

// The role a user write creates for a role text that no role carries: no right at all, so a
// mistyped role grants nothing until it is set on the roles screen.
RolePermissionModel roleMadeForUser(const QString& role, const QString& roleName, const QString& description,
                                    const QString& stamp);

// Counted on the text without blanks at both ends: eight spaces are no password.
inline constexpr int kMinimumPasswordLength = 8;
struct PasswordProblems {
    std::optional<QString> password;
    std::optional<QString> confirmation;
};
// Why a new password, and its confirmation, are refused; both none when acceptable.
PasswordProblems passwordProblems(const QString& password, const QString& confirmation);
// The first of the two, or none.
std::optional<QString> passwordProblem(const QString& password, const QString& confirmation);
// The store's own check of a password it is asked to keep (no confirmation there).
std::optional<QString> passwordRefusal(const QString& password);

} // namespace UserAccess
