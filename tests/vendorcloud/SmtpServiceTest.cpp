#include "clients/ServiceTiming.h"
#include "clients/SmtpService.h"

#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kUser = QStringLiteral("clerk@inn.test");
const QString kPassword = QStringLiteral("s3cret-Pässword");
const QString kRecipient = QStringLiteral("guest@example.test");
const QString kText = QStringLiteral("¡Hola! Prueba.");

// The local SMTP peer (Debian's Python with aiosmtpd), started for one test.
class SmtpSink {
public:
    bool start(const QString& mode, const QString& cert, const QString& key, int port = 0)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(TAVELO_TEST_SOURCE_DIR "/smtp_sink.py"), mode, cert, key,
                                QString::number(port)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        m_process.start();
        if (!m_process.waitForStarted(TestWaits::kCeilingMs))
            return false;
        // Python and aiosmtpd take their time on a busy machine: wait for the port it prints.
        (void)QTest::qWaitFor([this] { return m_port != 0 || m_process.state() == QProcess::NotRunning; },
                              TestWaits::kCeilingMs);
        return m_port != 0;
    }
    ~SmtpSink()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }
    QList<QJsonObject> events(const QString& name)
    {
        QCoreApplication::processEvents();
        readLines();
        QList<QJsonObject> found;
        for (const QJsonObject& event : m_events) {
            if (event.value(QLatin1String("event")).toString() == name)
                found.append(event);
        }
        return found;
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(m_process.readLine()).object();
            if (event.value(QLatin1String("event")).toString() == QLatin1String("listening"))
                m_port = event.value(QLatin1String("port")).toInt();
            m_events.append(event);
        }
    }
    QProcess m_process;
    QList<QJsonObject> m_events;
    int m_port = 0;
};

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Decodes the encoded words of a header value back to text.
QString decodedHeader(const QString& value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    QByteArray bytes;
    auto it = word.globalMatch(value);
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

QString headerOf(const QString& message, const QString& name)
{
    const QString head = message.left(message.indexOf(QLatin1String("\r\n\r\n")));
    QString unfolded = head;
    unfolded.replace(QLatin1String("\r\n "), QLatin1String(" "));
    for (const QString& line : unfolded.split(QLatin1String("\r\n"))) {
        if (line.startsWith(name + QLatin1String(": ")))
            return line.mid(name.size() + 2);
    }
    return {};
}

} // namespace

// The mail sender against a local SMTP server with a test CA: implicit TLS, required and
// opportunistic STARTTLS, the clear login, refusals and the result texts.
class SmtpServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void connectionMode_data();
    void connectionMode();
    void missingParameters_data();
    void missingParameters();
    void delivers_data();
    void delivers();
    void tlsRequiredButNotOffered();
    void wrongPasswordIsServerRefusal();
    void untrustedCertificateEndsAttempt();
    void silentServerTimesOut();
    void senderFallbacksAndPlainOnly();
    void headersCannotBeInjected();

private:
    QTemporaryDir m_dir;
    QString m_ca;
    QString m_otherCa;
    QString m_cert;
    QString m_key;
    bool m_haveSink = false;
};

void SmtpServiceTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString d = m_dir.path() + QLatin1Char('/');
    m_ca = d + QLatin1String("ca.pem");
    m_otherCa = d + QLatin1String("other-ca.pem");
    m_cert = d + QLatin1String("server.pem");
    m_key = d + QLatin1String("server.key");
    const QString openssl = QStringLiteral("openssl");
    auto makeCa = [&](const QString& pem, const QString& key) {
        return run(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                             QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), pem,
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=Test CA")});
    };
    QVERIFY(makeCa(m_ca, d + QLatin1String("ca.key")));
    QVERIFY(makeCa(m_otherCa, d + QLatin1String("other-ca.key")));
    QVERIFY(run(openssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                          QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                          QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), d + QLatin1String("server.csr"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}));
    QFile ext(d + QLatin1String("server.ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    QVERIFY(
        run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                      d + QLatin1String("server.csr"), QStringLiteral("-CA"), m_ca, QStringLiteral("-CAkey"),
                      d + QLatin1String("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), m_cert,
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext.fileName()}));
    m_haveSink = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
}

