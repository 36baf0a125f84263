#pragma once

#include "clients/ServiceTiming.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The outcome of one attempt to send a mail, ready to be shown as it stands.
struct SmtpResult {
    bool success = false;
    QString message;                // one line for the user
    std::optional<QString> details; // the server's problems or the raw error, when there are any
};

// Sends one mail through the user's SMTP server. The protocol work runs on a worker thread
// (the SMTP client blocks); the caller awaits the result. Never throws; a send does not need the
// service to outlive it.
class SmtpService {
public:
    // Server certificates are verified against the system's store, or against the CA file
    // `trustedCaFile` when one is given. `timing` scales the server's answer limit.
    explicit SmtpService(QString trustedCaFile = {}, ServiceTiming timing = ServiceTiming())
        : m_trustedCaFile(std::move(trustedCaFile)), m_timing(timing)
    {
    }

    // How the connection is made: TLS from the first byte, or a plain connection that is
    // upgraded with STARTTLS (required for "tls", when offered for "none").
    enum class Connection { ImplicitTls, StartTlsRequired, StartTlsIfOffered };
    static Connection connectionFor(const QString& encryption, int port);

    // The texts are expected trimmed by the caller.
    QCoro::Task<SmtpResult> sendEmail(QString encryption, QString senderAddress, QString senderName, QString host,
                                      QString htmlBody, QString password, int port, QString textBody, QString recipient,
                                      QString username) const;

    // The complete message (headers and body, CRLF line ends) handed to the server. Header values
    // lose their CR and LF and are encoded when they hold non-ASCII text; the HTML alternative is
    // added only when `htmlBody` is not empty.
    static QByteArray composeMessage(const QString& fromAddress, const QString& fromName, const QString& recipient,
                                     const QString& subject, const QString& textBody, const QString& htmlBody);

private:
    static QCoro::Task<SmtpResult> send(QString caFile, ServiceTiming timing, QString encryption, QString senderAddress,
                                        QString senderName, QString host, QString htmlBody, QString password, int port,
                                        QString textBody, QString recipient, QString username);

    QString m_trustedCaFile;
    ServiceTiming m_timing;
};
