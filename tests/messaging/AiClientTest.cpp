/*
 * Sends chat turns through the real client to a local fake server and checks both directions: what
 * goes out on the wire and what the caller gets back. The test class owns one server, and two
 * shared clients point at it, one with normal time-outs and one with very short ones. A test
 * registers an answer for a path, runs a turn through the helpers and then inspects the recorded
 * requests, the result or the captured log. Answers stay registered between tests, so a test sets
 * the paths it depends on, and clears old requests before counting them.
 */
#include "MessagingFixture.h"

#include "clients/AiService.h"
#include "clients/ServiceLog.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

using namespace Messaging;

// One chat turn per provider against a fake provider host: address, headers and body byte for
// byte, the result maps, time-outs, the DeepSeek fallback and the masking of the key.
class AiClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test and cleanupTestCase once after the last, so
    // the clients are shared by the tests in between.
    void initTestCase();
    void cleanupTestCase();
    void requests_data();
    void requests();
    void missingKeyMakesNoRequest();
    void refusedAnswer();
    void timeOutIsNetworkError();
    void answersWithoutText_data();
    void answersWithoutText();
    void deepseekReasonerFallbacks();
    void geminiKeyNeverShows();
    void modelNames();

private:
    // Shared by the whole class. Registered answers and recorded requests carry over from one test
    // to the next.
    FakeHttpServer m_server;
};

namespace {
// The spaces around the word are deliberate: the tests expect "Hola", which shows that the reply
// is trimmed.
const QByteArray kChatAnswer = R"({"choices":[{"message":{"content":"  Hola  "}}]})";

// Every provider at `server`.
AiService::Hosts hostsAt(const FakeHttpServer& server)
{
    const QString base = server.baseUrl().toString();
    AiService::Hosts hosts;
    // With one address for all seven hosts, the path of a request is what shows which provider's
    // rules were used.
    hosts.gemini = hosts.anthropic = hosts.openai = hosts.deepseek = hosts.xai = hosts.openrouter = hosts.ollama = base;
    return hosts;
}

// The client under test, every provider at the fake; made in initTestCase.
std::unique_ptr<AiService>& client()
{
    // Empty until initTestCase fills it, so turn() must not be called earlier.
    static std::unique_ptr<AiService> instance;
    return instance;
}

// The same, its time-outs cut to 1/200 (40 s become 200 ms).
std::unique_ptr<AiService>& quickClient()
{
    static std::unique_ptr<AiService> instance;
    return instance;
}

// Puts the arguments into the order testConnection expects: key first, and model before provider.
// Most of them are strings, so a swap would compile unnoticed. The temperature 0.5 and the effort
// "low" are set here and turn up again in the expected bodies.
AiTurnResult turnWith(AiService& service, const QString& provider, const QString& model, const QString& key,
                      const QString& baseUrl = {}, int maxTokens = 300, const QString& system = QStringLiteral("S"),
                      const QString& user = QStringLiteral("U"))
{
    return syncAwait(
        service.testConnection(key, baseUrl, maxTokens, model, provider, 0.5, QStringLiteral("low"), system, user));
}

AiTurnResult turn(const QString& provider, const QString& model, const QString& key, const QString& baseUrl = {},
                  int maxTokens = 300, const QString& system = QStringLiteral("S"),
                  const QString& user = QStringLiteral("U"))
{
    return turnWith(*client(), provider, model, key, baseUrl, maxTokens, system, user);
}
} // namespace

void AiClientTest::initTestCase()
{
    // Has to come first, because hostsAt copies the server's address into both clients.
    QVERIFY(m_server.listen());
    client() = std::make_unique<AiService>(hostsAt(m_server));
    quickClient() = std::make_unique<AiService>(hostsAt(m_server), ServiceTiming(0.005));
}

void AiClientTest::cleanupTestCase()
{
    // Frees the clients while the server still exists. Left alone, these statics would live on
    // until the program exits, after main has returned.
    client().reset();
    quickClient().reset();
}

