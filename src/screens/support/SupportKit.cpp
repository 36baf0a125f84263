#include "screens/support/SupportKit.h"

#include "core/theme/ShellPalette.h"

#include <QLayout>
#include <QToolButton>

namespace SupportKit {

QToolButton* iconButton(Icons::Icon icon, const QString& name, QWidget* parent, const char* objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(Icons::icon(icon, ShellPalette::secondaryText()));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace SupportKit
