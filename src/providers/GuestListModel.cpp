#include "providers/GuestListModel.h"

#include "models/TextFold.h"
#include "providers/OffThreadRelease.h"
#include "providers/TaveloProvider.h"

namespace GuestSearch {

bool matches(const Guest& guest, const QString& query)
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString haystack = TextFold::fold(guest.firstName + QLatin1Char(' ') + guest.lastName + QLatin1Char(' ') +
                                            guest.fullDocument() + QLatin1Char(' ') + guest.phone);
    for (const QString& word : words) {
        if (!haystack.contains(TextFold::fold(word)))
            return false;
    }
    return true;
}

} // namespace GuestSearch

namespace GuestRowsChange {

std::optional<qsizetype> insertedRow(const GuestList& now, const GuestList& before)
{
    const std::optional<qsizetype> row = now.insertedAfter(before);
    // A block left alone holds the first or the last row; a list read again shares none, even
    // where its ids line up with the list before.
    if (!row || before.isEmpty() || (&now.first() != &before.first() && &now.last() != &before.last()))
        return std::nullopt;
    return row;
}

} // namespace GuestRowsChange

GuestListModel::GuestListModel(TaveloProvider& provider, QObject* parent)
    : QAbstractListModel(parent), m_provider(provider), m_guests(provider.guests())
{
    connect(&provider, &TaveloProvider::listChanged, this, [this](StoreList which) {
        // The list is shared, not copied: an unchanged list keeps the same data.
        if (which == StoreList::Guests && !m_guests.isSharedWith(m_provider.guests()))
            reload();
    });
}

void GuestListModel::reload()
{
    const GuestList& now = m_provider.guests();
    if (const std::optional<qsizetype> row = GuestRowsChange::insertedRow(now, m_guests)) {
        beginInsertRows({}, int(*row), int(*row));
        releaseOffThread(std::exchange(m_guests, now));
        endInsertRows();
        return;
    }
    beginResetModel();
    releaseOffThread(std::exchange(m_guests, m_provider.guests()));
    endResetModel();
}

int GuestListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_guests.size());
}

QVariant GuestListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Guest& guest = m_guests.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowText(guest);
    case IdRole:
        return guest.id;
    default:
        return {};
    }
}

const Guest& GuestListModel::guestAt(int row) const
{
    return m_guests.at(row);
}

int GuestListModel::rowOf(const QString& guestId) const
{
    for (qsizetype row = 0; row < m_guests.size(); ++row) {
        if (m_guests.at(row).id == guestId)
            return static_cast<int>(row);
    }
    return -1;
}

QString GuestListModel::rowText(const Guest& guest)
{
    return guest.fullName() + QStringLiteral(" (") + guest.fullDocument() + QStringLiteral(") • ") + guest.phone;
}

GuestFilterProxy::GuestFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {}

void GuestFilterProxy::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    invalidateFilter();
}

bool GuestFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_query.trimmed().isEmpty())
        return true;
    const auto* guests = qobject_cast<const GuestListModel*>(sourceModel());
    if (!guests || sourceParent.isValid())
        return true;
    return GuestSearch::matches(guests->guestAt(sourceRow), m_query);
}
