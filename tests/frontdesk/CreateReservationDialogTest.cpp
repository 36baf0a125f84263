/*
 * Drives the reservation dialog through its widgets, over a seeded store, and checks the fields,
 * messages and stored records that result. Each dialog test builds its own Desk, opens the dialog
 * with CreateReservationDialog::open and reaches the widgets through the Booking helpers or by
 * object name. Where a save is expected, the test keeps the dialog in a QPointer and waits for it
 * to turn null before it reads the store. Where a refusal is expected, it checks that the store's
 * lists have not grown. Room numbers, guests and prices come from the seeded data, so a change
 * there must be followed here.
 */
#include "screens/frontdesk/CreateReservationDialog.h"
#include "FrontDeskFixture.h"
#include "ReservationFormParts.h"
#include "models/MoneyText.h"
#include "providers/GuestListModel.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"
#include "widgets/DatePickerField.h"
#include "widgets/MessageBar.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>

using FrontDesk::Desk;
using FrontDesk::today;

namespace {

// Matches the start of the text because entries go on after the part a test names: "Hab. 102 - "
// is followed by more. The first match wins; -1 means none, which choose() reports as a failure.
int indexStartingWith(QComboBox* combo, const QString& prefix)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(prefix))
            return i;
    }
    return -1;
}

void choose(QComboBox* combo, const QString& prefix)
{
    const int index = indexStartingWith(combo, prefix);
    // A failed QVERIFY2 returns from this helper only. The combo then keeps its old entry and the
    // calling test runs on, so later failures in that test may stem from this one.
    QVERIFY2(index >= 0, qPrintable(prefix));
    combo->setCurrentIndex(index);
}

// Replaces the field's text with key events, so that the field handles them as a user's typing,
// with its validator and textEdited signal; setText() would bypass both. An empty text just clears
// the field.
void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data
// first, to get the rows for the test of that name. Because Q_OBJECT stands in a .cpp file, the
// .moc file has to be included at the end.
class CreateReservationDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guestSearchRule_data();
    void guestSearchRule();
    void guestModelFollowsTheStore();
    void presetsAndTariff();
    void capacity_data();
    void capacity();
    void seasonChosenByHandHoldsUntilADateChanges();
    void typedNumbers();
    void rateReadWithinTheMoneyRange_data();
    void rateReadWithinTheMoneyRange();
    void confirmStoresOneReservationOnADoubleClick();
    void enterInAFieldNeverBooks();
    void unusualBookingsAskFirst_data();
    void unusualBookingsAskFirst();
    void refusalGoesWhenTheInputChanges_data();
    void refusalGoesWhenTheInputChanges();
    void preReservationWithDeposit();
    void newGuestIsCheckedBeforeAnythingIsStored();
    void bolivarDepositNeedsARate();
    void followsTheStoreWithoutLosingChoices();
    void opensOnALargeGuestList();
};

void CreateReservationDialogTest::guestSearchRule_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    // A query of blanks names no word that could be missing, so it must let the guest through.
    QTest::newRow("blank") << "  " << true;
    QTest::newRow("first name, any case") << "carol" << true;
    QTest::newRow("two words in any order") << "mendoza carolina" << true;
    // "carolina" alone would match; "perez" is found nowhere in this guest, so the whole query
    // fails. Each word has to be found, not just one of them.
    QTest::newRow("one word missing") << "carolina perez" << false;
    // The type, a hyphen and the first four digits of 18456723: the document has to be searchable
    // in its joined form, and by a part of it.
    QTest::newRow("document with type") << "V-1845" << true;
    QTest::newRow("document number alone") << "18456723" << true;
    // These are the last seven digits of +584145550111, so the phone must be searched inside, not
    // only from its start.
    QTest::newRow("phone") << "5550111" << true;
    QTest::newRow("nothing alike") << "zzz" << false;
}

void CreateReservationDialogTest::guestSearchRule()
{
    QFETCH(QString, query);
    QFETCH(bool, matches);
    // The rule needs only a guest and a query, so it is tested on a guest built here, without a
    // store or a dialog. The rows of guestSearchRule_data are written for exactly these values.
    Guest guest;
    guest.firstName = QStringLiteral("Carolina");
    guest.lastName = QStringLiteral("Mendoza");
    guest.documentType = QStringLiteral("V");
    guest.documentNumber = QStringLiteral("18456723");
    guest.phone = QStringLiteral("+584145550111");
    QCOMPARE(GuestSearch::matches(guest, query), matches);
}

void CreateReservationDialogTest::guestModelFollowsTheStore()
{
    Desk desk;
    GuestListModel model(*desk.store);
    GuestFilterProxy proxy;
    proxy.setSourceModel(&model);
    // Checks the proxy's signals and indexes against Qt's model rules through each change below
    // and reports a breach as a test failure. It must be attached before the query and the
    // insertion to watch them.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), desk.store->guests().size());
    QCOMPARE(model.index(0).data().toString(), GuestListModel::rowText(desk.store->guests().first()));
    proxy.setQuery(QStringLiteral("guerrero"));
    QCOMPARE(proxy.rowCount(), 1);
    QCOMPARE(proxy.index(0, 0).data().toString(),
             QStringLiteral("Luis Alberto Guerrero (V-20987451) • +584245550122"));

    // Created after the first checks, so it counts only the resets caused by the changes to the
    // store that follow.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    NewGuest guest;
    guest.firstName = QStringLiteral("Ana");
    guest.lastName = QStringLiteral("Guerrero");
    guest.documentNumber = QStringLiteral("30111222");
    guest.phone = QStringLiteral("+584125550000");
    syncAwait(desk.store->addGuest(guest));
    // One added guest gives exactly one reset. The proxy applies the query it already has to the
    // new rows, so Ana Guerrero joins Luis Alberto Guerrero and the count goes from 1 to 2.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(proxy.rowCount(), 2);
    // A notification that left the guests alone keeps the rows (and so the view's selection).
    syncAwait(desk.store->changeRoomStatus(desk.room(QStringLiteral("103")).id, QStringLiteral("cleaning")));
    QCOMPARE(resets.size(), 1);
}

