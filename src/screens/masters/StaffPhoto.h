#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// Staff photos are referenced where the user chose them. They are decoded here only, with
// QImageReader; a missing or undecodable file counts as no photo.
namespace StaffPhoto {

// The photo scaled to a square of `size` pixels, or a null pixmap.
QPixmap load(const std::optional<QString>& path, int size);
// The first letter of the first name in upper case, "P" for an empty name.
QString initial(const QString& firstName);
// A round avatar: the photo, else the initial on a tinted disc.
QLabel* avatar(const std::optional<QString>& path, const QString& firstName, int size, QWidget* parent = nullptr);

} // namespace StaffPhoto
