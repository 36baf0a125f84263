#include "providers/SmtpTestMail.h"

#include "models/NumberText.h"

namespace SmtpTestMail {

int port(const QString& portText)
{
    return NumberText::parseIntOr(portText.trimmed(), 465);
}

QString plainBody(const QString& host, int port)
{
    return QStringLiteral("¡Hola! Este es un correo de prueba enviado exitosamente desde Velmora a través del servidor "
                          "SMTP ") +
           host + QLatin1Char(':') + QString::number(port) + QLatin1Char('.');
}

QString htmlBody(const QString& host, int port, const QString& encryption, const QString& user)
{
    const auto row = [](const QString& label, const QString& value) {
        return QStringLiteral("<tr><td style=\"padding: 6px 0;\"><b>") + label + QStringLiteral("</b></td><td>") +
               value.toHtmlEscaped() + QStringLiteral("</td></tr>");
    };
    return QStringLiteral("<div style=\"font-family: sans-serif; max-width: 600px; margin: auto; padding: 20px; border: "
                          "1px solid #e2e8f0; border-radius: 12px; background: #ffffff;\">") +
           QStringLiteral("<h2 style=\"color: #0284c7; margin-top: 0;\">✓ Conexión SMTP Exitosa</h2>") +
           QStringLiteral("<p style=\"color: #334155; font-size: 14px;\">El servidor de correo saliente de "
                          "<b>Velmora</b> está correctamente configurado y transmitiendo mensajes sin "
                          "inconvenientes.</p>") +
           QStringLiteral("<table style=\"width: 100%; font-size: 13px; color: #475569; margin: 16px 0; "
                          "border-collapse: collapse;\">") +
           row(QStringLiteral("Servidor Host:"), host) + row(QStringLiteral("Puerto:"), QString::number(port)) +
           row(QStringLiteral("Cifrado:"), encryption.toUpper()) + row(QStringLiteral("Remitente:"), user) +
           QStringLiteral("</table>") +
           QStringLiteral("<p style=\"font-size: 11px; color: #94a3b8; border-top: 1px solid #f1f5f9; padding-top: "
                          "12px; margin-bottom: 0;\">Velmora PMS — Hospitalidad Impecable</p>") +
           QStringLiteral("</div>");
}

QString summary(const QString& host, const QString& portText, const QString& encryption, const QString& user)
{
    return QStringLiteral("• Host: ") + host.trimmed() + QStringLiteral(" : ") + portText.trimmed() +
           QStringLiteral(" (") + encryption.toUpper() + QStringLiteral(")\n• Usuario: ") + user.trimmed();
}

} // namespace SmtpTestMail
