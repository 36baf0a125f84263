/*
 * Checks WhatsApp message texts at two levels. The table-driven part calls EvolutionService's text
 * builders directly and compares strings. The other two tests load a store on the fake gateway's
 * peers, change a reservation through it, wait until the HTTP server has counted the request, then
 * read back the recorded body and the dispatch rows in the database. Sends arrive asynchronously,
 * so each change must be followed by a wait before its request is read by index.
 */
#include "MessagingFixture.h"

#include "support/TestRegistry.h"

using namespace Messaging;

// The four guest notices: their exact texts, and each one reaching the fake gateway after the
// store has written the change (no widgets involved).
class GuestNoticesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chargeNoticeOfSeededStay();
    void texts_data();
    void texts();
    void storeSendsEveryNotice();
};

namespace {
// Must equal the path for which FakeGateway sets its 201 reply, since requests are counted and
// fetched by this exact string.
const QString kSendPath = QStringLiteral("/message/sendText/tavelo-brisolta");

// A body that is not JSON, or has no text member, yields an empty string, so the caller's
// contains() check fails instead of the lookup.
QString sentText(const FakeHttpServer::Request& request)
{
    return JsonText::member(jsonOf(request.body), "text").value_or(QString());
}

// The count is the total since the gateway started, not the number of new sends. On a timeout the
// macro records the failure and returns from this helper; unless Qt Test is set to throw, the
// calling test carries on.
void waitForSends(const FakeHttpServer& server, int count)
{
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(kSendPath), count, TestWaits::kCeilingMs);
}
} // namespace

void GuestNoticesTest::chargeNoticeOfSeededStay()
{
    Ops::Environment env;
    FakeGateway gateway;
    auto store = Ops::loadedStore(gateway.peers.store());
    const Reservation stay = Ops::seededStay(*store);
    syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Cerveza"), 3, stay.id, 12.5));
    waitForSends(gateway.server, 1);

    // value(0) gives a default-constructed request when nothing arrived, so the comparisons below
    // fail without reading past the end.
    const auto request = gateway.server.requestsTo(kSendPath).value(0);
    // The charge is 3 x 12.50 = 37.50. The bell is spelled as escapes including the invisible
    // variation selector FE0F; losing it would change the bytes compared.
    const QString expected = QStringLiteral(
        "🏨 *Tavelo Brisolta*\n"
        "\U0001F6CE\uFE0F *Nuevo consumo registrado*\n"
        "\n"
        "Hola *Carolina Mendoza*, se ha cargado un consumo a su habitación *101*:\n"
        "\n"
        "• *Concepto:* Cerveza\n"
        "• *Categoría:* Bar (3 x $12.50)\n"
        "• *Monto del cargo:* *$37.50 USD*\n"
        "\n"
        "📊 *Total acumulado habitación:* $322.50 USD\n"
        "💳 *Saldo pendiente:* *$122.50 USD*\n"
        "\n"
        "_Si tiene alguna duda sobre este consumo, por favor contacte a recepción. ¡Gracias por preferirnos!_");
    // The body is compared as encoded bytes, not as parsed JSON, so the order in which these keys
    // are set is part of the expectation.
    OrderedJson body;
    body["number"] = "584145550111";
    body["text"] = JsonText::utf8(expected);
    body["delay"] = 800;
    QCOMPARE(request.body, JsonText::encode(body));
    QCOMPARE(request.header("apikey"), kGatewayKey.toUtf8());
    // Read once, without retrying: the dispatch row has to be in the database by the time the
    // server has counted the request.
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions WHERE phone = ? AND "
                                        "interaction_type = 'whatsapp_bot_dispatch'"),
                         {QStringLiteral("584145550111")}),
             1);
}

