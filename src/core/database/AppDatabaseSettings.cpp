/*
 * Keeps application settings in two places chosen by key: secret keys go through the credential
 * store, the others are rows of app_settings. Each getter and saver first awaits
 * moveLegacySecrets(), which carries secrets still lying in the table over to the store, so the
 * rest of the method can treat the store as their home. Table work is packed into a lambda that
 * owns copies of its data and is awaited through run(). Two flags on the object keep that move
 * from running twice at once and from being tried again after the store has failed.
 */
#include "core/database/AppDatabase.h"

#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"
#include "models/RowReader.h"

#include <QDebug>
#include <QStringList>

#include <exception>
#include <utility>
#include <vector>

namespace {

// Builds the inside of an IN list: 3 gives "?, ?, ?". A count of 0 gives an empty string, and
// SQLite accepts IN () as matching nothing.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Keeps the order of the list, since each value binds to the question mark at the same position.
QVariantList asBinds(const QStringList& values)
{
    QVariantList binds;
    for (const QString& value : values)
        binds << value;
    return binds;
}

// Rows of secret-bearing keys that an earlier version wrote in clear.
QMap<QString, QString> legacySecretRows(const QSqlDatabase& db)
{
    const QStringList& keys = CredentialStore::secretKeys();
    QSqlQuery query = Sql::exec(
        db, QStringLiteral("SELECT key, value FROM app_settings WHERE key IN (%1)").arg(placeholders(keys.size())),
        asBinds(keys));
    QMap<QString, QString> rows;
    while (query.next())
        rows.insert(query.value(0).toString(), query.value(1).toString());
    return rows;
}

// Opens no transaction itself, so a caller that needs the deletions to stand or fall with other
// changes must open one, as saveMultipleSettings does. A key without a row is no error.
void deleteRows(const QSqlDatabase& db, const QStringList& keys)
{
    for (const QString& key : keys)
        Sql::exec(db, QStringLiteral("DELETE FROM app_settings WHERE key = ?"), {key});
}

// Each write sets is_synced back to 0, even when the value is unchanged.
void replaceRow(const QSqlDatabase& db, const QString& key, const QString& value, const QString& stamp)
{
    Sql::exec(db,
              QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at, is_synced) "
                             "VALUES (?, ?, ?, 0)"),
              {key, value, stamp});
}

} // namespace

// Jobs handed to run() from a coroutine are named variables: GCC 12 destroys a lambda temporary
// inside a co_await expression twice.

QCoro::Task<std::optional<QString>> AppDatabase::getSetting(QString key)
{
    co_await moveLegacySecrets();
    if (CredentialStore::isSecretKey(key)) {
        std::optional<QString> secret = co_await m_credentials.read(key);
        // With nothing in the store the lookup falls through to the table, where a secret whose
        // move was deferred may still lie.
        if (secret)
            co_return secret;
    }
    auto job = [key](QSqlDatabase& db) -> std::optional<QString> {
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT value FROM app_settings WHERE key = ? LIMIT 1"), {key});
        // No row gives nullopt, which a caller can tell apart from a row holding an empty string.
        if (!query.next())
            return std::nullopt;
        return query.value(0).toString();
    };
    co_return co_await run(std::move(job));
}

QCoro::Task<void> AppDatabase::saveSetting(QString key, QString value)
{
    co_await moveLegacySecrets();
    if (CredentialStore::isSecretKey(key)) {
        // The store is written before the row is deleted: if the write throws, the old row is
        // still there.
        co_await m_credentials.write(key, value);
        auto job = [key](QSqlDatabase& db) { deleteRows(db, {key}); };
        co_await run(std::move(job));
        co_return;
    }
    const QString stamp = Clock::nowIso();
    auto job = [key, value, stamp](QSqlDatabase& db) { replaceRow(db, key, value, stamp); };
    co_await run(std::move(job));
}

