/*
 * Builds a dashboard page on a test store through Screens::Fixture and checks the texts, badges,
 * links and dialogs a user would meet. The tests change the store or click a widget, wait for the
 * page to catch up, then look widgets up again by object name or title. Two of them go further:
 * one compares the page with a second one built on the same store, the other follows its rows
 * through reuse. shown() turns a page into plain text for such comparisons, and recentRows() gives
 * the rows by drawn position. Changes reach the page asynchronously, so checks come after a QTRY
 * macro or TestWaits::drainStartedWork().
 */
#include "directories/ScreenFixture.h"
#include "screens/DashboardScreen.h"
#include "screens/frontdesk/ReservationDetailDialog.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/ElidedLabel.h"
#include "widgets/StatCard.h"
#include "widgets/StatusBadge.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {
// Matches the whole title text exactly and returns null when no card has it. Tests use that null
// to show that a tile is absent, or to wait until it appears.
StatCard* tile(QWidget* screen, const QString& title)
{
    for (StatCard* card : screen->findChildren<StatCard*>()) {
        if (card->titleLabel()->text() == title)
            return card;
    }
    return nullptr;
}

// What the page shows, independent of the order its widgets were made in: tiles by title, legend
// and rows top to bottom, each row with its texts and badges.
QStringList shown(QWidget* screen)
{
    QStringList lines;
    QList<StatCard*> cards = screen->findChildren<StatCard*>();
    for (StatCard* card : cards)
        lines << card->titleLabel()->text() + u'|' + card->valueLabel()->text() + u'|' + card->subtitleLabel()->text();
    // Only the tiles are in the list yet, so this sort leaves the lines added below in their page
    // order.
    std::sort(lines.begin(), lines.end());
    for (const char* name : {"dashboardTitle", "dashboardLocation"})
        lines << Screens::child<QLabel>(screen, QString::fromLatin1(name))->text();
    // Positions are mapped to the screen because mapTo gives both widgets one common origin,
    // whatever their parents. Items at the same height are ordered left to right.
    const auto inOrder = [screen](const QString& name) {
        QList<QWidget*> found = screen->findChildren<QWidget*>(name);
        std::sort(found.begin(), found.end(), [screen](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(screen, QPoint()), pb = b->mapTo(screen, QPoint());
            return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
        });
        return found;
    };
    for (const QString& name : {QStringLiteral("legendItem"), QStringLiteral("recentReservationRow"),
                               QStringLiteral("quickRoomRow")}) {
        for (QWidget* row : inOrder(name)) {
            QStringList texts = Screens::labelTexts(row);
            for (const ElidedLabel* label : row->findChildren<ElidedLabel*>())
                texts << label->text();
            for (const StatusBadge* badge : row->findChildren<StatusBadge*>())
                texts << QStringLiteral("badge:") + badge->status();
            // Labels come back in child order, which can differ between an updated row and a new
            // one, so the texts are sorted before joining.
            std::sort(texts.begin(), texts.end());
            // An item without a reservationId property gives an empty field here, so the same
            // format serves legend items and room rows.
            lines << name + u':' + row->property("reservationId").toString() + u':' + texts.join(u'|')
                         + u':' + row->accessibleName();
        }
    }
    lines << screen->findChild<QWidget*>(QStringLiteral("inventoryBar"))->accessibleName();
    return lines;
}

// The recent-reservation rows top to bottom.
QList<QWidget*> recentRows(QWidget* screen)
{
    // Child order says when a row was made or moved, not where it is drawn, so the rows are sorted
    // by their height on the screen.
    QList<QWidget*> rows = screen->findChildren<QWidget*>(QStringLiteral("recentReservationRow"));
    std::sort(rows.begin(), rows.end(), [screen](QWidget* a, QWidget* b) {
        return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y();
    });
    return rows;
}