void GuestNoticesTest::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The blanks around the hotel name must go, or they would end up inside the bold asterisks.
    // Paying 105 of 100 leaves 100 - 105 = -5.00, shown as a negative balance and not clamped to
    // zero.
    QTest::newRow("reservation overpaid, name with blanks")
        << EvolutionService::reservationText(QStringLiteral("  Posada Sol "), QStringLiteral("Ana Ruiz"),
                                             QStringLiteral("12"), QStringLiteral("2027-03-10"),
                                             QStringLiteral("2027-03-12"), 2, 100.0, 105.0)
        << QStringLiteral("🏨 *Posada Sol*\n✨ *¡Reserva Confirmada!*\n\nHola *Ana Ruiz*, su reserva ha sido confirmada "
                          "con éxito:\n\n• *Habitación:* 12\n• *Entrada (Check-in):* 2027-03-10\n• *Salida "
                          "(Check-out):* 2027-03-12 (2 noches)\n• *Total estadía:* $100.00 USD\n• *Abono registrado:* "
                          "$105.00 USD\n• *Saldo al llegar:* *$-5.00 USD*\n\n_¡Esperamos recibirle pronto para que "
                          "disfrute de una estancia inolvidable!_");
    // Lines count from 0, so section 6 to 7 is the category and the amount. A quantity of one
    // leaves out the "(1 x $2.50)" part that larger quantities get.
    QTest::newRow("charge of one")
        << EvolutionService::chargeText(QStringLiteral("P"), QStringLiteral("G"), QStringLiteral("1"),
                                        QStringLiteral("Agua"), QStringLiteral("Bar"), 1, 2.5, 2.5, 10.0, 0.0)
               .section(QLatin1Char('\n'), 6, 7)
        << QStringLiteral("• *Categoría:* Bar\n• *Monto del cargo:* *$2.50 USD*");
    // The dollar amount leads and the 425.00 paid in VES follows in brackets; both figures are
    // passed in, not converted by the text builder.
    QTest::newRow("payment in VES with reference")
        << EvolutionService::paymentText(QStringLiteral("P"), QStringLiteral("G"), QStringLiteral("1"),
                                         QStringLiteral("Pago Móvil VES"), QStringLiteral("0042"),
                                         QStringLiteral("VES"), 425.0, 10.0, 0.0)
               .section(QLatin1Char('\n'), 6, 9)
        << QStringLiteral("• *Método de pago:* Pago Móvil VES\n• *Referencia:* 0042\n• *Monto abonado:* *$10.00 USD* "
                          "(VES 425.00)\n• *Saldo restante:* *$0.00 USD*");
    QTest::newRow("payment in USD, empty reference")
        << EvolutionService::paymentText(QStringLiteral("P"), QStringLiteral("G"), QStringLiteral("1"),
                                         QStringLiteral("USD Efectivo"), QString(), QStringLiteral("USD"), 10.0,
                                         10.0, 5.0)
               .section(QLatin1Char('\n'), 6, 8)
        << QStringLiteral("• *Método de pago:* USD Efectivo\n• *Monto abonado:* *$10.00 USD*\n• *Saldo restante:* "
                          "*$5.00 USD*");
    // The closing sentence follows the room line directly, without the blank line that the
    // reservation and charge texts have there.
    QTest::newRow("check-in")
        << EvolutionService::checkInText(QStringLiteral("P"), QStringLiteral("G"), QStringLiteral("7"))
        << QStringLiteral("🏨 *P*\n🌴 *¡Bienvenido(a)! Nos alegra recibirle*\n\nHola *G*, su ingreso a la tavelo ha "
                          "sido completado.\n\n• *Habitación asignada:* *7*\n_Cualquier requerimiento o servicio "
                          "adicional puede solicitarlo en recepción o por esta vía. ¡Que tenga un excelente descanso!_");
}

void GuestNoticesTest::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Takes one reservation through booking, check-in, charge and payment. Waiting after each step
// fixes the arrival order, so request n belongs to step n.
void GuestNoticesTest::storeSendsEveryNotice()
{
    Ops::Environment env;
    FakeGateway gateway;
    auto store = Ops::loadedStore(gateway.peers.store());

    NewReservation request = Ops::bookingFor(*store, 2);
    // The deposit sends no payment notice of its own: the booking accounts for one request, and
    // the next one has to be the check-in.
    request.initialPayment = 20.0;
    const Reservation created = Ops::create(*store, request);
    waitForSends(gateway.server, 1);
    QVERIFY(sentText(gateway.server.requestsTo(kSendPath).at(0)).contains(QStringLiteral("✨ *¡Reserva Confirmada!*")));
    QCOMPARE(JsonText::member(jsonOf(gateway.server.requestsTo(kSendPath).at(0).body), "number").value_or(QString()),
             QStringLiteral("584245550122"));

    syncAwait(store->checkInReservation(Ops::reservationById(*store, created.id)));
    waitForSends(gateway.server, 2);
    QVERIFY(sentText(gateway.server.requestsTo(kSendPath).at(1)).contains(QStringLiteral("🌴")));

    syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Jugo"), 1, created.id, 4.0));
    waitForSends(gateway.server, 3);
    QVERIFY(sentText(gateway.server.requestsTo(kSendPath).at(2)).contains(QStringLiteral("• *Concepto:* Jugo")));

    PaymentEntry entry{created.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 30.0, 30.0, 1.0};
    // Needed for the check below, because the notice leaves the reference line out when the
    // reference is empty.
    entry.reference = QStringLiteral("REF-9");
    syncAwait(store->addPayment(entry));
    waitForSends(gateway.server, 4);
    QVERIFY(sentText(gateway.server.requestsTo(kSendPath).at(3)).contains(QStringLiteral("• *Referencia:* REF-9")));
    // Counts rows for every phone, so it also shows that loading the store and booking with a
    // deposit logged no extra dispatch.
    QCOMPARE(Ops::scalar(QStringLiteral(
                 "SELECT COUNT(*) FROM whatsapp_bot_interactions WHERE interaction_type = 'whatsapp_bot_dispatch'")),
             4);
}

// The .moc include after this is required because the Q_OBJECT class is declared in a source file,
// not in a header.
TAVELO_TEST(GuestNoticesTest)
#include "GuestNoticesTest.moc"
