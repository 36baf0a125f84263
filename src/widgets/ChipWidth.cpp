#include "widgets/ChipWidth.h"

#include <QFontMetrics>
#include <QPushButton>

namespace ChipWidth {

void reserveBoldLabel(QPushButton* button, int pixelSize)
{
    QFont bold = button->font();
    if (pixelSize > 0)
        bold.setPixelSize(pixelSize);
    bold.setWeight(QFont::DemiBold);
    const QString shown = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(shown) + 2 * 12 + 2 + 8);
}

} // namespace ChipWidth
