// The front-desk screens on a generated ten-year history: the reservations and guest directories
// shown and searched keystroke by keystroke, and the dashboard built, all on the UI thread.
// Prints the median and the worst of each over several runs.

#include "HistoryGenerator.h"

#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/MemoryTuning.h"
#include "providers/TaveloProvider.h"
#include "screens/DashboardScreen.h"
#include "screens/GuestsScreen.h"
#include "screens/ReservationsScreen.h"
#include "services/OfficialRateService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Figure {
    QString name;
    QList<double> ms;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

// Time of `work` followed by painting the window (what the user waits for), in ms.
double timed(QWidget& window, const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    window.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const QList<Figure>& figures)
{
    std::printf("\n%-48s %10s %10s\n", "Measure", "median ms", "worst ms");
    for (const Figure& figure : figures) {
        std::printf("%-48s %10.2f %10.2f\n", qPrintable(figure.name), median(figure.ms),
                    *std::max_element(figure.ms.cbegin(), figure.ms.cend()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Measured as the program runs.
    MemoryTuning::keepLargeBlocksInHeap();
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication app(argc, argv);
    QTemporaryDir appData;
    qputenv("XDG_DATA_HOME", appData.path().toUtf8());
    CredentialStore::instance().setService(QStringLiteral("velmora-bench"));
    OfficialRateService::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));

    const HistorySize size;
    const HistoryCounts counts = QCoro::waitFor(
        AppDatabase::instance().run([size](QSqlDatabase& db) { return generateHistory(db, size); }));
    const QMap<QString, QString> settings{{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}};
    QCoro::waitFor(AppDatabase::instance().saveMultipleSettings(settings));
    std::printf("History: %lld rooms, %lld guests, %lld reservations\n", counts.rooms, counts.guests,
                counts.reservations);

    TaveloProvider store;
    QCoro::waitFor(store.loadAll());
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();

    constexpr int kRuns = 15;
    const QString typed = QStringLiteral("RES-2019");
    QList<Figure> figures{{QStringLiteral("Reservations directory shown"), {}},
                          {QStringLiteral("Reservations search keystroke"), {}},
                          {QStringLiteral("Reservations status chip"), {}},
                          {QStringLiteral("Guest directory shown"), {}},
                          {QStringLiteral("Guest search keystroke"), {}},
                          {QStringLiteral("Dashboard built"), {}}};
    for (int run = 0; run < kRuns; ++run) {
        store.setReservationFilter(QStringLiteral("all"));
        store.setReservationSearch(QString());
        ReservationsScreen* reservations = nullptr;
        figures[0].ms << timed(window, [&] {
            reservations = new ReservationsScreen(store, &window);
            layout->addWidget(reservations);
        });
        auto* box = reservations->findChild<QLineEdit*>(QStringLiteral("reservationSearch"));
        for (const QChar c : typed)
            figures[1].ms << timed(window, [&] { box->setText(box->text() + c); });
        auto* chip = reservations->findChild<QPushButton*>(QStringLiteral("chip_checked_out"));
        figures[2].ms << timed(window, [&] { chip->click(); });
        delete reservations;

        GuestsScreen* guests = nullptr;
        figures[3].ms << timed(window, [&] {
            guests = new GuestsScreen(store, &window);
            layout->addWidget(guests);
        });
        auto* guestBox = guests->findChild<QLineEdit*>(QStringLiteral("guestSearch"));
        for (const QChar c : QStringLiteral("Gonz"))
            figures[4].ms << timed(window, [&] { guestBox->setText(guestBox->text() + c); });
        delete guests;

        DashboardScreen* dashboard = nullptr;
        figures[5].ms << timed(window, [&] {
            dashboard = new DashboardScreen(store, [](int) {}, &window);
            layout->addWidget(dashboard);
        });
        delete dashboard;
    }
    report(figures);
    store.dispose();
    QCoro::waitFor(AppDatabase::instance().close());
    return 0;
}
