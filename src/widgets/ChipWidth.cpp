#include "widgets/ChipWidth.h"

#include <QFontMetrics>
#include <QPushButton>

namespace ChipWidth {

void reserveBoldLabel(QPushButton* button, int pixelSize, int padding)
{
    // The style sheets in force may change the font: measure the one the chip will be drawn in.
    button->ensurePolished();
    QFont bold = button->font();
    if (pixelSize > 0)
        bold.setPixelSize(pixelSize);
    bold.setWeight(QFont::DemiBold);
    const QString shown = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(shown) + 2 * padding + 2 + 4);
}

} // namespace ChipWidth
