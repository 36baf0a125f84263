/*
 * Tests the reservation directory: its status chips, the delayed search box, the text of its rows,
 * the dialogs it opens and what a screen reader is told. Chips and box hand their choice to the
 * store as reservationFilter() and reservationSearch(), and the list then shows the matching rows
 * while store->reservations() stays complete. Typing takes effect after a pause and the list
 * refreshes later still, so such effects are awaited with QTRY_ macros, while plain comparisons
 * mark what has to hold at once. Each test function works on its own Fixture, which starts with
 * one seeded stay.
 */
#include "directories/ScreenFixture.h"
#include "models/ReservationFileRules.h"
#include "providers/ReservationTableModel.h"
#include "screens/ReservationsScreen.h"
#include "screens/frontdesk/BlockRoomDatesDialog.h"
#include "screens/frontdesk/CreateReservationDialog.h"
#include "screens/frontdesk/ReservationDetailDialog.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {
using Fixture = Screens::Fixture<ReservationsScreen>;

// Counts what the list shows after chip and search, not what the store holds.
int shownRows(Fixture& f)
{
    return Screens::child<QAbstractItemView>(f.screen, QStringLiteral("reservationsList"))->model()->rowCount();
}

// The label is looked up whether or not it is showing. isVisible() also needs its parents to be
// shown, so this works on a window that is open.
bool emptyShown(Fixture& f)
{
    return Screens::child<QLabel>(f.screen, QStringLiteral("emptyText"))->isVisible();
}

// More stays for guest 2 in room 102, back to back from the fixed day on.
void bookMany(TaveloProvider& store, int count)
{
    // Each stay ends at midnight as the next day begins, so neighbours do not overlap: the stay
    // for i = 0 ends at 00:00 of day 1, and the one for i = 1 starts on day 1 at the fixed clock's
    // time.
    for (int i = 0; i < count; ++i) {
        NewReservation request = Ops::bookingFor(store, 1);
        request.checkIn = Ops::fixedNow().addDays(i);
        request.checkOut = QDateTime(Ops::fixedNow().date().addDays(i + 1), QTime(0, 0));
        // Each booking is finished before the next is sent, so a later one is checked against
        // those already stored.
        syncAwait(store.createReservation(request));
    }
}
} // namespace

class ReservationsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function and data row, so a modal dialog left open cannot block the
    // next one's clicks.
    void cleanup() { Screens::closeDialogs(); }

    void chipsNarrowOnlyTheDirectory();
    void filterRowFitsTheWindow_data();
    void filterRowFitsTheWindow();
    void searchAfterTypingPausesAndClear();
    void statusAndSearchSurviveANewScreen();
    void rowShowsPlanTagAndMoney();
    void rowOpensTheFile();
    void rowsReadWholeToAssistiveTechnology();
    void writesKeepSearchSelectionAndScroll();
};

void ReservationsScreenTest::filterRowFitsTheWindow_data()
{
    // The screen's width beside the sidebar at the smallest window, at 1280 px and on a wide one.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oneLine");
    // The widths come to 970, 1010 and 1650 px. The first two are too narrow for box and chips
    // side by side, so the chips need a line of their own; the third holds everything on one line.
    QTest::newRow("smallest window") << 1240 - 270 << false;
    QTest::newRow("1280 wide") << 1280 - 270 << false;
    QTest::newRow("1920 wide") << 1920 - 270 << true;
}

