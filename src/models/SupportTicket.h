#pragma once

#include "models/JsonText.h"

#include <QList>
#include <QString>
#include <QStringList>

// One support ticket as the vendor's ticket API reports it. Built from the answer's object;
// every missing, null or unusable member takes its default.
struct SupportTicket {
    qint64 id = 0;
    QString ticketNumber;
    QString subject;
    QString category = QStringLiteral("tecnico");
    QString priority = QStringLiteral("media");
    QString status = QStringLiteral("abierto");
    QString createdAt;
    qint64 messagesCount = 1;

    static SupportTicket fromJson(const OrderedJson& object);

    // The Spanish label of the status; an unknown status is its own label.
    QString statusLabel() const;
    // The category as the ticket cards and the conversation show it; unknown values unchanged.
    static QString categoryCardLabel(const QString& category);
    // The category as the new-ticket form lists it.
    static QString categoryFormLabel(const QString& category);
    static QString priorityFormLabel(const QString& priority);
    static const QStringList& categories(); // tecnico, operativo, facturacion, sugerencia
    static const QStringList& priorities(); // baja, media, alta, urgente

    // "3 tickets registrados", "1 ticket registrado".
    static QString listHeader(qsizetype count);
    // The first 10 characters of createdAt, or nothing when it is shorter.
    QString cardDate() const;
    // "1 mensaje", "0 mensajes".
    QString messagesText() const;
};

// One message of a ticket's conversation.
struct SupportTicketMessage {
    QString senderType = QStringLiteral("client");
    QString senderName;
    QString message;
    QStringList attachments; // web addresses of images or local file paths
    QString createdAt;

    static SupportTicketMessage fromJson(const OrderedJson& object);

    // The vendor's support staff wrote it.
    bool isAdmin() const { return senderType == QLatin1String("admin"); }
    // An attachment that names a file on this computer rather than a web address.
    static bool isLocalAttachment(const QString& attachment);
    // The first 16 characters of createdAt, or all of it when shorter.
    QString shownTime() const;
};

// The new-ticket form's checks: an empty text means the field is accepted.
struct SupportTicketFormErrors {
    QString subject;
    QString email;
    QString description;
    bool ok() const { return subject.isEmpty() && email.isEmpty() && description.isEmpty(); }

    // The e-mail is only required to hold "@" (untrimmed); the subject and the description are
    // judged trimmed, the description needing at least 10 characters.
    static SupportTicketFormErrors check(const QString& subject, const QString& email, const QString& description);
};

namespace JsonFields {
// The member as a whole number: a JSON integer as it is, anything else through its text form;
// `fallback` when missing, null or not a decimal integer (so 4.0 gives the fallback).
qint64 wholeOr(const OrderedJson& object, const char* key, qint64 fallback);
// The member's text form; `fallback` when missing or null.
QString textOr(const OrderedJson& object, const char* key, const QString& fallback);
} // namespace JsonFields
