#pragma once

#include "models/ReportPeriod.h"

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
};
