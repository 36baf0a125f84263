/*
 * Exercises the SMTP settings tab in three ways: by calling the test mail's text builders
 * directly, by driving the form's widgets through a Console, and by sending real SMTP traffic to a
 * server on the loopback address. The form tests share one path: open a Console, show the tab,
 * type into fields found by object name or label, then click and wait for the outcome.
 * StallingMailServer holds a connection open so the dialog's waiting state can be inspected, while
 * an external Python sink accepts a whole message and reports it as JSON lines. The decoding
 * helpers turn that raw message back into readable text for comparison.
 */
#include "ConsoleFixture.h"
#include "providers/SmtpTestMail.h"
#include "screens/settings/SettingsFormKit.h"
#include "screens/settings/SmtpTab.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace ConsoleFixture;
using SettingsFormKit::TextField;

namespace {

// Clicks the tab's test button, then polls for up to 5 seconds until the active modal widget is a
// dialog with the expected object name. The result can be null, so callers check it before looking
// up children.
QDialog* openTestDialog(const Console& console)
{
    console.click(QStringLiteral("smtpTestButton"));
    QDialog* dialog = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->objectName() == QStringLiteral("smtpTestDialog");
        },
        5000);
    return dialog;
}

// The decoded parts of a message whose parts are Base64 (text first, then HTML).
QStringList decodedParts(const QString& message)
{
    QStringList parts;
    // The marker includes the blank line that ends a part's headers, so the position just after it
    // is the first character of the encoded body. This relies on the encoding header being the
    // last one of its part.
    const QString marker = QStringLiteral("Content-Transfer-Encoding: base64\r\n\r\n");
    qsizetype at = message.indexOf(marker);
    while (at >= 0) {
        const qsizetype start = at + marker.size();
        // A hyphen is not in the Base64 alphabet, so the first line starting with "--" must be the
        // MIME boundary and cannot be body text.
        qsizetype end = message.indexOf(QStringLiteral("\r\n--"), start);
        if (end < 0)
            end = message.size();
        QString block = message.mid(start, end - start);
        // Joins the wrapped lines into one Base64 run: "SG9s\r\nYQ==" becomes "SG9sYQ==", which
        // decodes to "Hola".
        block.remove(QStringLiteral("\r\n"));
        parts << QString::fromUtf8(QByteArray::fromBase64(block.toLatin1()));
        at = message.indexOf(marker, end);
    }
    return parts;
}

// Rebuilds the subject from its Base64 encoded words. Text outside such words is dropped, so a
// subject sent as plain ASCII would come back empty.
QString decodedSubject(const QString& message)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    const QString head = message.left(message.indexOf(QStringLiteral("\r\n\r\n")));
    const qsizetype from = head.indexOf(QStringLiteral("Subject: "));
    // A folded header continues on a line that starts with a space, so the field ends at the first
    // line break followed by something else. When Subject is the last header there is no such
    // break, and the end of the header block is used.
    qsizetype to = head.indexOf(QRegularExpression(QStringLiteral("\r\n[^ ]")), from);
    if (to < 0)
        to = head.size();
    // Bytes of all the words are gathered before the single UTF-8 decode. A character such as "ó"
    // takes two bytes, and decoding word by word would garble it if a fold fell between them.
    QByteArray bytes;
    auto it = word.globalMatch(head.mid(from, to - from));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// A mail server on 127.0.0.1 that accepts and then says nothing until it is told to answer or to
// hang up: the test dialog stays in its connecting state for as long as the test needs.
class StallingMailServer : public QObject {
public:
    StallingMailServer()
    {
        // No port is given, so the system picks a free one. A failed listen leaves port() at 0,
        // which the test checks before using it.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                m_held.append(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Counts connections accepted so far; entries stay in the list after a socket closes, so the
    // number never falls.
    qsizetype accepted() const { return m_held.size(); }

    // Only queues the bytes; they go out as the event loop runs, so the caller has to wait with a
    // QTRY macro afterwards.
    void answer(const QByteArray& line)
    {
        for (QTcpSocket* socket : std::as_const(m_held)) {
            if (socket)
                socket->write(line);
        }
    }

    // Closes in an orderly way: anything still queued for writing is sent before the connection
    // ends.
    void hangUp()
    {
        for (QTcpSocket* socket : std::as_const(m_held)) {
            if (socket)
                socket->disconnectFromHost();
        }
    }

private:
    QTcpServer m_server;
    // The sockets belong to m_server as its children. QPointer turns null if one is deleted
    // earlier, which is why the loops test each entry.
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace

// The SMTP tab: its save and validation, the test mail's port, bodies and summary, and the
// test dialog's own checks.
class SmtpTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, also when a check failed and
    // returned early. A dialog left open then would otherwise stay modal and block input in the
    // next test.
    void cleanup()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }

