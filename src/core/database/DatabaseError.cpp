/*
 * Translates SQLite result codes, errno values and caught exceptions into Spanish sentences,
 * open-failure reasons and yes/no answers. Codes are cut to their low byte before they are
 * compared, except where a refused row needs the extended code to tell which rule it broke.
 * codeOfErrno() brings file errors into the same set of codes, so the functions that take a code
 * serve them as well. The tests on exceptions judge a DatabaseOpenError by its reason and any
 * other DatabaseError by its code.
 */
#include "core/database/DatabaseError.h"

#include <cerrno>

namespace {
// SQLite primary result codes (the low byte of an extended code).
enum : int {
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoError = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kConstraint = 19,
    kNotADatabase = 26,
};
} // namespace

// The sentences start in lower case because DatabaseOpenError puts them after "No se puede abrir
// la base de datos …:". It uses them only when the failure has no cause text of its own.
QString DatabaseOpenFailure::reasonText(DatabaseOpenReason reason)
{
    switch (reason) {
    case DatabaseOpenReason::NotADatabase:
        return QStringLiteral("el archivo no es una base de datos de Velmora.");
    case DatabaseOpenReason::Damaged:
        return QStringLiteral("la base de datos está dañada.");
    case DatabaseOpenReason::ReadOnly:
        return QStringLiteral("la carpeta de datos o el archivo son de solo lectura; no se puede guardar nada.");
    case DatabaseOpenReason::DiskFull:
        return QStringLiteral("el disco está lleno.");
    case DatabaseOpenReason::NewerVersion:
        return QStringLiteral("el archivo fue creado por una versión más reciente del programa.");
    case DatabaseOpenReason::Unreadable:
        return QStringLiteral("no hay permiso para leer el archivo.");
    case DatabaseOpenReason::Busy:
        return QStringLiteral("otro programa la está usando en este momento; ciérrelo o espere un momento e "
                              "inténtelo de nuevo.");
    case DatabaseOpenReason::NoLock:
        return QStringLiteral("no se puede escribir en la carpeta de datos (solo lectura o disco lleno); no se "
                              "puede guardar nada.");
    case DatabaseOpenReason::Unloadable:
        return QStringLiteral("no se pudieron leer todos los datos (un registro dañado o un error de la base de "
                              "datos); no se muestra nada incompleto. El detalle quedó en el registro.");
    case DatabaseOpenReason::FileLost:
        return QStringLiteral("el archivo fue reemplazado, eliminado o quedó de solo lectura mientras el programa lo "
                              "usaba; el último cambio no se guardó. Vuelva a ponerlo en su sitio y pulse "
                              "«Reintentar».");
    case DatabaseOpenReason::Missing:
        return QStringLiteral("el archivo no existe o está vacío, y quedan datos que una base de datos nueva dejaría "
                              "atrás (respaldos, copias apartadas de la base de datos o su diario); no se ha creado "
                              "una base de datos nueva en su lugar. Vuelva a poner el archivo en su sitio y pulse "
                              "«Reintentar», o restaure un respaldo si lo hay.");
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new reason without a sentence. Other shares the closing return.
    case DatabaseOpenReason::Other:
        break;
    }
    return QStringLiteral("ocurrió un error inesperado al prepararla; el detalle quedó en el registro.");
}

bool DatabaseOpenFailure::restoreMayHelp(DatabaseOpenReason reason)
{
    // Only a file that cannot be read as this program's data: a sound file that is busy, read-only,
    // on a full disk or of a newer version is not mended by putting a backup in its place.
    switch (reason) {
    case DatabaseOpenReason::NotADatabase:
    case DatabaseOpenReason::Damaged:
    case DatabaseOpenReason::Unloadable:
    case DatabaseOpenReason::Missing:
        return true;
    // A reason added to the enum answers false until it is listed above.
    default:
        break;
    }
    return false;
}

