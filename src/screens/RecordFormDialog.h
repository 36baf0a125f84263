#pragma once

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The frame the guest and room forms share: the title row (with a close button while editing),
// captioned fields with a hidden error line under them, and the cancel/save row. Each form
// builds its own fields and its own save between them.
class RecordFormDialog : public QDialog {
    Q_OBJECT
protected:
    explicit RecordFormDialog(QWidget* parent = nullptr);

    // The window title in large type; `closable` adds a close button after it.
    QHBoxLayout* buildTitleRow(bool closable);
    // A field under its caption, which becomes its accessible name; `error`, when given,
    // receives the hidden error line under it (named after the field).
    QWidget* fieldBlock(const QString& label, QWidget* field, QLabel** error);
    // Cancel and the save button, to the right; a click on save (or Ctrl+Enter) calls `save`.
    QHBoxLayout* buildButtons(const QString& saveText, std::function<void()> save);

    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_busy = false;
};