// The search box shows its whole hint, and the seven status chips follow it on its line when
// they fit there, else on a line of their own: none overlaps another or the box, none is cut,
// and every chip keeps room for its label in bold (the selected chip's face).
void ReservationsScreenTest::filterRowFitsTheWindow()
{
    QFETCH(int, width);
    QFETCH(bool, oneLine);
    Fixture f;
    f.window->resize(width, 800);
    // The test window has no sidebar, so the screen is as wide as the window. Positions are read
    // only after the resize has arrived and pending layout events have run.
    QTRY_COMPARE(f.screen->width(), width);
    QApplication::processEvents();

    auto* search = Screens::child<QLineEdit>(f.screen, QStringLiteral("reservationSearch"));
    // Box and chips are mapped into the screen's coordinates, since positions relative to
    // different parents could not be compared.
    const QRect box(search->mapTo(f.screen, QPoint(0, 0)), search->size());
    QVERIFY(search->width() >= search->fontMetrics().horizontalAdvance(search->placeholderText()) + 40);
    QVERIFY(box.right() < width);
    // Starts at -1 so that a first chip at x = 0 passes the "left > right" check.
    int right = -1;
    // Listed in the order in which the chips stand from left to right. The check of each chip
    // against the one before it depends on this order.
    for (const char* value : {"all", "pre_reservation", "checked_in", "confirmed", "blocked", "checked_out",
                              "cancelled"}) {
        auto* chip = Screens::child<QPushButton>(f.screen, QStringLiteral("chip_") + QLatin1String(value));
        const QRect face(chip->mapTo(f.screen, QPoint(0, 0)), chip->size());
        QVERIFY2(!face.intersects(box), value);
        // One comparison serves both layouts: the chip has to lie below the box exactly when the
        // row is split, and must not when everything shares a line.
        QCOMPARE(face.top() >= box.bottom(), !oneLine);
        // QRect::right() is the last pixel inside, so chips may touch: one at 0 with width 100
        // ends at 99, and the next may begin at 100. A chip wrapped onto a further line would
        // start too far left and fail here.
        QVERIFY2(face.left() > right, value);
        QVERIFY2(Screens::roomForBoldLabel(chip), value);
        right = face.right();
    }
    QVERIFY(right < width);
}

