#pragma once

#include "core/theme/Icons.h"

#include <QPalette>

#include <functional>

class QAbstractButton;
class QWidget;

// Icons drawn in the colour of the text around them. An icon is a picture in one colour, so a
// switch between the light and the dark theme would leave it in the old text colour (light grey
// on a white page); these draw it again whenever the widget's palette changes.
namespace TextIcon {

// Calls `draw` now and again after every palette change of `widget`, for as long as it lives.
// A second call for the same widget replaces the first.
void follow(QWidget* widget, std::function<void()> draw);

// Gives `button` the icon in its own text colour (`role` of its palette), kept so.
void set(QAbstractButton* button, Icons::Icon icon, QPalette::ColorRole role = QPalette::WindowText);

} // namespace TextIcon
