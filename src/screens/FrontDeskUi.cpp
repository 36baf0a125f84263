#include "screens/FrontDeskUi.h"

#include "core/theme/ShellPalette.h"
#include "widgets/ChipWidth.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace FrontDeskUi {

namespace {
void setPixelFont(QWidget* widget, int pixelSize, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    widget->setFont(font);
}

// A chip's label size, in its style sheet and in the width kept for it.
constexpr int kChipFontPx = 12;
} // namespace

QColor muted(const QWidget* widget)
{
    return widget ? widget->palette().color(QPalette::PlaceholderText) : ShellPalette::secondaryText();
}

QLabel* title(const QString& content, QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setPixelFont(label, pixelSize, true);
    return label;
}

QLabel* subtitle(const QString& content, QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setPixelFont(label, pixelSize, false);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::css(muted(parent))));
    return label;
}

QLabel* text(const QString& content, QWidget* parent, const QColor& color, int pixelSize, bool bold)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    setPixelFont(label, pixelSize, bold);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::css(color)));
    return label;
}

QPushButton* filledButton(const QString& content, Icons::Icon icon, QWidget* parent, const QColor& fill)
{
    auto* button = new QPushButton(Icons::icon(icon, Qt::white), content, parent);
    button->setProperty("variant", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    if (fill.isValid()) {
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; }")
                                  .arg(ShellPalette::css(fill)));
    }
    return button;
}

QPushButton* outlinedButton(const QString& content, Icons::Icon icon, QWidget* parent, const QColor& color)
{
    const QColor tone = color.isValid() ? color : parent->palette().color(QPalette::ButtonText);
    auto* button = new QPushButton(Icons::icon(icon, tone), content, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (color.isValid()) {
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }")
                                  .arg(ShellPalette::css(color)));
    }
    return button;
}

QPushButton* linkButton(const QString& content, QWidget* parent)
{
    auto* button = new QPushButton(content, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; color: %1; "
                                         "font-weight: 600; background: transparent; }")
                              .arg(ShellPalette::css(ShellPalette::emerald())));
    return button;
}

QPushButton* iconButton(Icons::Icon icon, const QString& name, QWidget* parent, const QColor& color)
{
    const QColor tone = color.isValid() ? color : muted(parent);
    auto* button = new QPushButton(Icons::icon(icon, tone), QString(), parent);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; border-radius: 17px; }"));
    return button;
}

QPushButton* chip(const QString& content, bool selected, QWidget* parent)
{
    auto* button = new QPushButton(content, parent);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setCursor(Qt::PointingHandCursor);
    // The theme draws the chip (shape, selection, focus ring); only its label is smaller here.
    button->setProperty("chip", true);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: %1px; }").arg(kChipFontPx));
    ChipWidth::reserveBoldLabel(button, kChipFontPx, ChipWidth::kPadding);
    return button;
}

void setChipText(QPushButton* chip, const QString& text)
{
    chip->setText(text);
    ChipWidth::reserveBoldLabel(chip, kChipFontPx, ChipWidth::kPadding);
}

QLabel* tag(const QString& content, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border: 1px solid %3; "
                                        "border-radius: 8px; padding: 1px 7px; font-size: 11px; "
                                        "font-weight: 600; }")
                             .arg(ShellPalette::css(color), ShellPalette::css(ShellPalette::withAlpha(color, 35)),
                                  ShellPalette::css(ShellPalette::withAlpha(color, 90))));
    return label;
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    return frame;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

QLineEdit* searchBox(const QString& hint, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setPlaceholderText(hint);
    box->setAccessibleName(hint);
    QAction* search = box->addAction(Icons::icon(Icons::Icon::Search, muted(parent)), QLineEdit::LeadingPosition);
    // The magnifier's button takes its name from the action.
    search->setText(QStringLiteral("Buscar"));
    auto* clear = box->addAction(Icons::icon(Icons::Icon::Close, muted(parent)), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setText(QStringLiteral("Limpiar búsqueda"));
    clear->setToolTip(QStringLiteral("Limpiar búsqueda"));
    clear->setVisible(false);
    QObject::connect(box, &QLineEdit::textChanged, clear, [clear](const QString& value) {
        clear->setVisible(!value.isEmpty());
    });
    QObject::connect(clear, &QAction::triggered, box, [box] { box->clear(); });
    return box;
}

} // namespace FrontDeskUi
