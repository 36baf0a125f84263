#pragma once

#include "models/CashClosing.h"

#include <QAbstractListModel>
#include <QList>

class TaveloProvider;

// The closing history, newest first as the store holds it; reset whenever the store replaces
// its closing list.
class CashClosingListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ShiftRole,      // shift name, shown in a chip
        DetailRole,     // "Fecha: …  ·  Cajero: …"
        TotalRole,      // system total in the dollar format
        DifferenceRole, // "Cuadrado" or "Dif: $-5.00"
        BalancedRole,   // bool
    };

    explicit CashClosingListModel(TaveloProvider& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The closing of a row (valid rows only).
    const CashClosing& closingAt(int row) const { return m_closings.at(row); }

private:
    void reload();

    TaveloProvider& m_store;
    QList<CashClosing> m_closings;
};
