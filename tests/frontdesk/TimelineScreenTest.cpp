/*
 * Drives TimelineScreen and its RackView as a desk clerk would, with clicks, keys and dialogs,
 * while the store is written to behind them. A Desk supplies the store and window, and Screen puts
 * the timeline into that window and waits for its index. Rows are looked up by room number;
 * columns count days from the start of the window, so column 0 is today until a test moves it. The
 * tests on loading block the global thread pool with PoolHold to stop the index build at a known
 * point, then compare the rack with a RackIndex made afresh from the store.
 */
#include "screens/frontdesk/TimelineScreen.h"
#include "FrontDeskFixture.h"
#include "ReservationFormParts.h"
#include "providers/StayOverlap.h"
#include "screens/frontdesk/BlockDetailDialog.h"
#include "screens/frontdesk/BlockRoomDatesDialog.h"
#include "screens/frontdesk/CreateReservationDialog.h"
#include "screens/frontdesk/RackView.h"
#include "screens/frontdesk/ReservationDetailDialog.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/DatePickerField.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QToolButton>

using FrontDesk::Desk;
using FrontDesk::today;

namespace {

// Gives -1 for a number the rack does not hold. The rack also uses -1 for its header row, so
// callers should pass numbers known to be in the seed.
int rowOf(RackView* rack, const QString& number)
{
    for (int row = 0; row < rack->roomCount(); ++row) {
        if (rack->roomAt(row).roomNumber == number)
            return row;
    }
    return -1;
}

// In the viewport's coordinates, which is why the clicks go to rack->viewport() and not to the
// rack itself. The cell has to be scrolled into view for a click to reach it.
QPoint centerOf(RackView* rack, int row, int column)
{
    return rack->cellRect(row, column).center();
}

// Collects the visible dialogs of one class, wherever they hang. A dialog parented on the main
// window is both a top-level widget and a child of one, so the second pass checks found before
// adding; without that a single dialog would count as two.
template <typename T>
QList<T*> openDialogs()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
            found << dialog;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (T* dialog : top->findChildren<T*>()) {
            if (dialog->isVisible() && !found.contains(dialog))
                found << dialog;
        }
    }
    return found;
}

// Everything the rack's viewport was asked to paint.
class PaintRecorder : public QObject {
public:
    QRegion painted;

protected:
    // Returns false so that the event goes on to the viewport and the rack still paints; the
    // recorder only listens.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Regions add up over several paint events until a test assigns an empty one, so painted
        // covers everything since the last reset, in viewport coordinates.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// Holds no ownership: the timeline is a child of the desk's window and is deleted with it, so the
// Desk has to be declared before the Screen.
struct Screen {
    explicit Screen(Desk& desk) : timeline(new TimelineScreen(*desk.store, desk.window.get()))
    {
        // Takes the place of the plain central widget, so from here on desk.host() is the
        // timeline.
        desk.window->setCentralWidget(timeline);
        // The index is built on the pool: the rack takes the loading notice's place once it is.
        if (!QTest::qWaitFor([this] { return rack()->isVisibleTo(timeline); }, 20000))
            qWarning("the rack's index was not built");
        // Handles what is still queued after the rack has come into view, before a test measures
        // cells or clicks on them.
        QApplication::processEvents();
    }
    TimelineScreen* timeline;
    RackView* rack() const { return timeline->rack(); }
};

// Keeps every thread of the global pool busy until released, so that work handed to it waits.
class PoolHold {
public:
    // Starts as many tasks as the pool may run at once. Each one reports through m_started and
    // then waits at m_gate. With eight threads, for instance, eight tasks fill the pool and
    // whatever is started next stays in the queue.
    PoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
    }
    // Opens the gate even when a failed check leaves the test early; otherwise the pool would stay
    // blocked for the tests that follow.
    ~PoolHold() { release(); }
    // True once each blocking task is really running, not merely queued; earlier work may keep a
    // thread for a while, hence the wait of up to 20 seconds. It uses up the permits it waits for,
    // so it is called once per hold.
    bool holding() { return m_started.tryAcquire(m_threads, 20000); }
    void release()
    {
        // The exchange lets the gate open once only, since both the test and the destructor call
        // this.
        if (!std::exchange(m_released, true))
            m_gate.release(m_threads);
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

// What each cell of the rack shows: "row,column=id status" for the taken ones.
QStringList cells(RackView* rack, const std::function<const Reservation*(int, int)>& stayAt)
{
    QStringList shown;
    for (int row = 0; row < rack->roomCount(); ++row) {
        for (int column = 0; column < rack->dayCount(); ++column) {
            // The caller passes the lookup, so the same walk can read the rack itself or a
            // separate index, and the two lists can be compared. The status is part of the text,
            // so an outdated copy of a stay differs even where its id and cell agree. Free cells
            // leave no entry.
            if (const Reservation* stay = stayAt(row, column))
                shown << QStringLiteral("%1,%2=%3 %4").arg(row).arg(column).arg(stay->id.text(), stay->status);
        }
    }
    return shown;
}

} // namespace

class TimelineScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seedReadsLikeARack();
    void freeCellOpensOneBookingDialog();
    void windowMovesAndSurvivesNotifications();
    void blockUnblockRoundTrip();
    void blockDialogRules();
    void overlapsAreRefused();
    void cellsReachAssistiveTechnology();
    void aWriteRepaintsOnlyItsRooms();
    // Qt Test pairs this slot with the one below by its _data suffix and runs that one once for
    // each row added here.
    void writesDuringTheBuildAreShown_data();
    void writesDuringTheBuildAreShown();
    void aCompleteReadIsBuiltBehindTheRack();
    void showsATenYearHistory();
};