void ReservationsScreenTest::chipsNarrowOnlyTheDirectory()
{
    Fixture f;
    QTRY_COMPARE(shownRows(f), 1);
    QVERIFY(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_all"))->isChecked());
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_blocked")), Qt::LeftButton);
    // The filter reaches the store within the click; the rows follow later and are awaited.
    QCOMPARE(f.store->reservationFilter(), QStringLiteral("blocked"));
    QTRY_COMPARE(shownRows(f), 0);
    QTRY_VERIFY(emptyShown(f));
    QCOMPARE(Screens::child<QLabel>(f.screen, QStringLiteral("emptyText"))->text(),
             QStringLiteral("No se encontraron reservaciones con los filtros actuales"));
    QVERIFY(!Screens::child<QPushButton>(f.screen, QStringLiteral("chip_all"))->isChecked());
    // The store's list, which the dashboard and the rack read, stays complete.
    QCOMPARE(f.store->reservations().size(), 1);

    // Choosing the selected chip again keeps it selected.
    auto* inHouse = Screens::child<QPushButton>(f.screen, QStringLiteral("chip_checked_in"));
    // A second click on a plain checkable button would uncheck it and leave the list with no
    // status chosen.
    QTest::mouseClick(inHouse, Qt::LeftButton);
    QTest::mouseClick(inHouse, Qt::LeftButton);
    QVERIFY(inHouse->isChecked());
    QTRY_COMPARE(shownRows(f), 1);
    QTRY_VERIFY(!emptyShown(f));

    // A chip checked by anything else (the keyboard, assistive technology) applies its filter, and
    // only one chip is ever selected.
    auto* cancelled = Screens::child<QPushButton>(f.screen, QStringLiteral("chip_cancelled"));
    cancelled->toggle();
    QCOMPARE(f.store->reservationFilter(), QStringLiteral("cancelled"));
    QTRY_COMPARE(shownRows(f), 0);
    QVERIFY(!inHouse->isChecked());
    cancelled->toggle(); // the chip in force cannot be unchecked, only replaced
    QVERIFY(cancelled->isChecked());
    inHouse->setChecked(true);
    QCOMPARE(f.store->reservationFilter(), QStringLiteral("checked_in"));
    QTRY_COMPARE(shownRows(f), 1);
    // Counted over the buttons whose name starts with "chip_", so a chip added later is covered as
    // well.
    int checked = 0;
    for (auto* chip : f.screen->findChildren<QPushButton*>()) {
        if (chip->objectName().startsWith(QLatin1String("chip_")) && chip->isChecked())
            ++checked;
    }
    QCOMPARE(checked, 1);
}

void ReservationsScreenTest::searchAfterTypingPausesAndClear()
{
    Fixture f;
    auto* box = Screens::child<QLineEdit>(f.screen, QStringLiteral("reservationSearch"));
    auto* clear = box->findChild<QAction*>(QStringLiteral("clearSearch"));
    QVERIFY(!clear->isVisible());
    // Every key restarts the pause; the search narrows once, when the typing stops.
    int announced = 0;
    // Context object of the connection below. It is declared after the counter, so it is destroyed
    // first, and the connection ends before the captured variable does.
    QObject counter;
    QObject::connect(f.store.get(), &TaveloProvider::listChanged, &counter, [&announced](StoreList which) {
        // Other lists announce changes through the same signal; those are not counted.
        announced += which == StoreList::DirectoryReservations ? 1 : 0;
    });
    QTest::keyClicks(box, QStringLiteral("zz"));
    // Still empty right after the keys: the pause has not run out.
    QCOMPARE(f.store->reservationSearch(), QString());
    QTRY_COMPARE(f.store->reservationSearch(), QStringLiteral("zz"));
    QTRY_COMPARE(shownRows(f), 0);
    // Two keys, one announcement: the first key's pause was restarted and not run to its end.
    QCOMPARE(announced, 1);
    QVERIFY(clear->isVisible());
    box->clear();
    QTest::keyClicks(box, QStringLiteral("  "));
    // Blanks are kept as typed but narrow nothing.
    QCOMPARE(f.store->reservationSearch(), QStringLiteral("  "));
    QTRY_COMPARE(shownRows(f), 1);
    box->clear();
    QTest::keyClicks(box, QStringLiteral("mendoza"));
    QTRY_COMPARE(f.store->reservationSearch(), QStringLiteral("mendoza"));
    QTRY_COMPARE(shownRows(f), 1);
    // A chip chosen while the typing has not paused takes the search with it.
    QTest::keyClicks(box, QStringLiteral("zz"));
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_checked_in")), Qt::LeftButton);
    // The click applies the pending text immediately, so "mendoza" plus "zz" is in the store
    // without a wait. Otherwise the chip would filter by a search older than the box shows.
    QCOMPARE(f.store->reservationSearch(), QStringLiteral("mendozazz"));
    QTRY_COMPARE(shownRows(f), 0);
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_all")), Qt::LeftButton);
    // Clearing skips the pause too, so box, store and action are compared directly. The status
    // chosen just before is left alone.
    clear->trigger();
    QCOMPARE(box->text(), QString());
    QCOMPARE(f.store->reservationSearch(), QString());
    QVERIFY(!clear->isVisible());
    QVERIFY(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_all"))->isChecked());
}

void ReservationsScreenTest::statusAndSearchSurviveANewScreen()
{
    Fixture f;
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("chip_checked_in")), Qt::LeftButton);
    QTest::keyClicks(Screens::child<QLineEdit>(f.screen, QStringLiteral("reservationSearch")), QStringLiteral("zz"));
    QTRY_COMPARE(shownRows(f), 0);
    // A second screen on the same store, as when the user leaves the directory and comes back. It
    // reads the status from the store, but resets the search that the first screen left there.
    auto* again = new ReservationsScreen(*f.store, f.window.get());
    // The status survives; the box starts empty and so does the search: the list shows what the
    // box and the chips say.
    QCOMPARE(Screens::child<QLineEdit>(again, QStringLiteral("reservationSearch"))->text(), QString());
    QVERIFY(Screens::child<QPushButton>(again, QStringLiteral("chip_checked_in"))->isChecked());
    QCOMPARE(f.store->reservationSearch(), QString());
    QTRY_COMPARE(again->model()->rowCount(), 1);
    // Deleted here, while the store it refers to still exists; a deleted child also leaves its
    // parent's list, so the window does not delete it again.
    delete again;
}

