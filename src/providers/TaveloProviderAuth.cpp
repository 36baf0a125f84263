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
    const UserModel user = *match;

    QPointer<TaveloProvider> self(this);
    auto read = databaseJob([id = user.id](const QSqlDatabase& db) { return Queries::getUserPasswordHash(db, id); });
    const std::optional<QString> hash = co_await read;
    if (!hash || hash->isEmpty())
        co_return false;
    const bool verified = co_await QtConcurrent::run(&PasswordHash::verify, *hash, password);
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
    if (m_backupOnLogout)
        backupAfterLogout();
    m_currentUser.reset();
    notify();
}

QCoro::Task<void> TaveloProvider::signOutForExit()
{
    if (!m_currentUser)
        co_return;
    m_currentUser.reset();
    if (m_backupOnLogout)
        co_await backupAfterLogout();
}

QCoro::Task<void> TaveloProvider::backupAfterLogout()
{
    QPointer<TaveloProvider> self(this);
    try {
        co_await m_db.createDatabaseBackup(QStringLiteral("logout"));
        if (self)
            co_await refreshBackups();
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Auto backup on logout error: ") +
                                              QString::fromUtf8(error.what());
    }
}

bool TaveloProvider::hasPermission(const QString& key) const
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

QCoro::Task<void> TaveloProvider::setUserPassword(QString userId, QString password)
{
    if (password.isEmpty())
        throw std::invalid_argument("La contraseña no puede estar vacía.");
    const QString hash = co_await QtConcurrent::run(&PasswordHash::hash, password);
    auto write = databaseJob(
        [userId, hash](const QSqlDatabase& db) { return Queries::setUserPasswordHash(db, userId, hash); });
    QPointer<TaveloProvider> self(this);
    const int changed = co_await write;
    if (changed == 0)
        throw DatabaseError(QStringLiteral("El usuario no existe."));
    if (self)
        m_usersWithPassword.insert(userId);
}

QCoro::Task<bool> TaveloProvider::hasAdministratorPassword()
{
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

QCoro::Task<QString> TaveloProvider::ensureAiBotApiToken()
{
    const QString key = QStringLiteral("ai_bot_api_token");
    const QString stored = m_settings.value(key).trimmed();
    if (!stored.isEmpty())
        co_return stored;
    if (!m_generatedBotToken.isEmpty()) {
        // A reload read the settings before this session's token was saved.
        m_settings.insert(key, m_generatedBotToken);
        co_return m_generatedBotToken;
    }
    if (m_botTokenSave.isRunning())
        co_return co_await m_botTokenSave;

    auto promise = std::make_shared<QPromise<QString>>();
    m_botTokenSave = promise->future();
    promise->start();
    QPointer<TaveloProvider> self(this);
    QString token;
    try {
        // A token is made only when the credential store itself answers that it holds none. A
        // store that is locked or does not answer throws here, and nothing is generated, so a
        // token stored there is never overwritten.
        const std::optional<QString> held = co_await CredentialStore::instance().lookup(key);
        if (!self) {
            promise->finish();
            co_return QString();
        }
        if (held && !held->trimmed().isEmpty()) {
            token = held->trimmed();
        } else {
            token = PasswordHash::randomHex(32);
            co_await m_db.saveSetting(key, token);
        }
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
        throw;
    }
    promise->addResult(token);
    promise->finish();
    if (self) {
        m_generatedBotToken = token;
        m_settings.insert(key, token);
    }
    co_return token;
}
