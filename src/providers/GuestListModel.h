#pragma once

#include "models/Guest.h"

#include <QAbstractListModel>

#include <optional>
#include <QPointer>
#include <QSortFilterProxyModel>

class TaveloProvider;

namespace GuestSearch {
// Whether a guest matches a search typed in a guest chooser: every blank-separated word of the
// query appears, ignoring case, in the full name, the document (with or without its type) or
// the phone. A blank query matches every guest.
bool matches(const Guest& guest, const QString& query);
} // namespace GuestSearch

namespace GuestRowsChange {
// The row a booking's new guest was put at, when `now` is `before` with that one guest inserted
// (BlockList::insert: the blocks it did not touch are the same blocks, rows at the same places in
// memory); nothing for any other change, a list read again included: then the model resets.
std::optional<qsizetype> insertedRow(const GuestList& now, const GuestList& before);
} // namespace GuestRowsChange

// The store's complete guest list, in the store's order (last name, then first name), as one
// row per guest: "<full name> (<full document>) • <phone>". Follows the store's guest list.
class GuestListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit GuestListModel(TaveloProvider& provider, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Guest& guestAt(int row) const;
    // The row of the guest with that id, or -1.
    int rowOf(const QString& guestId) const;

    static QString rowText(const Guest& guest);

    // Takes the store's current list (the model follows it by itself; this is for callers that
    // must see it at once).
    void reload();

private:
    TaveloProvider& m_provider;
    GuestList m_guests; // implicitly shared with the store's list
};

// Narrows a GuestListModel to the guests that match the search text.
class GuestFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GuestFilterProxy(QObject* parent = nullptr);
    void setQuery(const QString& query);
    QString query() const { return m_query; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_query;
};