// The widget Tab moves to from `from`.
QWidget* nextFocusStop(QWidget* from)
{
    // Qt's focus chain is a ring that also holds widgets Tab skips, so the walk ends on coming
    // back to the start. Testing the TabFocus bit accepts StrongFocus, which contains it, and
    // rejects ClickFocus, which does not.
    for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled())
            return next;
    }
    return nullptr;
}

// A one-night stay in room 102, `days` after today.
NewReservation stayIn(const TaveloProvider& store, int days)
{
    // Both dates move by the same number of days, so the length of the stay is kept. With days = 5
    // it runs from day 5 to day 6, which fits in the same room between stays starting on days 4
    // and 6.
    NewReservation request = Ops::bookingFor(store, 1);
    request.checkIn = request.checkIn.addDays(days);
    request.checkOut = request.checkOut.addDays(days);
    return request;
}
} // namespace

class DashboardScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, even when a check failed
    // halfway, so a dialog left open does not reach the next one.
    void cleanup() { Screens::closeDialogs(); }

    void seedDay();
    void botTileAndInvoiceCounter();
    void linksNavigate();
    void rowOpensTheReservation();
    void followsRoomChanges();
    void updatedInPlaceLikeAFreshPage();
    // Qt Test finds this table by the _data suffix, so the two names must change together.
    void recentRowsFollowTheStays_data();
    void recentRowsFollowTheStays();
};

void DashboardScreenTest::seedDay()
{
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([](int) {}));
    QWidget* screen = f.screen;
    QCOMPARE(Screens::child<QLabel>(screen, QStringLiteral("dashboardTitle"))->text(),
             QStringLiteral("Panel Operativo • Tavelo Brisolta"));
    QCOMPARE(Screens::child<QLabel>(screen, QStringLiteral("dashboardLocation"))->text(),
             QStringLiteral("Río Caribe, Sucre • Tasa del día: Bs. 42.50 / $"));

    struct Expected {
        const char* title;
        const char* value;
        const char* subtitle;
    };
    // The figures follow from the seed: 1 of 7 rooms is 14.28...%, shown as 14.3%, and $200.00 at
    // 42.50 is Bs. 8500.00.
    const Expected tiles[] = {
        {"Ocupación Actual", "14.3%", "1 de 7 habitaciones ocupadas"},
        {"Ingresos Registrados Hoy", "$200.00", "Bs. 8500.00 en caja"},
        {"Facturas Generadas Hoy", "0", "Ordinaria • Próx: FAC-000001"},
        {"Entradas de Hoy (Check-in)", "0", "Llegadas programadas"},
        {"Salidas de Hoy (Check-out)", "0", "Habitaciones por desocupar"},
        {"Reservaciones Confirmadas Hoy", "1", "🤖 Bot WhatsApp: 0   •   🚪 Puerta: 1"},
        {"Pre-Reservas Creadas Hoy", "0", "🤖 Bot WhatsApp: 0   •   🚪 Puerta: 0"},
    };
    for (const Expected& expected : tiles) {
        StatCard* card = tile(screen, QString::fromUtf8(expected.title));
        QVERIFY2(card, expected.title);
        QCOMPARE(card->valueLabel()->text(), QString::fromUtf8(expected.value));
        QCOMPARE(card->subtitleLabel()->text(), QString::fromUtf8(expected.subtitle));
    }
    // With the seven titles above found, the count shows that no further tile is on the page.
    QCOMPARE(screen->findChildren<StatCard*>().size(), 7);
    QVERIFY(!tile(screen, QStringLiteral("Atendidos Bot WhatsApp Hoy")));

    // Each item's labels are joined into one string. The four counts, 4 + 1 + 1 + 1, add up to the
    // seven rooms of the occupancy tile.
    QStringList legend;
    for (QWidget* item : screen->findChildren<QWidget*>(QStringLiteral("legendItem")))
        legend << Screens::labelTexts(item).join(QString()).trimmed();
    QCOMPARE(legend, (QStringList{QStringLiteral("Disponibles: 4"), QStringLiteral("Ocupadas: 1"),
                                  QStringLiteral("Limpieza: 1"), QStringLiteral("Mantenimiento: 1")}));

    // The total of $285.00 at 42.50 is Bs. 12112.5, shown as 12113. Less the $200.00 received,
    // $85.00 is left, or Bs. 3612.5, shown as 3613; both halves round up.
    const QList<QWidget*> rows = screen->findChildren<QWidget*>(QStringLiteral("recentReservationRow"));
    QCOMPARE(rows.size(), 1);
    QVERIFY(Screens::labelTexts(rows.first()).contains(QStringLiteral("$285.00 · Bs. 12113")));
    QCOMPARE(Screens::child<QLabel>(rows.first(), QStringLiteral("balanceLine"))->text(),
             QStringLiteral("Saldo: $85.00 (Bs. 3613)"));
    QCOMPARE(screen->findChildren<QWidget*>(QStringLiteral("quickRoomRow")).size(), 6);
}

