#pragma once

#include "core/database/AppDatabase.h"
#include "providers/TaveloProvider.h"
#include "screens/MainLayout.h"
#include "screens/MainWindow.h"
#include "support/LayoutProbe.h"
#include "support/TestAppServices.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <memory>

namespace ShellSupport {

// What the layout's outside actions were asked to do.
struct Calls {
    QStringList openedFolders;
    int quits = 0;
    int dialogs = 0;
};

inline MainLayout::Hooks recordingHooks(const std::shared_ptr<Calls>& calls,
                                        std::optional<AppVersionInfo> update = std::nullopt)
{
    MainLayout::Hooks hooks;
    hooks.checkForUpdates = [update]() -> QCoro::Task<std::optional<AppVersionInfo>> { co_return update; };
    hooks.showUpdateDialog = [calls](QWidget*, const AppVersionInfo&) { ++calls->dialogs; };
    hooks.openSupportDialog = [calls](QWidget*) { ++calls->dialogs; };
    hooks.openFolder = [calls](const QString& folder) { calls->openedFolders << folder; };
    hooks.quit = [calls] { ++calls->quits; };
    return hooks;
}

// The real window with the start-up timings cut short and nothing reaching the network. The
// data folder is prepared by the caller before; nothing here opens the database first.
class Shell {
public:
    // The window's database is `database` (the test program's unless a test opens the file its own way).
    explicit Shell(MainLayout::Hooks hooks, QSize size = QSize(1280, 800), AppDatabase& database = testDatabase())
        : services(database, offlineAppOptions())
    {
        MainWindow::Options options;
        options.timings = StartupGate::Timings{0, 0, 0, 560};
        options.hooks = std::move(hooks);
        window = std::make_unique<MainWindow>(services, options);
        window->resize(size);
        window->show();
    }

    MainLayout* layout() const { return window->mainLayout(); }
    TaveloProvider& provider() const { return window->provider(); }
    bool onPage(MainLayout::Page page) const { return LayoutProbe::onPage(layout(), page); }

    // Before the window, which they outlive.
    AppServices services;
    std::unique_ptr<MainWindow> window;
};

// Settings that keep a shell quiet: no rate fetch, no bot, no backup on sign-out.
inline void quietSettings(AppDatabase& database = testDatabase())
{
    syncAwait(database.saveMultipleSettings({
        {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
        {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
        {QStringLiteral("backup_on_logout"), QStringLiteral("0")},
    }));
}

} // namespace ShellSupport
