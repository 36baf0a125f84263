#pragma once

#include "core/theme/Icons.h"

#include <QString>

class QLayout;
class QToolButton;
class QWidget;

// Small pieces shared by the help desk's list, form and conversation.
namespace SupportKit {

// An icon-only button whose accessible name and tooltip are `name`.
QToolButton* iconButton(Icons::Icon icon, const QString& name, QWidget* parent, const char* objectName);
// Empties a layout, hiding and deleting its widgets.
void clearLayout(QLayout* layout);

} // namespace SupportKit