void CreateReservationDialogTest::presetsAndTariff()
{
    Desk desk;
    // A rack cell: room 102 on day D gives D .. D + 1.
    const QDate day = today().addDays(5);
    auto* cell = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("102")), day);
    QCOMPARE(cell->parentWidget(), desk.window.get());
    QCOMPARE(Booking::checkInField(cell)->date(), day);
    QCOMPARE(Booking::checkOutField(cell)->date(), day.addDays(1));
    QCOMPARE(cell->nights(), 1);
    QCOMPARE(Booking::checkInField(cell)->text(), day.toString(QStringLiteral("dd/MM/yyyy")));
    QVERIFY(Booking::roomCombo(cell)->currentText().startsWith(QStringLiteral("Hab. 102 - ")));
    cell->reject();

    // No presets: today .. today + 2, the first available room, the first guest and plan.
    QPointer<CreateReservationDialog> dialog = CreateReservationDialog::open(*desk.store, desk.host());
    QCOMPARE(Booking::checkInField(dialog)->date(), today());
    QCOMPARE(Booking::checkOutField(dialog)->date(), today().addDays(2));
    QCOMPARE(Booking::nightsLabel(dialog)->text(), QStringLiteral("Estancia: 2 noche(s)"));
    QCOMPARE(dialog->selectedRoom()->roomNumber, QStringLiteral("102")); // 101 is occupied
    QCOMPARE(dialog->selectedGuest()->id, desk.store->guests().first().id);
    QCOMPARE(dialog->selectedPlan()->id, desk.store->catalogues().plans().first().id);
    QVERIFY(dialog->selectedSeason().has_value());
    QCOMPARE(Booking::seasonTag(dialog)->text(), QStringLiteral("Temporada: ") + dialog->selectedSeason()->name);
    // Picking the same check-out again changes nothing.
    Booking::checkOutField(dialog)->setDate(today().addDays(2));
    QCOMPARE(dialog->nights(), 2);

    // Regular season, CP plan on a Doble Superior room: 45.50 a person a night.
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Desayuno Criollo (CP)"));
    // Pins down what the price below depends on. If the test date or the seeded room changes, the
    // test stops here and not at an unexplained amount.
    QVERIFY(dialog->selectedSeason()->name.startsWith(QStringLiteral("Temporada Regular")));
    QCOMPARE(dialog->selectedRoom()->roomTypeName, QStringLiteral("Doble Superior"));
    QCOMPARE(Booking::rateField(dialog)->text(), QStringLiteral("45.50"));
    QCOMPARE(Booking::rateLabel(dialog)->text(), QStringLiteral("Tarifa / Persona"));
    Booking::checkOutField(dialog)->setDate(today().addDays(3));
    Booking::adultsCombo(dialog)->setCurrentIndex(1);   // 2 adults
    Booking::childrenCombo(dialog)->setCurrentIndex(1); // 1 child
    // Three nights for three people at 45.50 make 9 x 45.50 = 409.50, so the child pays the same
    // rate as an adult.
    QCOMPARE(Booking::totalLabel(dialog)->text(), QStringLiteral("$409.50"));
    QCOMPARE(Booking::stayLabel(dialog)->text(),
             QStringLiteral("Habitación 102 • Plan Desayuno Criollo (CP) (Tarifa por persona)"));

    // A per-room plan prices the room, not the party.
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Solo Alojamiento (EP)"));
    QCOMPARE(Booking::rateLabel(dialog)->text(), QStringLiteral("Tarifa / Noche"));
    // Doble Superior's 75.00 a night in the regular season, whatever the party, for 3 nights.
    QCOMPARE(Booking::rateField(dialog)->text(), QStringLiteral("75.00"));
    QCOMPARE(Booking::totalLabel(dialog)->text(), QStringLiteral("$225.00"));

    // A check-in picked on the check-out moves the check-out to the day after.
    Booking::checkInField(dialog)->setDate(today().addDays(3));
    QCOMPARE(Booking::checkOutField(dialog)->date(), today().addDays(4));
    // The check-out stood at today + 3, the very day just picked as check-in, which would leave
    // zero nights. Its minimum moves along with it, so that a stay cannot fall below one night.
    QCOMPARE(Booking::checkOutField(dialog)->minimumDate(), today().addDays(4));
    QCOMPARE(dialog->nights(), 1);
}

void CreateReservationDialogTest::capacity_data()
{
    QTest::addColumn<int>("adults");
    QTest::addColumn<int>("children");
    QTest::addColumn<bool>("exceeded");
    // Room 102 takes 4 people: 3 + 1 is the last party allowed and 3 + 2 = 5 the first one
    // refused. The row with 5 adults shows that the limit does not depend on children being there.
    QTest::newRow("equal to the capacity") << 3 << 1 << false;
    QTest::newRow("one more") << 3 << 2 << true;
    QTest::newRow("adults alone") << 5 << 0 << true;
}

