#pragma once

#include <QToolButton>

// A tool button that opens its menu at once when pressed. Qt's accessible tool button lists a
// menu only for split buttons, so a screen reader found nothing under this kind of button until
// the menu was open; this one keeps the menu, and through it every entry, on the accessibility
// tree while the menu is closed, and each entry can be invoked from there.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);
};
