#pragma once

#include "cashrules/CashFixture.h"
#include "cashrules/PdfText.h"
#include "operations/OperationsFixture.h"

#include "core/database/Queries.h"
#include "screens/cashier/ReportPrinting.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include <memory>
#include <utility>
#include <vector>

namespace Reports {

// Everything the print path handed over to sink(), instead of the print panel.
struct PrintedDocuments {
    std::vector<std::pair<QString, QByteArray>> documents;
    ReportPrinting::Sink sink()
    {
        return [this](const QString& name, const QByteArray& pdf) { documents.emplace_back(name, pdf); };
    }
};

// The seeded database with the cash fixture as its only payments (all on the seeded stay),
// a loaded store signed in as the administrator, and a main window to host screens and dialogs.
struct World {
    Ops::Environment environment;
    std::unique_ptr<TaveloProvider> store;
    std::unique_ptr<QMainWindow> window;

    explicit World(bool withFixture = true)
    {
        if (withFixture) {
            Ops::exec(QStringLiteral("DELETE FROM payments"));
            const QString stayId = Ops::rows(QStringLiteral("SELECT id FROM reservations")).value(0).value("id").toString();
            for (Payment payment : CashFixture::payments(Ops::fixedNow().date())) {
                payment.reservationId = stayId;
                syncAwait(testDatabase().run([payment](QSqlDatabase& db) { Queries::insertPayment(db, payment); }));
            }
        }
        store = Ops::loadedStore();
        for (const UserModel& user : store->session().users()) {
            if (user.role == QLatin1String("admin")) {
                store->session().loginAs(user);
                break;
            }
        }
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        window->show();
    }

    ~World()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->close();
        }
        window.reset();
        Ops::drain();
    }

    // `more` goes to the screen's constructor after the store and the parent (e.g. a print sink).
    template <typename Screen, typename... More> Screen* show(More&&... more)
    {
        auto* screen = new Screen(*store, window.get(), std::forward<More>(more)...);
        window->setCentralWidget(screen);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }
};

template <typename T> T* openDialog()
{
    T* found = nullptr;
    [&] { QTRY_VERIFY((found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr); }();
    return found;
}

} // namespace Reports