void SmtpServiceTest::connectionMode_data()
{
    QTest::addColumn<QString>("encryption");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("expected");
    using C = SmtpService::Connection;
    QTest::newRow("465 overrides tls") << "tls" << 465 << int(C::ImplicitTls);
    QTest::newRow("465 overrides none") << "none" << 465 << int(C::ImplicitTls);
    QTest::newRow("SSL in capitals on 587") << "SSL" << 587 << int(C::ImplicitTls);
    QTest::newRow("tls on 587") << "tls" << 587 << int(C::StartTlsRequired);
    QTest::newRow("TLS on 25") << "TLS" << 25 << int(C::StartTlsRequired);
    QTest::newRow("none on 25") << "none" << 25 << int(C::StartTlsIfOffered);
    QTest::newRow("unknown word") << "starttls" << 2525 << int(C::StartTlsIfOffered);
}

void SmtpServiceTest::connectionMode()
{
    QFETCH(QString, encryption);
    QFETCH(int, port);
    QFETCH(int, expected);
    QCOMPARE(int(SmtpService::connectionFor(encryption, port)), expected);
}

void SmtpServiceTest::missingParameters_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("no host") << "" << kUser << kPassword;
    QTest::newRow("no user") << "127.0.0.1" << "" << kPassword;
    QTest::newRow("no password") << "127.0.0.1" << kUser << "";
}

void SmtpServiceTest::missingParameters()
{
    if (!m_haveSink)
        QSKIP("aiosmtpd is not available");
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, password);
    SmtpSink sink;
    QVERIFY(sink.start(QStringLiteral("plain"), m_cert, m_key));
    const SmtpResult result = syncAwait(SmtpService(m_ca).sendEmail(QStringLiteral("none"), {}, {}, host, {}, password,
                                                                    sink.port(), kText, kRecipient, user));
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("Faltan parámetros de conexión SMTP (Host, Usuario o Contraseña)."));
    QVERIFY(!result.details);
    // A complete send afterwards reaches the sink; a connection of the refused one would have
    // come before it.
    const SmtpResult later = syncAwait(
        SmtpService(m_ca).sendEmail(QStringLiteral("none"), QStringLiteral("front@inn.test"), {},
                                    QStringLiteral("127.0.0.1"), {}, kPassword, sink.port(), kText, kRecipient, kUser));
    QVERIFY2(later.success, qPrintable(later.message));
    QTRY_COMPARE(sink.events(QStringLiteral("message")).size(), 1);
    QCOMPARE(sink.events(QStringLiteral("ehlo")).size(), 1);
}

void SmtpServiceTest::delivers_data()
{
    QTest::addColumn<QString>("sinkMode");
    QTest::addColumn<QString>("encryption");
    QTest::addColumn<int>("port"); // 0: any free port
    QTest::addColumn<bool>("loginEncrypted");
    QTest::addColumn<QString>("mechanism");
    QTest::newRow("implicit TLS for SSL") << "implicit" << "SSL" << 0 << true << "LOGIN";
    QTest::newRow("implicit TLS on 465 despite tls") << "implicit" << "tls" << 465 << true << "LOGIN";
    QTest::newRow("STARTTLS required") << "starttls" << "tls" << 0 << true << "LOGIN";
    QTest::newRow("none upgrades when offered") << "starttls" << "none" << 0 << true << "LOGIN";
    QTest::newRow("none logs in on a plain server") << "plain" << "none" << 0 << false << "LOGIN";
    QTest::newRow("PLAIN when LOGIN is not offered") << "plain-only" << "tls" << 0 << true << "PLAIN";
}

