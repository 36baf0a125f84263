#pragma once

#include <QString>

#include <optional>

class QColor;
class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces the reservation file's dialogs share: a title row with its close button, captioned
// fields and the red line under a field that failed its check.
namespace FrontDeskForm {

// Title, an optional subtitle under it and a close button that rejects the dialog.
QHBoxLayout* header(QDialog* dialog, const QString& title, const QString& subtitle = QString(),
                    QLabel** subtitleLabel = nullptr);
// The caption, the field under it and, when given, the field's error line. The caption is the
// field's accessible name.
QVBoxLayout* captioned(const QString& caption, QWidget* field, QLabel* error = nullptr);
// A hidden red line for a field's message.
QLabel* errorLine(QWidget* parent, const QString& objectName);
// Shows the message, or hides the line for an empty one.
void setError(QLabel* line, const QString& message);
// A small rounded tag in the colour's tint; with `maxWidth` the text is cut with an ellipsis to fit
// and the whole text stays in its tooltip and accessible name.
QLabel* chip(const QString& text, const QColor& color, QWidget* parent, int maxWidth = 0);
// A bold label, its font scaled by `scale`.
QLabel* boldLabel(const QString& text, QWidget* parent, double scale = 1.0);
// The text trimmed, or none when nothing is left: blank optional fields are stored as NULL.
std::optional<QString> optionalText(const QString& text);
// A thin horizontal line.
QWidget* divider(QWidget* parent);

} // namespace FrontDeskForm
