/*
 * Keeps the accounts, the roles and the signed-in user in memory and writes their changes to the
 * database. A write is usually checked against the lists held here or its arguments, then run as a
 * worker job that checks the stored rows and reads the lists back; the UI side takes those over
 * and announces them. Password hashing and verifying run on a separate thread, and writes to one
 * account queue behind each other through m_userWrites. Since each wait may outlive the object, a
 * QPointer is tested before members are touched again. Signing in and out sets m_currentUser and
 * opens or closes m_desk.
 */
#include "providers/StoreSession.h"

#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/AfterWait.h"
#include "providers/CatalogueRules.h"
#include "providers/DatabaseJob.h"
#include "providers/GoneCopies.h"
#include "providers/PasswordHash.h"
#include "providers/StoreBackups.h"
#include "providers/UserAccess.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

using UserAccess::isAdministratorRole;

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Worker side: a role without any right for a role key that no role carries yet (letter case
// ignored). Answers whether one was added.
bool addRoleIfMissing(const QSqlDatabase& db, const QString& role, const QString& roleName, const QString& description,
                      const QString& stamp)
{
    // Only the new key is trimmed; the stored keys are merely lowered for the comparison. So "
    // Caja " is looked up as "caja" and matches a stored "CAJA", and nothing is added. A blank
    // role adds nothing either.
    const QString key = role.trimmed().toLower();
    if (key.isEmpty())
        return false;
    const QStringList keys = Queries::roleKeys(db);
    if (std::any_of(keys.cbegin(), keys.cend(), [&](const QString& existing) { return existing.toLower() == key; }))
        return false;
    RolePermissionModel made = UserAccess::roleMadeForUser(role, roleName, description, stamp);
    made.id = newUuid();
    Queries::insertRolePermission(db, made);
    return true;
}

// Worker side: throws UserAccess::Refused unless the signed-in user may write `after`, judged on
// the rows as stored now.
void refuseUnlessAllowed(const QSqlDatabase& db, const std::optional<UserModel>& actor, const UserModel& after,
                         bool isNew)
{
    // The copies held on the UI side may be out of date by the time the job runs, so users and
    // roles are read again here. For a new account `before` stays empty; for an existing one it is
    // the stored row, and a missing row throws RecordGone instead of being judged.
    const QList<UserModel> users = Queries::getUsers(db);
    std::optional<UserModel> before;
    if (!isNew) {
        const auto it =
            std::find_if(users.cbegin(), users.cend(), [&](const UserModel& user) { return user.id == after.id; });
        if (it == users.cend())
            throw RecordGone(QStringLiteral("users"), after.id);
        before = *it;
    }
    if (const std::optional<QString> refusal =
            UserAccess::userWriteRefusal(actor, users, Queries::getRolePermissions(db), before, after))
        throw UserAccess::Refused(*refusal);
}

// Worker side: the same for role writes.
void refuseRoleWriteUnlessAllowed(const QSqlDatabase& db, const std::optional<UserModel>& actor)
{
    if (const std::optional<QString> refusal =
            UserAccess::roleWriteRefusal(actor, Queries::getUsers(db), Queries::getRolePermissions(db)))
        throw UserAccess::Refused(*refusal);
}

// Worker side: one account per e-mail (trimmed, letter case ignored), the sign-in name.
void refuseDuplicateEmail(const QSqlDatabase& db, const UserModel& user)
{
    if (const UserModel* existing = CatalogueRules::userWithEmail(Queries::getUsers(db), user.email, user.id))
        throw UserAccess::Refused(CatalogueRules::duplicateUserMessage(*existing));
}

// What a guarded user delete's job answers: a refusal, or the users read back after the delete.
struct UserDelete {
    std::optional<QString> refusal;
    QList<UserModel> users;
};

// The same for a guarded role delete: a refusal, or the roles read back after the delete.
struct RoleDelete {
    std::optional<QString> refusal;
    QList<RolePermissionModel> roles;
};

// What a user write brings back to the UI side: all users, the ids of those that have a password,
// and the roles, which stay empty unless the write added one.
struct UserWrite {
    QList<UserModel> users;
    QStringList withPassword;
    std::optional<QList<RolePermissionModel>> roles;
};

// Called after the commit but still inside the job, so the lists come from the database as stored
// and the UI thread does no reading. The roles are read only when this write added one, as it
// changes them in no other way.
UserWrite readUsers(const QSqlDatabase& db, bool madeRole)
{
    UserWrite written{Queries::getUsers(db), Queries::userIdsWithPassword(db), std::nullopt};
    if (madeRole)
        written.roles = Queries::getRolePermissions(db);
    return written;
}

} // namespace