void CreateReservationDialogTest::capacity()
{
    QFETCH(int, adults);
    QFETCH(int, children);
    QFETCH(bool, exceeded);
    Desk desk;
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("102")));
    // The adults list starts at 1 and the children list at 0, so 3 adults and 1 child are the
    // indexes 2 and 1.
    Booking::adultsCombo(dialog)->setCurrentIndex(adults - 1);
    Booking::childrenCombo(dialog)->setCurrentIndex(children);
    QCOMPARE(Booking::capacityWarning(dialog)->isVisible(), exceeded);
    // Both ways of booking are tied to the same condition as the warning, so an overfull room can
    // be neither confirmed nor pre-reserved.
    QCOMPARE(Booking::confirmButton(dialog)->isEnabled(), !exceeded);
    QCOMPARE(Booking::preReservationButton(dialog)->isEnabled(), !exceeded);
    if (exceeded)
        QCOMPARE(
            Booking::capacityWarning(dialog)->text(),
            QStringLiteral("¡Capacidad Excedida! La Habitación 102 admite un máximo de 4 personas. Total actual: ") +
                QString::number(adults + children) + QStringLiteral(" huéspedes."));
}

void CreateReservationDialogTest::seasonChosenByHandHoldsUntilADateChanges()
{
    Desk desk;
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host());
    const QString resolved = dialog->selectedSeason()->id;
    // Takes whichever of the first two seasons is not the resolved one: row 1 if that is row 0,
    // else row 0. This needs at least two seasons in the list.
    const int other = Booking::seasonCombo(dialog)->findData(resolved) == 0 ? 1 : 0;
    Booking::seasonCombo(dialog)->setCurrentIndex(other);
    const QString chosen = dialog->selectedSeason()->id;
    QVERIFY(chosen != resolved);
    // The expected price is looked up in the tariff matrix, not written down, so the check holds
    // for either season picked above.
    const auto tariff = desk.store->catalogues().findTariff(dialog->selectedPlan()->id, dialog->selectedRoom()->roomTypeId, chosen);
    QVERIFY(tariff.has_value());
    QCOMPARE(Booking::rateField(dialog)->text().toDouble(), tariff->priceUsd);

    choose(Booking::roomCombo(dialog), QStringLiteral("Hab. 203"));
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Todo Incluido"));
    // A change of room or plan looks for a new rate but must not undo the season picked by hand.
    QCOMPARE(dialog->selectedSeason()->id, chosen);
    // Moving the check-out from today + 2 to today + 4 resolves the season afresh, which gives the
    // one from the opening again and drops the choice made by hand.
    Booking::checkOutField(dialog)->setDate(today().addDays(4));
    QCOMPARE(dialog->selectedSeason()->id, resolved);
}

void CreateReservationDialogTest::typedNumbers()
{
    Desk desk;
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host());
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Solo Alojamiento (EP)"));
    type(Booking::rateField(dialog), QStringLiteral("30"));
    QCOMPARE(Booking::rateField(dialog)->text().toDouble(), 30.0);
    // The default stay is two nights and this plan is priced per room: 2 x 30 = 60.00.
    QCOMPARE(Booking::totalLabel(dialog)->text(), QStringLiteral("$60.00"));
    // An empty rate is an error, not a rate of zero, so the total shows a message and not "$0.00".
    type(Booking::rateField(dialog), QString());
    QCOMPARE(Booking::rateError(dialog)->text(), QStringLiteral("Requerido"));
    QCOMPARE(Booking::totalLabel(dialog)->text(), QStringLiteral("— (tarifa no válida)"));
    // The matrix's rate for a newly chosen plan replaces what was typed, and with it the message.
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Desayuno Criollo (CP)"));
    QCOMPARE(Booking::rateField(dialog)->text(), QStringLiteral("45.50"));
    // isHidden() reads the label's own flag. !isVisible() would also hold if just a parent were
    // not shown.
    QVERIFY(Booking::rateError(dialog)->isHidden());

    type(Booking::depositField(dialog), QStringLiteral("20"));
    QVERIFY(Booking::depositError(dialog)->isHidden());
    // The reference belongs to a payment, so its field is there only while the deposit is a valid
    // amount. The "5,50" below is refused for its decimal comma, and the field goes again.
    QVERIFY(Booking::referenceField(dialog)->isVisible());
    type(Booking::depositField(dialog), QStringLiteral("5,50"));
    QCOMPARE(Booking::depositError(dialog)->text(), QStringLiteral("Escriba un número con punto decimal (ej. 45.50)"));
    QVERIFY(!Booking::referenceField(dialog)->isVisible());
    // Unlike the rate, the deposit may be left empty without an error.
    type(Booking::depositField(dialog), QString());
    QVERIFY(Booking::depositError(dialog)->isHidden());
}

