#pragma once

#include "models/FolioItem.h"
#include "models/Payment.h"

#include <QAbstractTableModel>
#include <QList>

// The charges and the payments of one stay, as the reservation file lists them (the store's
// order: newest date first). Filled whole by each load of the file.

class FolioItemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Category, Description, Detail, Total, ColumnCount };
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit FolioItemTableModel(QObject* parent = nullptr);

    void setItems(QList<FolioItem> items);
    const QList<FolioItem>& items() const { return m_items; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<FolioItem> m_items;
};

class StayPaymentTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Method, Reference, Date, Amount, ColumnCount };
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit StayPaymentTableModel(QObject* parent = nullptr);

    void setPayments(QList<Payment> payments);
    const QList<Payment>& payments() const { return m_payments; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Payment> m_payments;
};
