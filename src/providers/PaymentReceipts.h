#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Payment receipt files live in the payment_receipts folder of the application data. Names are
// built here from our own values only, and every stored path must lie inside that folder.
namespace PaymentReceipts {

// The folder's full path (not created here).
QString folder();
// True when `path`, with every link resolved, lies inside folder().
bool isInside(const QString& path);
// "comprobante_<code>_<epoch ms>.<extension>": the extension is what follows the last "." of the
// picked file's own name (never of a folder on its path); characters other than letters, digits,
// "-" and "_" are replaced in the code and dropped from the extension. No "." when none is left.
QString fileNameFor(const QString& reservationCode, const QString& pickedFilePath, qint64 epochMs);
// What the WhatsApp bot may keep of images that contacts send: at most these bytes and files for
// one contact's receipts and for the whole folder. Files are never deleted: beyond a cap an image
// is not saved.
struct Quota {
    qint64 perContactBytes = 16 * 1024 * 1024;
    qint64 folderBytes = 256 * 1024 * 1024;
    qint64 perContactFiles = 64;
    qint64 folderFiles = 4096;
};
// What the folder holds, in all and for each contact (by the digits of "comprobante_<digits>_..."):
// counted by one scan, then kept up to date by the writer, so that no image needs a scan.
struct Tally {
    struct Count {
        qint64 bytes = 0;
        qint64 files = 0;
    };
    Count folder;
    QHash<QString, Count> contacts;
    // A file of that name and size came into the folder.
    void add(const QString& fileName, qint64 bytes);
};
// Counts folder()'s files; empty when there is no folder. Reads the whole folder: run it off the
// user-interface thread.
Tally scanTally();
// The outcome of keeping an image: its path, or which cap refused it (nothing written then).
struct BotReceipt {
    enum class Refused { None, ContactFull, FolderFull };
    QString path;
    Refused refused = Refused::None;
};
// Writes `bytes` as "comprobante_<digits>_<epoch ms>.jpg" into folder() (created 0700 when
// missing), the file 0600 from its creation, within the quota as `tally` counts the folder, and
// adds the file to the tally. Throws std::runtime_error when the folder or the file cannot be
// written.
BotReceipt storeBotImage(const QByteArray& bytes, const QString& phoneDigits, const Quota& quota, Tally& tally);
// Copies the picked file into folder() (created when missing) under fileNameFor(); answers the new
// file's full path. Throws std::runtime_error when the file cannot be copied.
QString storeCopy(const QString& pickedFilePath, const QString& reservationCode);

} // namespace PaymentReceipts
