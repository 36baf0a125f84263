#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <optional>

namespace SettingsTestSupport {

inline void forgetSecrets()
{
    for (const QString& key : CredentialStore::secretKeys())
        syncAwait(testDatabase().credentials().remove(key));
}

inline std::optional<QString> storedSecret(const QString& key)
{
    return syncAwait(testDatabase().credentials().lookup(key));
}

// The app_settings row of a key as the live database holds it.
inline std::optional<QString> tableValue(const QString& key)
{
    return syncAwait(testDatabase().run([key](QSqlDatabase& db) -> std::optional<QString> {
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {key});
        if (!query.next())
            return std::nullopt;
        return query.value(0).toString();
    }));
}

inline void execLive(const QString& sql, const QVariantList& binds = {})
{
    syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { Sql::exec(db, sql, binds); }));
}

// Runs statements on a database file through a connection of its own (not the live one).
template <typename F> auto withFile(const QString& path, F fn)
{
    const QString name = QStringLiteral("settings-test-") + QUuid::createUuid().toString(QUuid::Id128);
    struct Remover {
        QString name;
        ~Remover() { QSqlDatabase::removeDatabase(name); }
    } remover{name};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open())
        throw DatabaseError(QStringLiteral("cannot open ") + path);
    struct Closer {
        QSqlDatabase& db;
        ~Closer() { db.close(); }
    } closer{db};
    return fn(db);
}

inline std::optional<QString> settingInFile(const QString& path, const QString& key)
{
    return withFile(path, [&key](QSqlDatabase& db) -> std::optional<QString> {
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {key});
        if (!query.next())
            return std::nullopt;
        return query.value(0).toString();
    });
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// Every entry under a folder, recursively, to see that nothing was left behind.
inline QStringList entriesUnder(const QString& folder)
{
    QStringList names;
    const QDir root(folder);
    const QFileInfoList infos = root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        names << root.relativeFilePath(info.absoluteFilePath());
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : entriesUnder(info.absoluteFilePath()))
                names << root.relativeFilePath(QDir(info.absoluteFilePath()).filePath(inner));
        }
    }
    names.sort();
    return names;
}

} // namespace SettingsTestSupport
