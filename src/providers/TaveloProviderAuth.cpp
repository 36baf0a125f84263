/*
 * Signs users in and out, answers permission checks and stores password hashes. A sign-in looks
 * the user up in the list held in memory, reads the stored hash on the database worker, verifies
 * it on the thread pool and only then sets m_currentUser. That field is the shared state: while it
 * is empty, permission checks answer no.
 */
#include "providers/TaveloProvider.h"

#include "core/database/AppDatabase.h"
#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "providers/DatabaseJob.h"
#include "providers/PasswordHash.h"
#include "providers/UserAccess.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

using UserAccess::isAdministratorRole;

QCoro::Task<bool> TaveloProvider::login(QString identifier, QString password)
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
    // Copied before the first wait: a reload may replace m_users meanwhile, and match would then
    // point into a list that is gone.
    const UserModel user = *match;

    QPointer<TaveloProvider> self(this);
    auto read = databaseJob([id = user.id](const QSqlDatabase& db) { return Queries::getUserPasswordHash(db, id); });
    const std::optional<QString> hash = co_await read;
    if (!hash || hash->isEmpty())
        co_return false;
    const bool verified = co_await QtConcurrent::run(&PasswordHash::verify, *hash, password);
    // The store may have been destroyed during either wait, so it is checked before loginAs()
    // touches it.
    if (!verified || !self)
        co_return false;
    loginAs(user);
    co_return true;
}

void TaveloProvider::loginAs(const UserModel& user)
{
    m_currentUser = user;
    notify();
}

void TaveloProvider::logout()
{
    // The backup is started but not awaited, so the sign-out is announced without waiting for it
    // to end.
    if (m_backups->backupOnLogout())
        m_backups->backupAfterLogout();
    m_currentUser.reset();
    notify();
}

QCoro::Task<void> TaveloProvider::signOutForExit()
{
    if (!m_currentUser)
        co_return;
    // Unlike logout(), this clears the user first, emits no changed() and waits for the backup, so
    // a caller that awaits it can hold the exit until the copy has ended.
    m_currentUser.reset();
    if (m_backups->backupOnLogout())
        co_await m_backups->backupAfterLogout();
}

bool TaveloProvider::hasPermission(const QString& key) const
{
    if (!m_currentUser)
        return false;
    if (isAdministratorRole(m_currentUser->role))
        return true;
    // The first entry whose key equals the role decides; a role of " Caja " is looked up as
    // "caja". A role with no entry gets nothing.
    const QString role = m_currentUser->role.trimmed().toLower();
    for (const RolePermissionModel& entry : m_rolePermissions) {
        if (entry.roleKey.toLower() == role)
            return UserAccess::flagOf(entry, key);
    }
    return false;
}

QCoro::Task<void> TaveloProvider::setUserPassword(QString userId, QString password)
{
    if (password.isEmpty())
        throw std::invalid_argument("La contraseña no puede estar vacía.");
    const QString hash = co_await QtConcurrent::run(&PasswordHash::hash, password);
    auto write = databaseJob(
        [userId, hash](const QSqlDatabase& db) { return Queries::setUserPasswordHash(db, userId, hash); });
    QPointer<TaveloProvider> self(this);
    const int changed = co_await write;
    // Zero rows changed means the id matched no user; throwing here keeps that id out of
    // m_usersWithPassword.
    if (changed == 0)
        throw DatabaseError(QStringLiteral("El usuario no existe."));
    if (self)
        m_usersWithPassword.insert(userId);
}

QCoro::Task<bool> TaveloProvider::hasAdministratorPassword()
{
    // Asks the database, not the lists in memory, and stops at the first active administrator with
    // a hash. An inactive one with a password beside an active one without gives false.
    auto check = databaseJob([](const QSqlDatabase& db) {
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
