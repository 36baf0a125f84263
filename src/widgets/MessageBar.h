#pragma once

#include <QString>

class QDialog;
class QWidget;

// The message bar at the bottom of the main window. It belongs to the window, not to a screen
// or dialog, so it stays up while the dialog that showed it closes and the section is rebuilt.
// A new message replaces the one shown.
namespace MessageBar {

enum class Tone { Success, Error, Info, Warning }; // green, red, blue, amber

void show(QWidget* anyWidgetInWindow, const QString& text, Tone tone, int durationMs = 3000);
// The same bar at the bottom of a dialog that stays open (the reservation file): a message on the
// window under it would be covered by the dialog. It goes with the dialog.
void showOnDialog(QDialog* dialog, const QString& text, Tone tone, int durationMs = 3000);
// The text shown now in that window (a dialog's own bar first), or empty.
QString currentText(QWidget* anyWidgetInWindow);

} // namespace MessageBar
