#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's icon and product logo, drawn as vector images and rendered at the sizes the
// screens ask for.
namespace Branding {

QString appIconPath(); // ":/images/app_icon.svg"
QString logoPath();    // ":/images/velmora_logo.svg"

// The application icon for windows and the task bar; a null icon when the image is missing.
QIcon appIcon();
// The icon as a square of `size` logical pixels with corners of `radius`.
QPixmap appIconPixmap(int size, int radius, qreal devicePixelRatio = 1.0);
// The product logo `height` logical pixels high, its width following the drawing.
// `ink`, when valid, takes the place of the logo's white (its V and its name), for a light background.
QPixmap logoPixmap(int height, qreal devicePixelRatio = 1.0, const QColor& ink = QColor());

// The installed version as shown to users, "v1.2.6 (Build 36)".
QString versionLabel();

} // namespace Branding