// Reads the seeded rack without writing to the store: first the sample stay in room 101, then
// labels and colours through the static helpers, the legend, and last the geometry after
// scrolling.
void TimelineScreenTest::seedReadsLikeARack()
{
    Desk desk;
    Screen screen(desk);
    RackView* rack = screen.rack();
    QCOMPARE(rack->dayCount(), 14);
    QCOMPARE(rack->dayAt(0), today());
    QCOMPARE(RackView::weekdayHeader(today()), QStringLiteral("MIÉ"));
    QCOMPARE(RackView::dayHeader(today()), QStringLiteral("10 mar"));

    const int room101 = rowOf(rack, QStringLiteral("101"));
    // The sample stay begins today and lasts three nights, so it fills columns 0, 1 and 2. Column
    // 3 is the day of departure and has to be free, because a stay covers its check-in day but not
    // its check-out day.
    for (int day = 0; day < 3; ++day) {
        const Reservation* stay = rack->stayAt(room101, day);
        QVERIFY(stay);
        QCOMPARE(RackView::statusLabel(*stay), QStringLiteral("En Casa"));
        QCOMPARE(RackView::stayColor(*stay, rack->planOf(*stay)), QColor(0x0E, 0xA5, 0xE9));
    }
    QVERIFY(!rack->stayAt(room101, 3));
    QCOMPARE(RackView::roomStatusColor(rack->roomAt(rowOf(rack, QStringLiteral("201"))).status),
             QColor(0xF5, 0x9E, 0x0B));
    QCOMPARE(rack->toolTipAt(rowOf(rack, QStringLiteral("102")), 0),
             QStringLiteral("Clic para reservar Hab. 102 el 10/03 • Clic derecho para Bloquear Fechas"));

    // Labels by status; a plan that is gone shows indigo.
    Reservation stay = *rack->stayAt(room101, 0);
    stay.status = QStringLiteral("checked_out");
    QCOMPARE(RackView::statusLabel(stay), QStringLiteral("Confirmada"));
    stay.status = QStringLiteral("pre_reservation");
    QCOMPARE(RackView::statusLabel(stay), QStringLiteral("Pre-Reserva"));
    // The plan is null here and also for the confirmed stay below, yet the colours differ: a
    // pre-reservation has a colour of its own, and only the confirmed stay falls back to the one
    // for a missing plan.
    QCOMPARE(RackView::stayColor(stay, nullptr), QColor(0xF5, 0x9E, 0x0B));
    stay.status = QStringLiteral("confirmed");
    QCOMPARE(RackView::stayColor(stay, nullptr), QColor(0x63, 0x66, 0xF1));

    // The legend lists every plan.
    QVERIFY(screen.timeline->legend()->isVisible());
    const auto legendTexts = screen.timeline->legend()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : legendTexts)
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Leyenda de Planes:")));
    QVERIFY(texts.contains(QStringLiteral("Plan Desayuno Criollo (CP) (CP)")));

    // The frozen parts stay put while the cells scroll.
    desk.window->resize(900, 500);
    QApplication::processEvents();
    rack->horizontalScrollBar()->setValue(rack->horizontalScrollBar()->maximum());
    rack->verticalScrollBar()->setValue(rack->verticalScrollBar()->maximum());
    // Row -1 is the day header and column -1 the room names. With both bars at their end, the
    // corner stays at 0,0, the names keep their left edge and the header keeps its top.
    QCOMPARE(rack->cellRect(-1, -1).topLeft(), QPoint(0, 0));
    QCOMPARE(rack->cellRect(2, -1).left(), 0);
    QCOMPARE(rack->cellRect(-1, 2).top(), 0);
    QCOMPARE(rack->cellAt(QPoint(5, 5)), qMakePair(-1, -1));
    QCOMPARE(FrontDesk::unnamedButtons(screen.timeline), QStringList());
}

// Walks through the three ways from the rack to a dialog: a click on a free cell, the button for a
// new booking, and a right click.
void TimelineScreenTest::freeCellOpensOneBookingDialog()
{
    Desk desk;
    Screen screen(desk);
    RackView* rack = screen.rack();
    const int row = rowOf(rack, QStringLiteral("102"));
    QTest::mouseClick(rack->viewport(), Qt::LeftButton, {}, centerOf(rack, row, 0));
    QVERIFY(screen.timeline->isBookingDialogOpen());
    // A double click and another click on two more free cells while the dialog is open. Neither
    // may open a second dialog or change the first.
    QTest::mouseDClick(rack->viewport(), Qt::LeftButton, {}, centerOf(rack, row, 1));
    QTest::mouseClick(rack->viewport(), Qt::LeftButton, {}, centerOf(rack, row, 2));
    const auto dialogs = openDialogs<CreateReservationDialog>();
    QCOMPARE(dialogs.size(), 1);
    CreateReservationDialog* dialog = dialogs.first();
    QCOMPARE(dialog->selectedRoom()->roomNumber, QStringLiteral("102"));
    // Today and one night on are the presets of the first cell. Had a later click won, the
    // check-in would be one or two days further on.
    QCOMPARE(Booking::checkInField(dialog)->date(), today());
    QCOMPARE(Booking::checkOutField(dialog)->date(), today().addDays(1));
    dialog->reject();
    QTRY_VERIFY(!screen.timeline->isBookingDialogOpen());

    // "Nueva Reserva" opens without presets and without the guard.
    QTest::mouseClick(screen.timeline->newReservationButton(), Qt::LeftButton);
    QVERIFY(!screen.timeline->isBookingDialogOpen());
    const auto plain = openDialogs<CreateReservationDialog>();
    QCOMPARE(plain.size(), 1);
    // Without a cell to start from, the dialog proposes two nights instead of one, which also
    // shows that nothing was left over from the earlier click.
    QCOMPARE(Booking::checkOutField(plain.first())->date(), today().addDays(2));
    plain.first()->reject();

    // A right click on a free cell opens the block dialog for that room and day.
    QTest::mouseClick(rack->viewport(), Qt::RightButton, {}, centerOf(rack, row, 4));
    const auto blocks = openDialogs<BlockRoomDatesDialog>();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first()->selectedRoom()->roomNumber, QStringLiteral("102"));
    // Column 4 is today plus four days, and the block dialog proposes an end two days later, so
    // today plus six.
    QCOMPARE(blocks.first()->startDate(), today().addDays(4));
    QCOMPARE(blocks.first()->endDate(), today().addDays(6));
    blocks.first()->reject();
}