void DashboardScreenTest::botTileAndInvoiceCounter()
{
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([](int) {}));
    syncAwait(f.store->settings().saveSetting(QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("true")));
    syncAwait(f.store->settings().saveSetting(QStringLiteral("invoice_current_number"), QStringLiteral("1234567")));
    // The tile is looked up again on each try while events are processed, because it joins the
    // page only after the setting has reached it.
    QTRY_VERIFY(tile(f.screen, QStringLiteral("Atendidos Bot WhatsApp Hoy")));
    QCOMPARE(tile(f.screen, QStringLiteral("Atendidos Bot WhatsApp Hoy"))->subtitleLabel()->text(),
             QStringLiteral("Personas distintas atendidas hoy"));
    // Six digits are a minimum width: 1 is shown as 000001, while this seven-digit number appears
    // whole.
    QCOMPARE(tile(f.screen, QStringLiteral("Facturas Generadas Hoy"))->subtitleLabel()->text(),
             QStringLiteral("Ordinaria • Próx: FAC-1234567"));
}

void DashboardScreenTest::linksNavigate()
{
    // Declared before the fixture so that it outlives the screen, whose callback holds a reference
    // to it.
    QList<int> navigated;
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([&navigated](int index) { navigated << index; }));
    for (const char* name : {"allReservationsLink", "manageRoomsLink", "roomCatalogueLink", "rackButton"})
        QTest::mouseClick(Screens::child<QPushButton>(f.screen, QString::fromLatin1(name)), Qt::LeftButton);
    // Indexes are in click order; the manage-rooms and catalogue links both lead to 3.
    QCOMPARE(navigated, (QList<int>{2, 3, 3, 1}));
}

void DashboardScreenTest::rowOpensTheReservation()
{
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([](int) {}));
    auto* row = f.screen->findChild<ClickableRow*>(QStringLiteral("recentReservationRow"));
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    // The dialog may open after the click has returned, so it is waited for. Its parent must be
    // the fixture's window.
    QTRY_VERIFY(QApplication::activeModalWidget());
    QCOMPARE(QApplication::activeModalWidget()->parentWidget(), f.window.get());
}

void DashboardScreenTest::followsRoomChanges()
{
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([](int) {}));
    const Room cleaning = Ops::roomByNumber(*f.store, QStringLiteral("201"));
    // Room 201 moves from cleaning to available: available goes from 4 to 5 and cleaning from 1 to
    // 0, while occupancy stays at 1 of 7.
    syncAwait(f.store->changeRoomStatus(cleaning.id, QStringLiteral("available")));
    QTRY_COMPARE(tile(f.screen, QStringLiteral("Ocupación Actual"))->valueLabel()->text(), QStringLiteral("14.3%"));
    QStringList legend;
    for (QWidget* item : f.screen->findChildren<QWidget*>(QStringLiteral("legendItem")))
        legend << Screens::labelTexts(item).join(QString()).trimmed();
    // value() gives an empty string for a missing index, so a short legend fails the comparison
    // instead of stopping the program.
    QCOMPARE(legend.value(0), QStringLiteral("Disponibles: 5"));
    QCOMPARE(legend.value(2), QStringLiteral("Limpieza: 0"));

    // Built again, the page shows the same.
    const QStringList before = shown(f.screen);
    f.screen->rebuild();
    QCOMPARE(shown(f.screen), before);
}

