#pragma once

#include "providers/SettingsChoice.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Small builders shared by the tabs of the settings console. Every editor writes straight into
// the field of the console's edit state that it is bound to, so switching tabs loses nothing.
namespace SettingsFormKit {

// The text with every '&' doubled, for labels and buttons that would read it as a shortcut mark.
QString literal(const QString& text);

// A card frame (themed through the card=true property) with a vertical layout.
QFrame* card(QWidget* parent, QVBoxLayout** layout);
// A scrolling page whose inner column is returned through `column`.
QScrollArea* scrollingPage(QWidget* parent, QVBoxLayout** column);
// Fills `tab` with a scrolling page holding one card; answers the card's column (its parent
// widget is the card) and gives the page's column through `page`.
QVBoxLayout* cardPage(QWidget* tab, QVBoxLayout** page);
// A bold heading with an optional explanatory line under it.
QWidget* heading(const QString& title, const QString& line, QWidget* parent, int titleSize = 16);
QFrame* divider(QWidget* parent);
// A heading with its line, and `action` at the right of its first line.
QBoxLayout* headingWithAction(const QString& title, const QString& line, QWidget* action, QWidget* parent);
QPushButton* filledButton(const QString& text, QWidget* parent);

// A labelled single-line field bound to `target`, with a hint and a message line under it.
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(const QString& label, const QString& hint, QString* target, QWidget* parent);
    QLineEdit* editor() const { return m_edit; }
    // Shows `message` under the field; an empty text hides it. Editing the field hides it too.
    void setError(const QString& message);
    QString error() const;
    // Hides the typed text, with an eye button that shows it again.
    void makeSecret();
    void setPrefix(const QString& prefix);
    void setSuffix(const QString& suffix);
    // Replaces the text (and the bound field).
    void setText(const QString& text);

private:
    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_error;
    QBoxLayout* m_row;
};

// A labelled multi-line field bound to `target`.
class TextArea : public QWidget {
    Q_OBJECT
public:
    TextArea(const QString& label, const QString& hint, QString* target, int lines, QWidget* parent);
    QPlainTextEdit* editor() const { return m_edit; }
    // Puts `widget` at the right end of the caption's line.
    void addHeaderWidget(QWidget* widget);

private:
    QPlainTextEdit* m_edit;
    QBoxLayout* m_head;
};

// A switch with a title and an optional text, bound to `target`; `onToggled` runs after the
// bound flag changed.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const QString& text, bool* target, QWidget* parent,
              std::function<void(bool)> onToggled = {});
    QCheckBox* box() const { return m_box; }

private:
    QCheckBox* m_box;
};

// Lays the given widgets side by side, sharing the width equally.
QWidget* row(std::initializer_list<QWidget*> widgets, QWidget* parent);

using Choice = SettingsChoice;
// A drop-down of `choices` showing `*target` (nothing selected when it is none of them); a
// choice writes its value into `*target`.
QComboBox* choiceBox(const QList<Choice>& choices, QString* target, const QString& name, QWidget* parent);
// `field` under a caption.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent);
// A grey explanatory line that wraps.
QLabel* note(const QString& text, QWidget* parent);

// Awaits a store saver with `button` held busy; when it completes and `owner` is still shown, the
// green `successText` (4 s). A failed write is logged and, while `owner` exists, shown in red on
// the window's message bar with the store's reason; nothing was stored then.
QCoro::Task<void> saveAndReport(QWidget* owner, QPushButton* button, QCoro::Task<void> save, QString successText);
// The red message of a failed save: "Error al guardar <what>: <the error's text>" (6 s), and the
// log line. `owner` may be null (then only the log).
void reportFailure(QWidget* owner, const QString& what, const std::exception& error);

// A modal question over the main window; true when the confirming button was pressed.
QCoro::Task<bool> confirm(QWidget* from, QString title, QString text, QString warning, QString confirmText,
                          bool destructive);

} // namespace SettingsFormKit
