#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

// A disk fault on a database file, as tests lay it: one page overwritten in place.
namespace FileDamage {

// Overwrites the root page of `index` with bytes SQLite cannot read as a page; with `keepTime`, the
// file's time of change is set back to what it was, as a fault below the file system leaves it.
// Answers false when it could not.
inline bool spoilIndexRoot(const QString& path, const char* index, bool keepTime)
{
    sqlite3* db = nullptr;
    qint64 root = 0;
    qint64 pageSize = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                   "WHERE type = 'index' AND name = ?", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, index, -1, SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                root = sqlite3_column_int64(statement, 0);
                pageSize = sqlite3_column_int64(statement, 1);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    if (root < 2 || pageSize <= 0)
        return false;
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((root - 1) * pageSize) ||
        file.write(QByteArray(int(pageSize), '\xff')) != pageSize)
        return false;
    file.close();
    if (!keepTime)
        return true;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A write of another program: a connection that had read the file reads its pages afresh.
inline bool writeFromAnotherProgram(const QString& path)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, "CREATE TABLE other_program (x); DROP TABLE other_program;", nullptr, nullptr,
                                   nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

} // namespace FileDamage