void CreateReservationDialogTest::rateReadWithinTheMoneyRange_data()
{
    QTest::addColumn<QString>("before"); // typed first, when not empty
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("deposit");
    // An empty message column means that the field must show no error. An empty deposit column
    // leaves the deposit field untouched.
    QTest::addColumn<QString>("rateMessage");
    QTest::addColumn<QString>("depositMessage");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("saved");

    const QString decimal = QStringLiteral("Escriba un número con punto decimal (ej. 45.50)");
    const QString ceiling = QStringLiteral("Debe ser como máximo $10,000,000");
    const QString invalid = QStringLiteral("— (tarifa no válida)");
    QTest::newRow("letters") << QString() << QStringLiteral("xyz") << QString() << decimal << QString() << invalid
                             << false;
    QTest::newRow("decimal comma") << QString() << QStringLiteral("30,50") << QString() << decimal << QString()
                                   << invalid << false;
    // 308 nines are about 1e308, which a double can still hold (its limit is about 1.8e308). The
    // text therefore reads as a finite number, and only the check of the range can refuse it;
    // times two nights it would overflow to infinity.
    QTest::newRow("308 nines") << QString() << QString(308, u'9') << QString() << ceiling << QString() << invalid
                               << false;
    QTest::newRow("negative") << QString() << QStringLiteral("-30") << QString()
                              << QStringLiteral("No puede ser negativo") << QString() << invalid << false;
    // The smallest step of a cent over the limit, so a check that rounds to whole dollars first
    // would let it pass.
    QTest::newRow("a cent above the ceiling") << QString() << QStringLiteral("10000000.01") << QString() << ceiling
                                              << QString() << invalid << false;
    // The fields are judged apart: the rate still gives 2 x 30 = $60.00, while the deposit has its
    // own message and blocks the save.
    QTest::newRow("good rate, deposit above the ceiling")
        << QString() << QStringLiteral("30") << QStringLiteral("10000001") << QString() << ceiling
        << QStringLiteral("$60.00") << false;
    QTest::newRow("good rate after letters") << QStringLiteral("xyz") << QStringLiteral("30") << QString()
                                             << QString() << QString() << QStringLiteral("$60.00") << true;
    // A good rate typed after a bad one must clear the message and bring the total back: 2 x 30.25
    // = 60.50.
    QTest::newRow("good rate after 308 nines") << QString(308, u'9') << QStringLiteral("30.25") << QString()
                                               << QString() << QString() << QStringLiteral("$60.50") << true;
}

void CreateReservationDialogTest::rateReadWithinTheMoneyRange()
{
    QFETCH(QString, before);
    QFETCH(QString, rate);
    QFETCH(QString, deposit);
    QFETCH(QString, rateMessage);
    QFETCH(QString, depositMessage);
    QFETCH(QString, total);
    QFETCH(bool, saved);

    Desk desk;
    const qsizetype reservations = desk.store->reservations().size();
    // The dates are fixed to two nights, and the per-room plan chosen below leaves the party out,
    // so each expected total is just twice the rate.
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("102")), today(),
                                                 today().addDays(2));
    QPointer<CreateReservationDialog> watch(dialog);
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Solo Alojamiento (EP)"));
    if (!before.isEmpty()) {
        type(Booking::rateField(dialog), before);
        QVERIFY(Booking::rateError(dialog)->isVisible());
        QCOMPARE(Booking::totalLabel(dialog)->text(), QStringLiteral("— (tarifa no válida)"));
    }
    type(Booking::rateField(dialog), rate);
    if (!deposit.isEmpty())
        type(Booking::depositField(dialog), deposit);

    // Each field says what is wrong with it as it is typed; the total never shows a stale figure.
    QCOMPARE(Booking::rateError(dialog)->isVisible(), !rateMessage.isEmpty());
    // The text is compared as well as the visibility, so a hidden label must have been emptied too
    // and cannot bring back an old message later.
    QCOMPARE(Booking::rateError(dialog)->text(), rateMessage);
    QCOMPARE(Booking::depositError(dialog)->isVisible(), !depositMessage.isEmpty());
    QCOMPARE(Booking::depositError(dialog)->text(), depositMessage);
    QCOMPARE(Booking::totalLabel(dialog)->text(), total);

    // In the refused rows both buttons are pressed, as each must refuse by itself. In a good row
    // the first click already books, so the loop ends there and leaves the dialog to close.
    for (QPushButton* button : {Booking::preReservationButton(dialog), Booking::confirmButton(dialog)}) {
        QTest::mouseClick(button, Qt::LeftButton);
        if (saved)
            break;
        // Lets work that the click may have started come to its end. Without this, an unchanged
        // count could simply mean that the save was not finished yet.
        TestWaits::drainStartedWork();
        QVERIFY(watch && dialog->isVisible());
        QCOMPARE(desk.store->reservations().size(), reservations);
        QCOMPARE(Booking::rateError(dialog)->text(), rateMessage);
    }
    if (!saved)
        return;
    QTRY_VERIFY(!watch);
    QCOMPARE(desk.store->reservations().size(), reservations + 1);
    const Reservation* stored = nullptr;
    for (const Reservation& r : desk.store->reservations()) {
        // Room and check-in day together pick out the new stay. startsWith() is used because the
        // stored text may go on after the date.
        if (r.roomNumber == QLatin1String("102") && r.checkInDate.startsWith(today().toString(Qt::ISODate)))
            stored = &r;
    }
    QVERIFY(stored);
    QCOMPARE(stored->roomRate, rate.toDouble());
    // mid(1) takes off the "$", so "$60.50" becomes "60.50" and the stored amount is held against
    // the very figure shown in the dialog.
    QCOMPARE(MoneyText::fixed(stored->totalAmount, 2), total.mid(1));
}