void AiClientTest::requests_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("baseUrl"); // "<fake>" stands for the fake's address
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<QByteArray>>("headers"); // name=value pairs expected, "!name" absent
    QTest::addColumn<QByteArray>("body");

    // The part shared by the chat-style bodies. Bodies are compared byte for byte, so the order of
    // keys counts.
    const QByteArray messages = R"("messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}])";
    // The caller asks for 300 tokens and 800 are sent: small limits are raised for ordinary chat
    // models.
    QTest::newRow("openai gpt-4o raises max_tokens") << "openai" << "gpt-4o" << "K" << "" << "U"
        << "/v1/chat/completions" << kChatAnswer
        << QList<QByteArray>{"Authorization=Bearer K", "Content-Type=application/json", "!HTTP-Referer"}
        << QByteArray(R"({"model":"gpt-4o",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    // For a reasoning model the temperature is left out, the limit rises from 300 to 4096 and the
    // effort is passed on.
    QTest::newRow("openai o3-mini reasoning") << "openai" << "o3-mini" << "K" << "" << "U" << "/v1/chat/completions"
        << kChatAnswer << QList<QByteArray>{}
        << QByteArray(R"({"model":"o3-mini",)" + messages + R"(,"max_tokens":4096,"reasoning_effort":"low"})");
    // Same limit and no temperature as above, but the effort is not sent to this provider.
    QTest::newRow("deepseek reasoner") << "deepseek" << "deepseek-reasoner" << "K" << "" << "U" << "/chat/completions"
        << kChatAnswer << QList<QByteArray>{}
        << QByteArray(R"({"model":"deepseek-reasoner",)" + messages + R"(,"max_tokens":4096})");
    // At the provider's default host this name is translated to deepseek-chat. The next row uses a
    // custom base, and there the name goes out unchanged.
    QTest::newRow("deepseek v3.2 official") << "deepseek" << "deepseek-v3.2" << "K" << "" << "U"
        << "/chat/completions" << kChatAnswer << QList<QByteArray>{}
        << QByteArray(R"({"model":"deepseek-chat",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    // The slash at the end of the base is dropped before the path is added, giving
    // /custom/chat/completions without a double slash.
    QTest::newRow("deepseek v3.2 own base") << "deepseek" << "deepseek-v3.2" << "K" << "<fake>/custom/" << "U"
        << "/custom/chat/completions" << kChatAnswer << QList<QByteArray>{}
        << QByteArray(R"({"model":"deepseek-v3.2",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    // Spaces and the last slash are stripped, and a base that already ends in the endpoint does
    // not get it a second time.
    QTest::newRow("base already complete") << "openai" << "gpt-4.1" << "K" << " <fake>/x/chat/completions/ " << "U"
        << "/x/chat/completions" << kChatAnswer << QList<QByteArray>{}
        << QByteArray(R"({"model":"gpt-4.1",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    // The one provider here that works with an empty key. No Authorization header is sent then,
    // and the body asks for a reply in one piece.
    QTest::newRow("ollama without key") << "ollama" << "llama3" << "" << "" << "U" << "/api/chat" << kChatAnswer
        << QList<QByteArray>{"!Authorization"}
        << QByteArray(R"({"model":"llama3",)" + messages + R"(,"temperature":0.5,"max_tokens":800,"stream":false})");
    QTest::newRow("ollama own base") << "ollama" << "llama3" << "" << "<fake>/" << "U" << "/api/chat" << kChatAnswer
        << QList<QByteArray>{}
        << QByteArray(R"({"model":"llama3",)" + messages + R"(,"temperature":0.5,"max_tokens":800,"stream":false})");
    // An unknown name takes the same path as ollama, but with two differences: the key is sent as
    // a bearer token, and the body has no "stream" field.
    QTest::newRow("unknown provider goes local") << "acme" << "m1" << "K" << "" << "U" << "/api/chat" << kChatAnswer
        << QList<QByteArray>{"Authorization=Bearer K"}
        << QByteArray(R"({"model":"m1",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    QTest::newRow("openrouter headers") << "openrouter" << "x/y" << "K" << "" << "U" << "/api/v1/chat/completions"
        << kChatAnswer
        << QList<QByteArray>{"HTTP-Referer=" + QByteArray(AiService::productWebAddress), "X-Title=Velmora PMS"}
        << QByteArray(R"({"model":"x/y",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    QTest::newRow("xai grok") << "xai" << "grok-3" << "K" << "" << "U" << "/v1/chat/completions" << kChatAnswer
        << QList<QByteArray>{}
        << QByteArray(R"({"model":"grok-3",)" + messages + R"(,"temperature":0.5,"max_tokens":800})");
    // Blank user text is replaced by a default sentence that names the model. Here the limit stays
    // at 300, the system text has a field of its own, and the key travels in x-api-key instead of
    // Authorization.
    QTest::newRow("anthropic, default user text")
        << "anthropic" << "claude-3-5-haiku-latest" << "K" << "" << "  " << "/v1/messages"
        << QByteArray(R"({"content":[{"text":" Hola "}]})")
        << QList<QByteArray>{"x-api-key=K", "anthropic-version=2023-06-01", "content-type=application/json",
                             "!Authorization"}
        << QByteArray(R"({"model":"claude-3-5-haiku-latest","max_tokens":300,"system":"S","messages":[{"role":"user",)"
                      R"("content":"Responde únicamente en una línea: Conexión exitosa con Velmora PMS (Modelo: )"
                      R"(claude-3-5-haiku-latest)."}]})");
    // The custom base is ignored for this provider: the path has no trace of "/ignored". The key
    // goes into the query instead of a header, and the limit stays at 300.
    QTest::newRow("gemini") << "gemini" << "gemini-2.5-flash" << "K" << "<fake>/ignored" << "U"
        << "/v1beta/models/gemini-2.5-flash:generateContent"
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"Hola"}]}}]})")
        << QList<QByteArray>{"Content-Type=application/json", "!Authorization"}
        << QByteArray(R"({"systemInstruction":{"parts":[{"text":"S"}]},"contents":[{"role":"user","parts":[{"text":"U"}]}],)"
                      R"("generationConfig":{"temperature":0.5,"maxOutputTokens":300}})");
}

