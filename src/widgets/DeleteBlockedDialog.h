#pragma once

#include <QDialog>

class QPushButton;

// Explains why a deletion was refused; one button closes it.
class DeleteBlockedDialog : public QDialog {
    Q_OBJECT
public:
    DeleteBlockedDialog(const QString& entityLabel, const QString& message, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }
    QString message() const { return m_message; }

private:
    QPushButton* m_close;
    QString m_message;
};
