#include "providers/ReservationTableModel.h"

#include "models/ReservationAmounts.h"
#include "models/ReservationFileRules.h"
#include "providers/OffThreadRelease.h"
#include "providers/StoreList.h"
#include "providers/SortedRowsPatch.h"
#include "providers/TaveloProvider.h"

#include <QStringList>

ReservationTableModel::ReservationTableModel(TaveloProvider& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_rows(store.directoryReservations()), m_rate(store.exchangeRate())
{
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::DirectoryReservations)
            follow();
        else if (which == StoreList::Property)
            refreshRate();
    });
}

ReservationTableModel::~ReservationTableModel()
{
    releaseOffThread(std::move(m_rows));
}

void ReservationTableModel::follow()
{
    const ReservationDirectory::Rows& shown = m_store.directoryReservations();
    if (shown.isSharedWith(m_rows))
        return;
    const TaveloProvider::RowsPatch& patch = m_store.lastDirectoryPatch();
    SortedRowsPatch::Plan plan;
    if (patch.base && patch.base == m_rows.identity() && !m_rows.isEmpty())
        plan = SortedRowsPatch::plan(m_rows, shown, patch.keys, [](const Reservation& r) -> const QString& {
            return r.checkInDate;
        });
    if (!plan.inPlace) {
        beginResetModel();
        releaseOffThread(std::exchange(m_rows, shown));
        m_rate = m_store.exchangeRate();
        endResetModel();
        return;
    }
    if (plan.delta > 0) {
        beginInsertRows({}, plan.at, plan.at + plan.delta - 1);
        releaseOffThread(std::exchange(m_rows, shown));
        endInsertRows();
    } else if (plan.delta < 0) {
        beginRemoveRows({}, plan.at, plan.at - plan.delta - 1);
        releaseOffThread(std::exchange(m_rows, shown));
        endRemoveRows();
    } else {
        releaseOffThread(std::exchange(m_rows, shown));
    }
    for (const auto& [first, last] : std::as_const(plan.changed))
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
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

QModelIndex ReservationTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column);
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
    int row = 0;
    for (const Reservation& r : m_rows) {
        if (r.id == id)
            return row;
        ++row;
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
    case Qt::AccessibleTextRole: {
        // Everything the row shows, whole, though the row may cut it.
        QStringList parts{r.reservationCode, QStringLiteral("Hab. ") + r.roomNumber, r.guestName,
                          data(index, GuestDetailRole).toString()};
        if (r.planName && !r.planName->isEmpty())
            // Plan names mostly carry the word already ("Plan Desayuno").
            parts << (r.planName->startsWith(QStringLiteral("Plan"), Qt::CaseInsensitive)
                          ? *r.planName
                          : QStringLiteral("Plan ") + *r.planName);
        parts << r.checkInDate + QStringLiteral(" → ") + r.checkOutDate << data(index, NightsRole).toString()
              << ReservationAmounts::amountLine(r, m_rate) << ReservationAmounts::balanceLine(r, m_rate, true)
              << ReservationFileRules::statusLabel(r.status);
        return parts.join(QStringLiteral(", "));
    }
    case IdRole:
        return r.id.text();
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