void CreateReservationDialogTest::confirmStoresOneReservationOnADoubleClick()
{
    Desk desk;
    const qsizetype before = desk.store->reservations().size();
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("102")), today(),
                                                 today().addDays(3));
    QPointer<CreateReservationDialog> watch(dialog);
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Desayuno Criollo (CP)"));
    Booking::adultsCombo(dialog)->setCurrentIndex(1);
    Booking::childrenCombo(dialog)->setCurrentIndex(1);
    type(Booking::depositField(dialog), QStringLiteral(" ")); // blank: no deposit
    Booking::notesField(dialog)->setText(QStringLiteral("  Llegada tardía "));
    const QString guestId = dialog->selectedGuest()->id;

    // The first click must disable both buttons before it returns. The clicks that follow arrive
    // while the save is still under way, and each would add a reservation if a button still took
    // it.
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    QVERIFY(!Booking::confirmButton(dialog)->isEnabled());
    QVERIFY(!Booking::preReservationButton(dialog)->isEnabled());
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    QTest::mouseDClick(Booking::preReservationButton(dialog), Qt::LeftButton);
    QTRY_VERIFY(!watch);
    // The message is looked for in the desk's window, because the dialog has gone by now.
    QCOMPARE(MessageBar::currentText(desk.window.get()), QStringLiteral("Reservación creada exitosamente"));

    QCOMPARE(desk.store->reservations().size(), before + 1);
    Reservation stored;
    // Keeps the last match, so this relies on no other stay in room 102 coming after the new one
    // in the list.
    for (const Reservation& r : desk.store->reservations()) {
        if (r.roomNumber == QLatin1String("102"))
            stored = r;
    }
    QVERIFY(stored.reservationCode.startsWith(QStringLiteral("RES-")));
    QCOMPARE(stored.status, QStringLiteral("confirmed"));
    QCOMPARE(stored.guestId, guestId);
    // The first ten characters are the yyyy-MM-dd part; whatever follows in the stored text does
    // not matter here.
    QCOMPARE(stored.checkInDate.left(10), today().toString(Qt::ISODate));
    QCOMPARE(stored.checkOutDate.left(10), today().addDays(3).toString(Qt::ISODate));
    QCOMPARE(stored.nights, 3);
    QCOMPARE(stored.roomRate, 45.5);
    QCOMPARE(stored.totalAmount, 409.5);
    // The blanks around the typed note are cut off before it is stored, while the one between the
    // words stays.
    QCOMPARE(stored.notes, std::optional<QString>(QStringLiteral("Llegada tardía")));
    QVERIFY(stored.planName.has_value() && stored.seasonName.has_value());
    // The blank deposit must leave no payment at all, not one of zero. The folio has its items all
    // the same, as the stay itself is charged there.
    QCOMPARE(syncAwait(desk.store->getReservationPayments(stored.id)).size(), 0);
    QVERIFY(!syncAwait(desk.store->getFolioItems(stored.id)).isEmpty());
}

void CreateReservationDialogTest::enterInAFieldNeverBooks()
{
    Desk desk;
    const qsizetype before = desk.store->reservations().size();
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("102")), today(),
                                                 today().addDays(2));
    QPointer<CreateReservationDialog> watch(dialog);
    // A field gets the keyboard focus only in an active window. Without this wait, the hasFocus()
    // checks below could pass without the key having done anything.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // Enter (either key) in a field moves on to the next one and books nothing.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (QLineEdit* field :
             {Booking::notesField(dialog), Booking::depositField(dialog), Booking::guestSearchField(dialog)}) {
            field->setFocus();
            QTest::keyClick(field, key);
            TestWaits::drainStartedWork();
            QVERIFY(watch && dialog->isVisible());
            // Losing the focus shows that the key was really handled as a step to the next field
            // and not just ignored.
            QVERIFY(!field->hasFocus());
            QCOMPARE(desk.store->reservations().size(), before);
        }
    }

    // Ctrl+Enter books, as the confirm button does.
    Booking::notesField(dialog)->setFocus();
    // Must come after the loop: this key closes the dialog, and the fields used above go with it.
    QTest::keyClick(Booking::notesField(dialog), Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(!watch);
    QCOMPARE(desk.store->reservations().size(), before + 1);
}

void CreateReservationDialogTest::unusualBookingsAskFirst_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<int>("startsIn"); // days from today
    QTest::addColumn<QString>("deposit");
    // The object names of the message boxes, in the order in which they must appear.
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("detail"); // a part of the last question's text

    QTest::newRow("check-in six days ago") << "102" << -6 << "" << QStringList{"pastCheckInConfirm"} << "hace 6 días";
    QTest::newRow("room under maintenance") << "204" << 0 << "" << QStringList{"roomUnavailableConfirm"}
                                            << "mantenimiento";
    QTest::newRow("room being cleaned, today") << "201" << 0 << "" << QStringList{"roomUnavailableConfirm"}
                                               << "limpieza";
    // The deposit of 5000 is far above the price of the two nights. It is not refused, but the
    // question must say that the guest will have a credit.
    QTest::newRow("deposit above the total") << "102" << 0 << "5000" << QStringList{"overpaymentConfirm"}
                                             << "saldo a favor";
    // Two reasons give two separate boxes, the past check-in first. The detail is looked for only
    // in the last one, about the room.
    QTest::newRow("past and not ready") << "201" << -2 << ""
                                        << QStringList{"pastCheckInConfirm", "roomUnavailableConfirm"} << "limpieza";
}

