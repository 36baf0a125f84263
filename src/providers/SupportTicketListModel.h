#pragma once

#include "models/SupportTicket.h"

#include <QAbstractListModel>

// The support tickets of the help-desk dialog's list, one row per ticket in the order the
// vendor gave them; the card delegate reads the roles below.
class SupportTicketListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NumberRole,
        SubjectRole,
        StatusRole,      // the raw value
        StatusLabelRole, // the label in capitals
        PriorityRole,    // the raw value in capitals
        DateRole,
        DetailRole,    // "Categoría: <label> • <n> mensajes"
        RespondedRole, // the vendor has answered (status respondido)
    };

    explicit SupportTicketListModel(QObject* parent = nullptr);

    void setTickets(const QList<SupportTicket>& tickets);
    const QList<SupportTicket>& tickets() const { return m_tickets; }
    const SupportTicket& ticketAt(int row) const { return m_tickets.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<SupportTicket> m_tickets;
};
