/*
 * Puts a store into a known state, lets it compile the agent's system prompt and compares the
 * resulting Spanish text with expected lines. Tests that need a store make their own: some leave
 * it unloaded and steer the prompt through overrides, others fill the test database first and then
 * load the store from it. Checks mostly look at the start, the end or a single line of the prompt,
 * so the order of sections matters as much as their wording. The last test skips the store and
 * checks how goals turn into JSON text and back.
 */
#include "MessagingFixture.h"

#include "support/TestRegistry.h"

#include <QFile>

using namespace Messaging;

// The compiled system prompt of the agent and the stored goal list.
class AgentPromptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyStoreGolden();
    void seededStoreLiveData();
    void liveContextOffDropsBookingTag();
    // Qt Test runs a slot ending in _data before the slot of the same name, which is then called
    // once per row.
    void storedGoals_data();
    void storedGoals();
    void goalNumbersKeepGaps();
    void toolsSection();
    void emptyInstructions();
    void exitConditionJson();
};

namespace {
// Gives the whole expected text, decoded as UTF-8. A missing file aborts the run through qFatal,
// since QVERIFY expands to a bare return and can't be used in a function that returns a value.
QString golden(const char* name)
{
    QFile file(QStringLiteral(TAVELO_TEST_SOURCE_DIR "/golden/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("golden file missing");
    return QString::fromUtf8(file.readAll());
}

// Gives the first line that begins with the text, or a null string if there is none. A section
// missing from the prompt therefore shows up as a failed comparison in the caller.
QString lineStartingWith(const QString& prompt, const QString& start)
{
    for (const QString& line : prompt.split(QLatin1Char('\n'))) {
        if (line.startsWith(start))
            return line;
    }
    return {};
}
} // namespace

void AgentPromptTest::emptyStoreGolden()
{
    FixedClock clock(Ops::fixedNow());
    TaveloProvider store(testDatabase(), OfflineServices::noPeers()); // nothing loaded: no property, no lists, no settings
    const QString prompt = store.buildCompiledAiSystemPrompt();
    const QString expected = golden("empty-store-prompt.txt");
    // Comparing line by line first makes a failure name the differing line instead of two whole
    // prompts. The loop runs to the longer list, and value(i) gives an empty string past the end
    // of the shorter one.
    if (prompt != expected) {
        const QStringList got = prompt.split(QLatin1Char('\n'));
        const QStringList want = expected.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i)
            QCOMPARE(got.value(i), want.value(i));
    }
    // Still needed after the loop: "a" and "a\n" split into one and two entries, the extra one is
    // empty, and so the loop finds no difference between them.
    QCOMPARE(prompt, expected);
}

void AgentPromptTest::seededStoreLiveData()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    // Makes the stay in room 101 end today, which is why its line below reads from 2027-03-10 to
    // 2027-03-10. The statement goes past the store, which was loaded earlier, so loadAll has to
    // follow before the prompt is built.
    Ops::exec(QStringLiteral("UPDATE reservations SET check_out_date = ?"), {Ops::today()});
    // A block that ends today is still told; one that ended yesterday is not.
    NewReservation request = Ops::bookingFor(*store, 2);
    syncAwait(store->loadAll());
    syncAwait(store->createRoomBlock(Ops::roomByNumber(*store, QStringLiteral("103")), Ops::fixedNow(),
                                     Ops::fixedNow().addDays(2), QStringLiteral("Pintura")));
    Ops::create(*store, request);