// ---- Part -----------------------------------------------------------------------------------------

StoreSession::StoreSession(const DatabaseUser& store, StoreBackups& backups, PasswordHash::Cost passwordCost,
                           QObject* parent)
    : QObject(parent), DatabaseUser(store), m_backups(backups), m_passwordCost(passwordCost)
{
}

// Each part is optional, and an empty one leaves the list held here as it is, which differs from
// an empty list, which replaces it. Nothing is emitted, so the caller has to announce what it
// loaded.
void StoreSession::applyLoad(std::optional<QList<UserModel>> users, std::optional<QStringList> usersWithPassword,
                             std::optional<QList<RolePermissionModel>> rolePermissions)
{
    if (users)
        m_users = std::move(*users);
    if (usersWithPassword)
        m_usersWithPassword = QSet<QString>(usersWithPassword->cbegin(), usersWithPassword->cend());
    if (rolePermissions)
        m_rolePermissions = std::move(*rolePermissions);
}

// The lists must already hold their new contents when this is called, as directly connected slots
// read them during the emit. changed() comes once, after the last list.
void StoreSession::announce(const QList<StoreList>& lists)
{
    for (const StoreList list : lists)
        Q_EMIT listChanged(list);
    Q_EMIT changed();
}

// Runs `write` in one transaction once the signed-in user is found allowed to change roles, then
// keeps and announces the roles as stored.
template <typename Write> QCoro::Task<void> StoreSession::writeRoles(Write write)
{
    // The signed-in user is copied into the job at the call, because the worker must not read
    // m_currentUser while the UI thread may change it. The check, the write and the commit share
    // one transaction, so a refusal thrown by `write` never reaches commit(). Whoever is signed in
    // when the write is asked for is the one judged, even if the session changes while the job
    // waits.
    QPointer<StoreSession> self(this);
    auto job = databaseJob([write = std::move(write), actor = m_currentUser](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        write(db);
        transaction.commit();
        return Queries::getRolePermissions(db);
    });
    QList<RolePermissionModel> reloaded;
    try {
        reloaded = co_await job;
    } catch (const StaleRecord& stale) {
        // The role the write named is gone: so is the copy held here.
        if (self && dropGoneCopy(m_rolePermissions, stale))
            announce({StoreList::RolePermissions});
        throw;
    }
    if (!self)
        co_return;
    m_rolePermissions = std::move(reloaded);
    announce({StoreList::RolePermissions});
}

// ---- Users and roles ----------------------------------------------------------------------------

