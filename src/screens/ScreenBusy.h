#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

// Disables the given buttons while an awaited save runs and enables them again when it goes out
// of scope (widgets deleted meanwhile are skipped).
class ScreenBusy {
public:
    explicit ScreenBusy(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets) {
            m_widgets << QPointer<QWidget>(widget);
            if (widget)
                widget->setEnabled(false);
        }
    }
    ~ScreenBusy()
    {
        for (const QPointer<QWidget>& widget : std::as_const(m_widgets)) {
            if (widget)
                widget->setEnabled(true);
        }
    }
    ScreenBusy(const ScreenBusy&) = delete;
    ScreenBusy& operator=(const ScreenBusy&) = delete;

private:
    QList<QPointer<QWidget>> m_widgets;
};