// Follows one screen through moves, a write, a room status change and a full load, and checks
// after each what stays and what starts again.
void TimelineScreenTest::windowMovesAndSurvivesNotifications()
{
    Desk desk;
    Screen screen(desk);
    QTest::mouseClick(screen.timeline->nextButton(), Qt::LeftButton);
    QTest::mouseClick(screen.timeline->nextButton(), Qt::LeftButton);
    // Each step moves the window by seven days, half its width: two steps forward give 14, and one
    // back leaves 7.
    QCOMPARE(screen.timeline->windowStart(), today().addDays(14));
    QTest::mouseClick(screen.timeline->previousButton(), Qt::LeftButton);
    QCOMPARE(screen.rack()->dayAt(0), today().addDays(7));
    // Lower, so that the rack has enough to scroll for the value 40 set below to be kept.
    desk.window->resize(900, 420);
    QApplication::processEvents();
    screen.rack()->verticalScrollBar()->setValue(40);

    // A booking made elsewhere shows at once; the window and the scroll stay.
    const int builds = screen.timeline->indexBuilds();
    NewReservation request;
    request.guest = desk.store->guests().first();
    request.room = desk.room(QStringLiteral("203"));
    // The window starts at today plus 7, so a check-in at plus 8 falls in column 1. With the
    // check-out at plus 10, the nights take columns 1 and 2.
    request.checkIn = QDateTime(today().addDays(8), QTime(0, 0));
    request.checkOut = QDateTime(today().addDays(10), QTime(0, 0));
    request.adults = 2;
    request.roomRate = 50;
    syncAwait(desk.store->createReservation(request));
    // Checked with no further wait: one write means one build, finished by the time the call has
    // returned.
    QCOMPARE(screen.timeline->indexBuilds(), builds + 1);
    QCOMPARE(screen.timeline->windowStart(), today().addDays(7));
    QCOMPARE(screen.rack()->verticalScrollBar()->value(), 40);
    const Reservation* booked = screen.rack()->stayAt(rowOf(screen.rack(), QStringLiteral("203")), 1);
    QVERIFY(booked);
    QCOMPARE(RackView::statusLabel(*booked), QStringLiteral("Confirmada"));
    // A booked cell opens that stay's file, not the booking dialog.
    const QString bookedId = booked->id;
    // Column 2 is the second night, so the click shows that any night of the stay leads to its
    // file, not just the first.
    QTest::mouseClick(screen.rack()->viewport(), Qt::LeftButton, {},
                      centerOf(screen.rack(), rowOf(screen.rack(), QStringLiteral("203")), 2));
    const auto files = openDialogs<ReservationDetailDialog>();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first()->currentReservation().id, bookedId);
    QVERIFY(openDialogs<CreateReservationDialog>().isEmpty());
    // Turns null when the dialog is deleted, which makes the wait for its end possible. The file
    // loads its contents first, and the test lets that finish before closing it.
    QPointer<ReservationDetailDialog> file(files.first());
    QTRY_VERIFY(!file->isLoading());
    file->reject();
    QTRY_VERIFY(!file);
    // A notification that leaves the reservations alone does not rebuild the index.
    syncAwait(desk.store->changeRoomStatus(desk.room(QStringLiteral("103")).id, QStringLiteral("cleaning")));
    QCOMPARE(screen.timeline->indexBuilds(), builds + 1);

    QTest::mouseClick(screen.timeline->todayButton(), Qt::LeftButton);
    QCOMPARE(screen.timeline->windowStart(), today());

    // A full load of the store starts the rack again on today.
    QTest::mouseClick(screen.timeline->nextButton(), Qt::LeftButton);
    // The window is moved away from today first, as otherwise the return to today after loadAll()
    // could not be told from doing nothing.
    QCOMPARE(screen.timeline->windowStart(), today().addDays(7));
    syncAwait(desk.store->loadAll());
    QCOMPARE(screen.timeline->windowStart(), today());
    QCOMPARE(screen.rack()->dayAt(0), today());
}

