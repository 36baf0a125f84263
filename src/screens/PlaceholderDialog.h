#pragma once

#include <QDialog>

// Stands in for a dialog that is not part of the program yet: its title and a close button.
class PlaceholderDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlaceholderDialog(const QString& title, QWidget* parent = nullptr);
};
