#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QStackedLayout;
class SplashScreen;

// The window's first page: shows the splash while the store's first full load runs, keeps it
// up for a minimum time, asks the host to bring the window to the front, waits a moment and
// cross-fades once to the main view. It never goes back.
class StartupGate : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int minimumSplashMs = 1500;
        int afterHostMs = 120;
        int crossFadeMs = 450;
        int splashMessageMs = 560;
    };
    using Loader = std::function<QCoro::Task<void>()>;
    using ViewFactory = std::function<QWidget*(QWidget* parent)>;

    // `load` is the full load to await; `makeMain` builds the main view when the gate opens.
    // The bootstrap starts at once.
    StartupGate(Loader load, ViewFactory makeMain, Timings timings, QWidget* parent = nullptr);

    bool isReady() const { return m_ready; }
    SplashScreen* splash() const;
    QWidget* mainView() const { return m_main; }
    const Timings& timings() const { return m_timings; }

Q_SIGNALS:
    // The main view has been built and the cross-fade to it has started.
    void ready();

private:
    QCoro::Task<void> bootstrap();
    void open();

    Loader m_load;
    ViewFactory m_makeMain;
    Timings m_timings;
    QStackedLayout* m_stack;
    QPointer<SplashScreen> m_splash;
    QPointer<QWidget> m_main;
    bool m_ready = false;
};
