#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// A database file as it lies on disk with what SQLite keeps beside it, and the names this program
// gives its own temporary files. Worker side or anywhere no connection of ours is open on the file.
namespace DatabaseFiles {

// The rollback journal and the write-ahead log beside a database file.
QString journalOf(const QString& path);
QString walOf(const QString& path);
// Whether a non-empty journal or write-ahead log lies beside the file: what it holds belongs to
// the file, and a copy of the file alone is not the file.
bool hasPendingSidecar(const QString& path);

// Whether `name` (a file name, without its folder) is one this program gives a temporary file of
// its own: a backup being written (".partial-<hex>", and its journal), a copy being made
// (".part-<hex>"), a restore being put in place (".restore-<hex>") or a file being looked at
// (".check-<hex>"), of the live database or of a backup.
bool isOwnTemporaryName(const QString& name);

// Copies `from` to `to` (which must not exist) as SQLite reads it: a journal or write-ahead log
// beside `from` is copied too and played back into `to`, so `to` ends as one plain file. `from` and
// what lies beside it are only read. Throws DatabaseError (`to` and its side files removed).
void copySettled(const QString& from, const QString& to);

// Runs `look` on a read-only connection to the file as SQLite reads it. With a journal or
// write-ahead log beside it, the file and that are first copied into a private folder beside the
// file and played back there, so that nothing of the file is rolled back, checkpointed or removed
// before the caller knows what it is. Throws what `look` throws, or DatabaseError (with SQLite's
// code) when the file cannot be opened or the copy cannot be made. `connectOptions` are added to
// the driver's read-only option (a busy time-out).
void readSettled(const QString& path, const QString& connectOptions,
                 const std::function<void(const QSqlDatabase&)>& look);

} // namespace DatabaseFiles
