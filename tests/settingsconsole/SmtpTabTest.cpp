#include "ConsoleFixture.h"
#include "providers/SmtpTestMail.h"
#include "screens/settings/SettingsFormKit.h"
#include "screens/settings/SmtpTab.h"
#include "support/TestRegistry.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTest>

using namespace ConsoleFixture;
using SettingsFormKit::TextField;

namespace {

QDialog* openTestDialog(const Console& console)
{
    console.click(QStringLiteral("smtpTestButton"));
    QDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) &&
                                 dialog->objectName() == QStringLiteral("smtpTestDialog"),
                             5000);
    return dialog;
}

} // namespace

// The SMTP tab: its save and validation, the test mail's port, bodies and summary, and the
// test dialog's own checks.
class SmtpTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }

    void testPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "587" << 587;
        QTest::newRow("blanks around") << " 2525 " << 2525;
        QTest::newRow("letters take implicit TLS") << "abc" << 465;
        QTest::newRow("empty") << "" << 465;
        QTest::newRow("decimal") << "587.5" << 465;
    }

    void testPort()
    {
        QFETCH(QString, text);
        QTEST(SmtpTestMail::port(text), "port");
    }

    void bodiesCarryTheParsedPortAndSummaryTheTypedOne()
    {
        QCOMPARE(SmtpTestMail::plainBody(QStringLiteral("mail.example.org"), 465),
                 QStringLiteral("¡Hola! Este es un correo de prueba enviado exitosamente desde Velmora a través del "
                                "servidor SMTP mail.example.org:465."));
        const QString html = SmtpTestMail::htmlBody(QStringLiteral("mail.example.org"), 465, QStringLiteral("tls"),
                                                    QStringLiteral("a<b>@example.org"));
        QVERIFY(html.startsWith(QStringLiteral("<div style=\"font-family: sans-serif; max-width: 600px;")));
        QVERIFY(html.contains(QStringLiteral("<tr><td style=\"padding: 6px 0;\"><b>Puerto:</b></td><td>465</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("<b>Cifrado:</b></td><td>TLS</td>")));
        // Values typed into the form never become markup.
        QVERIFY(html.contains(QStringLiteral("<td>a&lt;b&gt;@example.org</td>")));
        QVERIFY(html.contains(QStringLiteral("Velmora PMS — Hospitalidad Impecable</p></div>")));
        QCOMPARE(SmtpTestMail::summary(QStringLiteral(" mail.example.org "), QStringLiteral("abc"), QStringLiteral("ssl"),
                                       QStringLiteral(" yo@example.org ")),
                 QStringLiteral("• Host: mail.example.org : abc (SSL)\n• Usuario: yo@example.org"));
    }

    void saveRequiresHostAndPort()
    {
        Console console;
        console.showTab(QStringLiteral("smtpTab"));
        auto* host = console.find<TextField>(QStringLiteral("smtpHostField"));
        type(host->editor(), QString());
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Nombre del Remitente")), QStringLiteral("Nuevo"));
        console.click(QStringLiteral("saveSmtpButton"));
        QCOMPARE(host->error(), QStringLiteral("Requerido"));
        QCOMPARE(console.find<TextField>(QStringLiteral("smtpPortField"))->error(), QString());
        QTest::qWait(50);
        QCOMPARE(console.store->smtpFromName(), QStringLiteral("Velmora Notificaciones"));
    }

    void saveStoresTrimmedValuesAndAPortAsTyped()
    {
        Console console;
        console.showTab(QStringLiteral("smtpTab"));
        type(console.find<TextField>(QStringLiteral("smtpHostField"))->editor(), QStringLiteral(" mail.example.org "));
        type(console.find<TextField>(QStringLiteral("smtpPortField"))->editor(), QStringLiteral("abc"));
        type(console.find<TextField>(QStringLiteral("smtpPasswordField"))->editor(), QStringLiteral(" app-token "));
        auto* encryption = console.find<QComboBox>(QStringLiteral("smtpEncryptionBox"));
        encryption->setCurrentIndex(0);
        Q_EMIT encryption->activated(0);
        console.click(QStringLiteral("saveSmtpButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen), QStringLiteral("Configuración SMTP guardada exitosamente"));
        QCOMPARE(storedSetting(QStringLiteral("smtp_host")), std::optional<QString>(QStringLiteral("mail.example.org")));
        QCOMPARE(storedSetting(QStringLiteral("smtp_port")), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(storedSetting(QStringLiteral("smtp_encryption")), std::optional<QString>(QStringLiteral("tls")));
        QCOMPARE(console.store->smtpPassword(), QStringLiteral("app-token"));
        // The password is kept by the credential store only.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = ?"),
                        {QStringLiteral("smtp_password")}),
                 0);
    }

    void testDialogStartsFromTheForm()
    {
        Console console;
        console.showTab(QStringLiteral("smtpTab"));
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Usuario / Correo de Conexión")), QString());
        type(console.find<TextField>(QStringLiteral("smtpPortField"))->editor(), QStringLiteral(" 2525 "));
        QDialog* dialog = openTestDialog(console);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"))->text(),
                 QString::fromLatin1(SmtpTab::defaultRecipient));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("smtpTestSummary"))->text(),
                 QStringLiteral("• Host: smtp.example.com : 2525 (SSL)\n• Usuario: "));

        // An empty recipient is refused inside the dialog.
        dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"))->setText(QStringLiteral("  "));
        dialog->findChild<QPushButton*>(QStringLiteral("smtpTestSend"))->click();
        auto* result = dialog->findChild<QLabel*>(QStringLiteral("smtpTestResult"));
        QTRY_VERIFY(result->isVisibleTo(dialog));
        QCOMPARE(result->text(), QStringLiteral("Por favor ingresa un correo de destino válido."));
        QCOMPARE(result->property("success").toBool(), false);
    }
};

TAVELO_TEST(SmtpTabTest)
#include "SmtpTabTest.moc"
