#pragma once

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Lets the user choose image files and copies each into the room photo folder (off the UI
// thread). Answers the stored paths in the chosen order; empty when nothing was chosen or when
// anything failed (logged as "Error al seleccionar fotos de habitación: …").
namespace RoomPhotoPicker {

QCoro::Task<QStringList> pickRoomImages(QWidget* parent);

// The file chooser (tests replace it): answers the chosen files' paths, empty when cancelled.
using Chooser = std::function<QStringList(QWidget* parent, const QString& title)>;
void setChooser(Chooser chooser);
void resetChooser();

} // namespace RoomPhotoPicker
