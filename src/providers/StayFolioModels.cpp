#include "providers/StayFolioModels.h"

#include "models/MoneyText.h"

// ---- Charges ------------------------------------------------------------------------------------

FolioItemTableModel::FolioItemTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FolioItemTableModel::setItems(QList<FolioItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int FolioItemTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int FolioItemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolioItemTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FolioItem& item = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case Category:
            return item.category;
        case Description:
            return item.description;
        case Detail:
            return QString::number(item.quantity) + QStringLiteral(" x ") + MoneyText::usd(item.unitPrice);
        case Total:
            return MoneyText::usd(item.total);
        default:
            return {};
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case Category:
            return item.category;
        case Description:
            return item.description;
        case Detail:
            return item.quantity;
        case Total:
            return item.total;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == Total)
        return QVariant::fromValue<int>(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FolioItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Category:
        return QStringLiteral("Categoría");
    case Description:
        return QStringLiteral("Descripción");
    case Detail:
        return QStringLiteral("Cantidad");
    case Total:
        return QStringLiteral("Total");
    default:
        return {};
    }
}

// ---- Payments -----------------------------------------------------------------------------------

StayPaymentTableModel::StayPaymentTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void StayPaymentTableModel::setPayments(QList<Payment> payments)
{
    beginResetModel();
    m_payments = std::move(payments);
    endResetModel();
}

int StayPaymentTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_payments.size());
}

int StayPaymentTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StayPaymentTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Payment& payment = m_payments.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case Method:
            return payment.method;
        case Reference:
            // A reference stored empty still reads "Ref: "; none at all shows nothing.
            return payment.reference ? QStringLiteral("Ref: ") + *payment.reference : QString();
        case Date:
            return payment.date;
        case Amount: {
            QString text = MoneyText::usd(payment.amountUsd);
            if (payment.currency == QLatin1String("VES"))
                text += QLatin1Char('\n') + MoneyText::ves(payment.amountOriginal);
            return text;
        }
        default:
            return {};
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case Method:
            return payment.method;
        case Reference:
            return payment.reference.value_or(QString());
        case Date:
            return payment.date;
        case Amount:
            return payment.amountUsd;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == Amount)
        return QVariant::fromValue<int>(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant StayPaymentTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Method:
        return QStringLiteral("Forma de Pago");
    case Reference:
        return QStringLiteral("Referencia");
    case Date:
        return QStringLiteral("Fecha");
    case Amount:
        return QStringLiteral("Monto");
    default:
        return {};
    }
}