void CreateReservationDialogTest::unusualBookingsAskFirst()
{
    QFETCH(QString, room);
    QFETCH(int, startsIn);
    QFETCH(QString, deposit);
    QFETCH(QStringList, questions);
    QFETCH(QString, detail);
    Desk desk;
    const qsizetype before = desk.store->reservations().size();
    const QDate checkIn = today().addDays(startsIn);
    // Each row books two nights, so a row with startsIn at -6 stays from six to four days ago.
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(room), checkIn, checkIn.addDays(2));
    QPointer<CreateReservationDialog> watch(dialog);
    if (!deposit.isEmpty())
        type(dialog->findChild<QLineEdit*>(QStringLiteral("depositField")), deposit);
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));

    // Waits up to ten seconds for the named box to be visible, then clicks "proceed" or "stay".
    // The result is null if no box came. Callers should only test the pointer, as the box may be
    // closing once it has been clicked.
    const auto answer = [&](const QString& name, bool proceed) -> QMessageBox* {
        QMessageBox* box = nullptr;
        if (!QTest::qWaitFor([&] { return (box = dialog->findChild<QMessageBox*>(name)) && box->isVisible(); }, 10000))
            return nullptr;
        box->findChild<QPushButton*>(proceed ? QStringLiteral("proceedButton") : QStringLiteral("stayButton"))->click();
        return box;
    };

    // The safe answer to the first question books nothing and leaves the dialog as it was.
    confirm->click();
    QVERIFY(answer(questions.first(), false));
    // The enabled button shows that the declined attempt is over. A second click before that could
    // be lost on a disabled button.
    QTRY_VERIFY(confirm->isEnabled());
    QVERIFY(watch && dialog->isVisible());
    QCOMPARE(desk.store->reservations().size(), before);

    // Yes to every question books the stay as asked.
    confirm->click();
    // The questions start again from the first one, so the earlier "stay" answer must not be
    // remembered, nor may it skip a later question.
    for (const QString& name : questions) {
        QMessageBox* box = nullptr;
        // Finds the box before answer() does, because its text has to be read while it is still
        // open.
        QTRY_VERIFY((box = dialog->findChild<QMessageBox*>(name)) && box->isVisible());
        if (name == questions.last())
            QVERIFY2(box->informativeText().contains(detail) || box->text().contains(detail),
                     qPrintable(box->text() + QLatin1Char(' ') + box->informativeText()));
        QVERIFY(answer(name, true));
    }
    QTRY_VERIFY(!watch);
    QCOMPARE(desk.store->reservations().size(), before + 1);
}

void CreateReservationDialogTest::refusalGoesWhenTheInputChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("goes");
    QTest::newRow("notes typed") << "notes" << true;
    QTest::newRow("rate typed") << "rate" << true;
    QTest::newRow("check-out picked") << "checkOut" << true;
    QTest::newRow("room chosen by keyboard") << "room" << true;
    QTest::newRow("guest clicked") << "guest" << true;
    QTest::newRow("new guest form") << "newGuest" << true;
    // The counterpart to the other rows: moving the focus alters no input, so the refusal still
    // applies and has to stay.
    QTest::newRow("focus moved, nothing changed") << "focus" << false;
}

void CreateReservationDialogTest::refusalGoesWhenTheInputChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, goes);
    Desk desk;
    const qsizetype before = desk.store->reservations().size();
    // Room 101 is taken tonight: the save is refused with the stay that holds it.
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("101")), today(),
                                                 today().addDays(2));
    // Mouse clicks and the visibility checks below need a dialog that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    QTRY_VERIFY(Booking::errorLabel(dialog)->isVisible());
    QVERIFY2(Booking::errorLabel(dialog)->text().startsWith(QStringLiteral("La habitación 101")),
             qPrintable(Booking::errorLabel(dialog)->text()));
    QCOMPARE(desk.store->reservations().size(), before);

    // Each branch makes a single change, so a message that stays on points to the one input that
    // failed to clear it.
    if (change == QLatin1String("notes")) {
        QTest::keyClicks(Booking::notesField(dialog), QStringLiteral("x"));
    } else if (change == QLatin1String("rate")) {
        QTest::keyClicks(Booking::rateField(dialog), QStringLiteral("5"));
    } else if (change == QLatin1String("checkOut")) {
        Booking::checkOutField(dialog)->setDate(today().addDays(3));
    } else if (change == QLatin1String("room")) {
        Booking::roomCombo(dialog)->setFocus();
        QTest::keyClick(Booking::roomCombo(dialog), Qt::Key_Down);
    } else if (change == QLatin1String("guest")) {
        QListView* list = Booking::guestList(dialog);
        // The first guest is already selected when the dialog opens, so clicking it would change
        // nothing. The second row is a real change.
        const QModelIndex second = list->model()->index(1, 0);
        // An item view takes mouse events on its viewport, and visualRect() is given in the
        // viewport's coordinates, so the click has to go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    } else if (change == QLatin1String("newGuest")) {
        QTest::mouseClick(Booking::guestModeButton(dialog), Qt::LeftButton);
    } else {
        Booking::notesField(dialog)->setFocus();
        QTest::keyClick(Booking::notesField(dialog), Qt::Key_Tab);
    }
    QCOMPARE(Booking::errorLabel(dialog)->isVisible(), !goes);
}