void SmtpServiceTest::delivers()
{
    if (!m_haveSink)
        QSKIP("aiosmtpd is not available");
    QFETCH(QString, sinkMode);
    QFETCH(QString, encryption);
    QFETCH(int, port);
    QFETCH(bool, loginEncrypted);
    QFETCH(QString, mechanism);
    SmtpSink sink;
    if (!sink.start(sinkMode, m_cert, m_key, port)) {
        if (port != 0)
            QSKIP("the fixed port cannot be bound here");
        QFAIL("the SMTP sink did not start");
    }
    const QString html = QStringLiteral("<p>Hola</p>");
    const SmtpResult result = syncAwait(SmtpService(m_ca).sendEmail(
        encryption, QStringLiteral("front@inn.test"), QStringLiteral("Posada Ñandú"), QStringLiteral("127.0.0.1"), html,
        kPassword, sink.port(), kText, kRecipient, kUser));
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(result.message, QStringLiteral("Correo enviado exitosamente a guest@example.test vía 127.0.0.1:%1.")
                                 .arg(sink.port()));
    QVERIFY(!result.details);

    const QList<QJsonObject> auths = sink.events(QStringLiteral("auth"));
    QCOMPARE(auths.size(), 1);
    QCOMPARE(auths[0].value(QLatin1String("mechanism")).toString(), mechanism);
    QCOMPARE(auths[0].value(QLatin1String("user")).toString(), kUser);
    QCOMPARE(auths[0].value(QLatin1String("tls")).toBool(), loginEncrypted);

    const QList<QJsonObject> messages = sink.events(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].value(QLatin1String("from")).toString(), QStringLiteral("front@inn.test"));
    QCOMPARE(messages[0].value(QLatin1String("rcpt")).toArray().size(), 1);
    QCOMPARE(messages[0].value(QLatin1String("rcpt")).toArray().at(0).toString(), kRecipient);
    const QString data = messages[0].value(QLatin1String("data")).toString();
    QCOMPARE(decodedHeader(headerOf(data, QStringLiteral("Subject"))),
             QStringLiteral("Comprobación de Servidor SMTP — Velmora"));
    QCOMPARE(decodedHeader(headerOf(data, QStringLiteral("From"))), QStringLiteral("Posada Ñandú"));
    QVERIFY(headerOf(data, QStringLiteral("From")).endsWith(QLatin1String(" <front@inn.test>")));
    QVERIFY(headerOf(data, QStringLiteral("Content-Type")).startsWith(QLatin1String("multipart/alternative")));
    QVERIFY(data.contains(QLatin1String(kText.toUtf8().toBase64())));
    QVERIFY(data.contains(QLatin1String(html.toUtf8().toBase64())));
}

void SmtpServiceTest::tlsRequiredButNotOffered()
{
    if (!m_haveSink)
        QSKIP("aiosmtpd is not available");
    SmtpSink sink;
    QVERIFY(sink.start(QStringLiteral("plain"), m_cert, m_key));
    const SmtpResult result =
        syncAwait(SmtpService(m_ca).sendEmail(QStringLiteral("tls"), {}, {}, QStringLiteral("127.0.0.1"), {}, kPassword,
                                              sink.port(), kText, kRecipient, kUser));
    QVERIFY(!result.success);
    QVERIFY2(result.message.startsWith(QLatin1String("Error al conectar con el servidor SMTP: ")),
             qPrintable(result.message));
    QVERIFY(result.details && !result.details->isEmpty());
    QCOMPARE(result.message, QStringLiteral("Error al conectar con el servidor SMTP: ") + *result.details);
    QVERIFY(sink.events(QStringLiteral("auth")).isEmpty());
    QVERIFY(sink.events(QStringLiteral("message")).isEmpty());
}

