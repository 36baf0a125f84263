#pragma once

#include <QString>

class QDialog;
class QWidget;

// The message bar at the bottom of the main window. It belongs to the window, not to a screen
// or dialog, so it stays up while the dialog that showed it closes and the section is rebuilt.
// A new message replaces the one shown. Each message is announced to assistive technology as an
// alert, and stays, unless the caller says otherwise, long enough to be read (kReadingTime).
namespace MessageBar {

enum class Tone { Success, Error, Info, Warning }; // green, red, blue, amber

// Six seconds, and more for a long text (up to fifteen).
constexpr int kReadingTime = -1;

void show(QWidget* anyWidgetInWindow, const QString& text, Tone tone, int durationMs = kReadingTime);
// The same bar at the bottom of a dialog that stays open (the reservation file): a message on the
// window under it would be covered by the dialog. It goes with the dialog.
void showOnDialog(QDialog* dialog, const QString& text, Tone tone, int durationMs = kReadingTime);
// The text shown now in that window (a dialog's own bar first), or empty.
QString currentText(QWidget* anyWidgetInWindow);

} // namespace MessageBar
