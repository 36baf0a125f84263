#include "widgets/ChipWidth.h"

#include <QFontMetrics>
#include <QPushButton>

namespace ChipWidth {

void reserveBoldLabel(QPushButton* button, int pixelSize, int padding)
{
    QFont bold = button->font();
    if (pixelSize > 0)
        bold.setPixelSize(pixelSize);
    bold.setWeight(QFont::DemiBold);
    const QString shown = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(shown) + 2 * padding + 2 + 4);
}

} // namespace ChipWidth