// Takes one block from the dialog to the store, on to the rack and its detail dialog, and back to
// a free room.
void TimelineScreenTest::blockUnblockRoundTrip()
{
    Desk desk;
    Screen screen(desk);
    const QDate start(2027, 7, 1);
    auto* dialog = BlockRoomDatesDialog::open(*desk.store, screen.timeline, desk.room(QStringLiteral("202")), start);
    QPointer<BlockRoomDatesDialog> watch(dialog);
    // From 1 to 4 July makes three nights; the end date is the day the room is free again, the
    // same rule as for a stay.
    dialog->endField()->setDate(QDate(2027, 7, 4));
    QCOMPARE(dialog->durationLabel()->text(), QStringLiteral("Duración del bloqueo: 3 día(s) / noche(s)"));
    // The blanks around the word are deliberate: the stored notes are compared with the bare word
    // further down, so the dialog has to trim them.
    dialog->reasonField()->setPlainText(QStringLiteral("  Pintura "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The button is disabled as soon as the save starts. The second click then does nothing, and
    // the count of blocked stays below has to be one.
    QVERIFY(!dialog->saveButton()->isEnabled());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!watch);
    QCOMPARE(MessageBar::currentText(desk.window.get()),
             QStringLiteral("Habitación 202 bloqueada del 2027-07-01 al 2027-07-04."));

    int blocks = 0;
    // The comparison adds 1 for each blocked stay and 0 for the others.
    for (const Reservation& r : desk.store->reservations())
        blocks += r.status == QLatin1String("blocked");
    QCOMPARE(blocks, 1);
    // Starts one day before the block, on 30 June. Column 0 is then the free day before it,
    // columns 1 to 3 are 1 to 3 July, and column 4 is 4 July, the end date, which is free again.
    screen.timeline->setWindowStart(start.addDays(-1));
    RackView* rack = screen.rack();
    const int row = rowOf(rack, QStringLiteral("202"));
    QVERIFY(!rack->stayAt(row, 0));
    for (int column = 1; column <= 3; ++column) {
        const Reservation* block = rack->stayAt(row, column);
        QVERIFY(block);
        QCOMPARE(block->notes, std::optional<QString>(QStringLiteral("Pintura")));
        QVERIFY(block->reservationCode.startsWith(QStringLiteral("BLQ-")));
    }
    QVERIFY(!rack->stayAt(row, 4));
    QCOMPARE(rack->toolTipAt(row, 1), QStringLiteral("Habitación Bloqueada (2027-07-01 al 2027-07-04)\nMotivo: "
                                                     "Pintura\n(Clic para ver o desbloquear)"));

    QTest::mouseClick(rack->viewport(), Qt::LeftButton, {}, centerOf(rack, row, 2));
    const auto details = openDialogs<BlockDetailDialog>();
    QCOMPARE(details.size(), 1);
    // The title carries the reservation code, which is made when the block is stored, so the
    // expected text takes it from the rack.
    QCOMPARE(details.first()->windowTitle(), QStringLiteral("Habitación 202 Bloqueada (") +
                                                 rack->stayAt(row, 2)->reservationCode + QLatin1Char(')'));
    const auto labels = details.first()->findChildren<QLabel*>(QStringLiteral("blockRange"));
    QCOMPARE(labels.first()->text(), QStringLiteral("Rango de fechas: 2027-07-01 → 2027-07-04 (3 día(s))"));
    QPointer<BlockDetailDialog> detail(details.first());
    QTest::mouseClick(detail->unblockButton(), Qt::LeftButton);
    QTRY_VERIFY(!detail);
    QCOMPARE(MessageBar::currentText(desk.window.get()),
             QStringLiteral("Habitación 202 desbloqueada y disponible nuevamente."));
    // Looks at the same cell that was clicked; the rack has taken the removal in without the
    // screen being opened again.
    QVERIFY(!rack->stayAt(row, 2));
}

// Tries the block dialog by itself, without a timeline: its defaults, how start and end hold each
// other in order, and the required reason.
void TimelineScreenTest::blockDialogRules()
{
    Desk desk;
    // Opened with neither room nor date, so it falls back to the first room of the store and to
    // today, with the end two days on.
    auto* dialog = BlockRoomDatesDialog::open(*desk.store, desk.host());
    QCOMPARE(dialog->selectedRoom()->id, desk.store->rooms().first().id);
    QCOMPARE(dialog->startDate(), today());
    QCOMPARE(dialog->endDate(), today().addDays(2));
    QCOMPARE(dialog->roomCombo()->currentText(), QStringLiteral("Hab. 101 - Arrecife Coral (") +
                                                     desk.store->rooms().first().roomTypeName + QLatin1Char(')'));

    // The end was at today plus 2. A start at plus 5 would lie after it, so the end moves to plus
    // 6, keeping at least one night.
    dialog->startField()->setDate(today().addDays(5)); // past the end
    QCOMPARE(dialog->endDate(), today().addDays(6));
    dialog->endField()->setDate(today().addDays(3)); // before the start
    // A date before the start is not taken: the end is still plus 6, and the field has to show
    // that too and not the date that was refused.
    QCOMPARE(dialog->endDate(), today().addDays(6));
    QCOMPARE(dialog->endField()->date(), today().addDays(6));
    // From plus 5 to plus 9 are four nights, which the duration label has to follow.
    dialog->endField()->setDate(today().addDays(9));
    QCOMPARE(dialog->durationLabel()->text(), QStringLiteral("Duración del bloqueo: 4 día(s) / noche(s)"));

    // Blanks alone count as no reason at all.
    dialog->reasonField()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QVERIFY(dialog->reasonError()->isVisible());
    QCOMPARE(dialog->reasonError()->text(), QStringLiteral("Por favor ingresa el motivo u observación del bloqueo"));
    // Gives a save that had been started by mistake the time to reach the store; checking at once
    // could miss it.
    TestWaits::drainStartedWork();
    for (const Reservation& r : desk.store->reservations())
        QVERIFY(r.status != QLatin1String("blocked"));

    // A cell far in the past opens on its own day.
    auto* past = BlockRoomDatesDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("103")),
                                            today().addDays(-90));
    // Neither date is pulled forward to today, and the usual two days between start and end are
    // kept: minus 90 and minus 88.
    QCOMPARE(past->startField()->date(), today().addDays(-90));
    QCOMPARE(past->endField()->date(), today().addDays(-88));
}

