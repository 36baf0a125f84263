/*
 * Turns the user's choice of image files into stored copies: the chooser runs on the calling
 * thread, storeCopies runs on a worker, and the coroutine waits for it without blocking the event
 * loop. A failure is logged here and reaches the caller as an empty list, not as an exception.
 */
#include "screens/rooms/RoomPhotoPicker.h"

#include "core/platform/LogCategories.h"
#include "providers/RoomPhotos.h"

#include <QDebug>
#include <QFileDialog>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>

namespace RoomPhotoPicker {

namespace {
QStringList chooseWithDialog(QWidget* parent, const QString& title)
{
    return QFileDialog::getOpenFileNames(parent, title, QString(),
                                         QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif "
                                                        "*.tiff *.heic *.PNG *.JPG *.JPEG)"));
}
} // namespace

QCoro::Task<QStringList> pickRoomImages(QWidget* parent, Chooser choose)
{
    const QString title = QStringLiteral("Seleccionar Fotos de la Habitación");
    const QStringList chosen = choose ? choose(parent, title) : chooseWithDialog(parent, title);
    if (chosen.isEmpty())
        co_return QStringList();
    // Errors are caught on the worker: a QFuture would hand back only an anonymous exception.
    struct Outcome {
        QStringList stored;
        QString error;
    };
    // The worker holds its own copy of the path list, so it does not depend on the coroutine's
    // locals.
    QFuture<Outcome> copies = QtConcurrent::run([chosen] {
        try {
            return Outcome{RoomPhotos::storeCopies(chosen), QString()};
        } catch (const std::exception& error) {
            return Outcome{QStringList(), QString::fromUtf8(error.what())};
        }
    });
    co_await copies;
    // The future has finished by now, so result() does not block.
    const Outcome outcome = copies.result();
    if (outcome.error.isEmpty())
        co_return outcome.stored;
    qCWarning(lcUi()).noquote() << QStringLiteral("Error al seleccionar fotos de habitación: ") + outcome.error;
    co_return QStringList();
}

} // namespace RoomPhotoPicker
