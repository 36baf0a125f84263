#pragma once

#include "models/Guest.h"
#include "models/ReportFigures.h"
#include "models/ReportPeriod.h"
#include "screens/cashier/CashierParts.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;
class StatCard;
class TaveloProvider;

// "Huéspedes & Demografía": the guest register, its VIP share, the period's check-ins and the
// guests' nationalities.
class GuestsReportTab : public QWidget {
    Q_OBJECT
public:
    GuestsReportTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent = nullptr);

    void setPeriod(const ReportPeriod& period);

private:
    void refresh();

    TaveloProvider& m_store;
    ReportPeriod m_period;
    QList<StatCard*> m_cards;
    QVBoxLayout* m_nationalities = nullptr;
    CashierParts::ShownRefresh* m_refresh = nullptr;
    // The guest list the register figures and nationality rows were counted from.
    GuestList m_counted;
    bool m_countedOnce = false;
    ReportFigures::Guests m_figures;
};