    const QString prompt = store->buildCompiledAiSystemPrompt();
    QVERIFY(prompt.startsWith(QStringLiteral("=== IDENTIDAD DEL AGENTE IA ===\nNombre del Agente: Conserje IA Tavelo "
                                             "Brisolta\nPropiedad / Tavelo: Tavelo Brisolta (Hospitalidad Impecable)\n")));
    const QString booked = lineStartingWith(prompt, QStringLiteral("• 📅"));
    QVERIFY(booked.startsWith(QStringLiteral("• 📅 FECHAS YA RESERVADAS / APARTADAS POR HABITACIÓN: Hab. ")));
    QVERIFY(booked.contains(QStringLiteral("Hab. 102 ocupada/apartada del 2027-03-10 al 2027-03-12 (Reserva)")));
    QVERIFY(booked.contains(QStringLiteral("Hab. 101 ocupada/apartada del 2027-03-10 al 2027-03-10 (Reserva)")));
    // One separator means exactly two entries, rooms 101 and 102. The block on room 103 is not
    // counted among them; it has a line of its own.
    QCOMPARE(booked.count(QStringLiteral(" | ")), 1);
    QCOMPARE(lineStartingWith(prompt, QStringLiteral("• 🚫")),
             QStringLiteral("• 🚫 HABITACIONES BLOQUEADAS POR RANGO DE FECHAS (PROHIBIDO OFRECER EN ESTAS FECHAS): "
                            "Hab. 103 BLOQUEADA del 2027-03-10 al 2027-03-12 (Pintura)"));
    const QString catalogue = lineStartingWith(prompt, QStringLiteral("• Catálogo completo"));
    QVERIFY2(catalogue.startsWith(QStringLiteral("• Catálogo completo de habitaciones y capacidades: Hab. 101 (Arrecife "
                                                 "Coral, Tipo: ")),
             qPrintable(catalogue));
    QVERIFY(catalogue.contains(QStringLiteral(" pers., Estado: OCUPADA/MANT, Base: $")));
    const QString rooms = lineStartingWith(prompt, QStringLiteral("• Habitaciones Disponibles ahora ("));
    // The two counts are taken from the store's own figures, so the check ties the prompt to them
    // without fixing the numbers here.
    QVERIFY2(rooms.startsWith(QStringLiteral("• Habitaciones Disponibles ahora (%1 de %2): Hab. ")
                                  .arg(store->figures().availableRooms())
                                  .arg(store->figures().totalRooms())),
             qPrintable(rooms));
    // With live data on, the prompt closes with the booking template, so nothing may be appended
    // after its final bracket.
    QVERIFY(prompt.endsWith(QStringLiteral("\"relationship\":\"Hijo(a)|Familiar\"}]}]")));
}

void AgentPromptTest::liveContextOffDropsBookingTag()
{
    FixedClock clock(Ops::fixedNow());
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    AiPromptOverrides overrides;
    // Without live data both the real-time section and the booking tag go, and the prompt ends
    // earlier, with the tools section.
    overrides.injectLivePms = false;
    const QString prompt = store.buildCompiledAiSystemPrompt(overrides);
    QVERIFY(!prompt.contains(QStringLiteral("PRE_RESERVA_JSON")));
    QVERIFY(!prompt.contains(QStringLiteral("=== DATOS EN TIEMPO REAL")));
    QVERIFY(prompt.endsWith(QStringLiteral("(FAQ).")));
}

void AgentPromptTest::storedGoals_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("goals");
    // A readable empty list is a choice of having no goals and is kept as such. The unreadable
    // values in the next rows give the two built-in goals instead.
    QTest::newRow("empty array: no goals") << "[]" << 0;
    QTest::newRow("object: built-in goals") << "{}" << 2;
    QTest::newRow("not JSON: built-in goals") << "metas" << 2;
    QTest::newRow("blank: built-in goals") << "  " << 2;
    // The result is 2 and not 1: the good first element does not survive as a list of its own when
    // its neighbour is a plain number.
    QTest::newRow("element not an object") << R"([{"goalDescription":"a"},3])" << 2;
    QTest::newRow("one goal") << R"([{"goalDescription":"a"}])" << 1;
}

void AgentPromptTest::storedGoals()
{
    QFETCH(QString, stored);
    QFETCH(int, goals);
    Ops::Environment env;
    // The setting has to be in the database before the store is loaded, as the store takes its
    // goals from there.
    syncAwait(testDatabase().saveSetting(QStringLiteral("ai_exit_conditions_json"), stored));
    auto store = Ops::loadedStore();
    QCOMPARE(store->settings().aiExitConditions().size(), goals);
    const QString prompt = store->buildCompiledAiSystemPrompt();
    // With zero goals the heading goes too, rather than standing above an empty section.
    QCOMPARE(prompt.contains(QStringLiteral("=== METAS Y CONDICIONES DE SALIDA")), goals > 0);
    // The stored goal has nothing but a description. The action falls back to notify_reception,
    // and no line about data to collect is printed.
    if (goals == 1)
        QVERIFY(prompt.contains(QStringLiteral("1. META / CONDICIÓN: a\n   -> Acción del sistema al cumplirse: "
                                               "notify_reception\n\n")));
}

