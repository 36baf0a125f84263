#pragma once

#include "models/Guest.h"
#include "models/ReportFigures.h"
#include "models/ReportPeriod.h"
#include "screens/cashier/CashierParts.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;
class StatCard;
class TaveloProvider;

// "Huéspedes & Demografía": the guest register, its VIP share, the period's check-ins and the
// guests' nationalities. The register is counted on the thread pool (it is as long as the
// history's guest list); its cards and rows are filled when the count comes.
class GuestsReportTab : public QWidget {
    Q_OBJECT
public:
    GuestsReportTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent = nullptr);

    void setPeriod(const ReportPeriod& period);

private:
    void refresh();
    // Counts the store's guest list off the UI thread and shows it; one count at a time, and one
    // more when the list changed while it ran.
    QCoro::Task<void> countGuests();
    void showRegister();

    TaveloProvider& m_store;
    ReportPeriod m_period;
    QList<StatCard*> m_cards;
    QVBoxLayout* m_nationalities = nullptr;
    CashierParts::ShownRefresh* m_refresh = nullptr;
    // The guest list the register figures and nationality rows were counted from.
    GuestList m_counted;
    bool m_countedOnce = false;
    bool m_counting = false;
    ReportFigures::Guests m_figures;
};