void ReservationsScreenTest::rowShowsPlanTagAndMoney()
{
    Fixture f;
    NewReservation request = Ops::bookingFor(*f.store, 2);
    request.roomRate = 60.0;
    request.planName = QStringLiteral("Todo Incluido");
    // Equals the full amount of the stay, which is what makes the row read "Pagado" with no
    // balance due.
    request.initialPayment = 120.0;
    syncAwait(f.store->createReservation(request));
    QTRY_COMPARE(shownRows(f), 2);
    ReservationTableModel* model = f.screen->model();
    // The new stay is found by its room and then by its id, so the test does not depend on how the
    // list is sorted.
    const int row = model->rowOf(Ops::findIn(f.store->reservations(), [](const Reservation& r) {
                                     return r.roomNumber == QLatin1String("102");
                                 }).id);
    const QModelIndex index = model->index(row, 0);
    QCOMPARE(index.data(ReservationTableModel::PlanNameRole).toString(), QStringLiteral("Todo Incluido"));
    QCOMPARE(index.data(ReservationTableModel::GuestDetailRole).toString(),
             QStringLiteral("+584245550122 • 2 adultos"));
    // The two amounts imply a rate of 42.5 Bs. per dollar: 120 × 42.5 = 5100. The balance line
    // uses the same conversion.
    QCOMPARE(index.data(ReservationTableModel::AmountLineRole).toString(), QStringLiteral("$120.00 · Bs. 5100"));
    QCOMPARE(index.data(ReservationTableModel::BalanceLineRole).toString(), QStringLiteral("Pagado (Bs. 5100)"));
    QVERIFY(!index.data(ReservationTableModel::BalanceDueRole).toBool());
    // The seeded stay carries no plan: no tag.
    const QModelIndex seeded = model->index(model->rowOf(Ops::seededStay(*f.store).id), 0);
    QCOMPARE(seeded.data(ReservationTableModel::PlanNameRole).toString(), QString());
}

// A screen reader reads a row as a whole: the list's one visible cell per row carries the row's
// summary.
void ReservationsScreenTest::rowsReadWholeToAssistiveTechnology()
{
    Fixture f;
    auto* list = Screens::child<QAbstractItemView>(f.screen, QStringLiteral("reservationsList"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    // This list is exposed as a table, so its rows are reached through cells and not as list
    // items.
    QVERIFY(face && face->tableInterface());
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Reservaciones"));
    QCOMPARE(face->tableInterface()->rowCount(), list->model()->rowCount());
    QAccessibleInterface* cell = face->tableInterface()->cellAt(0, 0);
    QVERIFY(cell);
    const QString summary = list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
    QVERIFY(summary.contains(Ops::seededStay(*f.store).guestName));
    // The cell's name has to be the very text that the model supplies under AccessibleTextRole, so
    // the checks below can read the model directly.
    QCOMPARE(cell->text(QAccessible::Name), summary);
    QVERIFY(!cell->state().invisible);

    // Everything the row draws is in it, also what the row cuts: phone, plan and status.
    const Reservation seeded = Ops::seededStay(*f.store);
    // A plan name is written straight to the table, as the seeded stay has none. The store learns
    // of it through loadAll(), and the model is awaited after that.
    Ops::exec(QStringLiteral("UPDATE reservations SET plan_name = ? WHERE id = ?"),
              {QStringLiteral("Plan Todo Incluido con Traslados"), seeded.id.text()});
    syncAwait(f.store->loadAll());
    auto* model = qobject_cast<ReservationTableModel*>(list->model());
    QVERIFY(model);
    QTRY_VERIFY(model->rowOf(seeded.id) >= 0);
    const QString whole = model->index(model->rowOf(seeded.id), 0).data(Qt::AccessibleTextRole).toString();
    for (const QString& part : {seeded.guestPhone, QStringLiteral("Plan Todo Incluido con Traslados"),
                                ReservationFileRules::statusLabel(seeded.status)})
        QVERIFY2(whole.contains(part), qPrintable(part + QStringLiteral(" in ") + whole));

    // The magnifier and the clear button of the search box have names.
    auto* search = Screens::child<QLineEdit>(f.screen, QStringLiteral("reservationSearch"));
    // Some text is needed for the clear button to appear; the loop passes over buttons that are
    // hidden.
    search->setText(QStringLiteral("x"));
    for (QAbstractButton* button : search->findChildren<QAbstractButton*>()) {
        if (button->isVisible())
            QVERIFY(!QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty());
    }
}

void ReservationsScreenTest::rowOpensTheFile()
{
    Fixture f;
    auto* list = Screens::child<QAbstractItemView>(f.screen, QStringLiteral("reservationsList"));
    const QModelIndex index = list->model()->index(0, 0);
    // Kept before the click, to compare with the reservation that the dialog really opened.
    const QString id = index.data(ReservationTableModel::IdRole).toString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    QTRY_VERIFY(QApplication::activeModalWidget());
    auto* file = qobject_cast<ReservationDetailDialog*>(QApplication::activeModalWidget());
    QVERIFY(file);
    QCOMPARE(file->currentReservation().id, id);
    // The dialog is modal, so it has to be closed before a click can reach the next button of the
    // screen. The last dialog is left to cleanup().
    Screens::closeDialogs();
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("blockDatesButton")), Qt::LeftButton);
    QTRY_VERIFY(QApplication::activeModalWidget());
    QVERIFY(qobject_cast<BlockRoomDatesDialog*>(QApplication::activeModalWidget()));
    Screens::closeDialogs();
    QTest::mouseClick(Screens::child<QPushButton>(f.screen, QStringLiteral("newReservationButton")), Qt::LeftButton);
    QTRY_VERIFY(QApplication::activeModalWidget());
    QVERIFY(qobject_cast<CreateReservationDialog*>(QApplication::activeModalWidget()));
}