// Every change updates the shown page in place, without building it again; what it shows then
// equals a page built afresh on the same store.
void DashboardScreenTest::updatedInPlaceLikeAFreshPage()
{
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([](int) {}));
    // A QPointer turns null when its widget is destroyed, which lets the last check detect a
    // replaced page.
    QPointer<QWidget> page = f.screen->findChild<QWidget*>(QStringLiteral("dashboardPage"));
    // Draining before each reading lets both pages finish their pending updates. The `after` text
    // names the step in the failure message.
    const auto compareWithFresh = [&f](const char* after) {
        TestWaits::drainStartedWork();
        auto* fresh = new DashboardScreen(*f.store, [](int) {}, f.window.get());
        // The same size gives both pages the same room for layout, since shown() orders items by
        // position.
        fresh->resize(f.screen->size());
        fresh->show();
        TestWaits::drainStartedWork();
        const QStringList expected = shown(fresh);
        // Deleted here rather than left to its parent window, so the extra page does not follow
        // the store through the next steps.
        delete fresh;
        TestWaits::drainStartedWork();
        const QStringList actual = shown(f.screen);
        QVERIFY2(actual == expected, qPrintable(QString::fromLatin1(after) + QStringLiteral(": ")
                                                 + actual.join(u'\n') + QStringLiteral("\n---\n")
                                                 + expected.join(u'\n')));
    };

    const Reservation stay = Ops::seededStay(*f.store);
    // 85 is the balance seedDay() finds on the seeded stay, 285 - 200.
    PaymentEntry entry{stay.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 85.0, 85.0, 1.0};
    syncAwait(f.store->addPayment(entry));
    compareWithFresh("payment that settles the balance");

    const Reservation booked = syncAwait(f.store->createReservation(Ops::bookingFor(*f.store)));
    compareWithFresh("new stay");

    syncAwait(f.store->checkInReservation(booked));
    compareWithFresh("check-in");

    // Read again by id, because `booked` is the copy returned before the check-in.
    syncAwait(f.store->cancelOrUnblockReservation(Ops::reservationById(*f.store, booked.id)));
    compareWithFresh("cancelled");

    syncAwait(f.store->changeRoomStatus(Ops::roomByNumber(*f.store, QStringLiteral("201")).id,
                                        QStringLiteral("maintenance")));
    compareWithFresh("room status");

    syncAwait(f.store->settings().saveSetting(QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("true")));
    QTRY_VERIFY(tile(f.screen, QStringLiteral("Atendidos Bot WhatsApp Hoy")));
    compareWithFresh("bot on");
    syncAwait(f.store->settings().saveSetting(QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("false")));
    QTRY_VERIFY(!tile(f.screen, QStringLiteral("Atendidos Bot WhatsApp Hoy")));
    compareWithFresh("bot off");

    QVERIFY2(page, "the page was built again");
}

