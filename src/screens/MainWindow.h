#pragma once

#include "screens/MainLayout.h"
#include "screens/StartupGate.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class AppServices;
class TaveloProvider;
class ThemeManager;

// The one window of the program and the root of its views. It owns the state store, keeps the
// title and the theme in step with it and shows the start-up gate, which opens the main layout.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        StartupGate::Timings timings;
        // None: the program's own (MainLayout::Hooks::defaults).
        std::optional<MainLayout::Hooks> hooks;
        // The full load the gate awaits; by default the store's own.
        std::function<QCoro::Task<void>(TaveloProvider&)> load;
    };

    static constexpr int kMinimumWidth = 1240;
    static constexpr int kMinimumHeight = 720;

    // The store, the bot and the views reach outside peers through `services`, which outlive the window.
    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);
    MainWindow(AppServices& services, Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    TaveloProvider& provider() const { return *m_provider; }
    StartupGate* gate() const { return m_gate; }
    // Null until the gate has opened.
    MainLayout* mainLayout() const { return m_mainLayout; }
    ThemeManager* themeManager() const { return m_theme; }

    static QString titleFor(const TaveloProvider& provider);

protected:
    // With a user signed in and the sign-out backup on, the window closes once that backup is
    // written, as the logout button would have made it.
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    QCoro::Task<void> signOutThenClose();

    TaveloProvider* m_provider;
    ThemeManager* m_theme;
    QPointer<StartupGate> m_gate;
    QPointer<MainLayout> m_mainLayout;
    QPixmap m_themeSnapshot;
    bool m_signingOut = false;
    bool m_signedOut = false;
};