void ReservationsScreenTest::writesKeepSearchSelectionAndScroll()
{
    Fixture f;
    bookMany(*f.store, 20);
    auto* list = Screens::child<QAbstractItemView>(f.screen, QStringLiteral("reservationsList"));
    auto* box = Screens::child<QLineEdit>(f.screen, QStringLiteral("reservationSearch"));
    QTest::keyClicks(box, QStringLiteral("Guerrero"));
    // The search leaves out the seeded stay, which belongs to another guest: 20 of 21 reservations
    // remain.
    QTRY_COMPARE(list->model()->rowCount(), 20);
    list->setCurrentIndex(list->model()->index(15, 0));
    // The selection is remembered by id, because a refresh may give the same reservation another
    // row.
    const QString selected = list->currentIndex().data(ReservationTableModel::IdRole).toString();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    // Makes sure that the list really overflows. With a scroll value of 0 the comparison at the
    // end would hold even if the position were lost.
    QVERIFY(scrolled > 0);

    // An unrelated write, then a reservation write: the view keeps its place.
    syncAwait(f.store->changeRoomStatus(Ops::roomByNumber(*f.store, QStringLiteral("201")).id,
                                        QStringLiteral("available")));
    PaymentEntry payment;
    // The payment goes to the stay that the search hides, so the list is refreshed although none
    // of its visible rows changes.
    payment.reservationId = Ops::seededStay(*f.store).id;
    payment.method = QStringLiteral("USD Efectivo");
    payment.amountOriginal = 10.0;
    payment.amountUsd = 10.0;
    syncAwait(f.store->addPayment(payment));
    // Lets the refreshes started by both writes arrive; without it the checks could look at the
    // view before anything had touched it.
    f.settle();
    QCOMPARE(box->text(), QStringLiteral("Guerrero"));
    QTRY_COMPARE(list->model()->rowCount(), 20);
    QCOMPARE(list->currentIndex().data(ReservationTableModel::IdRole).toString(), selected);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
}

TAVELO_TEST(ReservationsScreenTest)
#include "ReservationsScreenTest.moc"