void DashboardScreenTest::recentRowsFollowTheStays_data()
{
    // Five stays shown, latest check-in first: in 10, 8, 6, 4 and 2 days; the seeded stay is
    // sixth. `days`: the check-in of a new stay; `cancelled`: the shown row (from the top) whose
    // stay is cancelled.
    QTest::addColumn<int>("days");
    // In either column -1 means that the step is left out.
    QTest::addColumn<int>("cancelled");
    QTest::newRow("new stay at the top") << 12 << -1;
    // Day 5 falls between 6 and 4, so the rows become 10, 8, 6, 5, 4 and the stay in 2 days drops
    // off.
    QTest::newRow("new stay in the middle") << 5 << -1;
    QTest::newRow("new stay below the five") << 1 << -1;
    // Index 2 is the stay in 6 days, because the cancellation runs before the new stay is added.
    QTest::newRow("new stay at the top, one cancelled") << 12 << 2;
    QTest::newRow("the top one cancelled") << -1 << 0;
}

// The rows keep showing the five latest stays in order, whatever row showed which stay before:
// each row's texts and name are its stay's, Tab goes down the rows, and each opens its own stay.
void DashboardScreenTest::recentRowsFollowTheStays()
{
    QFETCH(int, days);
    QFETCH(int, cancelled);
    Screens::Fixture<DashboardScreen> f(std::function<void(int)>([](int) {}));
    // Created in ascending order, each stay has a later check-in than the one before, so it enters
    // above the rows already there.
    for (int day : {2, 4, 6, 8, 10})
        Ops::create(*f.store, stayIn(*f.store, day));
    TestWaits::drainStartedWork();
    // The store now holds six stays with the seeded one, and the page stops at five.
    QCOMPARE(recentRows(f.screen).size(), 5);

    if (cancelled >= 0)
        syncAwait(f.store->cancelOrUnblockReservation(f.store->reservations().at(cancelled)));
    if (days >= 0)
        Ops::create(*f.store, stayIn(*f.store, days));
    TestWaits::drainStartedWork();

    const QList<QWidget*> rows = recentRows(f.screen);
    QCOMPARE(rows.size(), 5);
    // A screen reader meets the rows in the order drawn, whichever rows were reused.
    QList<QWidget*> readOrder;
    QAccessibleInterface* panel =
        QAccessible::queryAccessibleInterface(f.screen->findChild<QWidget*>(QStringLiteral("recentReservationsPanel")));
    QVERIFY(panel);
    // Other children of the panel are passed over by object name, leaving only the rows in
    // accessibility order.
    for (int at = 0; at < panel->childCount(); ++at) {
        QAccessibleInterface* child = panel->child(at);
        if (child && child->object() && child->object()->objectName() == QLatin1String("recentReservationRow"))
            readOrder << qobject_cast<QWidget*>(child->object());
    }
    QCOMPARE(readOrder, rows);
    for (int i = 0; i < rows.size(); ++i) {
        // The store's own order is the expected one: row i must show reservation i in its id,
        // code, badge and accessible name.
        const Reservation& stay = f.store->reservations().at(i);
        QWidget* row = rows.at(i);
        QCOMPARE(row->property("reservationId").toString(), stay.id.text());
        const QStringList texts = Screens::labelTexts(row);
        QVERIFY2(texts.contains(stay.reservationCode), qPrintable(texts.join(u'|')));
        QCOMPARE(row->findChild<StatusBadge*>()->status(), stay.status);
        QVERIFY2(row->accessibleName().startsWith(stay.reservationCode + QStringLiteral(", Hab. ")),
                 qPrintable(row->accessibleName()));
        // The last row has no row after it, so where Tab goes from there is not checked.
        if (i + 1 < rows.size())
            QCOMPARE(nextFocusStop(row), rows.at(i + 1));

        QTest::keyClick(row, Qt::Key_Return);
        QTRY_VERIFY(Screens::modal<ReservationDetailDialog>());
        QCOMPARE(Screens::modal<ReservationDetailDialog>()->currentReservation().id, stay.id);
        // Closed before the next round, which could otherwise find this row's dialog and compare
        // the wrong stay.
        Screens::closeDialogs();
        QVERIFY(!QApplication::activeModalWidget());
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
TAVELO_TEST(DashboardScreenTest)
#include "DashboardScreenTest.moc"
