#pragma once

#include "models/DayRows.h"
#include "models/Payment.h"

#include <QAbstractListModel>
#include <QList>

class TaveloProvider;

// Every payment of the store, newest date first: the cash book's list. A write that read only
// some payment dates again changes only those rows (row signals); any other replacement of the
// list resets the model, and so does a change of the property (whose rate converts dollar payments).
class PaymentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DateRole,      // the date as stored
        MethodRole,
        ReferenceRole, // "Ref: …" or empty
        NotesRole,     // notes or "Pago regular a cuenta"
        UsdRole,       // "$100.00 USD"
        VesRole,       // "Bs. 4250.00 VES"
        RateRole,      // "Tasa: 42.50"
    };

    explicit PaymentListModel(TaveloProvider& store, QObject* parent = nullptr);
    ~PaymentListModel() override;

    // Without the base class's two virtual calls per index: a list view asks for an index of every
    // row each time it lays the list out.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Payment& paymentAt(int row) const { return m_payments.at(row); }

private:
    void reload();
    void follow();

    TaveloProvider& m_store;
    DayRows<Payment> m_payments; // a copy of the store's list, sharing its rows
    double m_rate = 42.5;
};