void CreateReservationDialogTest::preReservationWithDeposit()
{
    Desk desk;
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("203")));
    QPointer<CreateReservationDialog> watch(dialog);
    // A valid deposit has to come first, since it brings up the reference field that is typed into
    // below.
    type(Booking::depositField(dialog), QStringLiteral("20"));
    Booking::methodCombo(dialog)->setCurrentText(QStringLiteral("Zelle"));
    type(Booking::referenceField(dialog), QStringLiteral(" ZL-778 "));
    QTest::mouseClick(Booking::preReservationButton(dialog), Qt::LeftButton);
    QTRY_VERIFY(!watch);

    Reservation stored;
    for (const Reservation& r : desk.store->reservations()) {
        if (r.roomNumber == QLatin1String("203"))
            stored = r;
    }
    // The other button takes the same path but leaves a different mark: the code starts with PRE-
    // instead of RES-, and the status says pre_reservation.
    QVERIFY(stored.reservationCode.startsWith(QStringLiteral("PRE-")));
    QCOMPARE(stored.status, QStringLiteral("pre_reservation"));
    QCOMPARE(MessageBar::currentText(desk.window.get()),
             QStringLiteral("Pre-Reserva ") + stored.reservationCode + QStringLiteral(" registrada exitosamente"));
    const QList<Payment> payments = syncAwait(desk.store->getReservationPayments(stored.id));
    // The deposit becomes one payment of 20 dollars, with the method as chosen and " ZL-778 "
    // stored without its blanks.
    QCOMPARE(payments.size(), 1);
    QCOMPARE(payments.first().amountUsd, 20.0);
    QCOMPARE(payments.first().method, QStringLiteral("Zelle"));
    QCOMPARE(payments.first().reference, std::optional<QString>(QStringLiteral("ZL-778")));
}

void CreateReservationDialogTest::newGuestIsCheckedBeforeAnythingIsStored()
{
    Desk desk;
    const qsizetype guests = desk.store->guests().size();
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host(), desk.room(QStringLiteral("102")));
    QPointer<CreateReservationDialog> watch(dialog);
    QTest::mouseClick(Booking::guestModeButton(dialog), Qt::LeftButton);
    QCOMPARE(Booking::guestModeButton(dialog)->text(), QStringLiteral("Elegir Existente"));
    QVERIFY(Booking::firstNameField(dialog)->isVisible());
    // The keyboard is in the form's first field (not on the dates), and back in the search when
    // the form is left.
    QCOMPARE(dialog->focusWidget(), Booking::firstNameField(dialog));
    QTest::mouseClick(Booking::guestModeButton(dialog), Qt::LeftButton);
    QCOMPARE(dialog->focusWidget(), dialog->findChild<QLineEdit*>(QStringLiteral("guestSearch")));
    QTest::mouseClick(Booking::guestModeButton(dialog), Qt::LeftButton);
    QCOMPARE(dialog->focusWidget(), Booking::firstNameField(dialog));
    Booking::firstNameField(dialog)->setText(QStringLiteral("  Ana "));
    Booking::lastNameField(dialog)->setText(QStringLiteral("Rivas"));
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    // The form's error labels share one object name, so they are counted and not looked up one by
    // one. Each visible "Requerido" adds 1; the names are filled in, which leaves two.
    const auto errors = dialog->findChildren<QLabel*>(QStringLiteral("fieldError"));
    int required = 0;
    for (QLabel* label : errors)
        required += label->isVisible() && label->text() == QStringLiteral("Requerido");
    QCOMPARE(required, 2); // document and phone
    QCOMPARE(desk.store->guests().size(), guests);

    // Over capacity, nothing is created either.
    Booking::documentNumberField(dialog)->setText(QStringLiteral("25111333"));
    Booking::phoneField(dialog)->setText(QStringLiteral("+584125551234"));
    // Index 7 stands for 8 adults, twice what room 102 takes. The form is complete by now, so only
    // the capacity stands in the way, and not even the guest may be stored.
    Booking::adultsCombo(dialog)->setCurrentIndex(7);
    QVERIFY(!Booking::confirmButton(dialog)->isEnabled());
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    QCOMPARE(desk.store->guests().size(), guests);

    // Back to one adult with the form still filled in: the same input now goes through and adds
    // both the guest and the stay.
    Booking::adultsCombo(dialog)->setCurrentIndex(0);
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    QTRY_VERIFY(!watch);
    QCOMPARE(desk.store->guests().size(), guests + 1);
    bool found = false;
    // The guest's name on the stay shows that the new guest was booked, not the one selected in
    // the list before. "  Ana " and "Rivas" are trimmed and joined as "Ana Rivas".
    for (const Reservation& r : desk.store->reservations())
        found = found || (r.roomNumber == QLatin1String("102") && r.guestName == QStringLiteral("Ana Rivas"));
    QVERIFY(found);
}

void CreateReservationDialogTest::bolivarDepositNeedsARate()
{
    Desk desk;
    // A manual rate of 0 leaves the store without a usable exchange rate. The check after it makes
    // sure of that, as the refusal below would otherwise be tested under the wrong conditions.
    syncAwait(desk.store->saveCurrencyConfig(QStringLiteral("USD"), QStringLiteral("USD"), QStringLiteral("VES"),
                                             QStringLiteral("manual"), 0.0));
    QVERIFY(desk.store->exchangeRate() <= 0);
    const qsizetype before = desk.store->reservations().size();
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host());
    type(Booking::depositField(dialog), QStringLiteral("10"));
    // This method pays in bolívares, so the deposit cannot be converted without a rate. The same
    // amount in a dollar method would not need one.
    Booking::methodCombo(dialog)->setCurrentText(QStringLiteral("Pago Móvil (VES)"));
    QTest::mouseClick(Booking::confirmButton(dialog), Qt::LeftButton);
    // Checked right after the click, without waiting: the refusal has to come before any work on
    // the store begins.
    QVERIFY(Booking::errorLabel(dialog)->isVisible());
    QVERIFY(Booking::errorLabel(dialog)->text().contains(QStringLiteral("tasa de cambio")));
    TestWaits::drainStartedWork();
    QCOMPARE(desk.store->reservations().size(), before);
    QVERIFY(dialog->isVisible());
}