    // Blanks around a number are ignored, but text that is not a whole number gives 465 instead of
    // an error. "587.5" shows that the leading digits are not salvaged: the result is 465, not
    // 587.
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
        // The summary echoes the port as typed, "abc", where the mail itself would use 465. Host
        // and user are trimmed and the encryption is put in upper case.
        QCOMPARE(SmtpTestMail::summary(QStringLiteral(" mail.example.org "), QStringLiteral("abc"), QStringLiteral("ssl"),
                                       QStringLiteral(" yo@example.org ")),
                 QStringLiteral("• Host: mail.example.org : abc (SSL)\n• Usuario: yo@example.org"));
    }

    void saveRequiresHostAndPort()
    {
        Console console;
        // The sender name is changed along with the emptied host, so a save that went ahead
        // despite the missing host would show up as a difference from this value.
        const QString before = console.store->settings().smtpFromName();
        console.showTab(QStringLiteral("smtpTab"));
        auto* host = console.find<TextField>(QStringLiteral("smtpHostField"));
        type(host->editor(), QString());
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Nombre del Remitente")), QStringLiteral("Nuevo"));
        console.click(QStringLiteral("saveSmtpButton"));
        QCOMPARE(host->error(), QStringLiteral("Requerido"));
        QCOMPARE(console.find<TextField>(QStringLiteral("smtpPortField"))->error(), QString());
        // The store is compared only after the drain; otherwise a save wrongly started by the
        // click could still be under way and the check would pass too early.
        TestWaits::drainStartedWork();
        QCOMPARE(console.store->settings().smtpFromName(), before);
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
        // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the
        // user, so the test emits it by hand. Index 0 is the entry stored as "tls".
        Q_EMIT encryption->activated(0);
        console.click(QStringLiteral("saveSmtpButton"));
        // The success message marks the end of the save, so waiting for it must come before the
        // stored values are read.
        QTRY_COMPARE(MessageBar::currentText(console.screen), QStringLiteral("Configuración SMTP guardada exitosamente"));
        QCOMPARE(storedSetting(QStringLiteral("smtp_host")), std::optional<QString>(QStringLiteral("mail.example.org")));
        // The port is not validated as a number on saving: "abc" is stored unchanged, and only the
        // blanks around the host and password are removed.
        QCOMPARE(storedSetting(QStringLiteral("smtp_port")), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(storedSetting(QStringLiteral("smtp_encryption")), std::optional<QString>(QStringLiteral("tls")));
        QCOMPARE(console.store->settings().smtpPassword(), QStringLiteral("app-token"));
        // The password is kept by the credential store only.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = ?"),
                        {QStringLiteral("smtp_password")}),
                 0);
    }

    void testDialogStartsFromTheForm()
    {
        Console console;
        console.showTab(QStringLiteral("smtpTab"));
        // With the user field empty, the dialog has no address to propose from the form and must
        // offer the default recipient.
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Usuario / Correo de Conexión")), QString());
        type(console.find<TextField>(QStringLiteral("smtpPortField"))->editor(), QStringLiteral(" 2525 "));
        QDialog* dialog = openTestDialog(console);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"))->text(),
                 QString::fromLatin1(SmtpTab::defaultRecipient));
        // Host and encryption were left untouched, so they match the store, while the port comes
        // from the unsaved field with its blanks removed. The user line ends right after its label
        // because that field was cleared.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("smtpTestSummary"))->text(),
                 QStringLiteral("• Host: ") + console.store->settings().smtpHost() + QStringLiteral(" : 2525 (") +
                     console.store->settings().smtpEncryption().toUpper() + QStringLiteral(")\n• Usuario: "));

        // An empty recipient is refused inside the dialog.
        dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"))->setText(QStringLiteral("  "));
        dialog->findChild<QPushButton*>(QStringLiteral("smtpTestSend"))->click();
        auto* result = dialog->findChild<QLabel*>(QStringLiteral("smtpTestResult"));
        QTRY_VERIFY(result->isVisibleTo(dialog));
        QCOMPARE(result->text(), QStringLiteral("Por favor ingresa un correo de destino válido."));
        QCOMPARE(result->property("success").toBool(), false);
    }

    void testDialogHeldWhileConnecting_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("server refuses") << true;
        QTest::newRow("server hangs up") << false;
    }

    // While the test waits for the server, neither Escape nor closing the window drops the dialog;
    // the outcome appears on it once the server answers or goes away, and Escape then closes it.
    void testDialogHeldWhileConnecting()
    {
        QFETCH(bool, answers);
        // Declared before the console so that it is destroyed after it, and the connection stays
        // up for as long as the dialog may use it.
        StallingMailServer server;
        QVERIFY(server.port() != 0);
        Console console;
        console.showTab(QStringLiteral("smtpTab"));
        type(console.find<TextField>(QStringLiteral("smtpHostField"))->editor(), QStringLiteral("127.0.0.1"));
        type(console.find<TextField>(QStringLiteral("smtpPortField"))->editor(), QString::number(server.port()));
        auto* encryption = console.find<QComboBox>(QStringLiteral("smtpEncryptionBox"));
        // Index 2 is the entry without encryption, so the server's plain text line can be read
        // directly as its greeting.
        encryption->setCurrentIndex(2);
        Q_EMIT encryption->activated(2);
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Usuario / Correo de Conexión")),
             QStringLiteral("clerk@inn.test"));
        console.find<TextField>(QStringLiteral("smtpPasswordField"))->editor()->setText(QStringLiteral("s3cret"));

        // A QPointer, because the dialog may be deleted when it closes; the later checks then see
        // null instead of a dangling pointer.
        QPointer<QDialog> dialog = openTestDialog(console);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"))->setText(QStringLiteral("guest@example.test"));
        auto* send = dialog->findChild<QPushButton*>(QStringLiteral("smtpTestSend"));
        auto* result = dialog->findChild<QLabel*>(QStringLiteral("smtpTestResult"));
        send->click();
        // Once the connection is accepted, the client is waiting for a greeting that does not
        // come, so the key presses below surely fall within the connecting state.
        QTRY_COMPARE(server.accepted(), 1);

        const auto pressEscape = [&dialog] {
            // Keys go to the focused child, as they would from a real keyboard, and to the dialog
            // itself when nothing in it has focus.
            QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog.data();
            QTest::keyClick(target, Qt::Key_Escape);
        };
        pressEscape();
        // QWidget::close() returns false when the close event is ignored, so this proves that the
        // dialog refused it.
        QVERIFY(!dialog->close());
        // Lets queued events run first, so a closing that was merely postponed would be caught by
        // the checks that follow.
        QCoreApplication::processEvents();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), dialog.data());
        QCOMPARE(send->text(), QStringLiteral("Conectando..."));
        QVERIFY(!result->isVisibleTo(dialog));

        // An SMTP server greets with 220 when it is ready; a 554 in its place refuses the session.
        // Both branches must end in a visible failure text.
        if (answers)
            server.answer(QByteArrayLiteral("554 5.3.2 Not accepting mail\r\n"));
        else
            server.hangUp();
        QTRY_VERIFY(result->isVisibleTo(dialog));
        QVERIFY(dialog->isVisible());
        QCOMPARE(result->property("success").toBool(), false);
        QVERIFY(!result->text().trimmed().isEmpty());
        QCOMPARE(send->text(), QStringLiteral("Enviar Prueba"));

        // With the outcome shown, Escape closes the dialog again.
        pressEscape();
        // Closing may hide the dialog or delete it as well, and either outcome is accepted.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    // The unsaved form's values reach a local aiosmtpd: the login, the subject and both bodies.
    void testMailArrivesAtTheLocalServer()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("server.pem"));
        const QString key = dir.filePath(QStringLiteral("server.key"));
        QProcess openssl;
        // Makes a throwaway self-signed certificate, valid for one day and with an unencrypted
        // key. Both files vanish with the temporary directory.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);

        QProcess sink;
        // Only the error channel is forwarded to the test's own output; standard output stays
        // readable here, as it carries the events.
        sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sink.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVELO_TEST_SOURCE_DIR "/../vendorcloud/smtp_sink.py"),
                                                        QStringLiteral("plain"), cert, key, QStringLiteral("0")});
        // Reading a line consumes it, so events are kept here and can be looked up by name more
        // than once, as is done for "listening" and "message".
        QList<QJsonObject> events;
        const auto readEvents = [&] {
            // Takes complete lines only, so a JSON object that has arrived in part is left until
            // its line end is there.
            while (sink.canReadLine())
                events << QJsonDocument::fromJson(sink.readLine()).object();
        };
        // Reads whatever is new before searching, which lets the QTRY macros poll it. Gives the
        // first event of that name, or an empty object when there is none yet.
        const auto event = [&](const QString& name) {
            readEvents();
            for (const QJsonObject& e : events) {
                if (e.value(QStringLiteral("event")).toString() == name)
                    return e;
            }
            return QJsonObject();
        };
        // Also stops waiting when the script has exited, for example because a Python module is
        // missing. The port then reads as 0 and the test is skipped instead of failing.
        QTRY_VERIFY_WITH_TIMEOUT(!event(QStringLiteral("listening")).isEmpty() || sink.state() == QProcess::NotRunning,
                                 TestWaits::kCeilingMs);
        const int port = event(QStringLiteral("listening")).value(QStringLiteral("port")).toInt();
        if (port == 0)
            QSKIP("aiosmtpd is not available");

        Console console;
        console.showTab(QStringLiteral("smtpTab"));
        type(console.find<TextField>(QStringLiteral("smtpHostField"))->editor(), QStringLiteral(" 127.0.0.1 "));
        type(console.find<TextField>(QStringLiteral("smtpPortField"))->editor(), QString::number(port));
        auto* encryption = console.find<QComboBox>(QStringLiteral("smtpEncryptionBox"));
        encryption->setCurrentIndex(2);
        Q_EMIT encryption->activated(2);
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Usuario / Correo de Conexión")),
             QStringLiteral("clerk@inn.test"));
        console.find<TextField>(QStringLiteral("smtpPasswordField"))->editor()->setText(QStringLiteral("s3cret-Pässword"));
        // With no sender address, the login must serve as the sender; the "from" check on the
        // received message confirms it.
        type(console.field(QStringLiteral("smtpTab"), QStringLiteral("Correo del Remitente (From Address)")), QString());

        QDialog* dialog = openTestDialog(console);

        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("smtpTestRecipient"))->setText(QStringLiteral("guest@example.test"));
        auto* send = dialog->findChild<QPushButton*>(QStringLiteral("smtpTestSend"));
        send->click();
        // Checked without letting the event loop run, so the button has to change its text within
        // the click itself.
        QCOMPARE(send->text(), QStringLiteral("Conectando..."));
        auto* result = dialog->findChild<QLabel*>(QStringLiteral("smtpTestResult"));
        QTRY_VERIFY_WITH_TIMEOUT(result->isVisibleTo(dialog), TestWaits::kCeilingMs);
        QCOMPARE(result->text(), QStringLiteral("Correo enviado exitosamente a guest@example.test vía 127.0.0.1:") +
                                     QString::number(port) + QLatin1Char('.'));
        QVERIFY(result->property("success").toBool());

        // The sink's report comes through a separate pipe and may arrive after the dialog shows
        // success, so it is waited for.
        QTRY_VERIFY(!event(QStringLiteral("message")).isEmpty());
        const QJsonObject message = event(QStringLiteral("message"));
        QCOMPARE(message.value(QStringLiteral("from")).toString(), QStringLiteral("clerk@inn.test"));
        const QString data = message.value(QStringLiteral("data")).toString();
        QCOMPARE(decodedSubject(data), QStringLiteral("Comprobación de Servidor SMTP — Velmora"));
        const QStringList parts = decodedParts(data);
        QCOMPARE(parts.size(), 2);
        // The bodies are compared with the builders' output for the trimmed host and the real
        // port, so the form's values are followed all the way into the mail.
        QCOMPARE(parts.at(0).trimmed(), SmtpTestMail::plainBody(QStringLiteral("127.0.0.1"), port));
        QCOMPARE(parts.at(1).trimmed(), SmtpTestMail::htmlBody(QStringLiteral("127.0.0.1"), port, QStringLiteral("none"),
                                                               QStringLiteral("clerk@inn.test")));
        // Nothing was saved by the test.
        QVERIFY(console.store->settings().smtpHost() != QStringLiteral("127.0.0.1"));
        // The sink is stopped by force, then waited for, so that the QProcess is not destroyed
        // while its child is still running.
        sink.kill();
        sink.waitForFinished(3000);
    }
};

TAVELO_TEST(SmtpTabTest)
#include "SmtpTabTest.moc"
