/*
 * Builds the ground a front-desk test stands on, in two sizes. Shell runs the real MainWindow with
 * hooks that do nothing, so a test can walk from login to the working page; Desk loads a
 * TaveloProvider beside a bare QMainWindow, for screens and dialogs tried alone. Both store their
 * settings before the window or store is created, and both reject open modal dialogs before the
 * window goes. Desk also holds a clock fixed at fixedNow(), from which today() is taken, so tests
 * can count days from a known date.
 */
#pragma once

#include "core/database/AppDatabase.h"
#include "providers/TaveloProvider.h"
#include "screens/MainLayout.h"
#include "screens/MainWindow.h"
#include "support/LayoutProbe.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "support/TestAppServices.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <memory>

namespace FrontDesk {

inline MainLayout::Hooks quietHooks()
{
    MainLayout::Hooks hooks;
    // An empty optional means no update was found. A test that wants the update notice replaces
    // this hook and keeps the other two.
    hooks.checkForUpdates = []() -> QCoro::Task<std::optional<AppVersionInfo>> { co_return std::nullopt; };
    hooks.showUpdateDialog = [](QWidget*, const AppVersionInfo&) {};
    hooks.openSupportDialog = [](QWidget*) {};
    return hooks;
}

// The real window on a fresh, seeded data folder, nothing reaching out to the network.
class Shell {
public:
    explicit Shell(MainLayout::Hooks hooks = quietHooks())
    {
        // Saved before MainWindow is constructed, so the window starts with these values already
        // stored.
        syncAwait(testDatabase().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("false")));
        syncAwait(testDatabase().saveSetting(QStringLiteral("rate_auto_sync"), QStringLiteral("0")));
        syncAwait(testDatabase().saveSetting(QStringLiteral("backup_on_logout"), QStringLiteral("0")));
        MainWindow::Options options;
        options.timings = StartupGate::Timings{0, 0, 0, 560};
        options.hooks = std::move(hooks);
        window = std::make_unique<MainWindow>(services, options);
        window->resize(1280, 800);
        window->show();
    }
    ~Shell()
    {
        // Dialogs left open belong to the window; close them before it goes.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                break;
            QApplication::processEvents();
        }
    }

    MainLayout* layout() const { return window->mainLayout(); }
    TaveloProvider& provider() const { return window->provider(); }
    bool onPage(MainLayout::Page page) const { return LayoutProbe::onPage(layout(), page); }

    // Signs in as the first user of `role` and waits for the working page.
    bool signInAs(const QString& role)
    {
        // Signs in through the session, not the login form, so no password is needed. The result
        // is false when the login page does not show within ten seconds, when no user has the
        // role, or when the working page does not follow within ten more.
        if (!QTest::qWaitFor([this] { return onPage(MainLayout::Page::Login); }, 10000))
            return false;
        for (const UserModel& user : provider().session().users()) {
            if (user.role == role) {
                provider().session().loginAs(user);
                return QTest::qWaitFor([this] { return onPage(MainLayout::Page::Work); }, 10000);
            }
        }
        return false;
    }

    // Members are built top to bottom and destroyed bottom to top, so the data outlasts both the
    // services and the window.
    TestAppData data;
    // Before the window, which they outlive.
    AppServices services{testDatabase(), offlineAppOptions()};
    std::unique_ptr<MainWindow> window;
};

// Every desk test runs on this local moment (a Wednesday); the seed's sample stay starts on it.
inline QDateTime fixedNow()
{
    return QDateTime(QDate(2027, 3, 10), QTime(10, 30));
}

inline QDate today()
{
    return fixedNow().date();
}

// A seeded store, loaded, and a plain main window for the dialogs and the message bar.
class Desk {
public:
    Desk()
    {
        // Stored ahead of loadAll(), so the load finds them in place.
        syncAwait(testDatabase().saveMultipleSettings({
            {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
            {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
            {QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("false")},
            {QStringLiteral("ai_enable_cloudflare_tunnel"), QStringLiteral("false")},
        }));
        store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
        syncAwait(store->loadAll());
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget(window.get()));
        window->resize(1280, 800);
        window->show();
    }
    ~Desk()
    {
        while (QWidget* modal = QApplication::activeModalWidget()) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (!dialog)
                break;
            dialog->reject();
            QApplication::processEvents();
        }
        // Reset by hand and not left to member destruction: the widgets go first, while the store
        // and the data are still there for the work drained next.
        window.reset();
        // Let work started without waiting run to its end before the folder goes away.
        TestWaits::drainStartedWork();
    }

    QWidget* host() const { return window->centralWidget(); }

    Room room(const QString& number) const
    {
        // Hands back a copy, so later writes to the store do not change what the test holds. An
        // unknown number ends the whole test program, since qFatal() does not return.
        for (const Room& room : store->rooms()) {
            if (room.roomNumber == number)
                return room;
        }
        qFatal("desk fixture: no room %s", qPrintable(number));
    }

    void exec(const QString& sql, const QVariantList& binds = {}) const
    {
        syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { Sql::exec(db, sql, binds); }));
    }

    qint64 scalar(const QString& sql, const QVariantList& binds = {}) const
    {
        return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::scalarInt(db, sql, binds); }));
    }

    // First member, so the time is fixed before the data and the store are created and stays fixed
    // until both are gone.
    FixedClock clock{fixedNow()};
    TestAppData data;
    std::unique_ptr<TaveloProvider> store;
    std::unique_ptr<QMainWindow> window;
};

inline QString accessibleName(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

// Visible buttons under `root` that assistive technology cannot name.
inline QStringList unnamedButtons(QWidget* root)
{
    QStringList unnamed;
    const auto buttons = root->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        // Buttons on a page that is not shown are skipped, so a test has to bring the page up
        // first. A name of blanks alone counts as missing, and a button without an object name is
        // reported by its class.
        if (button->isVisible() && accessibleName(button).trimmed().isEmpty())
            unnamed << (button->objectName().isEmpty() ? QString::fromLatin1(button->metaObject()->className())
                                                       : button->objectName());
    }
    return unnamed;
}

} // namespace FrontDesk
