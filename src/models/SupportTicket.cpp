#include "models/SupportTicket.h"

#include <limits>

namespace JsonFields {

qint64 wholeOr(const OrderedJson& object, const char* key, qint64 fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return fallback;
        return it->get<qint64>();
    }
    bool ok = false;
    const qint64 parsed = JsonText::textOf(*it).toLongLong(&ok, 10);
    return ok ? parsed : fallback;
}

QString textOr(const OrderedJson& object, const char* key, const QString& fallback)
{
    return JsonText::member(object, key).value_or(fallback);
}

} // namespace JsonFields

SupportTicket SupportTicket::fromJson(const OrderedJson& object)
{
    SupportTicket ticket;
    ticket.id = JsonFields::wholeOr(object, "id", 0);
    ticket.ticketNumber = JsonFields::textOr(object, "ticket_number", {});
    ticket.subject = JsonFields::textOr(object, "subject", {});
    ticket.category = JsonFields::textOr(object, "category", ticket.category);
    ticket.priority = JsonFields::textOr(object, "priority", ticket.priority);
    ticket.status = JsonFields::textOr(object, "status", ticket.status);
    ticket.createdAt = JsonFields::textOr(object, "created_at", {});
    ticket.messagesCount = JsonFields::wholeOr(object, "messages_count", 1);
    return ticket;
}

QString SupportTicket::statusLabel() const
{
    if (status == QLatin1String("abierto"))
        return QStringLiteral("Abierto");
    if (status == QLatin1String("en_progreso"))
        return QStringLiteral("En Progreso");
    if (status == QLatin1String("respondido"))
        return QStringLiteral("Respondido");
    if (status == QLatin1String("resuelto"))
        return QStringLiteral("Resuelto");
    if (status == QLatin1String("cerrado"))
        return QStringLiteral("Cerrado");
    return status;
}

QString SupportTicket::categoryCardLabel(const QString& category)
{
    if (category == QLatin1String("operativo"))
        return QStringLiteral("Duda Operativa");
    return categoryFormLabel(category);
}

QString SupportTicket::categoryFormLabel(const QString& category)
{
    if (category == QLatin1String("tecnico"))
        return QStringLiteral("Falla Técnica");
    if (category == QLatin1String("operativo"))
        return QStringLiteral("Duda Operativa / Uso");
    if (category == QLatin1String("facturacion"))
        return QStringLiteral("Facturación / Licencia");
    if (category == QLatin1String("sugerencia"))
        return QStringLiteral("Mejora / Sugerencia");
    return category;
}

QString SupportTicket::priorityFormLabel(const QString& priority)
{
    if (priority == QLatin1String("baja"))
        return QStringLiteral("Baja");
    if (priority == QLatin1String("media"))
        return QStringLiteral("Media (Estándar)");
    if (priority == QLatin1String("alta"))
        return QStringLiteral("Alta (Afecta operación)");
    if (priority == QLatin1String("urgente"))
        return QStringLiteral("Urgente (Sistema detenido)");
    return priority;
}

const QStringList& SupportTicket::categories()
{
    static const QStringList values{QStringLiteral("tecnico"), QStringLiteral("operativo"),
                                    QStringLiteral("facturacion"), QStringLiteral("sugerencia")};
    return values;
}

const QStringList& SupportTicket::priorities()
{
    static const QStringList values{QStringLiteral("baja"), QStringLiteral("media"), QStringLiteral("alta"),
                                    QStringLiteral("urgente")};
    return values;
}

SupportTicketMessage SupportTicketMessage::fromJson(const OrderedJson& object)
{
    SupportTicketMessage message;
    message.senderType = JsonFields::textOr(object, "sender_type", message.senderType);
    message.senderName = JsonFields::textOr(object, "sender_name", {});
    message.message = JsonFields::textOr(object, "message", {});
    message.createdAt = JsonFields::textOr(object, "created_at", {});
    if (object.is_object()) {
        const auto it = object.find("attachments");
        if (it != object.end() && it->is_array()) {
            for (const auto& entry : *it)
                message.attachments.append(JsonText::textOf(entry));
        }
    }
    return message;
}

bool SupportTicketMessage::isLocalAttachment(const QString& attachment)
{
    return attachment.startsWith(QLatin1Char('/')) || attachment.contains(QLatin1String(":\\"));
}

QString SupportTicket::listHeader(qsizetype count)
{
    const bool one = count == 1;
    return QString::number(count) + QStringLiteral(" ticket") + (one ? QString() : QStringLiteral("s"))
           + QStringLiteral(" registrado") + (one ? QString() : QStringLiteral("s"));
}

QString SupportTicket::cardDate() const
{
    return createdAt.size() >= 10 ? createdAt.left(10) : QString();
}

QString SupportTicket::messagesText() const
{
    return QString::number(messagesCount) + QStringLiteral(" mensaje")
           + (messagesCount == 1 ? QString() : QStringLiteral("s"));
}

QString SupportTicketMessage::shownTime() const
{
    return createdAt.size() >= 16 ? createdAt.left(16) : createdAt;
}

SupportTicketFormErrors SupportTicketFormErrors::check(const QString& subject, const QString& email,
                                                       const QString& description)
{
    SupportTicketFormErrors errors;
    if (subject.trimmed().isEmpty())
        errors.subject = QStringLiteral("Ingresa el asunto");
    if (!email.contains(QLatin1Char('@')))
        errors.email = QStringLiteral("Ingresa un correo válido");
    if (description.trimmed().size() < 10)
        errors.description = QStringLiteral("Describe detalladamente el motivo del ticket (mínimo 10 caracteres)");
    return errors;
}
