#pragma once

class QAbstractButton;
class QDialog;

// Keys of a form dialog: Enter in a field moves to the next field and never presses a button the
// user has not focused, so a stray Enter saves nothing; Ctrl+Enter presses the form's primary
// button; a focused button still answers Enter and Space itself.
namespace FormKeys {

void install(QDialog* dialog, QAbstractButton* primary);

} // namespace FormKeys