QCoro::Task<void> StoreSession::addUser(QString email, QString name, QString role, QString password)
{
    // Checks run from cheap to costly: the password's form, the rights on the held lists, then the
    // hash, and last the job with its own checks on the stored rows. The account, its password
    // hash and a role made for it are committed together, so a failure on the way leaves no
    // account without its password.
    QPointer<StoreSession> self(this);
    if (const std::optional<QString> problem = UserAccess::passwordRefusal(password))
        throw UserAccess::Refused(*problem);
    const QString stamp = Clock::nowIso();
    UserModel user;
    user.id = newUuid();
    user.name = name;
    user.email = email;
    user.role = role;
    user.avatarUrl = std::nullopt;
    user.isActive = true;
    user.lastLoginAt = std::nullopt;
    user.createdAt = stamp;
    user.updatedAt = stamp;
    user.isSynced = 0;
    const std::optional<UserModel> actor = m_currentUser;
    // Refused at once on the lists held here, before the slow hash; the job checks again on the
    // stored rows.
    if (const std::optional<QString> refusal =
            UserAccess::userWriteRefusal(actor, m_users, m_rolePermissions, std::nullopt, user))
        throw UserAccess::Refused(*refusal);
    // The hash is slow by design, so it runs on a pool thread to keep the UI responsive. The
    // parameters are taken by value, as references could dangle once the coroutine is suspended.
    const QString hash = co_await QtConcurrent::run(&PasswordHash::hash, password, m_passwordCost);
    // The object may have gone while the hash was computed, and starting the job needs it.
    refuseIfGone(self);
    auto job = databaseJob([user, stamp, actor, hash](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        // The rights are checked before the duplicate e-mail, so a user without them gets the
        // refusal about rights and is not told whose account has the address.
        refuseUnlessAllowed(db, actor, user, true);
        refuseDuplicateEmail(db, user);
        Queries::insertUser(db, user);
        Queries::setUserPasswordHash(db, user.id, hash);
        const bool madeRole =
            addRoleIfMissing(db, user.role, user.role.trimmed(),
                             QStringLiteral("Rol creado automáticamente al registrar usuario"), stamp);
        transaction.commit();
        return readUsers(db, madeRole);
    });
    UserWrite written = co_await job;
    if (!self)
        co_return;
    applyUserWrite(std::move(written.users), std::move(written.withPassword), std::move(written.roles));
}

QCoro::Task<void> StoreSession::updateUser(UserModel user, QString newPassword)
{
    QPointer<StoreSession> self(this);
    // The turn is taken before the first wait, so writes to the same account keep the order in
    // which they were asked for, however long each hash takes. A slow password change followed by
    // a quick rename is still written first.
    WriteOrder::Turn turn = m_userWrites.next(user.id);
    if (!newPassword.isEmpty()) {
        if (const std::optional<QString> problem = UserAccess::passwordRefusal(newPassword))
            throw UserAccess::Refused(*problem);
    }
    const QString stamp = Clock::nowIso();
    const std::optional<UserModel> actor = m_currentUser;
    const auto held =
        std::find_if(m_users.cbegin(), m_users.cend(), [&](const UserModel& stored) { return stored.id == user.id; });
    // This early check needs the held copy to compare with. When the account is not in the held
    // list, the decision is left to the job, which looks up the stored row.
    if (held != m_users.cend()) {
        if (const std::optional<QString> refusal =
                UserAccess::userWriteRefusal(actor, m_users, m_rolePermissions, *held, user))
            throw UserAccess::Refused(*refusal);
    }
    QString hash;
    if (!newPassword.isEmpty()) {
        hash = co_await QtConcurrent::run(&PasswordHash::hash, newPassword, m_passwordCost);
        refuseIfGone(self);
    }
    // Waited for only after the hash, so the hashing overlaps with the earlier write instead of
    // adding to it. The job starts once the earlier turn has finished.
    if (!turn.previous.isFinished()) {
        co_await turn.previous;
        refuseIfGone(self);
    }
    auto job = databaseJob([user, stamp, actor, hash](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseUnlessAllowed(db, actor, user, false);
        refuseDuplicateEmail(db, user);
        Queries::updateUser(db, user);
        // An empty hash means that no new password was given, and the stored one stays.
        if (!hash.isEmpty())
            Queries::setUserPasswordHash(db, user.id, hash);
        const bool madeRole = addRoleIfMissing(
            db, user.role, user.roleLabel(), QStringLiteral("Rol creado automáticamente al actualizar usuario"), stamp);
        transaction.commit();
        return readUsers(db, madeRole);
    });
    UserWrite written;
    try {
        written = co_await job;
    } catch (const StaleRecord& stale) {
        // Announces only when a copy was really dropped from the held list. The exception goes on
        // to the caller in either case, so the write is still reported as failed.
        if (self && dropGoneCopy(m_users, stale))
            announce({StoreList::Users});
        throw;
    }
    if (!self)
        co_return;
    // The signed-in user's new name and role take effect at once.
    if (m_currentUser && m_currentUser->id == user.id)
        m_currentUser = user;
    applyUserWrite(std::move(written.users), std::move(written.withPassword), std::move(written.roles));
}