namespace DatabaseErrors {

namespace {
// Which rule refused a row: the extended result code when the driver passes it, else the words
// of SQLite's own message (never shown, only read).
QString constraintText(int code, const QString& driverText)
{
    // All three carry 19 in their low byte, for example 2067 & 0xff = 19, which is how userText()
    // gets here while the full code is still at hand.
    enum : int { kNotNull = 1299, kPrimaryKey = 1555, kUnique = 2067 };
    // When the driver passes only the primary code 19, neither number matches and the English
    // message decides.
    const bool unique = code == kUnique || code == kPrimaryKey ||
                        driverText.contains(QLatin1String("UNIQUE constraint failed")) ||
                        driverText.contains(QLatin1String("PRIMARY KEY constraint failed"));
    const bool missing = code == kNotNull || driverText.contains(QLatin1String("NOT NULL constraint failed"));
    if (unique)
        return QStringLiteral("No se guardó: ya existe otro registro con ese dato, que debe ser único.");
    if (missing)
        return QStringLiteral("No se guardó: falta un dato obligatorio.");
    // A check, a reference to a missing row or a trigger that aborts.
    return QStringLiteral("No se guardó: la base de datos rechazó el cambio por una de sus reglas.");
}
} // namespace

// Masking makes extended and primary codes share a sentence: 2067 and 19 both reach the constraint
// case. Code 0, used for failures that did not come from SQLite, gets the general sentence at the
// end.
QString userText(int code, const QString& driverText)
{
    switch (code & 0xff) {
    case kReadOnly:
    case kCantOpen:
        return QStringLiteral("No se pudo guardar: la base de datos es de solo lectura.");
    case kFull:
        return QStringLiteral("No se pudo guardar: el disco está lleno.");
    case kCorrupt:
    case kNotADatabase:
        return QStringLiteral("La base de datos está dañada.");
    case kBusy:
    case kLocked:
        return QStringLiteral("La base de datos está ocupada; inténtelo de nuevo.");
    case kConstraint:
        // The code goes on unmasked, since constraintText() compares extended values.
        return constraintText(code, driverText);
    case kIoError:
        return QStringLiteral("No se pudo leer o escribir el archivo de la base de datos.");
    default:
        break;
    }
    return QStringLiteral("Error de la base de datos; el detalle quedó en el registro.");
}

// Covers only the reasons an SQLite code can express; NewerVersion, Missing, FileLost and the like
// never come from here. Codes without a case, a constraint failure among them, become Other.
DatabaseOpenReason openReason(int code)
{
    switch (code & 0xff) {
    case kReadOnly:
    case kCantOpen:
        return DatabaseOpenReason::ReadOnly;
    case kFull:
        return DatabaseOpenReason::DiskFull;
    case kCorrupt:
    // While opening, a read or write error counts as damage, whereas userText() gives it a
    // sentence of its own and damaged(int) answers false for it.
    case kIoError:
        return DatabaseOpenReason::Damaged;
    case kNotADatabase:
        return DatabaseOpenReason::NotADatabase;
    case kBusy:
    case kLocked:
        return DatabaseOpenReason::Busy;
    default:
        break;
    }
    return DatabaseOpenReason::Other;
}

// The extended code for a moved file is 1032, and 1032 & 0xff = 8, so it falls under kReadOnly.
bool fileLost(int code)
{
    // A file opened for writing that no longer takes a write: it was made read-only, or SQLite
    // found it moved or unlinked (READONLY_DBMOVED), or its folder no longer lets the journal in.
    switch (code & 0xff) {
    case kReadOnly:
    case kCantOpen:
        return true;
    default:
        break;
    }
    return false;
}

// DatabaseOpenError is tested first because it is also a DatabaseError, and its constructor passes
// no code: code() would be 0 and the answer always false. A ReadOnly reason does not count, as the
// file was then never usable for writing. Exceptions of other types give false.
bool fileLost(const std::exception& error)
{
    if (const auto* open = dynamic_cast<const DatabaseOpenError*>(&error))
        return open->failure().reason == DatabaseOpenReason::FileLost;
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return database && fileLost(database->code());
}

// An I/O error is left out: the code alone does not say that the content of the file is bad.
bool damaged(int code)
{
    return (code & 0xff) == kCorrupt || (code & 0xff) == kNotADatabase;
}

// For a refused open only these two reasons count. Unloadable and Missing do not, although
// restoreMayHelp() answers true for them.
bool damaged(const std::exception& error)
{
    if (const auto* open = dynamic_cast<const DatabaseOpenError*>(&error))
        return open->failure().reason == DatabaseOpenReason::Damaged ||
               open->failure().reason == DatabaseOpenReason::NotADatabase;
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return database && damaged(database->code());
}

// Goes by the reason or the code, not by the text: a NoLock failure gives false even though its
// sentence mentions a full disk.
bool diskFull(const std::exception& error)
{
    if (const auto* open = dynamic_cast<const DatabaseOpenError*>(&error))
        return open->failure().reason == DatabaseOpenReason::DiskFull;
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    // The cast yields null for an exception that is not a DatabaseError, so the pointer is tested
    // before the code is read.
    return database && (database->code() & 0xff) == kFull;
}

// Returns primary codes, which pass unchanged through the 0xff mask elsewhere. ENOSPC becomes 13,
// for which userText() says the disk is full; EROFS becomes 8, which fileLost() answers with true.
// Call it only after a failure, since 0 also comes out as kIoError.
int codeOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    // A used-up quota and a file-size limit count as a full disk: in each case the write found no
    // room.
    case EDQUOT:
    case EFBIG:
        return kFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return kReadOnly;
    default:
        break;
    }
    return kIoError;
}

// Finer than codeOfErrno(): a refused permission and a read-only disk get different texts here but
// the same code there, and a missing or already existing file is named instead of being a plain
// I/O error.
QString fileErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("el disco está lleno");
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso para escribir ahí");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENOENT:
        return QStringLiteral("el archivo no existe");
    case EEXIST:
        return QStringLiteral("ya existe un archivo con ese nombre");
    // open() with O_NOFOLLOW reports ELOOP when the last part of the path is a symbolic link.
    case ELOOP:
        return QStringLiteral("el nombre es un enlace simbólico");
    default:
        break;
    }
    return QStringLiteral("error de lectura o escritura del disco");
}

} // namespace DatabaseErrors
