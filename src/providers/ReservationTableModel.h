#pragma once

#include "models/Reservation.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>

class TaveloProvider;

// The store's complete reservation list as a table, in the store's order (check-in, newest
// first). Resets on the store's Reservations notification and refreshes its amounts when the
// property (its exchange rate) changes. Rows are drawn by ReservationRowDelegate.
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

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Reservation& at(int row) const { return m_rows.at(row); }
    // Row of the reservation with that id, -1 when absent.
    int rowOf(const QString& id) const;
    double exchangeRate() const { return m_rate; }

private:
    void reload();
    void refreshRate();

    TaveloProvider& m_store;
    QList<Reservation> m_rows;
    double m_rate = 42.5;
};

// The reservations directory's view: a status ("all" for every status) and a search text,
// narrowed by ReservationDirectory::accepts. Keeps the source's order.
class ReservationDirectoryProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ReservationDirectoryProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;
    void setStatus(const QString& status);
    void setSearch(const QString& search);
    const QString& status() const { return m_status; }
    const QString& search() const { return m_search; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ReservationTableModel* m_reservations = nullptr;
    QString m_status = QStringLiteral("all");
    QString m_search;
    QString m_pattern;
};
