/*
 * Presents the store's guests as a table and narrows that table to the rows matching a search. The
 * table holds its own copy of the store's list and swaps it inside an insert or a reset, so views
 * and proxy hear of the change in step. The proxy numbers its searches, matches a snapshot of the
 * list on the thread pool, and takes an answer only if neither the search nor the list has moved
 * on. Its match flags go by row number, so it keeps the list they belong to beside them; for
 * another list it matches row by row.
 */
#include "providers/GuestTableModel.h"

#include "providers/GuestDirectory.h"
#include "providers/GuestListModel.h"
#include "providers/PoolJob.h"
#include "providers/ReservationDirectory.h"
#include "providers/OffThreadRelease.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorofuture.h>

#include <utility>

namespace {
QString present(const std::optional<QString>& value)
{
    return value.value_or(QString());
}
} // namespace

GuestTableModel::GuestTableModel(TaveloProvider& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_rows(store.guests())
{
    // With this model as the context object the connection ends when the model is destroyed, so
    // the store may outlive it.
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Guests)
            reload();
    });
}

void GuestTableModel::reload()
{
    // A booking's new guest is one row inserted: the views keep everything else.
    const GuestList& now = m_store.guests();
    if (const std::optional<qsizetype> row = GuestRowsChange::insertedRow(now, m_rows)) {
        beginInsertRows({}, int(*row), int(*row));
        // The swap has to sit between begin and end: the proxy's handler for the coming insert
        // still compares the old list with the one it narrowed, and its handler for the finished
        // insert reads the new row from the new list.
        releaseOffThread(std::exchange(m_rows, now));
        endInsertRows();
        return;
    }
    beginResetModel();
    releaseOffThread(std::exchange(m_rows, m_store.guests()));
    endResetModel();
}

int GuestTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GuestTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int GuestTableModel::rowOf(const QString& id) const
{
    // A linear search: the first match wins, and -1 means that no guest shown has this id.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id == id)
            return row;
    }
    return -1;
}

QVariant GuestTableModel::data(const QModelIndex& index, int role) const
{
    // Turns away an index that is out of range, has a parent or belongs to another model, so the
    // row lookup below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Guest& g = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case SortRole:
        switch (index.column()) {
        case NameColumn:
            return g.fullName();
        case DocumentColumn:
            return g.fullDocument();
        case PhoneColumn:
            return g.phone;
        case EmailColumn:
            return g.email;
        case NationalityColumn:
            return g.nationality;
        }
        return {};
    case Qt::AccessibleTextRole: {
        // Everything the row shows, whole, though the row may cut it.
        QStringList parts{g.isVip ? g.fullName() + QStringLiteral(" (VIP)") : g.fullName(),
                          data(index, DocumentLineRole).toString()};
        // Reuses the texts of the row's own roles, so what is empty there is left out here too: a
        // guest with only a phone gives name, document line and phone.
        for (const int shown : {int(PhoneRole), int(EmailRole), int(BirthDateRole), int(DietTagRole),
                                int(AllergyTagRole), int(ConditionTagRole)}) {
            const QString text = data(index, shown).toString();
            if (!text.isEmpty())
                parts << text;
        }
        const QString notes = data(index, NotesRole).toString();
        if (!notes.isEmpty())
            parts << QStringLiteral("Notas: ") + notes;
        return parts.join(QStringLiteral(", "));
    }
    case IdRole:
        return g.id;
    case VipRole:
        return g.isVip;
    case DocumentLineRole:
        return QStringLiteral("Documento: ") + g.fullDocument() + QStringLiteral(" • Nacionalidad: ") + g.nationality;
    case PhoneRole:
        return g.phone;
    case EmailRole:
        return g.email;
    case BirthDateRole:
        // A stored but empty birth date counts as none, so the label is not returned on its own.
        return g.birthDate && !g.birthDate->isEmpty() ? QStringLiteral("Nac: ") + *g.birthDate : QString();
    case DietTagRole: {
        const QString diet = present(g.dietaryPreference);
        return diet == QStringLiteral("Estándar") ? QString() : diet;
    }
    case AllergyTagRole:
        // A non-empty answer from present() means that the optional holds a value, so it can be
        // dereferenced.
        return present(g.allergies).isEmpty() ? QString() : QStringLiteral("Alergia: ") + *g.allergies;
    case ConditionTagRole:
        return present(g.specialConditions);
    case NotesRole:
        return present(g.notes);
    }
    return {};
}

QVariant GuestTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Nombre");
    case DocumentColumn:
        return QStringLiteral("Documento");
    case PhoneColumn:
        return QStringLiteral("Teléfono");
    case EmailColumn:
        return QStringLiteral("Correo");
    case NationalityColumn:
        return QStringLiteral("Nacionalidad");
    }
    return {};
}

// ---- Directory proxy --------------------------------------------------------------------------

GuestDirectoryProxy::GuestDirectoryProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(GuestTableModel::SortRole);
}