void AiClientTest::requests()
{
    QFETCH(QString, provider);
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(QString, baseUrl);
    QFETCH(QString, user);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, body);

    // Drops the requests of earlier rows, so that the count of one and at(0) below refer to this
    // row.
    m_server.clearRequests();
    m_server.setJson(path, 200, answer);
    // The server's address is known only at run time, so the rows carry a marker that is filled in
    // here.
    baseUrl.replace(QStringLiteral("<fake>"), m_server.baseUrl().toString());
    // The system text is passed with spaces around it while the bodies expect a bare "S", which
    // checks that it is trimmed before sending.
    const AiTurnResult result = turn(provider, model, key, baseUrl, 300, QStringLiteral(" S "), user);
    QVERIFY2(result.success, qPrintable(result.message.value_or(QString())));
    QCOMPARE(result.response.value_or(QString()), QStringLiteral("Hola"));
    QCOMPARE(m_server.requests().size(), 1);
    const auto request = m_server.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.body, body);
    if (provider == QLatin1String("gemini"))
        QCOMPARE(request.query, QStringLiteral("key=K"));
    for (const QByteArray& expectation : headers) {
        // A leading "!" turns the expectation round: the header must be absent, and mid(1) removes
        // the mark to get its name.
        if (expectation.startsWith('!')) {
            QVERIFY2(!request.hasHeader(expectation.mid(1)), expectation.constData());
            continue;
        }
        // Splits at the first "=", so a value may itself contain that character.
        const qsizetype equals = expectation.indexOf('=');
        QCOMPARE(request.header(expectation.left(equals)), expectation.mid(equals + 1));
    }
}

void AiClientTest::missingKeyMakesNoRequest()
{
    m_server.clearRequests();
    // A key made of spaces counts as no key. The call is refused before anything is sent, which
    // the request count below confirms.
    const AiTurnResult result = turn(QStringLiteral("openai"), QStringLiteral("gpt-4o"), QStringLiteral("   "));
    QVERIFY(!result.success);
    QCOMPARE(result.message.value_or(QString()),
             QStringLiteral("Se requiere un API Key para el proveedor OpenAI (GPT-4.1 / GPT-4o / o3 / o4-mini)."));
    // An unknown provider has no label of its own and is shown by its code.
    QCOMPARE(AiService::providerLabel(QStringLiteral("acme")), QStringLiteral("acme"));
    QCOMPARE(m_server.requests().size(), 0);
    // Fields without a value are left out of the JSON: neither a response nor a placeholder key
    // appears next to the message.
    QCOMPARE(QString::fromUtf8(JsonText::encode(result.toJson())),
             QStringLiteral(R"({"success":false,"message":"Se requiere un API Key para el proveedor OpenAI (GPT-4.1 / )"
                            R"(GPT-4o / o3 / o4-mini)."})"));
}

void AiClientTest::refusedAnswer()
{
    m_server.setJson(QStringLiteral("/v1/messages"), 500, R"({"error":"overloaded"})");
    LogCapture log;
    const AiTurnResult result = turn(QStringLiteral("anthropic"), QStringLiteral("claude-3-5-haiku-latest"),
                                     QStringLiteral("K"));
    QVERIFY(!result.success);
    // The status and the body of the refusal are both handed to the caller. Unlike a time-out,
    // such an answer leaves no line in the log.
    QCOMPARE(result.message.value_or(QString()), QStringLiteral("Error 500: {\"error\":\"overloaded\"}"));
    QVERIFY(log.lines.isEmpty());
}