// Replaces all the lists before the first signal, so a listener to the roles already finds the new
// users. The roles are announced only when the write added one, and changed() follows once, from
// announce().
void StoreSession::applyUserWrite(QList<UserModel> users, QStringList withPassword,
                                  std::optional<QList<RolePermissionModel>> roles)
{
    m_users = std::move(users);
    m_usersWithPassword = QSet<QString>(withPassword.cbegin(), withPassword.cend());
    if (roles) {
        m_rolePermissions = std::move(*roles);
        Q_EMIT listChanged(StoreList::RolePermissions);
    }
    announce({StoreList::Users});
}

QCoro::Task<DeleteValidationResult> StoreSession::validateAndDeleteUser(UserModel user)
{
    // Answered without a job, since the signed-in user is known here. The refusal is a returned
    // value that the caller can show, whereas database failures are thrown.
    if (m_currentUser && m_currentUser->id == user.id) {
        co_return DeleteValidationResult::refuse(
            QStringLiteral("No puede eliminar su propio usuario mientras tiene la sesión activa en el sistema."));
    }
    const bool activeAdministrator = user.isActive && user.role.toLower() == QLatin1String("admin");
    QPointer<StoreSession> self(this);
    WriteOrder::Turn turn = m_userWrites.next(user.id);
    if (!turn.previous.isFinished()) {
        co_await turn.previous;
        refuseIfGone(self);
    }
    // The administrator count is read in the job, right before the delete, and only matters when
    // the account is itself an active administrator. With a count of 1 the delete is refused; with
    // 2 it goes ahead and one remains.
    auto job = databaseJob([user, activeAdministrator](QSqlDatabase& db) {
        if (activeAdministrator && Queries::getAdminUsersCount(db) <= 1)
            return UserDelete{QStringLiteral("No es posible eliminar al usuario ") + quoted(user.name) +
                                  QStringLiteral(" porque es el único Administrador activo del sistema.\n\nDebe "
                                                 "existir al menos un Administrador con acceso al sistema."),
                              {}};
        Queries::deleteUser(db, user.id);
        return UserDelete{std::nullopt, Queries::getUsers(db)};
    });
    UserDelete outcome;
    try {
        outcome = co_await job;
    } catch (const StaleRecord& stale) {
        if (self && dropGoneCopy(m_users, stale))
            announce({StoreList::Users});
        throw;
    }
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    // The row is gone even when the part is not there to show it.
    if (self) {
        m_users = std::move(outcome.users);
        announce({StoreList::Users});
    }
    co_return DeleteValidationResult::allow();
}

// Not a coroutine itself: a refused key throws straight from the call, before any task exists,
// while refusals inside the job reach the caller when the task is awaited. The key and the name
// are compared with the stored roles inside the transaction that inserts, so no other write can
// take them in between.
QCoro::Task<void> StoreSession::addRolePermission(RolePermissionModel role)
{
    if (const std::optional<QString> refusal = UserAccess::newRoleKeyRefusal(role.roleKey))
        throw UserAccess::Refused(*refusal);
    return writeRoles([role](QSqlDatabase& db) {
        const QList<RolePermissionModel> roles = Queries::getRolePermissions(db);
        if (const RolePermissionModel* existing = CatalogueRules::roleWithKey(roles, role.roleKey))
            throw UserAccess::Refused(CatalogueRules::duplicateRoleMessage(*existing));
        if (const std::optional<QString> refusal = CatalogueRules::roleNameRefusal(roles, role.roleName, role.id))
            throw UserAccess::Refused(*refusal);
        Queries::insertRolePermission(db, role);
    });
}

