/*
 * Presents the store's payments as list rows and keeps them in step with it. The model holds a
 * copy of the rows and the exchange rate, and data() builds its texts from these. When the store
 * signals a payments change, follow() patches the rows if it can and otherwise falls back to
 * reload(); a property change goes straight to reload(). Lists that are replaced are handed to
 * releaseOffThread().
 */
#include "providers/PaymentListModel.h"

#include "models/CashBook.h"
#include "providers/OffThreadRelease.h"
#include "providers/SortedRowsPatch.h"
#include "providers/TaveloProvider.h"

PaymentListModel::PaymentListModel(TaveloProvider& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_payments(store.payments()), m_rate(store.exchangeRate())
{
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Payments)
            follow();
        else if (which == StoreList::Property)
            reload();
    });
}

PaymentListModel::~PaymentListModel()
{
    releaseOffThread(std::move(m_payments));
}

void PaymentListModel::reload()
{
    // Rows and rate change together inside the reset, so views never see new rows with the old
    // rate.
    beginResetModel();
    releaseOffThread(std::exchange(m_payments, m_store.payments()));
    m_rate = m_store.exchangeRate();
    endResetModel();
}

void PaymentListModel::follow()
{
    const DayRows<Payment>& all = m_store.payments();
    if (all.isSharedWith(m_payments))
        return;
    const TaveloProvider::RowsPatch& patch = m_store.lastPaymentsPatch();
    SortedRowsPatch::Plan plan;
    // The patch describes a step from one particular list. If that is not the list held here, for
    // instance after a missed step, its row numbers would not fit.
    if (patch.base && patch.base == m_payments.identity() && !m_payments.isEmpty())
        plan = SortedRowsPatch::plan(m_payments, all, patch.keys, [](const Payment& p) -> const QString& {
            return p.date;
        });
    if (!plan.inPlace) {
        reload();
        return;
    }
    // The swap sits between the begin and end calls so that the row count changes exactly there.
    // With at = 3, delta = 2 inserts rows 3 to 4; delta = -2 gives 3 + 2 - 1 = 4, so rows 3 to 4
    // are removed.
    if (plan.delta > 0) {
        beginInsertRows({}, plan.at, plan.at + plan.delta - 1);
        releaseOffThread(std::exchange(m_payments, all));
        endInsertRows();
    } else if (plan.delta < 0) {
        beginRemoveRows({}, plan.at, plan.at - plan.delta - 1);
        releaseOffThread(std::exchange(m_payments, all));
        endRemoveRows();
    } else {
        releaseOffThread(std::exchange(m_payments, all));
    }
    // Sent after the swap, because index() checks these rows against the size of the new list.
    for (const auto& [first, last] : std::as_const(plan.changed))
        Q_EMIT dataChanged(index(first), index(last));
}

QModelIndex PaymentListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_payments.size() || column != 0)
        return {};
    return createIndex(row, column);
}

int PaymentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_payments.size());
}

QVariant PaymentListModel::data(const QModelIndex& index, int role) const
{
    // Rejects an index of another model or past the last row, which keeps at() below in range.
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
        return payment.id.text();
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
