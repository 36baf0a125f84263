#pragma once

#include <QString>

// The test mail of the SMTP settings tab: the port it uses and its two bodies, built from the
// tab's fields (saved or not).
namespace SmtpTestMail {

// The port field read as a whole number; 465 (implicit TLS) when it is empty or not a number.
int port(const QString& portText);
QString plainBody(const QString& host, int port);
// One framed block: heading, line, a table of host, port, encryption (in capitals) and user,
// and a footer. The values are escaped for HTML.
QString htmlBody(const QString& host, int port, const QString& encryption, const QString& user);
// The summary of the dialog: host, port as typed and encryption in capitals; then the user.
QString summary(const QString& host, const QString& portText, const QString& encryption, const QString& user);

} // namespace SmtpTestMail
