#pragma once

#include "clients/CloudApiConfig.h"
#include "clients/ServiceTiming.h"
#include "models/SupportTicket.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class AppDatabase;

class QNetworkAccessManager;

// One ticket with its conversation, in the order of the answer.
struct SupportTicketDetails {
    SupportTicket ticket;
    QList<SupportTicketMessage> messages;
};

// The outcome of creating a ticket or sending a reply; `message` is a text for the user.
// `ticketNumber` and `ticketId` hold the create answer's values (null when absent).
struct SupportTicketResult {
    bool success = false;
    QString message;
    OrderedJson ticketNumber;
    OrderedJson ticketId;
};

// The client of the vendor's support-ticket API (`<base>/tickets.php`): list, details, create
// with screenshots, reply. Never throws: failures give an empty list, no details, or an
// unsuccessful result with its text. Without state; `cloudBase` is the API's base when the
// setting `cloud_api_url` holds none.
class SupportTicketService : public QObject {
    Q_OBJECT
public:
    // Reads the setting `cloud_api_url` from `database`, which outlives the service.
    explicit SupportTicketService(AppDatabase& database, QString cloudBase = CloudApiConfig::builtInBaseUrl(),
                                  QObject* parent = nullptr);
    // The same, its time-outs scaled by `timing`.
    SupportTicketService(AppDatabase& database, QString cloudBase, ServiceTiming timing, QObject* parent = nullptr);

    // The timing of this client, which the ticket screens' image loads follow too.
    ServiceTiming timing() const { return m_timing; }

    static constexpr int readTimeoutMs = 10'000;
    // Create and reply: from sending until the answer's status line and headers arrive.
    static constexpr int sendTimeoutMs = 25'000;

    QCoro::Task<QString> apiEndpoint();
    QCoro::Task<QList<SupportTicket>> fetchTickets(QString contactEmail, QString propertyName);
    QCoro::Task<std::optional<SupportTicketDetails>> fetchTicketDetails(qint64 ticketId);
    QCoro::Task<SupportTicketResult> createTicket(QString subject, QString category, QString priority, QString message,
                                                  QString contactName, QString contactEmail, QString contactPhone,
                                                  QString propertyName, QStringList imagePaths);
    QCoro::Task<SupportTicketResult> replyTicket(qint64 ticketId, QString message, QString senderName,
                                                 QStringList imagePaths);

private:
    struct Posted {
        int status = 0;
        QString reason;
        QByteArray body;
        QString error; // set when there was no answer
    };
    QCoro::Task<Posted> postForm(QList<QPair<QByteArray, QString>> fields, QStringList imagePaths);

    QNetworkAccessManager* m_network;
    AppDatabase& m_database;
    QString m_cloudBase;
    ServiceTiming m_timing;
};
