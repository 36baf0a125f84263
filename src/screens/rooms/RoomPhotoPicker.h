#pragma once

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Lets the user choose image files and copies each into the room photo folder (off the UI
// thread). Answers the stored paths in the chosen order; empty when nothing was chosen or when
// anything failed (logged as "Error al seleccionar fotos de habitación: …").
namespace RoomPhotoPicker {

// The file chooser: answers the chosen files' paths, empty when cancelled. Empty: the desktop's
// file dialog.
using Chooser = std::function<QStringList(QWidget* parent, const QString& title)>;

QCoro::Task<QStringList> pickRoomImages(QWidget* parent, Chooser choose = {});

} // namespace RoomPhotoPicker
