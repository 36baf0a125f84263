/*
 * Gives the catalogue screen tests a seeded database, a loaded store and a main window, with
 * helpers to query the database and drive the widgets. A test creates an Environment first, calls
 * show() to put a screen in the window, and then clicks, types and submits through the free
 * functions. Database helpers wait for their job to finish, so a test can change a row and read it
 * back on the next line.
 */
#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "providers/TaveloProvider.h"
#include "screens/masters/CatalogueFormDialog.h"
#include "screens/masters/CatalogueRow.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"
#include "widgets/ConfirmDeleteDialog.h"
#include "widgets/DeleteBlockedDialog.h"
#include "widgets/MessageBar.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace Catalogues {

inline QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 6, 10), QTime(9, 0));
}

inline QList<QVariantMap> rows(const QString& sql, const QVariantList& binds = {})
{
    // The statement and its values are captured by copy, so the job owns what it uses.
    return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::select(db, sql, binds); }));
}

inline QVariantMap row(const QString& sql, const QVariantList& binds = {})
{
    // No match gives an empty map, not a failure, so a test can check that a record is gone.
    return rows(sql, binds).value(0);
}

inline void exec(const QString& sql, const QVariantList& binds = {})
{
    syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { Sql::exec(db, sql, binds); }));
}

// A seeded database at a fixed moment, the settings that keep the load off the network, a loaded
// store, and a main window that hosts the screen under test at 1280 x 800.
struct Environment {
    // Members are built in this order, so the clock is already fixed when the test data is
    // created.
    FixedClock clock{fixedNow()};
    TestAppData data;
    std::unique_ptr<TaveloProvider> store;
    std::unique_ptr<QMainWindow> window;

    Environment()
    {
        syncAwait(testDatabase().saveMultipleSettings({
            {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
            {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
            {QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("false")},
            {QStringLiteral("ai_enable_cloudflare_tunnel"), QStringLiteral("false")},
        }));
        store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
        syncAwait(store->loadAll());
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
    }

    ~Environment()
    {
        // Screens are built on the store, so the window and the screen it owns have to go first.
        window.reset();
        store.reset();
    }

    template <typename Screen> Screen* show()
    {
        auto* screen = new Screen(*store, window.get());
        // The window takes ownership and deletes the screen it held before, so a pointer from an
        // earlier show() must not be used again.
        window->setCentralWidget(screen);
        window->show();
        TestWaits::drainStartedWork();
        return screen;
    }

    // The one open dialog of that type, or nullptr.
    template <typename Dialog> Dialog* dialog() const
    {
        // A dialog that was closed may still be a child of the window, hence the check for
        // visibility.
        const QList<Dialog*> found = window->findChildren<Dialog*>();
        for (Dialog* candidate : found) {
            if (candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }

    QString message() const { return MessageBar::currentText(window.get()); }
};

template <typename Record, typename Pred> std::optional<Record> find(const QList<Record>& list, Pred pred)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), pred);
    if (it == list.cend())
        return std::nullopt;
    return *it;
}

inline void click(QWidget* widget)
{
    // On a null widget the check fails the test but returns only from this helper; the caller
    // carries on.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

inline void setText(QWidget* parent, const QString& name, const QString& text)
{
    auto* field = parent->findChild<QLineEdit*>(name);
    QVERIFY2(field, qPrintable(name));
    field->setText(text);
}

// Presses the primary button and waits for the dialog to close.
inline void submit(CatalogueFormDialog* dialog)
{
    // Closing may delete the dialog, so a QPointer, which turns null then, is polled. A form that
    // refuses its input stays open and fails the wait, so use this only for saves that should
    // succeed.
    QPointer<CatalogueFormDialog> open(dialog);
    click(dialog->primaryButton());
    QTRY_VERIFY(!open || !open->isVisible());
}

inline QToolButton* rowButton(CatalogueRow* row, const QString& name)
{
    // A null row passes through as a null button, which click() then reports.
    return row ? row->findChild<QToolButton*>(name) : nullptr;
}

} // namespace Catalogues
