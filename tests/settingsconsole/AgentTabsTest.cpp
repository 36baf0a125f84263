#include "ConsoleFixture.h"
#include "bot/LocalBotApiService.h"
#include "clients/AiService.h"
#include "clients/ServiceTiming.h"
#include "fakes/FakeHttpServer.h"
#include "models/JsonText.h"
#include "providers/AgentConsoleRules.h"
#include "providers/SettingsEditState.h"
#include "screens/settings/AiAgentTab.h"
#include "screens/settings/SettingsFormKit.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ConsoleFixture;
using SettingsFormKit::TextField;
namespace Rules = AgentConsoleRules;

namespace {

const QString kStatePath = QStringLiteral("/instance/connectionState/tavelo-brisolta");
const QString kConnectPath = QStringLiteral("/instance/connect/tavelo-brisolta");

// A fake WhatsApp gateway on 127.0.0.1 for the lifetime of a test.
struct Gateway {
    FakeHttpServer server;
    Gateway()
    {
        if (!server.listen())
            qFatal("fake gateway: cannot listen");
        setState("close");
    }
    // Store peers whose gateway client talks to this fake, with `timing` (which the tab's QR polls
    // follow too).
    TestPeers::Options peers(ServiceTiming timing = ServiceTiming()) const
    {
        TestPeers::Options options;
        options.gateway = server.baseUrl().toString();
        options.gatewayKey = QStringLiteral("gateway-key");
        options.timing = timing;
        return options;
    }
    void setState(const QByteArray& word)
    {
        server.setJson(kStatePath, 200, R"({"instance":{"state":")" + word + R"("}})");
    }
    // The work the screen started has run, and a request of the test's own has been answered:
    // whatever the screen sent before it has reached the fake too.
    void quiet()
    {
        TestWaits::drainStartedWork();
        server.setJson(kProbePath, 200, "{}");
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.baseUrl().resolved(QUrl(kProbePath)))));
        QTRY_VERIFY(reply->isFinished());
    }
    // What the screen sent, without the test's own requests.
    int screenRequests() const { return int(server.requests().size()) - server.requestCount(kProbePath); }

    static inline const QString kProbePath = QStringLiteral("/probe");
};

QString pngBase64()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The modal dialog of that name once it is up; null when none came within 5 s.
QDialog* awaitDialog(const QString& name)
{
    QDialog* dialog = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->objectName() == name;
        },
        5000);
    return dialog && dialog->objectName() == name ? dialog : nullptr;
}

QString cardTitle(const Console& console)
{
    return console.find<QLabel>(QStringLiteral("waStatusTitle"))->text();
}

// The system prompt of an Anthropic request body.
QString systemOf(const QByteArray& body)
{
    const auto json = JsonText::decode(body);
    return json ? QString::fromStdString(json->value("system", std::string())) : QString();
}

} // namespace

