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
class QToolButton;
class RackView;
class TaveloProvider;

// "Rack de Habitaciones & Ocupación (Timeline)": rooms × 14 days. A free cell books or blocks,
// a booking opens its file, a block shows its detail. Follows the store without losing the date
// window or the scroll position.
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
    // Updates of the index so far (one per new reservation list: rebuilt, or patched after a write).
    int indexBuilds() const { return m_indexBuilds; }

    void setWindowStart(const QDate& start);

private:
    // Follows the list that changed (StoreList::Reservations, Rooms or Plans).
    void refresh(StoreList which);
    // Whether a stay that checks in on one of `checkInDates` and lasts at most `longestNights` can
    // lie in the rack's days.
    bool reachesWindow(const QStringList& checkInDates, qint64 longestNights) const;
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
    RackView* m_rack = nullptr;
    QPushButton* m_today = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QPushButton* m_block = nullptr;
    QPushButton* m_newReservation = nullptr;
    QScrollArea* m_legendArea = nullptr;
    QWidget* m_legendRow = nullptr;
};
