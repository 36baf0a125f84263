#pragma once

#include "core/theme/Icons.h"
#include "models/PlanModel.h"

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

// Small pieces shared by the catalogue screens: pills, icon tiles and icon buttons, coloured
// from the palette tokens.
namespace CatalogueStyle {

// A rounded pill with the text in `color` on a light tint of it.
QLabel* badge(const QString& text, const QColor& color, QWidget* parent = nullptr);
// A square tile with the icon in `color` on a tint of it.
QLabel* iconTile(Icons::Icon icon, const QColor& color, int size, QWidget* parent = nullptr);
// An icon-only button; the tooltip is also its accessible name.
QToolButton* iconButton(Icons::Icon icon, const QColor& color, const QString& tooltip, QWidget* parent = nullptr);
// A grey secondary text label.
QLabel* mutedLabel(const QString& text, QWidget* parent = nullptr);
// The fill of a selected chip: the theme's primary colour or an accent.
enum class ChipTone { Primary, Amber, Rose };
// A checkable pill button (weekday chips, season chips, filters), filled in `tone` when selected.
QPushButton* chip(const QString& text, ChipTone tone, QWidget* parent = nullptr);
// A radio with a grey subtitle under it, as one block.
QWidget* radioChoice(QRadioButton* radio, const QString& subtitle, QWidget* parent = nullptr);
// The picture of a plan's glyph.
Icons::Icon planIcon(PlanIcon icon);
// A fixed-width column of two lines: a bold top line (in `topColor` when valid) over a grey one.
// The labels are named <name>Top and <name>Bottom.
QWidget* twoLines(const QString& top, const QString& bottom, const QString& name, int width,
                  Qt::Alignment alignment = Qt::AlignLeft, const QColor& topColor = QColor());
// A thin horizontal divider of the theme.
QWidget* divider(QWidget* parent = nullptr);

} // namespace CatalogueStyle