GuestDirectoryProxy::~GuestDirectoryProxy()
{
    releaseOffThread(std::move(m_narrowedFrom));
}

void GuestDirectoryProxy::setSourceModel(QAbstractItemModel* model)
{
    if (m_guests)
        disconnect(m_guests, nullptr, this, nullptr);
    // Set before the base call, because the base filters through filterAcceptsRow, which reads
    // m_guests. A model of another type leaves it null, and then no row is accepted.
    m_guests = qobject_cast<GuestTableModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
    // A new list is narrowed again; until then its rows are checked here.
    if (m_guests) {
        connect(m_guests, &QAbstractItemModel::modelReset, this, [this] {
            if (!m_wanted.isEmpty())
                narrow();
        });
        // A guest put into the list: the rows found for the search shown stay found, the new one
        // is checked here; a search still being looked for is looked for again in the new list.
        connect(m_guests, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
            // Must be asked before the swap: afterwards the model's rows no longer share with
            // m_narrowedFrom, and it could not be told whether the flags fitted the list.
            m_insertingIntoNarrowed = !m_pattern.isEmpty() && m_guests->rows().isSharedWith(m_narrowedFrom);
        });
        // Connected after the base class has connected its own handlers, so the base filters the
        // new row first. At that moment m_narrowedFrom is still the old list, and filterAcceptsRow
        // matches the row directly.
        connect(m_guests, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            if (std::exchange(m_insertingIntoNarrowed, false) && size_t(first) <= m_accepted.size()) {
                std::vector<char> added;
                for (int row = first; row <= last; ++row)
                    added.push_back(GuestDirectory::accepts(m_guests->at(row), m_pattern) ? 1 : 0);
                // Later flags move along with their guests: flags 1, 0, 1 with a matching guest
                // inserted at row 1 become 1, 1, 0, 1.
                m_accepted.insert(m_accepted.begin() + first, added.cbegin(), added.cend());
                releaseOffThread(std::exchange(m_narrowedFrom, m_guests->rows()));
            }
            if (!m_wanted.isEmpty() && !isSearchShown())
                narrow();
        });
    }
}

void GuestDirectoryProxy::setSearch(const QString& search)
{
    m_search = search;
    const QString pattern = ReservationDirectory::searchPattern(search);
    // Compared with the pattern last asked for, not the one shown, so a search still running is
    // not started twice.
    if (pattern == m_wanted)
        return;
    m_wanted = pattern;
    if (pattern.isEmpty()) {
        // Raising m_ask also makes a search still running drop its answer; show() gets the same
        // number, so isSearchShown() holds at once.
        show(++m_ask, pattern, {}, {});
        return;
    }
    narrow();
}

QCoro::Task<void> GuestDirectoryProxy::narrow()
{
    // The proxy can be destroyed while the job runs, so after the wait this pointer is tested
    // before a member is read.
    QPointer<GuestDirectoryProxy> self(this);
    const quint64 ask = ++m_ask;
    const QString pattern = m_wanted;
    // This copy shares the model's records and keeps them alive during the job. Afterwards it
    // tells whether the model still shows the same list.
    GuestList all = m_guests ? m_guests->rows() : GuestList();
    PoolJob<std::vector<char>> job([all, pattern] {
        std::vector<char> accepted(size_t(all.size()));
        for (qsizetype row = 0; row < all.size(); ++row)
            accepted[size_t(row)] = GuestDirectory::accepts(all.at(row), pattern) ? 1 : 0;
        return accepted;
    });
    co_await job.done();
    // Overtaken by a newer search or a new list (which narrows again): dropped.
    if (!self || ask != m_ask || !m_guests || !m_guests->rows().isSharedWith(all)) {
        releaseOffThread(std::move(all));
        co_return;
    }
    show(ask, pattern, std::move(all), job.take());
}

void GuestDirectoryProxy::show(quint64 ask, const QString& pattern, GuestList from, std::vector<char> accepted)
{
    m_pattern = pattern;
    releaseOffThread(std::exchange(m_narrowedFrom, std::move(from)));
    m_accepted = std::move(accepted);
    // Set before invalidate(), so that a listener to its layout signals already finds
    // isSearchShown() true.
    m_shownAsk = ask;
    // The rows are filtered again as one layout change: filtered incrementally, a keystroke over
    // tens of thousands of guests removed or inserted them range by range, and the view followed
    // each range on its own.
    invalidate();
    Q_EMIT searchShown();
}

bool GuestDirectoryProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!m_guests || sourceParent.isValid())
        return false;
    if (m_pattern.isEmpty())
        return true;
    // The flags hold only for the list they were worked out from; the size test keeps a row past
    // their end from being read.
    if (m_guests->rows().isSharedWith(m_narrowedFrom) && size_t(sourceRow) < m_accepted.size())
        return m_accepted[size_t(sourceRow)] != 0;
    return GuestDirectory::accepts(m_guests->at(sourceRow), m_pattern);
}
