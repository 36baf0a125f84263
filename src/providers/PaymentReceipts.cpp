/*
 * Names, stores and counts payment receipt files in one folder. storeCopy() copies a file the user
 * picked, while storeBotImage() writes received bytes under a quota; both put a millisecond stamp
 * in the name and move to the next stamp when it is taken. The quota is judged by a Tally, not by
 * the disk, so the tally must be filled, as scanTally() does, before the first image is stored.
 * Contacts are recognised from file names alone, which ties contactOf() to the name format used
 * when writing.
 */
#include "providers/PaymentReceipts.h"

#include "core/platform/AppPaths.h"
#include "models/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace PaymentReceipts {

namespace {

bool isPlainAscii(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// One character out for each one in: "AB/7 x" becomes "AB_7_x", so no separator or dot survives.
QString safeCode(const QString& code)
{
    QString result;
    for (const QChar c : code)
        result += (isPlainAscii(c) || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    return result;
}

QString safeExtension(const QString& pickedFilePath)
{
    const QString name = QFileInfo(pickedFilePath).fileName();
    // The last dot counts and unfit characters are dropped: "foto.v2.p-n g" gives "png".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    QString result;
    for (const QChar c : name.mid(dot + 1)) {
        if (isPlainAscii(c))
            result += c;
    }
    return result;
}

// The path with every link in its existing part resolved; the part that does not exist yet is
// appended as written. Empty for a dangling link.
QString resolvedPath(const QString& path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.exists()) {
            QString base = info.canonicalFilePath();
            // Names were gathered from the end of the path upwards, so they go back in reverse:
            // for /d/a/b where only /d exists, missing is [b, a] and /a/b is appended.
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                base += QLatin1Char('/') + *it;
            return base;
        }
        // exists() follows links, so a link whose target is gone lands here. Walking on would
        // treat it as a plain missing name, although a write could go where it points.
        if (info.isSymLink())
            return QString();
        missing << info.fileName();
        const QString parent = info.absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    return QString();
}

// The contact a receipt's file name names: what follows "comprobante_" up to the next "_"; empty
// for a name of another shape.
QString contactOf(const QString& fileName)
{
    static const QString lead = QStringLiteral("comprobante_");
    if (!fileName.startsWith(lead))
        return QString();
    // "comprobante_123_456.jpg" gives "123"; without a second "_" the answer is empty.
    const qsizetype end = fileName.indexOf(QLatin1Char('_'), lead.size());
    return end < 0 ? QString() : fileName.mid(lead.size(), end - lead.size());
}

} // namespace

void Tally::add(const QString& fileName, qint64 bytes)
{
    folder.bytes += bytes;
    ++folder.files;
    const QString contact = contactOf(fileName);
    if (contact.isEmpty())
        return;
    Count& count = contacts[contact];
    count.bytes += bytes;
    ++count.files;
}

Tally scanTally()
{
    Tally tally;
    QDirIterator files(folder(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        tally.add(file.fileName(), file.size());
    }
    return tally;
}

QString folder()
{
    return AppPaths::inAppData(QStringLiteral("payment_receipts"));
}

bool isInside(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Links are resolved first: a link inside the folder that leads elsewhere is not inside.
    const QString root = resolvedPath(folder());
    // The folder is resolved too, so it still matches when it is itself reached through a link. A
    // path that cannot be resolved counts as outside.
    const QString target = resolvedPath(path);
    return !root.isEmpty() && !target.isEmpty() && AppPaths::isInside(target, root);
}

QString fileNameFor(const QString& reservationCode, const QString& pickedFilePath, qint64 epochMs)
{
    QString name =
        QStringLiteral("comprobante_") + safeCode(reservationCode) + QLatin1Char('_') + QString::number(epochMs);
    const QString extension = safeExtension(pickedFilePath);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

QString storeCopy(const QString& pickedFilePath, const QString& reservationCode)
{
    const QString target = folder();
    if (!AppPaths::ensurePrivateDir(target))
        throw std::runtime_error("No se pudo crear la carpeta de comprobantes de pago.");
    if (!QFileInfo(pickedFilePath).isFile())
        throw std::runtime_error("El archivo del comprobante seleccionado no existe.");

    qint64 stamp = Clock::now().toMSecsSinceEpoch();
    QString destination = QDir(target).filePath(fileNameFor(reservationCode, pickedFilePath, stamp));
    // Two receipts within one millisecond: take the next free stamp rather than overwrite.
    while (QFileInfo::exists(destination))
        destination = QDir(target).filePath(fileNameFor(reservationCode, pickedFilePath, ++stamp));
    // isInside() can judge a file that does not exist yet because resolvedPath() appends the
    // missing tail. QFile::copy refuses an existing destination, so a file created since the loop
    // leads to the throw, not to an overwrite.
    if (!isInside(destination) || !QFile::copy(pickedFilePath, destination))
        throw std::runtime_error("No se pudo copiar el comprobante de pago.");
    AppPaths::makePrivateFile(destination);
    return destination;
}

BotReceipt storeBotImage(const QByteArray& bytes, const QString& phoneDigits, const Quota& quota, Tally& tally)
{
    const QString target = folder();
    if (!AppPaths::ensurePrivateDir(target))
        throw std::runtime_error("no se pudo crear la carpeta de comprobantes");
    const QString prefix = QStringLiteral("comprobante_") + phoneDigits + QLatin1Char('_');
    // value() gives zero counts for an unknown contact. The key matches what Tally::add() records
    // only if phoneDigits holds no "_", where contactOf() stops.
    const Tally::Count contact = tally.contacts.value(phoneDigits);
    BotReceipt receipt;
    // Reaching a cap exactly is allowed: with 64 files permitted, 63 + 1 passes and 64 + 1 is
    // refused. When both caps are exceeded, ContactFull is the answer.
    if (contact.bytes + bytes.size() > quota.perContactBytes || contact.files + 1 > quota.perContactFiles) {
        receipt.refused = BotReceipt::Refused::ContactFull;
        return receipt;
    }
    if (tally.folder.bytes + bytes.size() > quota.folderBytes || tally.folder.files + 1 > quota.folderFiles) {
        receipt.refused = BotReceipt::Refused::FolderFull;
        return receipt;
    }
    qint64 stamp = Clock::now().toMSecsSinceEpoch();
    QString path;
    QFile out;
    // Two images within one millisecond: the next free stamp, never an existing file.
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        path = QDir(target).filePath(prefix + QString::number(stamp) + QStringLiteral(".jpg"));
        out.setFileName(path);
        // NewOnly checks and creates in one step. Failing with the path present means the name is
        // taken, so the next stamp is tried; failing without it is a real error and throws at
        // once.
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            break;
        if (!QFileInfo::exists(path))
            throw std::runtime_error(out.errorString().toStdString());
    }
    if (!out.isOpen())
        throw std::runtime_error("no se pudo crear el archivo del comprobante");
    // write() may only fill QFile's buffer, so flush() is needed to notice a full disk. The
    // message is saved before close(), which resets it.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        const std::string why = out.errorString().toStdString();
        out.close();
        QFile::remove(path); // our own partial file, never a stored receipt
        throw std::runtime_error(why);
    }
    out.close();
    // Counted only after the write succeeded, so a failed image uses up no quota.
    tally.add(QFileInfo(path).fileName(), bytes.size());
    receipt.path = path;
    return receipt;
}

} // namespace PaymentReceipts