// Secrets are written one by one first, then all rows go in a single transaction. If anything
// throws, the secrets already written are put back and the first exception is rethrown.
QCoro::Task<void> AppDatabase::saveMultipleSettings(QMap<QString, QString> settings)
{
    co_await moveLegacySecrets();
    const CredentialStore& store = m_credentials;
    QMap<QString, QString> rows;
    QStringList secretKeys;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (CredentialStore::isSecretKey(it.key()))
            secretKeys << it.key();
        else
            rows.insert(it.key(), it.value());
    }

    // What each written secret held before, so a later failure can put it back.
    std::vector<std::pair<QString, std::optional<QString>>> written;
    // A catch block cannot contain co_await, so the exception is kept here and the undoing happens
    // after the handler.
    std::exception_ptr failure;
    try {
        for (const QString& key : std::as_const(secretKeys)) {
            std::optional<QString> previous = co_await store.lookup(key);
            co_await store.write(key, settings.value(key));
            // Recorded only once the write has returned, so the undo touches just the keys this
            // call changed. If the third of three secrets fails, the second and then the first are
            // restored.
            written.emplace_back(key, std::move(previous));
        }
        const QString stamp = Clock::nowIso();
        auto job = [rows, secretKeys, stamp](QSqlDatabase& db) {
            Sql::Transaction transaction(db);
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                replaceRow(db, it.key(), it.value(), stamp);
            // Rows under secret keys go in the same transaction, so no older copy stays in the
            // table beside the store's value.
            deleteRows(db, secretKeys);
            transaction.commit();
        };
        co_await run(std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    for (auto it = written.crbegin(); it != written.crend(); ++it) {
        try {
            // A key that had no earlier value is removed rather than written back empty.
            if (it->second)
                co_await store.write(it->first, *it->second);
            else
                co_await store.remove(it->first);
        } catch (const std::exception&) {
            // A failed restore is logged by key, without the value, and the loop goes on to the
            // remaining secrets.
            qCWarning(lcDatabase()).noquote()
                << "Ajustes: no se pudo devolver" << it->first << "a su valor anterior en el almacén de credenciales";
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QMap<QString, QString>> AppDatabase::getAllSettings()
{
    co_await moveLegacySecrets();
    // The credential store answers over D-Bus: ask it now and read the rows meanwhile.
    auto secretsRead = m_credentials.readAll(CredentialStore::secretKeys());
    auto job = [](QSqlDatabase& db) {
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT key, value FROM app_settings"));
        QMap<QString, QString> all;
        while (query.next()) {
            // Every setting is text: bytes would be read as some text nobody stored.
            const QString key = query.value(0).toString();
            // One such row fails the whole read, with its key in the error, instead of yielding a
            // map that silently lacks a setting.
            if (query.value(1).typeId() == QMetaType::QByteArray)
                throw RecordError::inRow(RecordError(QStringLiteral("Valor dañado en la columna value: no es un texto")),
                                         "app_settings", key);
            all.insert(key, query.value(1).toString());
        }
        return all;
    };
    QMap<QString, QString> settings = co_await run(std::move(job));
    const QMap<QString, QString> secrets = co_await std::move(secretsRead);
    // Secrets are inserted last, so the store's value replaces that of a leftover row with the
    // same key.
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        settings.insert(it.key(), it.value());
    co_return settings;
}

// Copies each leftover secret to the store and then deletes the rows of those that arrived.
// Repeating it is harmless: a row whose deletion failed is found again, its key is already in the
// store, and only the deletion is left to do.
QCoro::Task<void> AppDatabase::moveLegacySecrets()
{
    if (m_legacySecretsDeferred || m_movingLegacySecrets)
        co_return;
    auto find = [](QSqlDatabase& db) { return legacySecretRows(db); };
    const QMap<QString, QString> rows = co_await run(std::move(find));
    // The flag is tested again because run() suspends: another caller may have started the move in
    // the meantime. No co_await stands between this test and setting the flag, so coroutines
    // taking turns on one thread cannot both go on.
    if (rows.isEmpty() || m_movingLegacySecrets)
        co_return;

    m_movingLegacySecrets = true;
    const CredentialStore& store = m_credentials;
    QStringList moved;
    try {
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            // A value already in the store is the one every reader sees; the stale row just goes.
            const std::optional<QString> current = co_await store.lookup(it.key());
            if (!current)
                co_await store.write(it.key(), it.value());
            // Reached only when the store holds a value for the key, which is what allows its row
            // to be deleted below.
            moved << it.key();
        }
    } catch (const CredentialStoreError&) {
        m_legacySecretsDeferred = true;
        // With rows a, b and c and a failure at b, moved holds a, and the warning names b and c.
        QStringList left = rows.keys();
        for (const QString& key : std::as_const(moved))
            left.removeAll(key);
        qCWarning(lcDatabase()).noquote()
            << "Ajustes: no hay un almacén de credenciales disponible; quedan en app_settings"
            << left.join(QStringLiteral(", "));
    }
    std::exception_ptr failure;
    try {
        // Runs after a store failure too, so the secrets that did arrive lose their rows even when
        // the others stay behind.
        if (!moved.isEmpty()) {
            auto job = [moved](QSqlDatabase& db) { deleteRows(db, moved); };
            co_await run(std::move(job));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the rethrow, so a failed deletion does not block later moves.
    m_movingLegacySecrets = false;
    if (failure)
        std::rethrow_exception(failure);
}