void SmtpServiceTest::wrongPasswordIsServerRefusal()
{
    if (!m_haveSink)
        QSKIP("aiosmtpd is not available");
    SmtpSink sink;
    QVERIFY(sink.start(QStringLiteral("starttls"), m_cert, m_key));
    const QString wrong = QStringLiteral("not-the-password");
    const SmtpResult result = syncAwait(SmtpService(m_ca).sendEmail(
        QStringLiteral("tls"), {}, {}, QStringLiteral("127.0.0.1"), {}, wrong, sink.port(), kText, kRecipient, kUser));
    QVERIFY(!result.success);
    QVERIFY2(result.message.startsWith(QStringLiteral("Fallo de autenticación o rechazo del servidor SMTP: ")),
             qPrintable(result.message));
    QVERIFY(result.details);
    const QString reason = result.message.mid(QStringLiteral("Fallo de autenticación o rechazo del servidor SMTP: ").size());
    QVERIFY(!reason.isEmpty());
    QVERIFY2(result.details->startsWith(QStringLiteral("Problema al enviar correo: ") + reason + QLatin1Char('\n')),
             qPrintable(*result.details));
    QVERIFY2(result.details->contains(QRegularExpression(QStringLiteral("\n• 535: [^\n]+\n$"))),
             qPrintable(*result.details));
    QVERIFY(!result.details->contains(wrong));
    QVERIFY(sink.events(QStringLiteral("message")).isEmpty());
}

void SmtpServiceTest::untrustedCertificateEndsAttempt()
{
    if (!m_haveSink)
        QSKIP("aiosmtpd is not available");
    SmtpSink sink;
    QVERIFY(sink.start(QStringLiteral("starttls"), m_cert, m_key));
    const SmtpResult result =
        syncAwait(SmtpService(m_otherCa).sendEmail(QStringLiteral("none"), {}, {}, QStringLiteral("127.0.0.1"), {},
                                                   kPassword, sink.port(), kText, kRecipient, kUser));
    QVERIFY(!result.success);
    QVERIFY2(result.message.startsWith(QLatin1String("Error al conectar con el servidor SMTP: ")),
             qPrintable(result.message));
    QVERIFY(sink.events(QStringLiteral("auth")).isEmpty());
}

void SmtpServiceTest::silentServerTimesOut()
{
    QTcpServer silent; // accepts and never greets
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const SmtpService service(m_ca, ServiceTiming(0.02)); // the 60 s answer limit becomes about a second
    const SmtpResult result =
        syncAwait(service.sendEmail(QStringLiteral("none"), {}, {}, QStringLiteral("127.0.0.1"), {},
                                              kPassword, silent.serverPort(), kText, kRecipient, kUser));
    QVERIFY(!result.success);
    // The client gave up waiting for the greeting.
    QCOMPARE(result.message, QStringLiteral("Error al conectar con el servidor SMTP: server response timeout"));
}

void SmtpServiceTest::senderFallbacksAndPlainOnly()
{
    if (!m_haveSink)
        QSKIP("aiosmtpd is not available");
    SmtpSink sink;
    QVERIFY(sink.start(QStringLiteral("starttls"), m_cert, m_key));
    const SmtpResult result =
        syncAwait(SmtpService(m_ca).sendEmail(QStringLiteral("tls"), {}, {}, QStringLiteral("127.0.0.1"), {}, kPassword,
                                              sink.port(), kText, kRecipient, kUser));
    QVERIFY2(result.success, qPrintable(result.message));
    const QList<QJsonObject> messages = sink.events(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].value(QLatin1String("from")).toString(), kUser);
    const QString data = messages[0].value(QLatin1String("data")).toString();
    QCOMPARE(headerOf(data, QStringLiteral("From")), QStringLiteral("\"Velmora\" <clerk@inn.test>"));
    QCOMPARE(headerOf(data, QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=UTF-8"));
    QVERIFY(!data.contains(QLatin1String("text/html")));
}

void SmtpServiceTest::headersCannotBeInjected()
{
    const QByteArray message = SmtpService::composeMessage(
        QStringLiteral("a@b.test\r\nBcc: evil@x.test"), QStringLiteral("Eve\r\nBcc: evil@x.test"),
        QStringLiteral("c@d.test\nBcc: evil@x.test"), QStringLiteral("Hi\r\nBcc: evil@x.test"), kText, {});
    const QByteArray head = message.left(message.indexOf("\r\n\r\n") + 2);
    QVERIFY(!head.contains("\r\nBcc:"));
    QVERIFY(!head.contains("\nBcc:"));
    QVERIFY(head.contains("Subject: HiBcc: evil@x.test\r\n"));
}

TAVELO_TEST(SmtpServiceTest)
#include "SmtpServiceTest.moc"
