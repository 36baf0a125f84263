#include "providers/CashClosingListModel.h"

#include "models/CashRules.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"

CashClosingListModel::CashClosingListModel(TaveloProvider& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_closings(store.cashClosings())
{
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::CashClosings)
            reload();
    });
}

void CashClosingListModel::reload()
{
    beginResetModel();
    m_closings = m_store.cashClosings();
    endResetModel();
}

int CashClosingListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_closings.size());
}

QVariant CashClosingListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CashClosing& closing = m_closings.at(index.row());
    const QString detail = QStringLiteral("Fecha: ") + closing.closingDate + QStringLiteral("  ·  Cajero: ") +
                           closing.userName;
    switch (role) {
    case Qt::DisplayRole:
        return closing.closingCode;
    case Qt::AccessibleTextRole:
        return QStringList{closing.closingCode, closing.shiftName, detail,
                           MoneyText::currencyUsd(closing.systemTotalUsd), CashRules::historyDifferenceText(closing)}
            .join(QStringLiteral(", "));
    case IdRole:
        return closing.id;
    case ShiftRole:
        return closing.shiftName;
    case DetailRole:
        return detail;
    case TotalRole:
        return MoneyText::currencyUsd(closing.systemTotalUsd);
    case DifferenceRole:
        return CashRules::historyDifferenceText(closing);
    case BalancedRole:
        return closing.isBalanced();
    default:
        return {};
    }
}

QHash<int, QByteArray> CashClosingListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(ShiftRole, "shift");
    names.insert(DetailRole, "detail");
    names.insert(TotalRole, "total");
    names.insert(DifferenceRole, "difference");
    names.insert(BalancedRole, "balanced");
    return names;
}
