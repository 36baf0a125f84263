#include "widgets/DialogTitleRow.h"

#include "core/theme/ShellPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

QHBoxLayout* makeDialogTitleRow(QWidget* owner, Icons::Icon icon, const QString& title)
{
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* iconLabel = new QLabel(owner);
    iconLabel->setObjectName(QStringLiteral("titleIcon"));
    iconLabel->setFixedSize(40, 40);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setPixmap(Icons::pixmap(icon, ShellPalette::rose(), 22, owner->devicePixelRatioF()));
    titleRow->addWidget(iconLabel);
    auto* titleLabel = new QLabel(title, owner);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleRow->addWidget(titleLabel, 1);
    return titleRow;
}
