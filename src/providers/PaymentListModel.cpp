#include "providers/PaymentListModel.h"

#include "models/CashBook.h"
#include "providers/TaveloProvider.h"

PaymentListModel::PaymentListModel(TaveloProvider& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_payments(store.payments()), m_rate(store.exchangeRate())
{
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Payments || which == StoreList::Property)
            reload();
    });
}

void PaymentListModel::reload()
{
    beginResetModel();
    m_payments = m_store.payments();
    m_rate = m_store.exchangeRate();
    endResetModel();
}

int PaymentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_payments.size());
}

QVariant PaymentListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Payment& payment = m_payments.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case MethodRole:
        return payment.method;
    case Qt::AccessibleTextRole:
        return QStringList{payment.date, payment.method, CashBook::referenceLine(payment), CashBook::usdLine(payment),
                           CashBook::vesLine(payment, m_rate)}
            .join(QStringLiteral(", "));
    case IdRole:
        return payment.id;
    case DateRole:
        return payment.date;
    case ReferenceRole:
        return CashBook::referenceLine(payment);
    case NotesRole:
        return CashBook::notesLine(payment);
    case UsdRole:
        return CashBook::usdLine(payment);
    case VesRole:
        return CashBook::vesLine(payment, m_rate);
    case RateRole:
        return CashBook::rateLine(payment, m_rate);
    default:
        return {};
    }
}

QHash<int, QByteArray> PaymentListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(DateRole, "date");
    names.insert(MethodRole, "method");
    names.insert(ReferenceRole, "reference");
    names.insert(NotesRole, "notes");
    names.insert(UsdRole, "usd");
    names.insert(VesRole, "ves");
    names.insert(RateRole, "rate");
    return names;
}
