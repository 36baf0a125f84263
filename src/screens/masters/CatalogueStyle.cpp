#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "widgets/ChipWidth.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

QLabel* CatalogueStyle::badge(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("badge"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border: 1px solid %3; "
                                        "border-radius: 8px; padding: 2px 8px; font-size: 11px; font-weight: 600; }")
                             .arg(ShellPalette::css(color), ShellPalette::css(ShellPalette::withAlpha(color, 30)),
                                  ShellPalette::css(ShellPalette::withAlpha(color, 80))));
    return label;
}

QLabel* CatalogueStyle::iconTile(Icons::Icon icon, const QColor& color, int size, QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(icon, color, size * 11 / 20, tile->devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: %2px; }")
                            .arg(ShellPalette::css(ShellPalette::withAlpha(color, 36)))
                            .arg(size / 4));
    return tile;
}

QToolButton* CatalogueStyle::iconButton(Icons::Icon icon, const QColor& color, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Icons::icon(icon, color));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* CatalogueStyle::mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ShellPalette::css(ShellPalette::secondaryText())));
    return label;
}

QWidget* CatalogueStyle::divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

QPushButton* CatalogueStyle::chip(const QString& text, ChipTone tone, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("chip"));
    // The theme draws chips (shape, selection, focus ring) by these properties.
    button->setProperty("chip", true);
    if (tone == ChipTone::Amber)
        button->setProperty("chipTone", QStringLiteral("amber"));
    else if (tone == ChipTone::Rose)
        button->setProperty("chipTone", QStringLiteral("rose"));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    ChipWidth::reserveBoldLabel(button, 0, ChipWidth::kPadding);
    // The style sheet draws a checked label bold but places it by the regular font's width, which
    // cuts a long label beside an icon: the button's own font turns bold with it.
    QObject::connect(button, &QPushButton::toggled, button, [button](bool checked) {
        QFont font = button->font();
        font.setWeight(checked ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
    });
    return button;
}

QWidget* CatalogueStyle::radioChoice(QRadioButton* radio, const QString& subtitle, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    radio->setParent(block);
    layout->addWidget(radio);
    QLabel* note = mutedLabel(subtitle, block);
    note->setContentsMargins(24, 0, 0, 0);
    note->setWordWrap(true);
    layout->addWidget(note);
    return block;
}

Icons::Icon CatalogueStyle::planIcon(PlanIcon icon)
{
    switch (icon) {
    case PlanIcon::AllInclusive:
        return Icons::Icon::AllInclusive;
    case PlanIcon::Restaurant:
        return Icons::Icon::Restaurant;
    case PlanIcon::BreakfastCup:
        return Icons::Icon::FreeBreakfast;
    case PlanIcon::CocktailGlass:
        return Icons::Icon::LocalBar;
    case PlanIcon::BeachUmbrella:
        return Icons::Icon::BeachAccess;
    case PlanIcon::Heart:
        return Icons::Icon::Favorite;
    case PlanIcon::PartyPopper:
        return Icons::Icon::Celebration;
    case PlanIcon::Spa:
        return Icons::Icon::Spa;
    case PlanIcon::Pool:
        return Icons::Icon::Pool;
    case PlanIcon::RoomServiceBell:
        return Icons::Icon::RoomService;
    case PlanIcon::HotelBed:
        break;
    }
    return Icons::Icon::Bed;
}

QWidget* CatalogueStyle::twoLines(const QString& top, const QString& bottom, const QString& name, int width,
                                  Qt::Alignment alignment, const QColor& topColor)
{
    auto* column = new QWidget;
    column->setFixedWidth(width);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* first = new QLabel(top, column);
    first->setObjectName(name + QStringLiteral("Top"));
    first->setTextFormat(Qt::PlainText);
    first->setAlignment(alignment);
    QFont bold = first->font();
    bold.setBold(true);
    first->setFont(bold);
    if (topColor.isValid())
        first->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ShellPalette::css(topColor)));
    layout->addWidget(first);
    QLabel* second = mutedLabel(bottom, column);
    second->setObjectName(name + QStringLiteral("Bottom"));
    second->setAlignment(alignment);
    layout->addWidget(second);
    return column;
}
