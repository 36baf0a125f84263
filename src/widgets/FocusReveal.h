#pragma once

class QObject;
class QWidget;

// Keeps the keyboard focus in sight. A scroll area shows the widget that Tab moves to only while
// the focus moves inside it; entering one from outside (from the sidebar into a section, from the
// header onto a dashboard row) would leave the focused widget below the visible part.
namespace FocusReveal {

// Scrolls every scroll area around `widget` so that it shows.
void reveal(QWidget* widget);

// From now on, for as long as `owner` lives, a widget that Tab or Backtab focuses anywhere in the
// application is revealed.
void watch(QObject* owner);

} // namespace FocusReveal