void AiClientTest::timeOutIsNetworkError()
{
    FakeHttpServer::Reply silent;
    // The server takes the request but does not answer, so the quick client has to give up by
    // itself.
    silent.hang = true;
    m_server.setReply(QStringLiteral("/v1/chat/completions"), silent);
    LogCapture log;
    const AiTurnResult result =
        turnWith(*quickClient(), QStringLiteral("openai"), QStringLiteral("gpt-4o"), QStringLiteral("K"));
    QVERIFY(!result.success);
    QVERIFY2(result.message.value_or(QString()).startsWith(QStringLiteral("Excepción de red o configuración: ")),
             qPrintable(result.message.value_or(QString())));
    QVERIFY(log.contains(QStringLiteral("AiService testConnection error: ")));
    // The server is shared, and without this the hanging reply would stay registered for the path.
    m_server.setJson(QStringLiteral("/v1/chat/completions"), 200, kChatAnswer);
}

void AiClientTest::answersWithoutText_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("response");
    QTest::addColumn<bool>("placeholder");
    // Blank text in a chat answer is a failure, though the response is still filled with "OK" and
    // marked as a placeholder.
    QTest::newRow("openai blank content") << "openai" << "/v1/chat/completions"
                                          << QByteArray(R"({"choices":[{"message":{"content":"   "}}]})") << false
                                          << "OK" << true;
    // Without "choices" the text is taken from a message at the top level.
    QTest::newRow("openai top-level message") << "openai" << "/v1/chat/completions"
                                              << QByteArray(R"({"message":{"content":"Hi"}})") << true << "Hi" << false;
    // A candidate with no text at all counts as success with the placeholder "OK". The next row
    // differs: its text exists but is blank, so it is trimmed to an empty response and not marked.
    QTest::newRow("gemini safety block") << "gemini" << "/v1beta/models/m:generateContent"
                                         << QByteArray(R"({"candidates":[{"finishReason":"SAFETY"}]})") << true << "OK"
                                         << true;
    QTest::newRow("gemini blank text") << "gemini" << "/v1beta/models/m:generateContent"
                                       << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":" "}]}}]})")
                                       << true << "" << false;
    QTest::newRow("anthropic empty content") << "anthropic" << "/v1/messages" << QByteArray(R"({"content":[]})")
                                             << true << "OK" << true;
}

void AiClientTest::answersWithoutText()
{
    QFETCH(QString, provider);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    m_server.setJson(path, 200, answer);
    const AiTurnResult result = turn(provider, QStringLiteral("m"), QStringLiteral("K"));
    // QTEST looks up the expected value in the named column of the current row, which is why these
    // three columns are not fetched above.
    QTEST(result.success, "success");
    QTEST(result.response.value_or(QStringLiteral("<none>")), "response");
    QTEST(result.placeholder, "placeholder");
    // Holds for the failing row too: there the caller has to go by success and placeholder, as no
    // message is set.
    QVERIFY(!result.message);
}

// Walks through both fallbacks in one turn. Request 1 to the reasoner hangs and times out; request
// 2 goes to deepseek-chat and returns empty content; request 3 repeats it and is empty again, so
// the turn ends as a failure with a placeholder.
void AiClientTest::deepseekReasonerFallbacks()
{
    // The reasoner's 75 s become 7.5 s, which its hanging request waits out; the fallbacks keep
    // 3.5 s, which a local answer never needs on a busy machine.
    AiService service(hostsAt(m_server), ServiceTiming(0.1));
    int calls = 0;
    m_server.setHandler(QStringLiteral("/chat/completions"), [&calls](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        // The count goes up first and is then compared, so the first request hangs and later ones
        // are answered.
        reply.hang = ++calls == 1;
        reply.body = R"({"choices":[{"message":{"content":""}}]})";
        return reply;
    });
    m_server.clearRequests();
    LogCapture log;
    auto running = service.testConnection(QStringLiteral("K"), QString(), 300, QStringLiteral("deepseek-r1"),
                                            QStringLiteral("deepseek"), 0.5, QStringLiteral("low"), QStringLiteral("S"),
                                            QStringLiteral("U"));
    const AiTurnResult result = syncAwait(std::move(running));
    // The handler refers to the local counter, so it has to be removed from the shared server
    // before this function ends.
    m_server.setHandler(QStringLiteral("/chat/completions"), nullptr);
    QCOMPARE(calls, 3);
    // The fallback goes to an ordinary chat model, so the temperature is back, and the limit is
    // 1000 instead of the 300 asked for.
    QCOMPARE(m_server.requests().at(1).body,
             QByteArray(R"({"model":"deepseek-chat","messages":[{"role":"system","content":"S"},{"role":"user",)"
                        R"("content":"U"}],"temperature":0.5,"max_tokens":1000})"));
    QCOMPARE(m_server.requests().at(2).body, m_server.requests().at(1).body);
    QVERIFY(!result.success);
    QVERIFY(result.placeholder);
    QVERIFY(log.contains(
        QStringLiteral("AiService: deepseek-reasoner excedió tiempo, aplicando fallback rápido a deepseek-chat...")));
    QVERIFY(log.contains(QStringLiteral("AiService: deepseek-reasoner devolvió content vacío (tokens agotados en "
                                        "reasoning), ejecutando fallback a deepseek-chat...")));
}

