#pragma once

class QAbstractButton;
class QDialog;

// Keys of a form dialog, one rule for every form: Enter in a field moves to the next field (a
// multi-line field keeps Enter for its new line) and never presses a button the user has not
// focused, so a stray Enter saves nothing; Ctrl+Enter presses the form's primary button from any
// field; no button is the default; the form opens with the focus in its first field unless it
// placed the focus itself. Escape (or the window's close) on a form whose fields differ from how
// it opened asks before the typed data is thrown away.
namespace FormKeys {

void install(QDialog* dialog, QAbstractButton* primary);

// True when a field of the dialog no longer holds what it held when the dialog was first shown.
bool hasEdits(const QDialog* dialog);

} // namespace FormKeys
