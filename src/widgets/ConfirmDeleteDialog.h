#pragma once

#include <QDialog>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

// Asks before a record is deleted. Finishes with Yes, No (the "Cancelar" button) or Dismissed
// (escape key or the window's close button), which callers treat as no.
class ConfirmDeleteDialog : public QDialog {
    Q_OBJECT
public:
    enum Answer { Dismissed = 0, Yes = 1, No = 2 };

    ConfirmDeleteDialog(const QString& warning, const QString& itemName, const QString& entityLabel,
                        QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    // The question as shown, as plain text.
    QString questionText() const;

private:
    QLabel* buildQuestion(const QString& itemName);
    QFrame* buildWarningNote(const QString& warning);
    QHBoxLayout* buildButtons();

    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QString m_question;
};