void AiClientTest::geminiKeyNeverShows()
{
    // The slash and the plus turn into %2F and %2B in an address, so the key has two written
    // forms, and both have to be kept out of the log.
    const QString key = QStringLiteral("AIzaSecret/Key+42");
    const QString path = QStringLiteral("/v1beta/models/gemini-2.5-pro:generateContent");
    LogCapture log;

    // The server repeats the key in its refusal, and that body becomes part of the message for the
    // caller, so it must be masked there.
    m_server.setJson(path, 400, QByteArray(R"({"error":"API key )") + key.toUtf8() + R"( not valid"})");
    const AiTurnResult refused = turn(QStringLiteral("gemini"), QStringLiteral("gemini-2.5-pro"), key);
    QVERIFY(!refused.message.value_or(QString()).contains(key));
    QVERIFY(refused.message.value_or(QString()).contains(QLatin1String(ServiceLog::mask)));
    QCOMPARE(m_server.requests().last().query,
             QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(key)));

    {
        FakeHttpServer::Reply silent;
        silent.hang = true;
        // A network error can quote the request address, and for this provider the address holds
        // the key.
        m_server.setReply(path, silent);
        const AiTurnResult timedOut =
            turnWith(*quickClient(), QStringLiteral("gemini"), QStringLiteral("gemini-2.5-pro"), key);
        QVERIFY(!timedOut.success);
    }
    // An answer that is not JSON leads to a parse failure whose text could quote the body. The
    // result is not checked here; what matters is what reaches the log.
    m_server.setJson(path, 200, "not json " + key.toUtf8());
    turn(QStringLiteral("gemini"), QStringLiteral("gemini-2.5-pro"), key);

    // Without this the loop below would pass on an empty log and prove nothing.
    QVERIFY(log.lines.size() >= 2);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key));
    for (const QString& line : log.lines) {
        QVERIFY2(!line.contains(key) && !line.contains(encoded), qPrintable(line));
    }
    QCOMPARE(ServiceLog::masked(QStringLiteral("url?key=") + encoded), QStringLiteral("url?key=****"));
}

void AiClientTest::modelNames()
{
    // A third argument made of spaces works like an empty one, so the translation of names still
    // applies.
    QCOMPARE(AiService::resolveApiModel(QStringLiteral("deepseek"), QStringLiteral("deepseek-coder"), QStringLiteral(" ")),
             QStringLiteral("deepseek-chat"));
    // A name with a date suffix is still recognised as the reasoner.
    QCOMPARE(AiService::resolveApiModel(QStringLiteral("deepseek"), QStringLiteral("deepseek-r1-0528"), QString()),
             QStringLiteral("deepseek-reasoner"));
    // Names are translated for the deepseek provider; under another provider the same kind of name
    // passes through unchanged.
    QCOMPARE(AiService::resolveApiModel(QStringLiteral("openai"), QStringLiteral("deepseek-r1"), QString()),
             QStringLiteral("deepseek-r1"));
    QCOMPARE(AiService::formatModelLabel(QStringLiteral("o4-mini")),
             QStringLiteral("OpenAI o4-mini (Razonamiento Rápido de Nueva Generación)"));
    // A model without a label of its own is shown under its plain name.
    QCOMPARE(AiService::formatModelLabel(QStringLiteral("custom-1")), QStringLiteral("custom-1"));
}

TAVELO_TEST(AiClientTest)
#include "AiClientTest.moc"
