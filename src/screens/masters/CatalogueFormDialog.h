#pragma once

#include <QDialog>
#include <QHash>
#include <qcoro/qcorotask.h>

#include "models/NumberText.h"

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The add and edit dialog of a catalogue: a title line (with a close button where the screen
// has one), the form, and right-aligned "Cancelar" and the primary button at the bottom.
//
// Fields are added with addField(); required text fields are registered with require() and
// checked with requiredValidator only when the primary button is pressed. Then the save action
// runs: it reads the form and answers the store operation's task (build the record before
// returning; do not make it a coroutine lambda). While it runs the primary button is disabled;
// when it completes the dialog closes if it is still open; when it throws, the dialog stays open
// and shows the failure prefix and the error in red on its own message bar.
class CatalogueFormDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString primaryLabel;
        int width = 480;
        bool closeButton = false;
        // The content scrolls, the dialog being at most 85 % of the window's height.
        bool scrolls = false;
    };
    using SaveAction = std::function<QCoro::Task<void>()>;

    CatalogueFormDialog(const Options& options, QWidget* parent);

    // Where the form's rows go.
    QVBoxLayout* form() const { return m_form; }
    // A field block: caption above the editor, a message line below it. Added to `into`, or to
    // the form. Answers the block.
    QWidget* addField(const QString& caption, QWidget* editor, QLayout* into = nullptr);
    // A line edit with its caption; `required` registers it with requiredValidator.
    QLineEdit* addLineField(const QString& caption, const QString& text, const QString& objectName,
                            bool required = false, const QString& hint = QString(), QLayout* into = nullptr);
    // A bold section heading.
    QLabel* addHeading(const QString& text, QLayout* into = nullptr);
    void require(QLineEdit* field);
    // A row of `count` equal columns added to the form, for side-by-side fields.
    QList<QVBoxLayout*> addColumns(int count);

    // A number field read through NumberText::read within `range`: a text that is no number or
    // lies outside the range shows its message under the field and stops the save. An empty
    // optional field reads as the stored value (edit) or `fallback` (add). For an edit it reads
    // the stored value while its text is the one it opened with (a figure the user did not touch
    // is not judged).
    struct NumberField {
        QLineEdit* field = nullptr;
        QString openingText;
        std::optional<double> stored;
        double fallback = 0.0;
        NumberText::Range range;
        double value() const;
    };
    NumberField addNumberField(const QString& caption, const QString& text, const QString& objectName,
                               std::optional<double> stored, double fallback, NumberText::Range range,
                               bool required = false, QLayout* into = nullptr, const QString& hint = QString());
    // Registers a number field built elsewhere in the dialog with its range. While its text is
    // `untouched` it is not judged.
    void checkNumber(QLineEdit* field, const NumberText::Range& range,
                     const std::optional<QString>& untouched = std::nullopt);

    void setSaveAction(SaveAction action) { m_save = std::move(action); }
    // For dialogs that only hand values back (no store write): runs after validation; the dialog
    // closes when it answers true.
    void setLocalAction(std::function<bool()> action) { m_local = std::move(action); }
    // A further check after the required fields; false stops the save without a message.
    void setGate(std::function<bool()> gate) { m_gate = std::move(gate); }
    // A green message shown over the window once a save has closed the dialog; read from the
    // form when the save starts.
    void setSavedMessage(std::function<QString()> message) { m_savedMessage = std::move(message); }
    // What a failed save shows before the error's text (the dialog stays open).
    void setFailurePrefix(const QString& prefix) { m_failurePrefix = prefix; }
    // Shows the message of every required or number field that fails; true when none does.
    bool validate();
    // The message shown under a field now, or empty.
    QString messageFor(QWidget* editor) const;
    // Shows `text` under a field added with addField (hides the line for an empty text).
    void setMessage(QWidget* editor, const QString& text);

    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }

    // Opens the dialog window-modal over the main window of `from`; it is deleted once closed.
    static void present(CatalogueFormDialog* dialog);
    // The parent for a dialog opened from `from`.
    static QWidget* hostFor(QWidget* from);

private:
    QCoro::Task<void> submit();

    QVBoxLayout* m_form;
    QPushButton* m_primary;
    QPushButton* m_cancel;
    QToolButton* m_close = nullptr;
    class QScrollArea* m_scroll = nullptr;
    QList<QLineEdit*> m_required;
    struct NumberCheck {
        QLineEdit* field = nullptr;
        NumberText::Range range;
        std::optional<QString> untouched;
    };
    QList<NumberCheck> m_numbers;
    QHash<QWidget*, QLabel*> m_messages;
    SaveAction m_save;
    std::function<bool()> m_local;
    std::function<QString()> m_savedMessage;
    std::function<bool()> m_gate;
    QString m_failurePrefix = QStringLiteral("No se pudo guardar: ");
    bool m_busy = false;
};
