#pragma once

#include "models/Guest.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <qcoro/qcorotask.h>

#include <vector>

class TaveloProvider;

// The store's complete guest list as a table, in the store's order (last name, first name).
// Resets on the store's Guests notification. Rows are drawn by GuestRowDelegate.
class GuestTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, DocumentColumn, PhoneColumn, EmailColumn, NationalityColumn, ColumnCount };
    enum Role {
        IdRole = Qt::UserRole + 1,
        VipRole,          // bool
        DocumentLineRole, // "Documento: V-123 • Nacionalidad: Venezolana"
        PhoneRole,
        EmailRole,
        BirthDateRole,    // "Nac: 1990-01-31", empty when none
        DietTagRole,      // dietary preference when shown as a tag, else empty
        AllergyTagRole,   // "Alergia: …", empty when none
        ConditionTagRole, // special conditions, empty when none
        NotesRole,        // notes, empty when none
        SortRole,
    };

    explicit GuestTableModel(TaveloProvider& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Guest& at(int row) const { return m_rows.at(row); }
    // The rows shown, in order (shared with the store's list they were taken from).
    const GuestList& rows() const { return m_rows; }
    int rowOf(const QString& id) const;

private:
    void reload();

    TaveloProvider& m_store;
    GuestList m_rows;
};

// The guest directory's view: narrowed by GuestDirectory::accepts for the search text. The guests
// are looked through on the thread pool, not on the UI thread (tens of thousands of them took a
// keystroke 10 ms and more there); the rows follow in one layout change when the answer comes, and
// only the answer for the latest search is shown.
class GuestDirectoryProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GuestDirectoryProxy(QObject* parent = nullptr);
    ~GuestDirectoryProxy() override;

    void setSourceModel(QAbstractItemModel* model) override;
    // A blank search shows every guest at once; any other narrows once its answer comes.
    void setSearch(const QString& search);
    const QString& search() const { return m_search; }
    // False while the rows for the latest search are still being looked for.
    bool isSearchShown() const { return m_shownAsk == m_ask; }

Q_SIGNALS:
    // The rows shown have followed the latest search.
    void searchShown();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QCoro::Task<void> narrow();
    void show(quint64 ask, const QString& pattern, GuestList from, std::vector<char> accepted);

    GuestTableModel* m_guests = nullptr;
    QString m_search;
    // The pattern of the latest search, and that of the rows shown.
    QString m_wanted;
    QString m_pattern;
    // Which rows of `m_narrowedFrom` match m_pattern. When the model shows another list (a guest
    // was saved since), the rows are checked here until the next answer comes.
    GuestList m_narrowedFrom;
    std::vector<char> m_accepted;
    bool m_insertingIntoNarrowed = false;
    quint64 m_ask = 0;
    quint64 m_shownAsk = 0;
};