// Tries the same conflict through each way into the store: a block, a booking and a room transfer,
// with a turnover on the same day as the case that has to pass.
void TimelineScreenTest::overlapsAreRefused()
{
    Desk desk;
    // The baseline for the count: refused writes leave it alone and the allowed booking raises it
    // by one.
    const qsizetype before = desk.store->reservations().size();
    // Room 101 holds the sample stay from today for three nights.
    auto* block = BlockRoomDatesDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("101")),
                                             today().addDays(2));
    block->reasonField()->setPlainText(QStringLiteral("Pintura"));
    QTest::mouseClick(block->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(block->saveError()->isVisible());
    QVERIFY(block->saveError()->text().startsWith(QStringLiteral("La habitación 101 ya está reservada del ")));
    // A refusal leaves the dialog open with its button enabled, so the user can change the dates
    // and try again.
    QVERIFY(block->saveButton()->isEnabled());
    QVERIFY(block->isVisible());
    block->reject();

    // From plus 1 to plus 4 this shares the nights 1 and 2 with the sample stay.
    auto* booking = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("101")),
                                                  today().addDays(1), today().addDays(4));
    QTest::mouseClick(Booking::confirmButton(booking), Qt::LeftButton);
    QTRY_VERIFY(Booking::errorLabel(booking)->isVisible());
    QVERIFY(Booking::errorLabel(booking)->text().contains(QStringLiteral("La habitación 101")));
    QVERIFY(Booking::confirmButton(booking)->isEnabled());
    booking->reject();
    QCOMPARE(desk.store->reservations().size(), before);

    // Same-day turnover is allowed.
    auto* next = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("101")),
                                               today().addDays(3), today().addDays(5));
    QPointer<CreateReservationDialog> watch(next);
    QTest::mouseClick(Booking::confirmButton(next), Qt::LeftButton);
    QTRY_VERIFY(!watch);
    QCOMPARE(desk.store->reservations().size(), before + 1);

    // A room transfer into an occupied room is refused too, and changes nothing.
    Reservation moved;
    for (const Reservation& r : desk.store->reservations()) {
        // Room 101 now has two stays, so the check-in day picks the new one. Only the start of the
        // text is compared, so a time after the date does not matter.
        if (r.roomNumber == QLatin1String("101") && r.checkInDate.startsWith(today().addDays(3).toString(Qt::ISODate)))
            moved = r;
    }
    NewReservation request;
    request.guest = desk.store->guests().first();
    request.room = desk.room(QStringLiteral("102"));
    // Holds room 102 for the nights 4 and 5. The stay to be moved covers 3 and 4, so they meet on
    // night 4.
    request.checkIn = QDateTime(today().addDays(4), QTime(0, 0));
    request.checkOut = QDateTime(today().addDays(6), QTime(0, 0));
    request.adults = 1;
    request.roomRate = 40;
    syncAwait(desk.store->createReservation(request));
    QVERIFY_THROWS_EXCEPTION(StayConflict, syncAwait(desk.store->transferReservationRoom(
                                               desk.room(QStringLiteral("102")).id, QStringLiteral("Ruido"), moved.id)));
    // The same stay then moves to room 103, which shows that the refused transfer left it in a
    // state where it can still be moved.
    QVERIFY(syncAwait(desk.store->transferReservationRoom(desk.room(QStringLiteral("103")).id, QStringLiteral("Ruido"),
                                                          moved.id)));
}

// Reads the rack as a screen reader would, as a table of numbered children, and then uses it by
// keyboard alone.
void TimelineScreenTest::cellsReachAssistiveTechnology()
{
    Desk desk;
    Screen screen(desk);
    RackView* rack = screen.rack();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(rack);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Table);
    // Fifteen children to a row: the room name and 14 days. The header adds one row to those of
    // the rooms.
    QCOMPARE(grid->childCount(), (rack->roomCount() + 1) * 15);
    const int row = rowOf(rack, QStringLiteral("101"));
    // Children are numbered row by row with the header first. Rack row 0 therefore starts at 15
    // with its room name, and its first day is child 16.
    QAccessibleInterface* cell = grid->child((row + 1) * 15 + 1);
    QVERIFY(cell && cell->isValid());
    QCOMPARE(cell->role(), QAccessible::Cell);
    const QString name = cell->text(QAccessible::Name);
    // Only the beginning is compared, up to the comma after the status; what follows belongs to
    // the stay itself.
    QVERIFY2(name.startsWith(QStringLiteral("Hab. 101, mié 10/03/2027: En Casa, ")), qPrintable(name));
    // The index has to lead back to the number the cell was asked for with, so that moving from a
    // cell to its parent and back ends on the same cell.
    QCOMPARE(grid->indexOfChild(cell), (row + 1) * 15 + 1);
    QCOMPARE(cell->parent(), grid);
    QCOMPARE(grid->child(0)->text(QAccessible::Name), QStringLiteral("HABITACIÓN"));
    QCOMPARE(grid->child(1)->role(), QAccessible::ColumnHeader);
    QCOMPARE(grid->child(1)->text(QAccessible::Name), QStringLiteral("MIÉ 10 mar (hoy)"));
    const QString free = grid->child((rowOf(rack, QStringLiteral("102")) + 1) * 15 + 1)->text(QAccessible::Name);
    QCOMPARE(free, QStringLiteral("Hab. 102, mié 10/03/2027: Libre"));

    // Keyboard: arrows move, Enter books the free cell under focus.
    rack->setFocus();
    QTest::keyClick(rack, Qt::Key_Down);
    QVERIFY(grid->focusChild());
    // Enter opens a booking only on a free cell, so the dialog also shows that the arrow key has
    // led to one.
    QTest::keyClick(rack, Qt::Key_Enter);
    const auto dialogs = openDialogs<CreateReservationDialog>();
    QCOMPARE(dialogs.size(), 1);
    dialogs.first()->reject();
}