void CreateReservationDialogTest::followsTheStoreWithoutLosingChoices()
{
    Desk desk;
    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host());
    choose(Booking::roomCombo(dialog), QStringLiteral("Hab. 203"));
    choose(Booking::planCombo(dialog), QStringLiteral("Plan Todo Incluido"));
    // A rate typed by hand is the easiest choice to lose, since picking a plan overwrites it with
    // the matrix's price.
    type(Booking::rateField(dialog), QStringLiteral("77"));
    Booking::guestSearchField(dialog)->setText(QStringLiteral("guerrero"));
    const QModelIndex row = Booking::guestList(dialog)->model()->index(0, 0);
    Booking::guestList(dialog)->setCurrentIndex(row);
    QCOMPARE(dialog->selectedGuest()->lastName, QStringLiteral("Guerrero"));

    // Starts after the choices above, so it records only changes of the plan's index that the
    // updates of the store bring about.
    QSignalSpy planPicks(Booking::planCombo(dialog), &QComboBox::currentIndexChanged);
    PlanModel plan = desk.store->catalogues().plans().first();
    // The copy gets an id, code and name of its own and drops the items of the plan it came from.
    // In a list ordered by name it would come first and push the chosen plan down a row.
    plan.id = QStringLiteral("plan-aaa");
    plan.items.clear();
    plan.name = QStringLiteral("AAA Primero en la lista");
    plan.code = QStringLiteral("AAA");
    syncAwait(desk.store->catalogues().addPlan(plan));
    NewGuest guest;
    guest.firstName = QStringLiteral("Zoe");
    guest.lastName = QStringLiteral("Aguilar");
    guest.documentNumber = QStringLiteral("30999888");
    guest.phone = QStringLiteral("+584125550001");
    syncAwait(desk.store->addGuest(guest));

    // A refill that signalled a new index would count as picking a plan, and the matrix's rate
    // would replace the typed 77.
    QCOMPARE(planPicks.size(), 0);
    QVERIFY(Booking::planCombo(dialog)->currentText().startsWith(QStringLiteral("Plan Todo Incluido")));
    QVERIFY(Booking::roomCombo(dialog)->currentText().startsWith(QStringLiteral("Hab. 203")));
    QCOMPARE(Booking::rateField(dialog)->text().toDouble(), 77.0);
    QCOMPARE(Booking::guestSearchField(dialog)->text(), QStringLiteral("guerrero"));
    // Zoe Aguilar is in the store now but does not fit the query, so the list still shows and
    // selects the guest chosen before.
    QCOMPARE(dialog->selectedGuest()->lastName, QStringLiteral("Guerrero"));
    // In a view, the current row and the selected row are separate states. Both must survive the
    // refill, or the guest would be chosen without being highlighted.
    QVERIFY(Booking::guestList(dialog)->selectionModel()->isSelected(Booking::guestList(dialog)->currentIndex()));
    QCOMPARE(FrontDesk::unnamedButtons(dialog), QStringList());
}

void CreateReservationDialogTest::opensOnALargeGuestList()
{
    Desk desk;
    // Tens of thousands of guests, as in the benchmark's ten-year history.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        // One transaction around all 40,000 rows; committing each by itself would take far longer.
        // The rows are written straight to the table, so the store is not notified 40,000 times.
        Sql::Transaction transaction(db);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO guests (id, first_name, last_name, document_type, document_number, "
                                      "email, phone, nationality, is_vip, created_at, updated_at, is_synced) "
                                      "VALUES (?, ?, ?, 'V', ?, '', ?, 'Venezolana', 0, '2020-01-01', '2020-01-01', 0)"));
        for (int i = 0; i < 40000; ++i) {
            insert.addBindValue(QStringLiteral("bulk-%1").arg(i));
            // First names repeat after 997 rows while last names are unique, so a search by last
            // name has a result that can be counted exactly.
            insert.addBindValue(QStringLiteral("Nombre%1").arg(i % 997));
            insert.addBindValue(QStringLiteral("Apellido%1").arg(i));
            insert.addBindValue(QString::number(10000000 + i));
            // Pads the number to seven digits: 42 gives "+584140000042", so the phones all have
            // the same length.
            insert.addBindValue(QStringLiteral("+58414%1").arg(i, 7, 10, QLatin1Char('0')));
            insert.exec();
        }
        transaction.commit();
    }));
    // The store knows nothing of rows written past it, so it has to load again before the dialog
    // opens.
    syncAwait(desk.store->loadAll());
    QVERIFY(desk.store->guests().size() > 40000);

    auto* dialog = CreateReservationDialog::open(*desk.store, desk.host());
    // Retried, not compared once, so the list may take some turns of the event loop to fill.
    QTRY_COMPARE(Booking::guestList(dialog)->model()->rowCount(), int(desk.store->guests().size()));
    Booking::guestSearchField(dialog)->setText(QStringLiteral("Apellido3999"));
    QTRY_COMPARE(Booking::guestList(dialog)->model()->rowCount(), 11); // 3999 and 39990..39999
}

TAVELO_TEST(CreateReservationDialogTest)
#include "CreateReservationDialogTest.moc"
