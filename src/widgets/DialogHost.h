#pragma once

class QDialog;
class QScrollArea;
class QWidget;

namespace DialogHost {

// The program's main window seen from any widget in it, or from a dialog opened over it: the
// parent for dialogs and the home of the message bar, both of which outlive a section screen.
QWidget* mainWindow(QWidget* from);

// Sizes a dialog whose body scrolls as tall as the body needs, at most `percent` of its main
// window's height (the body scrolls only beyond that), instead of the scroll area's small default.
void fitScrollingBody(QDialog* dialog, QScrollArea* scroll, int percent = 85);

// Moves a shown dialog, frame included, to the centre of its parent's window (the main window
// for a dialog without a parent), kept on the screen. Qt's own placement guesses the size of a
// window frame it cannot see and leaves tall dialogs stuck to the top of the screen.
void centreOnParent(QDialog* dialog);

// A form dialog already open over `window` (a second invocation of an action, which assistive
// technology can send past a modal dialog) is raised and answers true: the caller opens no other.
bool raiseOpenForm(QWidget* window);

// Centres every dialog of the application on its parent's window each time it opens (see
// centreOnParent), through one filter on the application that lives as long as `owner`.
void centreDialogsWhenShown(QObject* owner);

} // namespace DialogHost