// A booking, a check-in or a room's status paints again the row of its room and nothing else, and
// what is on screen then is what a full paint shows.
void TimelineScreenTest::aWriteRepaintsOnlyItsRooms()
{
    Desk desk;
    Screen screen(desk);
    RackView* rack = screen.rack();
    QWidget* viewport = rack->viewport();
    PaintRecorder recorder;
    // Installed on the viewport, since that is the widget the cells are painted on. The recorder
    // is declared after the desk and so is destroyed before it; Qt drops a filter object that no
    // longer exists.
    viewport->installEventFilter(&recorder);
    // The full width of one row, room name included. The top is read from cellRect() at each call,
    // so it follows the rack's layout.
    const auto rowArea = [&](const QString& number) {
        return QRect(0, rack->cellRect(rowOf(rack, number), -1).top(), viewport->width(), RackView::kRowHeight);
    };
    // The viewport as the screen shows it: the window's backing store, not a fresh render.
    const auto onScreen = [&] {
        const QPixmap window = desk.window->screen()->grabWindow(desk.window->winId());
        return window.copy(QRect(viewport->mapTo(desk.window.get(), QPoint(0, 0)), viewport->size())).toImage();
    };
    // Until the window has painted all it was asked to: the queued update requests are delivered
    // round by round until one round paints nothing.
    const auto settle = [&] {
        // The limit of 50 rounds turns endless repainting into a failed test instead of a hang.
        // Each round empties the record first, so after a normal return it is empty and what comes
        // next belongs to the next write.
        for (int round = 0; round < 50; ++round) {
            recorder.painted = {};
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (recorder.painted.isEmpty())
                return;
        }
        QFAIL("the rack keeps painting");
    };
    // A window that is not yet exposed paints nothing, and settle() would take that for having
    // finished.
    QVERIFY(QTest::qWaitForWindowExposed(desk.window.get()));
    settle();
    // The cell has to be free beforehand, or the booking below would change nothing there.
    QVERIFY(rack->stayAt(rowOf(rack, QStringLiteral("203")), 0) == nullptr);

    NewReservation request;
    request.guest = desk.store->guests().first();
    request.room = desk.room(QStringLiteral("203"));
    request.checkIn = QDateTime(today(), QTime(0, 0));
    request.checkOut = QDateTime(today().addDays(2), QTime(0, 0));
    request.adults = 2;
    request.roomRate = 50;
    const Reservation booked = syncAwait(desk.store->createReservation(request));
    QTRY_VERIFY(!recorder.painted.isEmpty());
    // The bounding rectangle has to equal the row exactly. A second painted row would make it
    // taller, and painting just the changed cells would leave it narrower.
    QCOMPARE(recorder.painted.boundingRect(), rowArea(QStringLiteral("203")));

    settle();
    // A check-in changes two things at once, the stay's status and the room's. Both belong to the
    // same row, so one row is still all that may be painted.
    syncAwait(desk.store->checkInReservation(booked));
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QCOMPARE(recorder.painted.boundingRect(), rowArea(QStringLiteral("203")));
    const Reservation* stay = rack->stayAt(rowOf(rack, QStringLiteral("203")), 1);
    QVERIFY(stay);
    QCOMPARE(RackView::statusLabel(*stay), QStringLiteral("En Casa"));
    QCOMPARE(rack->roomAt(rowOf(rack, QStringLiteral("203"))).status, QStringLiteral("occupied"));

    settle();
    // Only the room changes here and no reservation does, yet its row still has to be painted,
    // since the status is shown beside the room name.
    syncAwait(desk.store->changeRoomStatus(desk.room(QStringLiteral("101")).id, QStringLiteral("maintenance")));
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QCOMPARE(recorder.painted.boundingRect(), rowArea(QStringLiteral("101")));

    settle();
    // The picture as the three partial paints have left it. The full paint that follows must not
    // change a single pixel, or one of the writes left something outdated on screen.
    const QImage partial = onScreen();
    viewport->update();
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QCOMPARE(onScreen(), partial);
}

// The rack opened while its index is still being built shows the loading notice; once built, it
// shows the stays as they are then, the writes stored meanwhile and a complete read included.
void TimelineScreenTest::writesDuringTheBuildAreShown_data()
{
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("none") << QStringList();
    QTest::newRow("new stay") << QStringList{QStringLiteral("create")};
    QTest::newRow("cancellation") << QStringList{QStringLiteral("cancel")};
    QTest::newRow("check-out") << QStringList{QStringLiteral("checkout")};
    QTest::newRow("room change") << QStringList{QStringLiteral("transfer")};
    QTest::newRow("block removed") << QStringList{QStringLiteral("unblock")};
    QTest::newRow("complete read") << QStringList{QStringLiteral("reread")};
    // Puts writes on both sides of the complete read, so those made before it and those made after
    // it both have to be in the index.
    QTest::newRow("writes around a complete read")
        << QStringList{QStringLiteral("create"), QStringLiteral("checkout"), QStringLiteral("reread"),
                       QStringLiteral("transfer"), QStringLiteral("unblock")};
}

