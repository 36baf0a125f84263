#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/AppPaths.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogFile.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTest>

#include <optional>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HardeningSupport {

inline QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The permission bits of a file or folder, as `ls -l` shows them (0700, 0600 …).
inline int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// How the database file is spoiled before the program opens it.
enum class Spoil { TextFile, Truncated, NewerVersion, ReadOnlyFolder, FolderAsJournal };

// Writes a sound database through the program (then closes it), so that it can be spoiled.
inline void makeSoundDatabase()
{
    syncAwait(testDatabase().database());
    syncAwait(testDatabase().close());
}

inline void setUserVersion(const QString& path, int version)
{
    const QString name = QStringLiteral("hardening-version");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            Sql::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Makes the data folder and the file read-only, with a database to open them through. Tests run
// as root here, and root writes through permission bits, so that database then opens the file
// read-only, as SQLite does by itself for an ordinary user.
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const QString& folder, const QString& file)
        : m_folder(folder), m_file(file),
          m_database(testDatabase().credentials(), AppDatabase::Options{::geteuid() == 0 ? QStringLiteral("QSQLITE_OPEN_READONLY") : QString(), {}})
    {
        ::chmod(QFile::encodeName(file).constData(), 0400);
        ::chmod(QFile::encodeName(folder).constData(), 0500);
    }
    ~ReadOnlyFolder() { lift(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    AppDatabase& database() { return m_database; }

    // Closes the database and gives the folder and the file their usual modes back; the database
    // object stays for whoever still holds it.
    void lift()
    {
        syncAwait(m_database.close());
        ::chmod(QFile::encodeName(m_folder).constData(), 0700);
        ::chmod(QFile::encodeName(m_file).constData(), 0600);
    }

private:
    QString m_folder;
    QString m_file;
    AppDatabase m_database;
};

// Spoils the live database as `spoil` says; answers the file's content hash afterwards.
inline QByteArray spoilDatabase(Spoil spoil)
{
    const QString path = AppDatabase::getDatabasePath();
    switch (spoil) {
    case Spoil::TextFile:
        writeFile(path, QByteArray("Lista de huéspedes\nAna;Pérez\n"));
        break;
    case Spoil::Truncated: {
        makeSoundDatabase();
        QByteArray whole = readFile(path);
        QByteArray cut = whole.left(whole.size() / 2);
        cut.replace(4096, 4096, QByteArray(4096, '\x5a'));
        writeFile(path, cut);
        break;
    }
    case Spoil::NewerVersion:
        makeSoundDatabase();
        setUserVersion(path, 99);
        break;
    case Spoil::ReadOnlyFolder:
        makeSoundDatabase();
        break;
    case Spoil::FolderAsJournal:
        makeSoundDatabase();
        QDir().mkpath(path + QStringLiteral("-journal"));
        break;
    }
    return sha256(path);
}

inline bool journalLeftBehind()
{
    const QString path = AppDatabase::getDatabasePath();
    return QFile::exists(path + QStringLiteral("-journal")) || QFile::exists(path + QStringLiteral("-wal"));
}

// Leaves at `target` a copy of the database `source` with the hot journal of `update` beside it,
// as a program killed in the middle of that write leaves it: the file itself holds some of the new
// pages, and SQLite plays the journal back into the same data as `source`, which stays as it was.
// Answers false when it could not be made.
inline bool copyWithHotJournal(const QString& source, const QString& target,
                               const char* update = "UPDATE app_settings SET value = hex(randomblob(300)); "
                                                    "UPDATE guests SET first_name = hex(randomblob(300)); "
                                                    "UPDATE rooms SET name = hex(randomblob(300));")
{
    const QString work = target + QStringLiteral(".work");
    QFile::remove(work);
    if (!QFile::copy(source, work))
        return false;
    sqlite3* db = nullptr;
    // A tiny cache makes the changed pages reach the file before the transaction ends.
    bool made = sqlite3_open(QFile::encodeName(work).constData(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, update, nullptr, nullptr, nullptr) == SQLITE_OK &&
                QFileInfo(work + QStringLiteral("-journal")).size() > 0;
    if (made) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        made = QFile::copy(work, target) && QFile::copy(work + QStringLiteral("-journal"), target + QStringLiteral("-journal"));
    }
    if (db) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QFile::remove(work);
    QFile::remove(work + QStringLiteral("-journal"));
    return made;
}

// velmora.log in the data folder, written as the program writes it, for as long as this lives.
class ProgramLog {
public:
    ProgramLog() : m_path(QDir(AppPaths::appDataDir()).filePath(QStringLiteral("velmora.log")))
    {
        QDir().mkpath(AppPaths::appDataDir());
        LogFile::install(m_path);
    }
    ~ProgramLog() { LogFile::uninstall(); }
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;
    QString text() const { return QString::fromUtf8(readFile(m_path)); }

private:
    QString m_path;
};

// Why the database refuses to open, or nothing when it opens.
inline std::optional<DatabaseOpenFailure> openFailure(AppDatabase& database = testDatabase())
{
    try {
        syncAwait(database.database());
    } catch (const DatabaseOpenError& error) {
        return error.failure();
    }
    return std::nullopt;
}

} // namespace HardeningSupport
