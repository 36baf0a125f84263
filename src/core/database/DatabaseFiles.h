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

// The temporary files this program makes, each named after the file it stands for:
// "<file>.<mark>-<32 lowercase hex digits>".
enum class Temporary {
    Partial, // a backup being written, in the backups folder
    Part,    // a copy being made beside the live database (the copy a restore keeps aside)
    Restore, // a backup being put in place of the live database
};
// A new temporary name for `path` (a path, in the folder of `path`).
QString temporaryName(const QString& path, Temporary kind);

// The two folders the program writes its temporary files in.
enum class Folder { Data, Backups };
// Whether `name` (a file name, without its folder) is exactly one this program gives a temporary
// file of its own in `folder`, or SQLite's journal, log or shared memory beside one: in the data
// folder only the live database's copies and restores, in the backups folder only backups being
// written under a name the program gives a backup. Nothing else is ours to remove.
bool isOwnTemporaryName(const QString& name, Folder folder);

// Copies the bytes of `from` into a new private file `to` (0600; made, never opened through a
// link); answers the system's error number, 0 when done (ENOSPC on a full disk).
int copyBytes(const QString& from, const QString& to);

// Copies `from` to `to` (which must not exist) as SQLite reads it: a journal or write-ahead log
// beside `from` is copied too and played back into `to`, so `to` ends as one plain file. `from` and
// what lies beside it are only read. Throws DatabaseError (`to` and its side files removed).
void copySettled(const QString& from, const QString& to);

// Runs `look` on a read-only connection to the file as SQLite would read it once its journal were
// rolled back or its write-ahead log read in, without writing anything anywhere: the file and what
// lies beside it are only read (no journal is played back, no log checkpointed, no side file made),
// and nothing is copied. Throws what `look` throws, or DatabaseError (with SQLite's code) when the
// file cannot be opened. `connectOptions` are added to the read-only options (a busy time-out).
void readSettled(const QString& path, const QString& connectOptions,
                 const std::function<void(const QSqlDatabase&)>& look);

} // namespace DatabaseFiles
