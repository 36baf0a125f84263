#pragma once

#include "models/Guest.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>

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
    int rowOf(const QString& id) const;

private:
    void reload();

    TaveloProvider& m_store;
    QList<Guest> m_rows;
};

// The guest directory's view: narrowed by GuestDirectory::accepts for the search text.
class GuestDirectoryProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GuestDirectoryProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;
    void setSearch(const QString& search);
    const QString& search() const { return m_search; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    GuestTableModel* m_guests = nullptr;
    QString m_search;
    QString m_pattern;
};