QCoro::Task<void> StoreSession::updateRolePermission(RolePermissionModel role)
{
    return writeRoles([role](QSqlDatabase& db) {
        if (const std::optional<QString> refusal =
                CatalogueRules::roleNameRefusal(Queries::getRolePermissions(db), role.roleName, role.id))
            throw UserAccess::Refused(*refusal);
        Queries::updateRolePermission(db, role);
    });
}

// Reads the stored role inside the transaction and changes a single flag on it, so rights changed
// elsewhere since the screen was filled are kept. An unknown key throws at the call, before a job
// is started.
QCoro::Task<void> StoreSession::setRolePermission(QString roleId, QString permissionKey, bool granted)
{
    if (!UserAccess::rightOf(permissionKey))
        throw std::invalid_argument("unknown permission key");
    return writeRoles([roleId, permissionKey, granted](QSqlDatabase& db) {
        std::optional<RolePermissionModel> role = Queries::findRolePermission(db, roleId);
        if (!role)
            throw RecordGone(QStringLiteral("role_permissions"), roleId);
        UserAccess::setFlag(*role, permissionKey, granted);
        Queries::updateRolePermission(db, *role);
    });
}

QCoro::Task<DeleteValidationResult> StoreSession::validateAndDeleteRolePermission(QString roleId)
{
    QPointer<StoreSession> self(this);
    auto job = databaseJob([roleId, actor = m_currentUser](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        refuseRoleWriteUnlessAllowed(db, actor);
        const std::optional<RolePermissionModel> role = Queries::findRolePermission(db, roleId);
        if (!role)
            throw RecordGone(QStringLiteral("role_permissions"), roleId);
        // Judged on the accounts as stored, inside the transaction that deletes.
        const QList<UserModel> holders = UserAccess::holdersOf(*role, Queries::getUsers(db));
        // Leaves before commit(), with nothing written so far, and hands the refusal back as a
        // value. The role list stays empty and is not used, because the refusal is looked at
        // first.
        if (!holders.isEmpty())
            return RoleDelete{UserAccess::roleInUseMessage(*role, holders), {}};
        Queries::deleteRolePermission(db, roleId);
        transaction.commit();
        return RoleDelete{std::nullopt, Queries::getRolePermissions(db)};
    });
    RoleDelete outcome;
    try {
        outcome = co_await job;
    } catch (const StaleRecord& stale) {
        if (self && dropGoneCopy(m_rolePermissions, stale))
            announce({StoreList::RolePermissions});
        throw;
    }
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    // The row is gone even when the part is not there to show it.
    if (self) {
        m_rolePermissions = std::move(outcome.roles);
        announce({StoreList::RolePermissions});
    }
    co_return DeleteValidationResult::allow();
}

// ---- Sign-in and rights ------------------------------------------------------------------------

QCoro::Task<bool> StoreSession::login(QString identifier, QString password)
{
    const QString key = identifier.trimmed().toLower();
    const UserModel* match = nullptr;
    for (const UserModel& user : std::as_const(m_users)) {
        if (user.email.toLower() == key || user.name.toLower().contains(key) || user.role.toLower() == key) {
            match = &user;
            break;
        }
    }
    if (!match || !match->isActive)
        co_return false;
    // Copied before the first wait: `match` points into m_users, which a load or a user write may
    // replace while this coroutine is suspended.
    const UserModel user = *match;

    QPointer<StoreSession> self(this);
    // Urgent: a sign-in made while the history is read goes before the history's jobs, and runs
    // at the pauses of the one being read.
    auto read = readJob([id = user.id](const QSqlDatabase& db) { return Queries::getUserPasswordHash(db, id); }, true);
    const std::optional<QString> hash = co_await read;
    // An account that has no stored password cannot sign in by this path, whatever was typed.
    if (!hash || hash->isEmpty())
        co_return false;
    // Verifying costs as much as hashing did, so it also leaves the UI thread. A true result still
    // counts for nothing when the object has gone meanwhile, as there is no session left to open.
    const bool verified = co_await QtConcurrent::run(&PasswordHash::verify, *hash, password);
    if (!verified || !self)
        co_return false;
    loginAs(user);
    co_return true;
}

