#pragma once

#include "core/theme/Icons.h"

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small building blocks shared by the front-desk screens (dashboard, directories, rooms), so
// that titles, chips, tags and search boxes look the same everywhere. Colours come from the
// application palette (theme) or the status colours of ShellPalette.
namespace FrontDeskUi {

QLabel* title(const QString& text, QWidget* parent, int pixelSize = 22);
QLabel* subtitle(const QString& text, QWidget* parent, int pixelSize = 13);
// Plain text label in a colour; bold when asked.
QLabel* text(const QString& text, QWidget* parent, const QColor& color = {}, int pixelSize = 13, bool bold = false);
QPushButton* filledButton(const QString& text, Icons::Icon icon, QWidget* parent, const QColor& fill = {});
QPushButton* outlinedButton(const QString& text, Icons::Icon icon, QWidget* parent, const QColor& color = {});
// A flat text link ("Ver todas →").
QPushButton* linkButton(const QString& text, QWidget* parent);
// An icon-only button; `name` is its tooltip and accessible name.
QPushButton* iconButton(Icons::Icon icon, const QString& name, QWidget* parent, const QColor& color = {});
// A choice chip: checkable, emerald with a white label while checked.
QPushButton* chip(const QString& text, bool selected, QWidget* parent);
// A chip's new label (a count changed), with the room for it in bold.
void setChipText(QPushButton* chip, const QString& text);
// A small pill with tinted background and a coloured label.
QLabel* tag(const QString& text, const QColor& color, QWidget* parent);
QFrame* card(QWidget* parent);
QFrame* divider(QWidget* parent);
// A search box with a search icon and a clear action ("clearSearch") shown only while the box
// holds text. The clear action empties the box (which emits textChanged).
QLineEdit* searchBox(const QString& hint, QWidget* parent);
// The muted grey of secondary texts in the current theme.
QColor muted(const QWidget* widget);

} // namespace FrontDeskUi
