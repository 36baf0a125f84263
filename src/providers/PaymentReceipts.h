#pragma once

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
// Copies the picked file into folder() (created when missing) under fileNameFor(); answers the new
// file's full path. Throws std::runtime_error when the file cannot be copied.
QString storeCopy(const QString& pickedFilePath, const QString& reservationCode);

} // namespace PaymentReceipts