// The WhatsApp tab against a fake gateway, the AI agent tab's rules and saves, the agent test
// against a fake provider, and the bot bridge panel.
class AgentTabsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }

    // ---- WhatsApp ------------------------------------------------------------------------

    void cardFollowsTheGatewayStates()
    {
        Gateway gateway;
        Console console({}, gateway.peers());
        console.showTab(QStringLiteral("whatsAppTab"));
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
        QVERIFY(console.find<QPushButton>(QStringLiteral("connectWhatsAppButton"))->isVisibleTo(console.screen));

        gateway.setState("open");
        console.find<QToolButton>(QStringLiteral("refreshWaStateButton"))->click();
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Conectado"));
        QCOMPARE(console.find<QLabel>(QStringLiteral("waStatusLine"))->text(),
                 QStringLiteral("Sesión activa para la instancia \"tavelo-brisolta\". Las notificaciones se enviarán "
                                "automáticamente."));
        QVERIFY(console.find<QPushButton>(QStringLiteral("disconnectWhatsAppButton"))->isVisibleTo(console.screen));

        gateway.server.setJson(kStatePath, 404, "{}");
        console.find<QToolButton>(QStringLiteral("refreshWaStateButton"))->click();
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
    }

    void emptyInstanceNeverChecksAndRefusesToLink()
    {
        Gateway gateway;
        Console console([] { seedSettings({{QStringLiteral("whatsapp_instance"), QString()}}); }, gateway.peers());
        console.showTab(QStringLiteral("whatsAppTab"));
        gateway.quiet();
        QCOMPARE(gateway.screenRequests(), 0);
        QCOMPARE(cardTitle(console), QStringLiteral("Verificando Conexión..."));
        QVERIFY(!console.find<QToolButton>(QStringLiteral("refreshWaStateButton"))->isEnabled());
        console.click(QStringLiteral("connectWhatsAppButton"));
        QCOMPARE(MessageBar::currentText(console.screen),
                 QStringLiteral("Por favor escribe un Nombre de Instancia antes de conectar"));

        // An empty name fails the form; blanks pass and are stored empty.
        console.click(QStringLiteral("saveWhatsAppButton"));
        QCOMPARE(console.find<TextField>(QStringLiteral("waInstanceField"))->error(), QStringLiteral("Requerido"));
        type(console.find<TextField>(QStringLiteral("waInstanceField"))->editor(), QStringLiteral("   "));
        console.click(QStringLiteral("saveWhatsAppButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Configuración de WhatsApp guardada exitosamente"));
        QCOMPARE(storedSetting(QStringLiteral("whatsapp_instance")), std::optional<QString>(QString()));
    }

    void linkingAnInstanceAlreadyOpen()
    {
        Gateway gateway;
        Console console({}, gateway.peers());
        console.showTab(QStringLiteral("whatsAppTab"));
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
        gateway.setState("open");
        console.click(QStringLiteral("connectWhatsAppButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("La instancia \"tavelo-brisolta\" ya está vinculada y conectada en WhatsApp."));
        QCOMPARE(cardTitle(console), QStringLiteral("WhatsApp Conectado"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void qrAnswerWithoutImageOpensNoDialog()
    {
        Gateway gateway;
        Console console({}, gateway.peers());
        console.showTab(QStringLiteral("whatsAppTab"));
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
        gateway.server.setJson(kConnectPath, 200, R"({"pairingCode":"X"})");
        console.click(QStringLiteral("connectWhatsAppButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen), QStringLiteral("No se recibió la imagen del código QR."));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void qrDialogPollsUntilLinked()
    {
        // Polls every 150 ms; the gateway's time-outs (500 and 750 ms) leave the local fake room
        // to answer on a loaded machine or under the sanitizers.
        Gateway gateway;
        Console console({}, gateway.peers(ServiceTiming(0.05)));
        console.showTab(QStringLiteral("whatsAppTab"));
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
        gateway.server.setJson(kConnectPath, 200,
                               R"({"base64":"data:image/png;base64,)" + pngBase64().toLatin1() + R"("})");
        console.click(QStringLiteral("connectWhatsAppButton"));
        QDialog* dialog = awaitDialog(QStringLiteral("waQrDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("qrImage"))->isVisibleTo(dialog));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("qrPending"))->isVisibleTo(dialog));
        // Polls go on while the gateway says anything but open.
        const int before = gateway.server.requestCount(kStatePath);
        QTRY_VERIFY(gateway.server.requestCount(kStatePath) >= before + 2);
        QVERIFY(dialog->isVisible());

        gateway.setState("open");
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("¡WhatsApp conectado y vinculado exitosamente!"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(cardTitle(console), QStringLiteral("WhatsApp Conectado"));
    }

    void closingTheQrDialogStopsPolling()
    {
        // The same scale as above: at a hundredth the link request's time-out (150 ms) left the
        // local fake too little room on a loaded machine.
        Gateway gateway;
        Console console({}, gateway.peers(ServiceTiming(0.05)));
        console.showTab(QStringLiteral("whatsAppTab"));
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
        // Not Base64: the progress stand-in takes the image's place.
        gateway.server.setJson(kConnectPath, 200, R"({"base64":"data:image/png;base64,@@not-base64@@"})");
        console.click(QStringLiteral("connectWhatsAppButton"));
        QDialog* dialog = awaitDialog(QStringLiteral("waQrDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("qrPending"))->isVisibleTo(dialog));
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("qrImage"))->isVisibleTo(dialog));
        dialog->findChild<QPushButton*>(QStringLiteral("qrCloseButton"))->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        gateway.quiet(); // a poll already on its way is counted
        const int after = gateway.server.requestCount(kStatePath);
        // A witness timer of several poll periods: a poll timer still running would fire first.
        QTimer witness;
        witness.setSingleShot(true);
        QSignalSpy fired(&witness, &QTimer::timeout);
        witness.start(ServiceTiming(0.05).scaled(3000) * 5);
        QVERIFY(fired.wait(TestWaits::kCeilingMs));
        gateway.quiet();
        QCOMPARE(gateway.server.requestCount(kStatePath), after);
        QCOMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
    }

    void logoutAsksThenClosesWhateverTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("done") << 200 << QStringLiteral("Sesión de WhatsApp cerrada exitosamente");
        QTest::newRow("refused") << 500 << QStringLiteral("Error al cerrar sesión");
    }

    void logoutAsksThenClosesWhateverTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        Gateway gateway;
        gateway.setState("open");
        gateway.server.setJson(QStringLiteral("/instance/logout/tavelo-brisolta"), status, "{}");
        Console console({}, gateway.peers());
        console.showTab(QStringLiteral("whatsAppTab"));
        QTRY_COMPARE(cardTitle(console), QStringLiteral("WhatsApp Conectado"));
        console.click(QStringLiteral("disconnectWhatsAppButton"));
        QDialog* dialog = awaitDialog(QStringLiteral("settingsConfirmDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QLabel*>() != nullptr);
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_COMPARE(MessageBar::currentText(console.screen), message);
        QCOMPARE(cardTitle(console), QStringLiteral("WhatsApp Desconectado"));
        QCOMPARE(gateway.server.requestsTo(QStringLiteral("/instance/logout/tavelo-brisolta")).value(0).method,
                 QByteArray("DELETE"));
    }

    void testMessageUsesTheUnsavedInstance()
    {
        Gateway gateway;
        FakeHttpServer::Reply sent;
        sent.status = 201;
        sent.body = R"({"key":{"id":"SENT"}})";
        gateway.server.setReply(QStringLiteral("/message/sendText/nueva"), sent);
        Console console({}, gateway.peers());
        console.showTab(QStringLiteral("whatsAppTab"));
        type(console.find<TextField>(QStringLiteral("waInstanceField"))->editor(), QStringLiteral(" nueva "));
        console.click(QStringLiteral("testWhatsAppButton"));
        QDialog* dialog = awaitDialog(QStringLiteral("waTestDialog"));
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("waTestSend"))->click();
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Mensaje de prueba enviado exitosamente a +584141234567"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(gateway.server.requestCount(QStringLiteral("/message/sendText/nueva")), 1);
        // Nothing was saved.
        QCOMPARE(console.store->settings().whatsappInstance(), QStringLiteral("tavelo-brisolta"));
    }

    void saveStoresTrimmedNameAndSwitches()
    {
        Console console;
        console.showTab(QStringLiteral("whatsAppTab"));
        type(console.find<TextField>(QStringLiteral("waInstanceField"))->editor(), QStringLiteral("  recepcion  "));
        auto* tab = console.find<QWidget>(QStringLiteral("whatsAppTab"));
        for (auto* box : tab->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("Cargos y Consumos a Habitación"))
                box->click();
        }
        console.click(QStringLiteral("saveWhatsAppButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Configuración de WhatsApp guardada exitosamente"));
        QCOMPARE(storedSetting(QStringLiteral("whatsapp_instance")), std::optional<QString>(QStringLiteral("recepcion")));
        QCOMPARE(storedSetting(QStringLiteral("whatsapp_notify_charges")), std::optional<QString>(QStringLiteral("false")));
        QCOMPARE(storedSetting(QStringLiteral("whatsapp_notify_payment")), std::optional<QString>(QStringLiteral("true")));
    }

    void qrImageData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("aGVsbG8=") << QByteArray("hello");
        QTest::newRow("data url") << QStringLiteral("data:image/png;base64,aGVsbG8=") << QByteArray("hello");
        QTest::newRow("last comma wins") << QStringLiteral("a,b,aGVsbG8=") << QByteArray("hello");
        QTest::newRow("not base64") << QStringLiteral("data:image/png;base64,@@@") << QByteArray();
        QTest::newRow("nothing after the comma") << QStringLiteral("data:image/png;base64,") << QByteArray();
    }

    void qrImageData()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Rules::qrImageData(text), bytes);
    }

    // ---- AI agent ------------------------------------------------------------------------

    void providerAndModelRules_data()
    {
        QTest::addColumn<QString>("storedProvider");
        QTest::addColumn<QString>("storedModel");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::newRow("unknown provider, foreign model") << "mistral-cloud" << "gpt-4o" << "deepseek" << "deepseek-chat";
        QTest::newRow("unknown provider keeps a deepseek model")
            << "mistral-cloud" << "deepseek-r1" << "deepseek" << "deepseek-r1";
        QTest::newRow("model of another provider") << "gemini" << "gpt-4o" << "gemini" << "gemini-2.5-pro";
        QTest::newRow("both known") << "openrouter" << "auto" << "openrouter" << "auto";
    }

    void providerAndModelRules()
    {
        QFETCH(QString, storedProvider);
        QFETCH(QString, storedModel);
        Console console([&] {
            seedSettings({{QStringLiteral("ai_provider"), storedProvider}, {QStringLiteral("ai_model"), storedModel}});
        });
        const SettingsEditState& state = console.screen->editState();
        QTEST(state.ai.provider, "provider");
        QTEST(state.ai.model, "model");
        console.showTab(QStringLiteral("aiAgentTab"));
        QTEST(console.find<QComboBox>(QStringLiteral("aiModelBox"))->currentData().toString(), "model");
        QVERIFY(Rules::modelsOf(QStringLiteral("nope")) == QStringList{QStringLiteral("deepseek-chat")});
    }

    void choosingAProviderTakesItsFirstModel()
    {
        Console console;
        console.showTab(QStringLiteral("aiAgentTab"));
        auto* providers = console.find<QComboBox>(QStringLiteral("aiProviderBox"));
        auto* models = console.find<QComboBox>(QStringLiteral("aiModelBox"));
        QLineEdit* key = console.find<TextField>(QStringLiteral("aiApiKeyField"))->editor();
        const auto choose = [providers](const QString& id) {
            const int index = providers->findData(id);
            providers->setCurrentIndex(index);
            Q_EMIT providers->activated(index);
        };
        choose(QStringLiteral("gemini"));
        QCOMPARE(console.screen->editState().ai.model, QStringLiteral("gemini-2.5-pro"));
        QCOMPARE(models->currentData().toString(), QStringLiteral("gemini-2.5-pro"));
        QCOMPARE(models->count(), 7);
        choose(QStringLiteral("ollama"));
        QCOMPARE(console.screen->editState().ai.model, QStringLiteral("deepseek-r1:14b"));
        QCOMPARE(key->placeholderText(), QStringLiteral("No requerido para Ollama local"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
    }

    void temperatureLabels_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.0") << 0.0 << "Preciso";
        QTest::newRow("0.3") << 0.3 << "Preciso";
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "Preciso";
        QTest::newRow("0.4") << 0.4 << "Equilibrado";
        QTest::newRow("0.7") << 0.7 << "Equilibrado";
        QTest::newRow("0.8") << 0.8 << "Creativo";
    }

    void temperatureLabels()
    {
        QFETCH(double, temperature);
        QTEST(Rules::temperatureLabel(temperature), "label");
    }

    void placeholderInsertion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        const QString tag = QStringLiteral("{tasa_cambio_bcv}");
        QTest::newRow("append after a letter") << "Hola" << -1 << -1 << "Hola " + tag << -1;
        QTest::newRow("append to empty") << "" << -1 << -1 << tag << -1;
        QTest::newRow("append after a line break") << "Hola\n" << -1 << -1 << "Hola\n" + tag << -1;
        QTest::newRow("append after a blank") << "Hola " << -1 << -1 << "Hola " + tag << -1;
        QTest::newRow("replace three characters") << "abcXYZdef" << 3 << 6 << "abc" + tag + "def" << 3 + 17;
        QTest::newRow("collapsed caret inserts") << "abc" << 1 << 1 << "a" + tag + "bc" << 18;
        QTest::newRow("selection past the end appends") << "abc" << 1 << 9 << "abc " + tag << -1;
    }

    void placeholderInsertion()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        const Rules::Insertion result = Rules::insertPlaceholder(text, start, end, QStringLiteral("{tasa_cambio_bcv}"));
        QTEST(result.text, "result");
        QTEST(result.caret, "caret");
    }

    void placeholderMenuFollowsTheFocus()
    {
        Console console([] { seedSettings({{QStringLiteral("ai_business_rules"), QStringLiteral("abcXYZdef")}}); });
        console.showTab(QStringLiteral("aiAgentTab"));
        auto* rules = console.find<SettingsFormKit::TextArea>(QStringLiteral("aiRulesField"))->editor();
        // Never focused: the menu appends.
        AiAgentTab::insertPlaceholder(rules, QStringLiteral("{catalogo_planes}"));
        QCOMPARE(rules->toPlainText(), QStringLiteral("abcXYZdef {catalogo_planes}"));
        // Focused with a selection: the selection is replaced and the caret follows the tag.
        rules->setPlainText(QStringLiteral("abcXYZdef"));
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(rules, &focusIn);
        QTextCursor cursor = rules->textCursor();
        cursor.setPosition(3);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        rules->setTextCursor(cursor);
        auto* menu = console.find<QToolButton>(QStringLiteral("aiRulesVariables"))->menu();
        QAction* bcv = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == QStringLiteral("{tasa_cambio_bcv}"))
                bcv = action;
        }
        QVERIFY(bcv);
        bcv->trigger();
        QCOMPARE(rules->toPlainText(), QStringLiteral("abc{tasa_cambio_bcv}def"));
        QCOMPARE(rules->textCursor().position(), 3 + 17);
        QCOMPARE(console.screen->editState().ai.businessRules, QStringLiteral("abc{tasa_cambio_bcv}def"));
    }

    void goalEditorKeepsTypedTextAndOrder()
    {
        QList<AiExitCondition> goals;
        for (const QString& text : {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}) {
            AiExitCondition goal;
            goal.goalDescription = text;
            goal.captureVariables = QStringLiteral("nombre");
            goal.triggerAction = QStringLiteral("otra_accion");
            goals.append(goal);
        }
        Console console(
            [&] { seedSettings({{QStringLiteral("ai_exit_conditions_json"), AiExitCondition::encodeList(goals)}}); });
        console.showTab(QStringLiteral("aiAgentTab"));
        auto cards = [&] { return console.screen->findChildren<QFrame*>(QStringLiteral("goalCard")); };
        QCOMPARE(cards().size(), 3);
        // A stored action outside the four shows as "notify reception" but stays stored.
        QCOMPARE(cards().at(0)->findChild<QComboBox*>()->currentData().toString(), QStringLiteral("notify_reception"));

        // Delete the first: the others move up and are renumbered.
        cards().at(0)->findChild<QToolButton*>(QStringLiteral("deleteGoalButton"))->click();
        QTRY_COMPARE(cards().size(), 2);
        QCOMPARE(cards().at(0)->findChild<QLabel*>(QStringLiteral("goalNumber"))->text(), QStringLiteral("Meta #1"));
        QCOMPARE(cards().at(1)->findChild<QLabel*>(QStringLiteral("goalNumber"))->text(), QStringLiteral("Meta #2"));

        // Type into the (new) first goal, then change its action: the text stays.
        auto* description = cards().at(0)->findChild<QPlainTextEdit*>();
        QCOMPARE(description->toPlainText(), QStringLiteral("dos"));
        description->setPlainText(QStringLiteral("dos, editada"));
        auto* action = cards().at(0)->findChild<QComboBox*>();
        const int handover = action->findData(QStringLiteral("handover_human"));
        action->setCurrentIndex(handover);
        Q_EMIT action->activated(handover);

        console.click(QStringLiteral("addGoalButton"));
        QTRY_COMPARE(cards().size(), 3);
        console.click(QStringLiteral("saveAiAgentButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Configuración avanzada del Agente IA guardada exitosamente"));
        const auto saved = AiExitCondition::decodeList(*storedSetting(QStringLiteral("ai_exit_conditions_json")));
        QVERIFY(saved);
        QCOMPARE(saved->size(), 3);
        QCOMPARE(saved->at(0).goalDescription, QStringLiteral("dos, editada"));
        QCOMPARE(saved->at(0).triggerAction, QStringLiteral("handover_human"));
        QCOMPARE(saved->at(1).goalDescription, QStringLiteral("tres"));
        QCOMPARE(saved->at(1).triggerAction, QStringLiteral("otra_accion"));
        QCOMPARE(saved->at(2).goalDescription, QString());
        QCOMPARE(saved->at(2).captureVariables, QStringLiteral("nombre_huesped, telefono, fecha_checkin, fecha_checkout"));
        QCOMPARE(saved->at(2).triggerAction, QStringLiteral("notify_reception"));
    }

    void saveStoresEveryValueWithItsFallbacks()
    {
        Console console([] {
            seedSettings({{QStringLiteral("ai_enable_mcp_servers"), QStringLiteral("true")},
                          {QStringLiteral("ai_inject_live_pms_context"), QStringLiteral("false")}});
        });
        console.showTab(QStringLiteral("aiAgentTab"));
        type(console.find<TextField>(QStringLiteral("aiMaxTokensField"))->editor(), QStringLiteral("muchos"));
        type(console.find<TextField>(QStringLiteral("aiContextField"))->editor(), QString());
        type(console.find<TextField>(QStringLiteral("aiApiKeyField"))->editor(), QStringLiteral("  sk-test  "));
        console.find<QSlider>(QStringLiteral("aiTemperatureSlider"))->setValue(3);
        QCOMPARE(console.find<QLabel>(QStringLiteral("aiTemperatureClass"))->text(), QStringLiteral("Preciso"));
        QCOMPARE(console.find<QLabel>(QStringLiteral("aiTemperatureValue"))->text(), QStringLiteral("Temperatura: 0.3"));
        console.find<QCheckBox>(QStringLiteral("mcpCardSwitch"))->click();
        console.click(QStringLiteral("saveAiAgentButton"));
        QTRY_COMPARE(MessageBar::currentText(console.screen),
                     QStringLiteral("Configuración avanzada del Agente IA guardada exitosamente"));
        QCOMPARE(storedSetting(QStringLiteral("ai_max_tokens")), std::optional<QString>(QStringLiteral("600")));
        QCOMPARE(storedSetting(QStringLiteral("ai_context_window_messages")), std::optional<QString>(QStringLiteral("10")));
        QCOMPARE(storedSetting(QStringLiteral("ai_temperature")), std::optional<QString>(QStringLiteral("0.30")));
        QCOMPARE(storedSetting(QStringLiteral("ai_enable_mcp_servers")), std::optional<QString>(QStringLiteral("false")));
        QCOMPARE(storedSetting(QStringLiteral("ai_inject_live_pms_context")),
                 std::optional<QString>(QStringLiteral("false")));
        QCOMPARE(console.store->settings().aiApiKey(), QStringLiteral("sk-test"));

        type(console.find<TextField>(QStringLiteral("aiContextField"))->editor(), QStringLiteral(" 12 "));
        console.click(QStringLiteral("saveAiAgentButton"));
        QTRY_COMPARE(storedSetting(QStringLiteral("ai_context_window_messages")),
                     std::optional<QString>(QStringLiteral("12")));
    }

    void whatsAppBadgeFollowsTheSavedInstance()
    {
        Console console([] { seedSettings({{QStringLiteral("whatsapp_instance"), QString()}}); });
        // An instance typed and not saved (leaving its tab would ask first).
        console.screen->editState().whatsapp.instance = QStringLiteral("sin-guardar");
        console.showTab(QStringLiteral("aiAgentTab"));
        auto* badge = console.find<QLabel>(QStringLiteral("whatsAppRequiredBadge"));
        QVERIFY(badge->isVisibleTo(console.screen));
        syncAwait(console.store->settings().saveWhatsAppSettings(console.screen->editState().whatsAppSettings()));
        QVERIFY(!badge->isVisibleTo(console.screen));
    }

    void previewShowsTheCompiledUnsavedPrompt()
    {
        Console console;
        console.showTab(QStringLiteral("aiAgentTab"));
        type(console.field(QStringLiteral("aiAgentTab"), QStringLiteral("Nombre interno del Agente")),
             QStringLiteral("  Conserje Prueba  "));
        console.click(QStringLiteral("previewPromptButton"));
        QDialog* dialog = awaitDialog(QStringLiteral("aiPromptPreviewDialog"));
        QVERIFY(dialog);
        const QString shown = dialog->findChild<QPlainTextEdit*>(QStringLiteral("compiledPrompt"))->toPlainText();
        QCOMPARE(shown, console.store->buildCompiledAiSystemPrompt(console.screen->editState().aiPromptOverrides()));
        QVERIFY(shown.contains(QStringLiteral("Conserje Prueba")));
        QVERIFY(!console.store->settings().aiAgentName().contains(QStringLiteral("Conserje Prueba")));
    }

    void agentTestRefusesWithoutKey()
    {
        Console console([] { seedSettings({{QStringLiteral("ai_provider"), QStringLiteral("openai")}}); });
        console.showTab(QStringLiteral("aiAgentTab"));
        type(console.find<TextField>(QStringLiteral("aiApiKeyField"))->editor(), QStringLiteral("   "));
        console.click(QStringLiteral("testAiButton"));
        QCOMPARE(MessageBar::currentText(console.screen),
                 QStringLiteral("Por favor ingresa un API Key antes de probar la conexión."));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void agentTestUsesUnsavedFields()
    {
        FakeHttpServer provider;
        QVERIFY(provider.listen());
        provider.setJson(QStringLiteral("/v1/messages"), 200, R"({"content":[{"text":"Tenemos la 101"}]})");
        AiService::Hosts hosts;
        hosts.anthropic = provider.baseUrl().toString();
        TestPeers::Options peers;
        peers.ai = hosts;
        Console console(
            [] {
                seedSettings({{QStringLiteral("ai_provider"), QStringLiteral("anthropic")},
                              {QStringLiteral("ai_model"), QStringLiteral("claude-3-5-haiku-latest")}});
            },
            peers);
        console.showTab(QStringLiteral("aiAgentTab"));
        type(console.find<TextField>(QStringLiteral("aiApiKeyField"))->editor(), QStringLiteral(" sk-ant-test "));
        type(console.find<TextField>(QStringLiteral("aiMaxTokensField"))->editor(), QString());
        type(console.field(QStringLiteral("aiAgentTab"), QStringLiteral("Nombre interno del Agente")),
             QStringLiteral("Conserje Sin Guardar"));
        auto* button = console.find<QPushButton>(QStringLiteral("testAiButton"));
        button->click();
        QVERIFY(!button->isEnabled());
        QDialog* dialog = awaitDialog(QStringLiteral("aiTestResultDialog"));
        QVERIFY(dialog);
        QVERIFY(button->isEnabled());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("aiTestTitle"))->text(),
                 QStringLiteral("Conexión Exitosa con la IA"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("aiTestDetail"))->text(),
                 QStringLiteral("Respuesta del modelo:\n\"Tenemos la 101\""));
        const auto request = provider.requestsTo(QStringLiteral("/v1/messages")).value(0);
        QCOMPARE(request.header("x-api-key"), QByteArray("sk-ant-test"));
        const auto body = JsonText::decode(request.body);
        QVERIFY(body);
        QCOMPARE(body->value("max_tokens", 0), 300);
        QVERIFY(systemOf(request.body).contains(QStringLiteral("Conserje Sin Guardar")));
        // Nothing was stored.
        QVERIFY(console.store->settings().aiApiKey() != QStringLiteral("sk-ant-test"));
        QVERIFY(!console.store->settings().aiAgentName().contains(QStringLiteral("Conserje Sin Guardar")));
    }

    void agentTestWithOllamaNeedsNoKey()
    {
        FakeHttpServer provider;
        QVERIFY(provider.listen());
        provider.setJson(QStringLiteral("/api/chat"), 500, R"({"error":"modelo no cargado"})");
        AiService::Hosts hosts;
        hosts.ollama = provider.baseUrl().toString();
        TestPeers::Options peers;
        peers.ai = hosts;
        Console console(
            [] {
                seedSettings({{QStringLiteral("ai_provider"), QStringLiteral("ollama")},
                              {QStringLiteral("ai_base_url"), QString()}});
            },
            peers);
        console.showTab(QStringLiteral("aiAgentTab"));
        type(console.find<TextField>(QStringLiteral("aiApiKeyField"))->editor(), QString());
        console.click(QStringLiteral("testAiButton"));
        QDialog* dialog = awaitDialog(QStringLiteral("aiTestResultDialog"));
        QVERIFY(dialog);
        QCOMPARE(provider.requestCount(QStringLiteral("/api/chat")), 1);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("aiTestTitle"))->text(), QStringLiteral("Fallo en la Conexión"));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("aiTestDetail"))->text().startsWith(
            QStringLiteral("Detalle del error:\n")));
    }

    // ---- Bot bridge panel --------------------------------------------------------------------

    void bridgeTexts_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("replies");
        QTest::addColumn<QString>("tunnel");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("publicUrl");
        QTest::addColumn<QString>("listenerBadge");
        QTest::addColumn<QString>("listenerLine");
        QTest::addColumn<QString>("tunnelBadge");
        QTest::addColumn<QString>("tunnelLine");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("polling, no reply, stopped")
            << "polling_fallback" << 0 << "stopped" << "" << 8765 << ""
            << "Escucha Activa (Sync)" << "Escuchando mensajes entrantes de WhatsApp (messages.upsert)"
            << "Local :8765" << "API Local activa en http://127.0.0.1:8765 (Zero-Touch Tunnel listo)"
            << "http://127.0.0.1:8765/api/v1/availability";
        QTest::newRow("replies counted whatever the state")
            << "disconnected" << 3 << "downloading" << "" << 8765 << ""
            << "En Espera" << "Respuestas en sesión: 3 (Último: Ana)" << "Instalando cloudflared..."
            << "API Local activa en http://127.0.0.1:8765 (Zero-Touch Tunnel listo)"
            << "http://127.0.0.1:8765/api/v1/availability";
        QTest::newRow("second port, error")
            << "connecting" << 0 << "error" << "No se pudo descargar o localizar el cliente cloudflared." << 8766 << ""
            << "En Espera" << "Vincula WhatsApp y activa el Agente para iniciar la escucha en vivo" << "Local :8766"
            << "API Local activa en http://127.0.0.1:8766 (No se pudo descargar o localizar el cliente cloudflared.)"
            << "http://127.0.0.1:8766/api/v1/availability";
        QTest::newRow("connected, public address")
            << "listening" << 0 << "connected" << "" << 8765 << "https://bot.example.org"
            << "WebSocket en Vivo" << "Escuchando mensajes entrantes de WhatsApp (messages.upsert)"
            << "Túnel HTTPS Activo" << "URL Pública: https://bot.example.org"
            << "https://bot.example.org/api/v1/availability";
        QTest::newRow("starting with a saved address")
            << "listening" << 0 << "starting" << "" << 8765 << "https://old.example.org"
            << "WebSocket en Vivo" << "Escuchando mensajes entrantes de WhatsApp (messages.upsert)"
            << "Creando túnel..." << "URL Pública: https://old.example.org"
            << "https://old.example.org/api/v1/availability";
    }

    void bridgeTexts()
    {
        Rules::BridgeLive live;
        QFETCH(QString, listener);
        QFETCH(int, replies);
        QFETCH(QString, tunnel);
        QFETCH(QString, error);
        QFETCH(int, port);
        QFETCH(QString, publicUrl);
        live.listenerState = listener;
        live.repliesSent = replies;
        live.lastRepliedContact = QStringLiteral("Ana");
        live.tunnelState = tunnel;
        live.tunnelError = error;
        live.localPort = port;
        live.publicUrl = publicUrl;
        const Rules::BridgeTexts texts = Rules::bridgeTexts(live);
        QTEST(texts.listenerBadge, "listenerBadge");
        QTEST(texts.listenerLine, "listenerLine");
        QTEST(texts.tunnelBadge, "tunnelBadge");
        QTEST(texts.tunnelLine, "tunnelLine");
        QTEST(texts.endpoint, "endpoint");
        QCOMPARE(texts.copyAddress + QStringLiteral("/api/v1/availability"), texts.endpoint);
    }

    void bridgePanelCopiesAndSwitches()
    {
        Console console;
        console.showTab(QStringLiteral("aiAgentTab"));
        const QString token = console.store->settings().aiBotApiToken();
        QVERIFY(!token.isEmpty());
        // The token is never drawn.
        QVERIFY(!console.find<QLabel>(QStringLiteral("bridgeToken"))->text().contains(token));
        console.find<QToolButton>(QStringLiteral("copyBridgeTokenButton"))->click();
        QCOMPARE(QApplication::clipboard()->text(), token);
        QCOMPARE(MessageBar::currentText(console.screen), QStringLiteral("Token Bearer del API copiado al portapapeles"));

        const QString endpoint = console.find<QLabel>(QStringLiteral("bridgeEndpoint"))->text();
        console.find<QToolButton>(QStringLiteral("copyBridgeUrlButton"))->click();
        QCOMPARE(QApplication::clipboard()->text() + QStringLiteral("/api/v1/availability"), endpoint);
        QCOMPARE(MessageBar::currentText(console.screen),
                 QStringLiteral("URL copiada al portapapeles: ") + QApplication::clipboard()->text());

        // The switch acts on the service at once; the setting waits for Save.
        auto* tunnel = console.find<QCheckBox>(QStringLiteral("tunnelSwitch"));
        QVERIFY(tunnel->isChecked());
        tunnel->click();
        QTRY_VERIFY(!console.env.bot.localApi().tunnelWanted());
        QCOMPARE(console.env.bot.localApi().tunnelState(), QStringLiteral("stopped"));
        QVERIFY(!console.screen->editState().ai.enableCloudflareTunnel);
        QVERIFY(console.store->settings().aiEnableCloudflareTunnel());
        auto* secret = console.find<TextField>(QStringLiteral("tunnelTokenField"))->editor();
        QCOMPARE(secret->echoMode(), QLineEdit::Password);
    }
};

TAVELO_TEST(AgentTabsTest)
#include "AgentTabsTest.moc"