// Prepares three stays to act on, holds the pool, opens the timeline, makes the writes of the
// current row and only then lets the index be built. Screen is not used here, because it would
// wait for the rack.
void TimelineScreenTest::writesDuringTheBuildAreShown()
{
    QFETCH(QStringList, writes);
    Desk desk;
    NewReservation request;
    request.guest = desk.store->guests().first();
    request.room = desk.room(QStringLiteral("203"));
    request.checkIn = QDateTime(today().addDays(1), QTime(14, 0));
    request.checkOut = QDateTime(today().addDays(4), QTime(12, 0));
    request.adults = 2;
    request.roomRate = 50;
    // Covers the nights 1 to 3 in room 203. It is the stay that the cancel and transfer rows act
    // on.
    const Reservation coming = syncAwait(desk.store->createReservation(request));
    // Covers the days 2 to 5 in room 202, for the row that removes a block.
    const Reservation block = syncAwait(desk.store->createRoomBlock(desk.room(QStringLiteral("202")),
                                                                     QDateTime(today().addDays(2), QTime(0, 0)),
                                                                     QDateTime(today().addDays(6), QTime(0, 0)),
                                                                     QStringLiteral("Pintura")));
    const DayRows<Reservation>& stays = desk.store->reservations();
    const auto inHouse = std::find_if(stays.cbegin(), stays.cend(), [](const Reservation& stay) {
        return stay.status == QLatin1String("checked_in");
    });
    QVERIFY(inHouse != stays.cend());
    // A copy, because the writes below change the store's list while the id and room number are
    // still needed at the end.
    const Reservation guestInHouse = *inHouse;

    // The raster engine paints with the pool's threads too: nothing is painted while it is held.
    desk.window->hide();
    PoolHold hold;
    QVERIFY(hold.holding());
    // Created only once the pool is full, so its index build has to wait in the queue.
    auto* timeline = new TimelineScreen(*desk.store, desk.window.get());
    desk.window->setCentralWidget(timeline);
    auto* loading = timeline->findChild<QWidget*>(QStringLiteral("historyLoading"));
    QVERIFY(loading);
    // The window is hidden, so isVisible() would be false for both widgets. isVisibleTo() tells
    // which one the timeline would show.
    QVERIFY(loading->isVisibleTo(timeline));
    QVERIFY(!timeline->rack()->isVisibleTo(timeline));
    for (const QString& write : std::as_const(writes)) {
        if (write == QLatin1String("create")) {
            NewReservation more = request;
            // Same guest and price as before, but room 102 for the nights 3 and 4, which keeps it
            // clear of the other stays.
            more.room = desk.room(QStringLiteral("102"));
            more.checkIn = QDateTime(today().addDays(3), QTime(14, 0));
            more.checkOut = QDateTime(today().addDays(5), QTime(12, 0));
            syncAwait(desk.store->createReservation(more));
        } else if (write == QLatin1String("cancel")) {
            syncAwait(desk.store->cancelOrUnblockReservation(coming));
        } else if (write == QLatin1String("checkout")) {
            syncAwait(desk.store->checkOutReservation(guestInHouse));
        } else if (write == QLatin1String("transfer")) {
            // Moves the stay from room 203 to 201, so one cell has to empty and another to fill.
            QVERIFY(syncAwait(desk.store->transferReservationRoom(desk.room(QStringLiteral("201")).id,
                                                                  QStringLiteral("Ruido"), coming.id)));
        } else if (write == QLatin1String("unblock")) {
            syncAwait(desk.store->cancelOrUnblockReservation(block));
        } else if (write == QLatin1String("reread")) {
            syncAwait(desk.store->refreshReservations());
        }
    }
    // Gives a result that had slipped past the hold the chance to arrive, so the count of zero
    // below means that no build has finished.
    QApplication::processEvents();
    QVERIFY(loading->isVisibleTo(timeline));
    QCOMPARE(timeline->indexBuilds(), 0);

    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(timeline->rack()->isVisibleTo(timeline), 20000);
    QVERIFY(!loading->isVisibleTo(timeline));
    // One build is enough even after five writes and a complete read; they do not each add
    // another.
    QCOMPARE(timeline->indexBuilds(), 1);
    RackView* rack = timeline->rack();
    // The reference: an index made directly from the store as it is now. The rack has to agree
    // with it in each cell, whichever writes came before.
    const RackIndex fresh(desk.store->reservations());
    const QStringList shown = cells(rack, [rack](int row, int column) { return rack->stayAt(row, column); });
    QCOMPARE(shown, cells(rack, [rack, &fresh](int row, int column) {
                 return fresh.at(rack->roomAt(row).id, rack->dayAt(column));
             }));
    // The writes show: what each one left in its room's cells.
    const auto at = [&](const QString& number, int day) {
        // Gives the id and status for a taken cell and an empty string for a free one, so both
        // cases can be checked with one comparison.
        const Reservation* stay = rack->stayAt(rowOf(rack, number), day);
        return stay ? stay->id.text() + u' ' + stay->status : QString();
    };
    // Both a cancellation and a transfer empty the cell in room 203; in the other rows the stay is
    // still there and confirmed.
    QCOMPARE(at(QStringLiteral("203"), 1),
             writes.contains(QLatin1String("cancel")) || writes.contains(QLatin1String("transfer"))
                 ? QString()
                 : coming.id.text() + QStringLiteral(" confirmed"));
    if (writes.contains(QLatin1String("transfer")))
        QCOMPARE(at(QStringLiteral("201"), 1), coming.id.text() + QStringLiteral(" confirmed"));
    // Day 2 is the first day of the block, so the cell is empty exactly when the block was
    // removed.
    QCOMPARE(at(QStringLiteral("202"), 2).isEmpty(), writes.contains(QLatin1String("unblock")));
    QCOMPARE(at(QStringLiteral("102"), 3).isEmpty(), !writes.contains(QLatin1String("create")));
    const QString leftStatus =
        writes.contains(QLatin1String("checkout")) ? QStringLiteral("checked_out") : QStringLiteral("checked_in");
    // A check-out does not take the stay off today's cell; only its status changes.
    QCOMPARE(at(guestInHouse.roomNumber, 0), guestInHouse.id.text() + u' ' + leftStatus);
}

