#pragma once

#include "bot/BotWiring.h"
#include "clients/UpdateService.h"
#include "provider/ProviderFixture.h"
#include "screens/settings/SettingsScreen.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>

using namespace ProviderFixture;

namespace ConsoleFixture {

inline UpdateService::Options offlineUpdates()
{
    UpdateService::Options options;
    options.cloudBase = OfflineServices::cloudBase();
    return options;
}

// The console inside a main window, as the layout shows it, over a loaded store whose peers are
// at the closed port unless `peers` names local fakes (the WhatsApp tab asks the gateway for its
// state as soon as it is shown).
struct Console {
    Environment env;
    UpdateService updates{testDatabase(), offlineUpdates()};
    std::unique_ptr<TaveloProvider> store;
    std::unique_ptr<BotWiring> bot;
    std::unique_ptr<QMainWindow> window;
    SettingsScreen* screen = nullptr;

    explicit Console(const std::function<void()>& beforeLoad = {}, TestPeers::Options peers = {})
        : env(std::move(peers))
    {
        if (beforeLoad)
            beforeLoad();
        store = loadedStore(env.peers.store());
        bot = std::make_unique<BotWiring>(*store, env.bot);
        window = std::make_unique<QMainWindow>();
        screen = new SettingsScreen(*store, updates, env.bot, window.get());
        window->setCentralWidget(screen);
        window->resize(1280, 800);
        window->show();
    }

    template <typename T>
    T* find(const QString& name) const
    {
        T* widget = screen->findChild<T*>(name);
        if (!widget)
            qFatal("no widget named %s", qPrintable(name));
        return widget;
    }

    // The field whose label is `label`, inside the tab with that object name.
    QLineEdit* field(const QString& tab, const QString& label) const
    {
        for (auto* edit : find<QWidget>(tab)->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == label)
                return edit;
        }
        qFatal("no field %s", qPrintable(label));
        return nullptr;
    }

    void showTab(const QString& name) const
    {
        auto* tabs = find<QTabWidget>(QStringLiteral("settingsTabs"));
        tabs->setCurrentWidget(find<QWidget>(name));
    }

    void click(const QString& name) const { find<QPushButton>(name)->click(); }
};

inline void type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    edit->insert(text);
}

} // namespace ConsoleFixture