// Opens the session without checking a password; login() calls it after the check has passed.
// Reopens the desk that the last sign-out closed.
void StoreSession::loginAs(const UserModel& user)
{
    m_currentUser = user;
    m_desk.closed = false;
    Q_EMIT changed();
}

// Starts the backup without waiting for it, so the session ends at once on screen while the backup
// may still be running.
void StoreSession::logout()
{
    if (m_backups.backupOnLogout())
        m_backups.backupAfterLogout();
    m_currentUser.reset();
    // What the ended session left open can no longer write (DeskWrites).
    m_desk.closed = true;
    Q_EMIT changed();
}

// Unlike logout(), it waits for the backup, so that the program can exit after it. The session is
// ended and the desk closed before that wait, so nobody is signed in while the backup runs. It
// does nothing when no user is signed in, and emits no changed().
QCoro::Task<void> StoreSession::signOutForExit()
{
    if (!m_currentUser)
        co_return;
    m_currentUser.reset();
    m_desk.closed = true;
    if (m_backups.backupOnLogout())
        co_await m_backups.backupAfterLogout();
}

// Nobody signed in means no right, and an administrator has every right without a look at the
// roles. Otherwise the first role whose key matches decides: a user role " Caja " finds the key
// "caja" and gets that entry's flag. A role without an entry grants nothing.
bool StoreSession::hasPermission(const QString& key) const
{
    if (!m_currentUser)
        return false;
    if (isAdministratorRole(m_currentUser->role))
        return true;
    const QString role = m_currentUser->role.trimmed().toLower();
    for (const RolePermissionModel& entry : m_rolePermissions) {
        if (entry.roleKey.toLower() == role)
            return UserAccess::flagOf(entry, key);
    }
    return false;
}

QCoro::Task<void> StoreSession::setUserPassword(QString userId, QString password)
{
    if (password.isEmpty())
        throw std::invalid_argument("La contraseña no puede estar vacía.");
    QPointer<StoreSession> self(this);
    // Shares the queue with updateUser() and validateAndDeleteUser(), so a password set here
    // cannot overtake an earlier write to the same account.
    WriteOrder::Turn turn = m_userWrites.next(userId);
    const QString hash = co_await QtConcurrent::run(&PasswordHash::hash, password, m_passwordCost);
    refuseIfGone(self);
    if (!turn.previous.isFinished()) {
        co_await turn.previous;
        refuseIfGone(self);
    }
    auto write =
        databaseJob([userId, hash](const QSqlDatabase& db) { return Queries::setUserPasswordHash(db, userId, hash); });
    const int changed = co_await write;
    // No row changed means that the account is not stored, which the update alone would pass over
    // in silence.
    if (changed == 0)
        throw DatabaseError(QStringLiteral("El usuario no existe."));
    // The set is updated in place, without a signal, as the user list itself has not changed.
    if (self)
        m_usersWithPassword.insert(userId);
}

// Asks the stored rows instead of the lists held here, so it also answers before a load has filled
// them. Inactive accounts are passed over, and one active administrator with a password is enough
// to stop the search.
QCoro::Task<bool> StoreSession::hasAdministratorPassword()
{
    auto check = readJob([](const QSqlDatabase& db) {
        for (const UserModel& user : Queries::getUsers(db)) {
            if (!user.isActive || !isAdministratorRole(user.role))
                continue;
            const std::optional<QString> hash = Queries::getUserPasswordHash(db, user.id);
            if (hash && !hash->isEmpty())
                return true;
        }
        return false;
    });
    co_return co_await check;
}
