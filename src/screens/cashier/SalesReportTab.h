#pragma once

#include "models/ReportPeriod.h"
#include "screens/cashier/CashierParts.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;
class StatCard;
class TaveloProvider;

// "Ventas & Facturación": the period's takings, their bolívar equivalent, the tax estimates and
// the last ten payments.
class SalesReportTab : public QWidget {
    Q_OBJECT
public:
    SalesReportTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent = nullptr);

    void setPeriod(const ReportPeriod& period);

private:
    void refresh();

    TaveloProvider& m_store;
    ReportPeriod m_period;
    QList<StatCard*> m_cards;
    QVBoxLayout* m_latest = nullptr;
    CashierParts::ShownRefresh* m_refresh = nullptr;
};
