#pragma once

#include "models/Reservation.h"
#include "providers/ReservationDirectory.h"

#include <QAbstractTableModel>
#include <QList>

class TaveloProvider;

// The reservations directory's view as a table: the store's directoryReservations(), narrowed by
// the store's status filter and search text off the UI thread, in the store's order (check-in,
// newest first). A write that read only some check-in dates again changes only those rows (row
// signals); any other replacement resets the model. Amounts follow the property's exchange rate.
// Rows are drawn by ReservationRowDelegate.
class ReservationTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CodeColumn, GuestColumn, StayColumn, AmountColumn, StatusColumn, ColumnCount };
    enum Role {
        IdRole = Qt::UserRole + 1,
        StatusRole,       // raw status word
        RoomRole,         // "Hab. 101"
        GuestDetailRole,  // "+58… • 2 adultos"
        PlanNameRole,     // plan name, empty when none
        NightsRole,       // "3 noche(s)"
        AmountLineRole,   // "$120.00 · Bs. 4800"
        BalanceLineRole,  // "Saldo: …" or "Pagado (Bs. …)"
        BalanceDueRole,   // bool
        SortRole,
    };

    explicit ReservationTableModel(TaveloProvider& store, QObject* parent = nullptr);
    ~ReservationTableModel() override;

    // Without the base class's two virtual calls per index: a list view asks for an index of every
    // row each time it lays the list out.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Reservation& at(int row) const { return m_rows.at(row); }
    // Row of the reservation with that id, -1 when absent.
    int rowOf(const QString& id) const;
    double exchangeRate() const { return m_rate; }

private:
    void follow();
    void refreshRate();

    TaveloProvider& m_store;
    ReservationDirectory::Rows m_rows; // a copy of the store's view, sharing its rows
    double m_rate = 42.5;
};
