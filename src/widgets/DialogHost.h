#pragma once

class QWidget;

namespace DialogHost {

// The program's main window seen from any widget in it, or from a dialog opened over it: the
// parent for dialogs and the home of the message bar, both of which outlive a section screen.
QWidget* mainWindow(QWidget* from);

} // namespace DialogHost
