#pragma once

#include "core/theme/Icons.h"

#include <QString>

class QHBoxLayout;
class QWidget;

// The rose icon tile and the wrapping title that head the delete dialogs. The owner's style
// sheet styles the #titleIcon and #dialogTitle labels.
QHBoxLayout* makeDialogTitleRow(QWidget* owner, Icons::Icon icon, const QString& title);
