#include "providers/SupportTicketListModel.h"

SupportTicketListModel::SupportTicketListModel(QObject* parent) : QAbstractListModel(parent) {}

void SupportTicketListModel::setTickets(const QList<SupportTicket>& tickets)
{
    beginResetModel();
    m_tickets = tickets;
    endResetModel();
}

int SupportTicketListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tickets.size());
}

QVariant SupportTicketListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SupportTicket& ticket = m_tickets.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case SubjectRole:
        return ticket.subject;
    case Qt::AccessibleTextRole:
        return ticket.ticketNumber + QStringLiteral(" — ") + ticket.subject + QStringLiteral(" — ")
               + ticket.statusLabel();
    case IdRole:
        return ticket.id;
    case NumberRole:
        return ticket.ticketNumber;
    case StatusRole:
        return ticket.status;
    case StatusLabelRole:
        return ticket.statusLabel().toUpper();
    case PriorityRole:
        return ticket.priority.toUpper();
    case DateRole:
        return ticket.cardDate();
    case DetailRole:
        return QStringLiteral("Categoría: ") + SupportTicket::categoryCardLabel(ticket.category)
               + QStringLiteral(" • ") + ticket.messagesText();
    case RespondedRole:
        return ticket.status == QLatin1String("respondido");
    default:
        return {};
    }
}

QHash<int, QByteArray> SupportTicketListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "ticketId");
    names.insert(NumberRole, "ticketNumber");
    names.insert(SubjectRole, "subject");
    names.insert(StatusRole, "status");
    names.insert(StatusLabelRole, "statusLabel");
    names.insert(PriorityRole, "priority");
    names.insert(DateRole, "date");
    names.insert(DetailRole, "detail");
    names.insert(RespondedRole, "responded");
    return names;
}
