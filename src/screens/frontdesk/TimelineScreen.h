#pragma once

#include "models/Room.h"
#include "providers/RackIndex.h"
#include "providers/StoreList.h"

#include <QDate>
#include <QScrollArea>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RackView;
class TaveloProvider;

// "Rack de Habitaciones & Ocupación (Timeline)": rooms × 14 days. A free cell books or blocks,
// a booking opens its file, a block shows its detail. Follows the store without losing the date
// window or the scroll position. The index of the history is built on the thread pool: until the
// first one is built the screen shows the history's loading notice in the rack's place, and a new
// one replaces the index shown once built.
class TimelineScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDaysToShow = 14;

    explicit TimelineScreen(TaveloProvider& provider, QWidget* parent = nullptr);

    QDate windowStart() const { return m_windowStart; }
    bool isBookingDialogOpen() const { return m_bookingDialogOpen; }
    RackView* rack() const { return m_rack; }
    QPushButton* todayButton() const { return m_today; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QPushButton* newReservationButton() const { return m_newReservation; }
    QWidget* legend() const { return m_legendArea; }
    // Updates of the index shown so far (one per new reservation list: rebuilt, or patched after a
    // write; a build that ends with writes stored meanwhile counts once).
    int indexBuilds() const { return m_indexBuilds; }

    void setWindowStart(const QDate& start);

private:
    // Follows the list that changed (StoreList::Reservations, Rooms or Plans).
    void refresh(StoreList which);
    // Whether a stay that checks in on one of `checkInDates` and lasts at most `longestNights` can
    // lie in the rack's days.
    bool reachesWindow(const QStringList& checkInDates, qint64 longestNights) const;
    // Builds the index of `stays` off the UI thread and shows it; a newer build supersedes it.
    QCoro::Task<void> buildIndex(DayRows<Reservation> stays);
    // While a build runs: the store's new list, patched onto the build's result when it ends.
    void followDuringBuild(const DayRows<Reservation>& stays);
    void showIndex();
    void rebuildLegend();
    void onCellClicked(int row, int column);
    void onCellContext(int row, int column);
    QCoro::Task<void> openCreateReservation(Room room, QDate day);
    void openReservationFile(const Reservation& reservation);

    TaveloProvider& m_provider;
    QDate m_windowStart;
    bool m_sawFullLoad = false;
    bool m_bookingDialogOpen = false;
    RackIndex m_index;
    int m_indexBuilds = 0;
    bool m_indexShown = false; // a built index is in the rack
    bool m_building = false;
    quint64 m_buildAsk = 0;
    // The newest list seen while a build runs, and the check-in dates read again since the list
    // being built.
    DayRows<Reservation> m_buildTip;
    QStringList m_daysSinceBuild;
    QStackedWidget* m_rackPlace = nullptr;
    QWidget* m_loading = nullptr;
    RackView* m_rack = nullptr;
    QPushButton* m_today = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QPushButton* m_block = nullptr;
    QPushButton* m_newReservation = nullptr;
    QScrollArea* m_legendArea = nullptr;
    QWidget* m_legendRow = nullptr;
};
