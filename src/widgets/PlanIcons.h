#pragma once

#include "models/PlanModel.h"

#include <QColor>
#include <QPixmap>

// The glyphs of the lodging plans, bundled as SVG resources drawn in one colour.
namespace PlanIcons {

QString resourcePath(PlanIcon icon);
QPixmap pixmap(PlanIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

} // namespace PlanIcons