void AgentPromptTest::goalNumbersKeepGaps()
{
    FixedClock clock(Ops::fixedNow());
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    AiPromptOverrides overrides;
    // The first goal has a blank description and is skipped, yet it uses up number 1, so the
    // others print as 2 and 3. The second has blank variables, which drops its data line, and its
    // placeholder is replaced by the property name.
    overrides.customExitConditions = QList<AiExitCondition>{
        {QStringLiteral("  "), QStringLiteral("x"), QStringLiteral("handover_human")},
        {QStringLiteral("Meta {nombre_tavelo}"), QStringLiteral(" "), QStringLiteral("send_payment_details")},
        {QStringLiteral("Otra"), QStringLiteral("nombre"), QStringLiteral("notify_reception")},
    };
    const QString prompt = store.buildCompiledAiSystemPrompt(overrides);
    QVERIFY(prompt.contains(QStringLiteral(
        "=== METAS Y CONDICIONES DE SALIDA (OBJETIVOS DE CONVERSACIÓN) ===\n2. META / CONDICIÓN: Meta Tavelo Brisolta\n"
        "   -> Acción del sistema al cumplirse: send_payment_details\n3. META / CONDICIÓN: Otra\n"
        "   -> Datos obligatorios a recopilar del usuario: [nombre]\n   -> Acción del sistema al cumplirse: "
        "notify_reception\n\n")));
}

void AgentPromptTest::toolsSection()
{
    FixedClock clock(Ops::fixedNow());
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    AiPromptOverrides overrides;
    // Live data is off so that the tools section comes last, which lets the checks below use
    // endsWith.
    overrides.injectLivePms = false;
    overrides.enableWeb = false;
    overrides.enableMcp = false;
    overrides.enableFiles = false;
    QVERIFY(!store.buildCompiledAiSystemPrompt(overrides).contains(QStringLiteral("HERRAMIENTAS")));
    overrides.enableFiles = true;
    // Blank documents add no text, but the enabled switch alone is enough to print the heading.
    overrides.knowledgeDocs = QStringLiteral("  ");
    QVERIFY(store.buildCompiledAiSystemPrompt(overrides)
                .endsWith(QStringLiteral("=== HERRAMIENTAS Y FUENTES DE CONTEXTO HABILITADAS ===")));
    overrides.enableWeb = true;
    QVERIFY(store.buildCompiledAiSystemPrompt(overrides)
                .endsWith(QStringLiteral("• [BÚSQUEDA WEB ACTIVA]: Prioriza información actualizada sobre clima, "
                                         "estado de vías y eventos turísticos locales.")));
}

void AgentPromptTest::emptyInstructions()
{
    FixedClock clock(Ops::fixedNow());
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    AiPromptOverrides overrides;
    // Empty texts leave the section without a body while its heading stays, followed directly by
    // the goals section.
    overrides.customInstructions = QString();
    overrides.customBusinessRules = QString();
    QVERIFY(store.buildCompiledAiSystemPrompt(overrides)
                .contains(QStringLiteral("=== INSTRUCCIONES PRINCIPALES DEL BOT ===\n\n\n=== METAS")));
}

void AgentPromptTest::exitConditionJson()
{
    const QList<AiExitCondition> goals{{QStringLiteral("Meta"), QString(), QStringLiteral("handover_human")}};
    // Keys come out in a fixed order, and an empty value is written as "" instead of being left
    // out.
    QCOMPARE(AiExitCondition::encodeList(goals),
             QStringLiteral(R"([{"goalDescription":"Meta","captureVariables":"","triggerAction":"handover_human"}])"));
    // Decoding is lenient about types: the number 5 becomes the text "5", and a null action
    // becomes the default one.
    const auto decoded = AiExitCondition::decodeList(QStringLiteral(R"([{"goalDescription":5,"triggerAction":null}])"));
    QVERIFY(decoded);
    QCOMPARE(decoded->value(0).goalDescription, QStringLiteral("5"));
    QCOMPARE(decoded->value(0).triggerAction, QStringLiteral("notify_reception"));
    // A number keeps the form it was written in. Read as a plain double, 2.0 and 2 could not be
    // told apart.
    QCOMPARE(JsonText::textOf(OrderedJson::parse("2.0")), QStringLiteral("2.0"));
    QCOMPARE(JsonText::textOf(OrderedJson::parse("2")), QStringLiteral("2"));
}

TAVELO_TEST(AgentPromptTest)
#include "AgentPromptTest.moc"
