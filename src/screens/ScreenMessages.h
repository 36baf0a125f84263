#pragma once

#include <QString>

class QWidget;

// The short result message at the bottom of the window of the front-desk screens.
namespace ScreenMessages {

enum class Tone { Success, Error, Info, Warning };

void show(QWidget* anyWidgetInWindow, const QString& text, Tone tone, int durationMs = 3000);
// The text shown now in that window, empty when none.
QString currentText(QWidget* anyWidgetInWindow);

} // namespace ScreenMessages