// After a complete read the rack keeps showing the index it has (no loading notice) until the new
// one is built, and then shows the stays as they are, a write stored meanwhile included.
void TimelineScreenTest::aCompleteReadIsBuiltBehindTheRack()
{
    Desk desk;
    Screen screen(desk);
    RackView* rack = screen.rack();
    auto* loading = screen.timeline->findChild<QWidget*>(QStringLiteral("historyLoading"));
    const int builds = screen.timeline->indexBuilds();
    const int row102 = rowOf(rack, QStringLiteral("102"));
    QVERIFY(!rack->stayAt(row102, 1));

    desk.window->hide();
    PoolHold hold;
    QVERIFY(hold.holding());
    // The complete read comes first and the booking after it, while the new index still waits for
    // a thread.
    syncAwait(desk.store->refreshReservations());
    NewReservation request;
    request.guest = desk.store->guests().first();
    request.room = desk.room(QStringLiteral("102"));
    request.checkIn = QDateTime(today().addDays(1), QTime(14, 0));
    request.checkOut = QDateTime(today().addDays(3), QTime(12, 0));
    request.adults = 1;
    request.roomRate = 40;
    const Reservation booked = syncAwait(desk.store->createReservation(request));
    QApplication::processEvents();
    QVERIFY(rack->isVisibleTo(screen.timeline));
    QVERIFY(!loading->isVisibleTo(screen.timeline));
    QCOMPARE(screen.timeline->indexBuilds(), builds);
    // The booking is in the store, but the rack still answers from the index it had, so the cell
    // stays free until the new one is in place.
    QVERIFY(!rack->stayAt(row102, 1));

    hold.release();
    // The count rises by one for the read and the booking together. Once it has risen, the cells
    // can be checked without another wait.
    QTRY_COMPARE_WITH_TIMEOUT(screen.timeline->indexBuilds(), builds + 1, 20000);
    QVERIFY(rack->stayAt(row102, 1));
    QCOMPARE(rack->stayAt(row102, 1)->id, booked.id);
    const RackIndex fresh(desk.store->reservations());
    QCOMPARE(cells(rack, [rack](int row, int column) { return rack->stayAt(row, column); }),
             cells(rack, [rack, &fresh](int row, int column) {
                 return fresh.at(rack->roomAt(row).id, rack->dayAt(column));
             }));
}

// Builds a RackIndex and a RackView by hand, without a store or the pool, and looks up a day far
// back in a long history.
void TimelineScreenTest::showsATenYearHistory()
{
    // Forty rooms with ten years of back-to-back stays: 40,000 reservations.
    QList<Room> rooms;
    QList<Reservation> reservations;
    const QDate first(2017, 3, 10);
    for (int r = 0; r < 40; ++r) {
        Room room;
        room.id = QStringLiteral("room-%1").arg(r);
        room.roomNumber = QString::number(100 + r);
        room.name = QStringLiteral("Habitación %1").arg(r);
        rooms << room;
    }
    QDate day = first;
    int index = 0;
    // Each pass adds one stay per room and moves on three days. After 1000 passes there are 40,000
    // stays and day lies 3000 days after the first.
    while (reservations.size() < 40000) {
        for (int r = 0; r < 40; ++r) {
            Reservation stay;
            stay.id = QStringLiteral("s-%1").arg(index++);
            stay.roomId = rooms.at(r).id;
            stay.roomNumber = rooms.at(r).roomNumber;
            stay.guestName = QStringLiteral("Huésped %1").arg(index);
            // The remainder staggers the rooms, so they do not all change guests on the same day.
            // In each room a stay ends on the date the next one begins: room 0 has 0 to 3, then 3
            // to 6.
            stay.checkInDate = day.addDays(r % 3).toString(Qt::ISODate);
            stay.checkOutDate = day.addDays(r % 3 + 3).toString(Qt::ISODate);
            // The index was already raised when the id was made, so the first cancelled stay is
            // s-16, at index 17.
            stay.status = index % 17 == 0 ? QStringLiteral("cancelled") : QStringLiteral("checked_out");
            // Put in front, so the list runs from the newest stay to the oldest.
            reservations.prepend(stay);
        }
        day = day.addDays(3);
    }

    // Declared before the view, which is given a pointer to it, so that it is still there when the
    // view is destroyed.
    RackIndex rackIndex(reservations);

    RackView view;
    view.resize(1280, 720);
    view.setData(rooms, {}, &rackIndex);
    // Day minus 400 is 2600 days after the first. Room 0 changes guests every three days, so its
    // stay from 2598 to 2601 covers that date; it was made at index 34641, which 17 does not
    // divide, so it is not cancelled.
    view.setWindow(day.addDays(-400), 14, day);
    view.show();
    QTRY_VERIFY(view.stayAt(0, 0));
    // A week later the first room's first column shows that room's stay over that day.
    const QDate moved = day.addDays(-393);
    view.setWindow(moved, 14, day);
    const Reservation* shown = view.stayAt(0, 0);
    QVERIFY(shown);
    QCOMPARE(shown->roomId, rooms.constFirst().id);
    QVERIFY(QDate::fromString(shown->checkInDate, Qt::ISODate) <= moved);
    QVERIFY(QDate::fromString(shown->checkOutDate, Qt::ISODate) > moved);
}

TAVELO_TEST(TimelineScreenTest)
#include "TimelineScreenTest.moc"
