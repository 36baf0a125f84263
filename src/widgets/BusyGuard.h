#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

// Holds the buttons of a primary action disabled while its awaited operation runs, so a double
// click never saves twice. Keep it in the coroutine frame:
//     if (BusyGuard::isBusy(m_save)) co_return;
//     BusyGuard guard{m_save, m_saveAndNew};
//     co_await store.operation(...);
// On destruction each widget still alive gets back the enabled state it had before.
class BusyGuard {
public:
    explicit BusyGuard(std::initializer_list<QWidget*> widgets);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    // True while a guard holds the widget.
    static bool isBusy(const QWidget* widget);

private:
    struct Held {
        QPointer<QWidget> widget;
        bool wasEnabled;
    };
    QList<Held> m_held;
};
