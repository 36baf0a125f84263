#pragma once

#include <QString>
#include <stdexcept>

// A failed statement or open. message() is Spanish and fit to show to the user: it never
// carries a statement or the driver's own text. detail() keeps those for the log, and code()
// the SQLite primary result code (0 when the failure did not come from SQLite).
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, QString detail = QString(), int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(std::move(detail)), m_code(code)
    {
    }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    int code() const { return m_code; }

private:
    QString m_message;
    QString m_detail;
    int m_code = 0;
};

// Why the database file could not be opened. The file is left as it was in every case.
enum class DatabaseOpenReason {
    NotADatabase, // the file is not an SQLite database
    Damaged,      // an SQLite file that fails its integrity check or cannot be read through
    ReadOnly,     // the file or its folder cannot be written
    DiskFull,     // no space left to write
    NewerVersion, // made by a newer version of the program
    Unreadable,   // the file cannot be read (permissions)
    Busy,         // another program holds a lock on it; sound, and usable once that lock is gone
    NoLock,       // the single-instance lock cannot be made in the data folder (read-only, full)
    Unloadable,   // opened, but its data could not be read whole (a bad row, a failed statement)
    FileLost,     // replaced, removed or made read-only while the program used it
    Missing,      // missing or empty while backups of it (or its journal) exist: nothing is made in its place
    Other,
};

struct DatabaseOpenFailure {
    DatabaseOpenReason reason = DatabaseOpenReason::Other;
    QString path;
    QString detail; // for the log only
    // The open could not leave the file as it found it: its journal stays beside it, and holds what
    // puts the file back the next time SQLite opens it.
    bool journalLeft = false;
    // With too little room on the disk: what is free and what the open needs, for the user (empty
    // otherwise).
    QString spaceNeeded;
    // What exactly stands in the way, for the user, where the reason alone would not say it (a
    // folder where the journal goes, a link to nothing, the damaged value the load found, with its
    // table, row and column): a whole sentence shown in place of the reason's (empty otherwise).
    QString cause;

    // The reason in Spanish, one sentence, for the user.
    static QString reasonText(DatabaseOpenReason reason);
    // Whether restoring a backup over the file could help: only when the file cannot be read as
    // this program's data (damaged, not a database of ours, rows that cannot be read, lost).
    static bool restoreMayHelp(DatabaseOpenReason reason);
};

// Thrown by every request for the connection while the file cannot be opened.
class DatabaseOpenError : public DatabaseError {
public:
    explicit DatabaseOpenError(DatabaseOpenFailure failure)
        : DatabaseError(QStringLiteral("No se puede abrir la base de datos %1: %2")
                            .arg(failure.path, failure.cause.isEmpty()
                                                   ? DatabaseOpenFailure::reasonText(failure.reason)
                                                   : failure.cause),
                        failure.detail),
          m_failure(std::move(failure))
    {
    }
    const DatabaseOpenFailure& failure() const { return m_failure; }

private:
    DatabaseOpenFailure m_failure;
};

namespace DatabaseErrors {
// The Spanish text for a failed statement with SQLite result code `code` (primary or extended);
// `driverText`, the driver's own message, tells which rule refused a row when the code does not.
QString userText(int code, const QString& driverText = QString());
// The open-failure reason for an SQLite result code met while opening or preparing the file.
DatabaseOpenReason openReason(int code);
// Whether a statement failed because the database file went from under the program while it
// ran (replaced, removed, made read-only): nothing the request did, and nothing a retry mends
// until the file is put right. Such a failure reaches the database page and the API answers 503.
bool fileLost(int code);
bool fileLost(const std::exception& error);
// Whether SQLite found the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB), or the database refused the
// request because it was found so: nothing more is written to it, and the API answers 503.
bool damaged(int code);
bool damaged(const std::exception& error);
// Whether a write failed for want of room (a full disk or quota, a file-size limit): a
// DatabaseError or DatabaseOpenError whose code is SQLITE_FULL or whose reason is DiskFull.
bool diskFull(const std::exception& error);
// The SQLite result code that stands for a failed file operation's errno (SQLITE_FULL for a full
// disk, SQLITE_READONLY for a refused write, SQLITE_IOERR otherwise).
int codeOfErrno(int error);
// A failed file operation's errno in Spanish, lower case, without a final stop.
QString fileErrorText(int error);
} // namespace DatabaseErrors
