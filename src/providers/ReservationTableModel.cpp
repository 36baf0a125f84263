#include "providers/ReservationTableModel.h"

#include "models/ReservationAmounts.h"
#include "providers/ReservationDirectory.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"

ReservationTableModel::ReservationTableModel(TaveloProvider& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_rows(store.reservations()), m_rate(store.exchangeRate())
{
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Reservations)
            reload();
        else if (which == StoreList::Property)
            refreshRate();
    });
}

void ReservationTableModel::reload()
{
    beginResetModel();
    m_rows = m_store.reservations();
    m_rate = m_store.exchangeRate();
    endResetModel();
}

void ReservationTableModel::refreshRate()
{
    const double rate = m_store.exchangeRate();
    if (rate == m_rate || m_rows.isEmpty()) {
        m_rate = rate;
        return;
    }
    m_rate = rate;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int ReservationTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ReservationTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int ReservationTableModel::rowOf(const QString& id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id == id)
            return row;
    }
    return -1;
}

QVariant ReservationTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Reservation& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case CodeColumn:
            return r.reservationCode;
        case GuestColumn:
            return r.guestName;
        case StayColumn:
            return r.checkInDate + QStringLiteral(" → ") + r.checkOutDate;
        case AmountColumn:
            return ReservationAmounts::amountLine(r, m_rate);
        case StatusColumn:
            return r.status;
        }
        return {};
    case Qt::AccessibleTextRole:
        return r.reservationCode + QStringLiteral(", Hab. ") + r.roomNumber + QStringLiteral(", ") + r.guestName
               + QStringLiteral(", ") + r.checkInDate + QStringLiteral(" → ") + r.checkOutDate + QStringLiteral(", ")
               + ReservationAmounts::amountLine(r, m_rate) + QStringLiteral(", ")
               + ReservationAmounts::balanceLine(r, m_rate, true);
    case IdRole:
        return r.id;
    case StatusRole:
        return r.status;
    case RoomRole:
        return QStringLiteral("Hab. ") + r.roomNumber;
    case GuestDetailRole:
        return r.guestPhone + QStringLiteral(" • ") + QString::number(r.adults) + QStringLiteral(" adultos");
    case PlanNameRole:
        return r.planName.value_or(QString());
    case NightsRole:
        return QString::number(r.nights) + QStringLiteral(" noche(s)");
    case AmountLineRole:
        return ReservationAmounts::amountLine(r, m_rate);
    case BalanceLineRole:
        return ReservationAmounts::balanceLine(r, m_rate, true);
    case BalanceDueRole:
        return ReservationAmounts::balanceDue(r);
    case SortRole:
        switch (index.column()) {
        case CodeColumn:
            return r.reservationCode;
        case GuestColumn:
            return r.guestName;
        case StayColumn:
            return r.checkInDate;
        case AmountColumn:
            return r.totalAmount;
        case StatusColumn:
            return r.status;
        }
        return {};
    }
    return {};
}

QVariant ReservationTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case CodeColumn:
        return QStringLiteral("Código");
    case GuestColumn:
        return QStringLiteral("Huésped");
    case StayColumn:
        return QStringLiteral("Estancia");
    case AmountColumn:
        return QStringLiteral("Monto");
    case StatusColumn:
        return QStringLiteral("Estado");
    }
    return {};
}

// ---- Directory proxy --------------------------------------------------------------------------

ReservationDirectoryProxy::ReservationDirectoryProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(ReservationTableModel::SortRole);
}

void ReservationDirectoryProxy::setSourceModel(QAbstractItemModel* model)
{
    m_reservations = qobject_cast<ReservationTableModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void ReservationDirectoryProxy::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    invalidateFilter();
}

void ReservationDirectoryProxy::setSearch(const QString& search)
{
    const QString pattern = ReservationDirectory::searchPattern(search);
    m_search = search;
    if (pattern == m_pattern)
        return;
    m_pattern = pattern;
    invalidateFilter();
}

bool ReservationDirectoryProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!m_reservations || sourceParent.isValid())
        return false;
    return ReservationDirectory::accepts(m_reservations->at(sourceRow), m_status, m_pattern);
}
