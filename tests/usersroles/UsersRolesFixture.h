#pragma once

#include "catalogues/CatalogueFixture.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/UserAccess.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace UsersRoles {

using namespace Catalogues;

inline const QString kPassword = u"Brisolta#2026"_s;

inline UserModel userWithRole(const TaveloProvider& store, const QString& role)
{
    const auto found = find(store.session().users(), [&](const UserModel& user) { return user.role == role; });
    if (!found)
        qFatal("no seeded user with that role");
    return *found;
}

inline UserModel userNamed(const TaveloProvider& store, const QString& name)
{
    const auto found = find(store.session().users(), [&](const UserModel& user) { return user.name == name; });
    if (!found)
        qFatal("no user with that name");
    return *found;
}

inline RolePermissionModel roleKeyed(const TaveloProvider& store, const QString& key)
{
    const auto found =
        find(store.session().rolePermissions(), [&](const RolePermissionModel& role) { return role.roleKey == key; });
    if (!found)
        qFatal("no role with that key");
    return *found;
}

// Signs out without the sign-out backup, which would still be copying when the test's data folder
// goes away.
inline void signOut(TaveloProvider& store)
{
    syncAwait(testDatabase().saveSetting(u"backup_on_logout"_s, u"0"_s));
    syncAwait(store.loadAll());
    store.session().logout();
}

// A custom role with the new-role dialog's starting flags.
inline RolePermissionModel newRole(const QString& key, const QString& name)
{
    RolePermissionModel role = UserAccess::newRoleDefaults();
    role.id = newUuid();
    role.roleKey = key;
    role.roleName = name;
    role.createdAt = role.updatedAt = Clock::nowIso();
    return role;
}

inline QString storedHash(const QString& userId)
{
    return row(u"SELECT password_hash FROM users WHERE id = ?"_s, {userId}).value(u"password_hash"_s).toString();
}

// The refusal text of a store operation that must refuse, or empty when it went through.
template <typename Run> QString refusalOf(Run run)
{
    try {
        run();
    } catch (const UserAccess::Refused& refused) {
        return QString::fromStdString(refused.what());
    }
    return QString();
}

} // namespace UsersRoles
