#pragma once

#include "screens/cashier/CashierParts.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;
class StatCard;
class TaveloProvider;

// "Ocupación & RevPAR": occupancy, ADR, RevPAR and free rooms on the rooms' current statuses,
// with the occupancy of each room type.
class OccupancyReportTab : public QWidget {
    Q_OBJECT
public:
    explicit OccupancyReportTab(TaveloProvider& store, QWidget* parent = nullptr);

private:
    void refresh();

    TaveloProvider& m_store;
    QList<StatCard*> m_cards;
    QVBoxLayout* m_types = nullptr;
    CashierParts::ShownRefresh* m_refresh = nullptr;
};
