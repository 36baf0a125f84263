/*
 * Drives the payment and charge dialogs of a stay as a clerk would, and checks both what the
 * widgets show and what ends up in the payments and folio_items tables. A typical test opens the
 * environment, loads a store on it, takes the seeded stay with a chosen balance, fills the fields
 * found by object name, clicks a button and then reads the rows back with SQL. Some tests also
 * call the store directly, to show that its own checks hold without a dialog in front. Rows are
 * counted after pending work has been drained or the dialog has gone, as saving finishes after the
 * click returns. Most amounts in bolívares rest on a rate of 42.5 per dollar.
 */
#include "FileFixture.h"

#include "models/PaymentAmounts.h"
#include "screens/frontdesk/CreateFolioItemDialog.h"
#include "screens/frontdesk/CreatePaymentDialog.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace FileTest;

namespace {

// A stay with exactly `balance` dollars left to pay: the seeded stay's paid amount adjusted.
Reservation stayOwing(TaveloProvider& store, double balance)
{
    // Read first because the new paid amount is derived from the total: a balance of -20 sets
    // paid_amount to the total plus 20, which is an overpaid stay. No payment row is added, so
    // tests that count payments still see the stay's earlier one.
    Reservation stay = seededStay(store);
    exec(QStringLiteral("UPDATE reservations SET paid_amount = ? WHERE id = ?"), {stay.totalAmount - balance, stay.id.text()});
    // The UPDATE goes to the database behind the store's back, so the store has to load again
    // before the stay is read from it a second time. Copies of the stay taken before this call
    // keep the old paid amount.
    syncAwait(store.loadAll());
    return seededStay(store);
}

// The name must belong to a QLabel somewhere below root, since the result of findChild is used
// without a null check. The text is returned whether or not the label is visible, so tests that
// care about visibility check it separately.
QString labelText(const QWidget* root, const char* name)
{
    return root->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and QFETCH picks up
// the columns by name and type, so the two must change together. The tests share no members: a
// test, or a row of one, creates its own Environment and then its store. That order matters, as
// the store loads from the environment's database and, being declared later, is destroyed first.
class ChargeAndPaymentDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paymentConversionFollowsTyping_data();
    void paymentConversionFollowsTyping();
    void methodChangeWritesTheBalance_data();
    void methodChangeWritesTheBalance();
    void invalidAmountsAreRefused_data();
    void invalidAmountsAreRefused();
    void paymentStoresWhatTheDialogComputed_data();
    void paymentStoresWhatTheDialogComputed();
    void bolivaresWithoutRateAreRefused();
    void doubleClickStoresOnePaymentAndOneCharge();
    void chargeTotalAndChecks_data();
    void chargeTotalAndChecks();
    void storeRefusesAmountsUnderACent_data();
    void storeRefusesAmountsUnderACent();
    void cancelStoresNothing();
    void paymentAboveTheBalanceAsks();
};

void ChargeAndPaymentDialogTest::paymentConversionFollowsTyping_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("conversion");

    // At 42.5 per dollar, 4250 / 42.5 = 100. The next row goes the other way, 100 × 42.5 = 4250,
    // so both must give the same text.
    QTest::newRow("bolívares to dollars") << "Pago Móvil (VES)"
                                          << "4250"
                                          << "Equivalente en USD: $100.00    En Bolívares: Bs. 4250.00";
    QTest::newRow("dollars to bolívares") << "USD Efectivo"
                                          << "100"
                                          << "Equivalente en USD: $100.00    En Bolívares: Bs. 4250.00";
    QTest::newRow("letters") << "USD Efectivo"
                             << "abc"
                             << "Equivalente en USD: —    En Bolívares: — (monto no válido)";
    // The label doesn't tell a number over the $10,000,000 limit from text that is no number; the
    // separate messages come with the confirm button, as invalidAmountsAreRefused shows.
    QTest::newRow("above the ceiling") << "USD Efectivo"
                                       << "99999999999"
                                       << "Equivalente en USD: —    En Bolívares: — (monto no válido)";
    QTest::newRow("308 nines") << "USD Efectivo" << QString(308, QLatin1Char('9'))
                               << "Equivalente en USD: —    En Bolívares: — (monto no válido)";
}

// Neither shows the dialog nor runs the event loop, so the label has to be up to date as soon as
// setText returns.
void ChargeAndPaymentDialogTest::paymentConversionFollowsTyping()
{
    QFETCH(QString, method);
    QFETCH(QString, amount);
    QFETCH(QString, conversion);
    Environment env;
    auto store = loadedStore();
    CreatePaymentDialog dialog(stayOwing(*store, 100.0), *store);
    // The method goes first because changing it overwrites the amount field with the balance. Set
    // the other way round, the typed amount could be lost before the label is read.
    dialog.findChild<QComboBox*>(QStringLiteral("methodField"))->setCurrentText(method);
    dialog.findChild<QLineEdit*>(QStringLiteral("amountField"))->setText(amount);
    QCOMPARE(labelText(&dialog, "conversionLabel"), conversion);
}

void ChargeAndPaymentDialogTest::methodChangeWritesTheBalance_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("inBolivares");
    QTest::addColumn<QString>("backInDollars");

    // 80 × 36.5 = 2920. This row uses a rate other than 42.5, so a dialog with a fixed rate would
    // fail here.
    QTest::newRow("open balance") << 80.0 << 36.5 << "80.00"
                                  << "2920.00"
                                  << "80.00";
    // With nothing owed the field opens empty, yet a change of method writes the balance as a
    // number, 0.00.
    QTest::newRow("settled") << 0.0 << 42.5 << ""
                             << "0.00"
                             << "0.00";
    // An overpaid stay also opens empty. The change of method keeps the sign: -20 × 42.5 = -850.
    // Such an amount can't be confirmed, as the negative row of invalidAmountsAreRefused shows.
    QTest::newRow("overpaid") << -20.0 << 42.5 << ""
                              << "-850.00"
                              << "-20.00";
}

void ChargeAndPaymentDialogTest::methodChangeWritesTheBalance()
{
    QFETCH(double, balance);
    QFETCH(double, rate);
    QFETCH(QString, opening);
    QFETCH(QString, inBolivares);
    QFETCH(QString, backInDollars);
    Environment env;
    // Has to come before loadedStore, so that the store loads the row's rate.
    exec(QStringLiteral("UPDATE properties SET exchange_rate = ?"), {rate});
    auto store = loadedStore();
    CreatePaymentDialog dialog(stayOwing(*store, balance), *store);
    auto* amount = dialog.findChild<QLineEdit*>(QStringLiteral("amountField"));
    auto* method = dialog.findChild<QComboBox*>(QStringLiteral("methodField"));
    QCOMPARE(amount->text(), opening);
    // A typed amount that differs from the balance shows that the change of method starts from the
    // balance and doesn't convert the field. In the first row, converting 55 would give 2007.50
    // where 2920.00 is expected.
    amount->setText(QStringLiteral("55"));
    method->setCurrentText(QStringLiteral("Transferencia (VES)"));
    QCOMPARE(amount->text(), inBolivares);
    method->setCurrentText(QStringLiteral("USD Efectivo"));
    QCOMPARE(amount->text(), backInDollars);
}

void ChargeAndPaymentDialogTest::invalidAmountsAreRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error");
    const QString usd = QStringLiteral("USD Efectivo");
    const QString ves = QStringLiteral("Pago Móvil (VES)");
    const QString invalid = QStringLiteral("Monto inválido");
    QTest::newRow("empty") << usd << "" << invalid;
    QTest::newRow("letters") << usd << "abc" << invalid;
    // Only the point is taken as decimal separator. A comma is refused, both here and as a
    // thousands separator in the next row, so that 12,50 can't be stored as some other amount.
    QTest::newRow("decimal comma") << usd << "12,50" << invalid;
    QTest::newRow("thousands separator") << usd << "1,250.00" << invalid;
    QTest::newRow("zero") << usd << "0" << invalid;
    // An amount that rounds to no cent is no payment, as zero is not.
    QTest::newRow("0.004 rounds to $0.00") << usd << "0.004" << invalid;
    // Just under half a cent still rounds to $0.00. The first amount taken, 0.005, is covered by
    // paymentStoresWhatTheDialogComputed.
    QTest::newRow("0.0049999") << usd << "0.0049999" << invalid;
    // 0.2 / 42.5 is about 0.0047 dollars, which rounds to no cent. The typed amount is itself more
    // than a cent of a bolívar, hence a message about the equivalent.
    QTest::newRow("bolívars whose dollars round to nothing") << ves << "0.2"
                                                             << "Monto inválido: equivale a menos de $0.01";
    QTest::newRow("negative") << usd << "-20.00" << invalid;
    // 308 nines is just under 1e308 and still fits a double, so it counts as a number over the
    // limit. The 400 nines of the next row don't fit, and get the message for text that is no
    // amount.
    QTest::newRow("308 nines") << usd << QString(308, QLatin1Char('9')) << "Debe ser como máximo $10,000,000";
    QTest::newRow("400 nines") << usd << QString(400, QLatin1Char('9')) << invalid;
    QTest::newRow("far above the ceiling") << usd << "99999999999" << "Debe ser como máximo $10,000,000";
    QTest::newRow("just above the ceiling") << usd << "10000000.01" << "Debe ser como máximo $10,000,000";
    // 42.5 Bs. per dollar: the ceiling's equivalent.
    QTest::newRow("bolívars above the ceiling") << ves << "425000000.01" << "Debe ser como máximo Bs. 425,000,000";
}

// A refusal has three parts: the message under the field, a dialog that stays open, and no new
// payment row.
void ChargeAndPaymentDialogTest::invalidAmountsAreRefused()
{
    QFETCH(QString, method);
    QFETCH(QString, amount);
    QFETCH(QString, error);
    Environment env;
    auto store = loadedStore();
    const Reservation stay = stayOwing(*store, 100.0);
    CreatePaymentDialog dialog(stay, *store);
    // Shown so that isVisible further down says something about the refusal; a dialog that was
    // never shown would be invisible anyway.
    dialog.show();
    dialog.findChild<QComboBox*>(QStringLiteral("methodField"))->setCurrentText(method);
    dialog.findChild<QLineEdit*>(QStringLiteral("amountField"))->setText(amount);
    dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QCOMPARE(labelText(&dialog, "amountError"), error);
    // Lets work that the click may have started run to its end. Without it, a payment stored by
    // mistake could arrive after the count and go unnoticed.
    TestWaits::drainStartedWork();
    QVERIFY(dialog.isVisible());
    // The one payment is the one the seeded stay already had before the dialog opened.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {stay.id.text()}), 1);
}

void ChargeAndPaymentDialogTest::paymentStoresWhatTheDialogComputed_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("original");
    QTest::addColumn<double>("usd");
    QTest::addColumn<QString>("reference"); // typed; "<null>" expected when blank

    // 4250 / 42.5 = 100 dollars. The blanks around the reference are typed on purpose: PM-0099
    // must be stored without them.
    QTest::newRow("pago móvil") << "Pago Móvil (VES)"
                                << "4250"
                                << "VES" << 4250.0 << 100.0 << " PM-0099 ";
    QTest::newRow("euros") << "EUR Efectivo"
                           << "50"
                           << "USD" << 50.0 << 50.0 << "   ";
    QTest::newRow("point decimals") << "USD Efectivo"
                                    << " 12.5 "
                                    << "USD" << 12.5 << 12.5 << "";
    // Half a cent is the first amount taken: it is one cent once rounded.
    QTest::newRow("half a cent") << "USD Efectivo"
                                 << "0.005"
                                 << "USD" << 0.01 << 0.01 << "";
    // 0.22 / 42.5 is about 0.0052 dollars, which rounds up to one cent, while 0.2 is refused. The
    // original amount keeps its 0.22.
    QTest::newRow("bolívars worth one cent") << "Pago Móvil (VES)"
                                             << "0.22"
                                             << "VES" << 0.22 << 0.01 << "";
}

void ChargeAndPaymentDialogTest::paymentStoresWhatTheDialogComputed()
{
    QFETCH(QString, method);
    QFETCH(QString, amount);
    QFETCH(QString, currency);
    QFETCH(double, original);
    QFETCH(double, usd);
    QFETCH(QString, reference);
    Environment env;
    auto store = loadedStore();
    const Reservation stay = stayOwing(*store, 100.0);
    // Allocated with new because WA_DeleteOnClose makes the dialog delete itself when it closes,
    // which must not happen to an object on the stack. The QPointer turns null at that moment and
    // so tells the test that the dialog is gone.
    auto* dialog = new CreatePaymentDialog(stay, *store);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CreatePaymentDialog> guard(dialog);
    QSignalSpy accepted(dialog, &QDialog::accepted);
    dialog->show();
    dialog->findChild<QComboBox*>(QStringLiteral("methodField"))->setCurrentText(method);
    dialog->findChild<QLineEdit*>(QStringLiteral("amountField"))->setText(amount);
    dialog->findChild<QLineEdit*>(QStringLiteral("referenceField"))->setText(reference);
    // Blanks alone count as no notes; the last check expects NULL for them.
    dialog->findChild<QLineEdit*>(QStringLiteral("notesField"))->setText(QStringLiteral("  "));
    dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    // Saving goes on after the click, so both the acceptance and the deletion are waited for. The
    // spy is an object of its own and can still be read after the dialog is deleted.
    QTRY_COMPARE(accepted.count(), 1);
    QTRY_VERIFY(!guard);

    // The stay already has a payment, so the highest rowid picks out the one just stored.
    const QVariantMap stored =
        row(QStringLiteral("SELECT * FROM payments WHERE reservation_id = ? ORDER BY rowid DESC LIMIT 1"), {stay.id.text()});
    QCOMPARE(stored.value("method").toString(), method);
    QCOMPARE(stored.value("currency").toString(), currency);
    QCOMPARE(stored.value("amount_original").toDouble(), original);
    QCOMPARE(stored.value("amount_usd").toDouble(), usd);
    // The rate is stored with dollar payments too, where amount_original and amount_usd are equal.
    QCOMPARE(stored.value("exchange_rate").toDouble(), 42.5);
    // isNull tells NULL from an empty string; comparing toString would accept both.
    if (reference.trimmed().isEmpty())
        QVERIFY(stored.value("reference").isNull());
    else
        QCOMPARE(stored.value("reference").toString(), reference.trimmed());
    QVERIFY(stored.value("notes").isNull());
}

void ChargeAndPaymentDialogTest::bolivaresWithoutRateAreRefused()
{
    Environment env;
    // Set before the store is loaded, so that both the dialog and the store work with a rate of 0.
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 0"));
    auto store = loadedStore();
    const Reservation stay = stayOwing(*store, 100.0);
    CreatePaymentDialog dialog(stay, *store);
    dialog.show();
    dialog.findChild<QComboBox*>(QStringLiteral("methodField"))->setCurrentText(QStringLiteral("Pago Móvil (VES)"));
    dialog.findChild<QLineEdit*>(QStringLiteral("amountField"))->setText(QStringLiteral("4250"));
    dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    // Without a rate 4250 bolívares have no dollar value, so the message is about the rate and not
    // about the amount, which is a valid number.
    QCOMPARE(labelText(&dialog, "amountError"), PaymentAmounts::noRateMessage());
    TestWaits::drainStartedWork();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {stay.id.text()}), 1);

    // The store refuses such a payment as well, whoever asks.
    PaymentEntry entry{stay.id, QStringLiteral("Pago Móvil (VES)"), QStringLiteral("VES"), 4250.0, 0.0, 0.0};
    // The entry carries 0.0 for both its dollar amount and its rate. syncAwait passes the store's
    // exception on to the caller, where the macro can catch it.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, syncAwait(store->addPayment(entry)));
}

// Counts rows over the whole tables, so a second write would show up whichever stay it was stored
// for.
void ChargeAndPaymentDialogTest::doubleClickStoresOnePaymentAndOneCharge()
{
    Environment env;
    auto store = loadedStore();
    const Reservation stay = stayOwing(*store, 100.0);
    const qint64 paymentsBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    const qint64 chargesBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items"));

    auto* payment = new CreatePaymentDialog(stay, *store);
    payment->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CreatePaymentDialog> paymentGuard(payment);
    payment->show();
    auto* confirm = payment->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    // No amount is typed: the field opens with the balance of 100.00. That equals what is owed, so
    // no question about overpayment gets in the way.
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The button must be disabled by the time the first click returns, before the payment is
    // stored. That is what keeps the second click from starting another one.
    QVERIFY(!confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(!paymentGuard);

    auto* charge = new CreateFolioItemDialog(stay.id, stay.roomNumber, *store);
    charge->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CreateFolioItemDialog> chargeGuard(charge);
    charge->show();
    charge->findChild<QLineEdit*>(QStringLiteral("descriptionField"))->setText(QStringLiteral("Cerveza Polar"));
    charge->findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(QStringLiteral("1.75"));
    auto* save = charge->findChild<QPushButton*>(QStringLiteral("saveButton"));
    // Two clicks in a row with no wait between them, so the second comes before the test has
    // waited for the first charge to be stored.
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!chargeGuard);

    // A second write could still be under way when the dialogs are gone; draining lets it land
    // before the rows are counted.
    drain();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments")), paymentsBefore + 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items")), chargesBefore + 1);
}

void ChargeAndPaymentDialogTest::chargeTotalAndChecks_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("descriptionError");
    QTest::addColumn<QString>("priceError");

    // The one row without an expected error, and so the one that is stored: 12.5 × 3 = 37.5.
    // chargeTotalAndChecks compares the stored row with these numbers written out, so another
    // valid row would need them turned into columns.
    QTest::newRow("stored") << "  Almuerzo criollo " << "12.5" << 3 << "$37.50" << "" << "";
    QTest::newRow("decimal comma") << "Lancha" << "5,50" << 1 << "— (precio no válido)" << "" << "Precio inválido";
    // Zero is a number the total can be worked out from, so the label shows $0.00, but it is no
    // price to save. The same goes for 0.004 in the next row.
    QTest::newRow("zero") << "Lancha" << "0" << 2 << "$0.00" << "" << "Precio inválido";
    QTest::newRow("a price that rounds to no cent") << "Lancha" << "0.004" << 1 << "$0.00" << "" << "Precio inválido";
    QTest::newRow("negative") << "Lancha" << "-4" << 1 << "— (precio no válido)" << "" << "Precio inválido";
    QTest::newRow("above the ceiling") << "Lancha" << "10000000.01" << 1 << "— (precio no válido)" << ""
                                       << "Debe ser como máximo $10,000,000";
    // The price is valid here, so the total shows 2 × 3 = 6.00 and the description alone stops the
    // save.
    QTest::newRow("no description") << "" << "3" << 2 << "$6.00" << "Requerido" << "";
    // Blanks count as empty, in line with the first row, whose description is stored without its
    // outer blanks.
    QTest::newRow("description of blanks") << "   " << "3" << 2 << "$6.00" << "Requerido" << "";
}

void ChargeAndPaymentDialogTest::chargeTotalAndChecks()
{
    QFETCH(QString, description);
    QFETCH(QString, price);
    QFETCH(int, quantity);
    QFETCH(QString, total);
    QFETCH(QString, descriptionError);
    QFETCH(QString, priceError);
    Environment env;
    auto store = loadedStore();
    const Reservation stay = seededStay(*store);
    auto* dialog = new CreateFolioItemDialog(stay.id, stay.roomNumber, *store);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CreateFolioItemDialog> guard(dialog);
    QSignalSpy accepted(dialog, &QDialog::accepted);
    dialog->show();
    dialog->findChild<QComboBox*>(QStringLiteral("categoryField"))->setCurrentText(QStringLiteral("Tours & Lanchas"));
    dialog->findChild<QLineEdit*>(QStringLiteral("descriptionField"))->setText(description);
    dialog->findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(price);
    // The list of quantities starts at 1, so quantity 3 sits at index 2.
    dialog->findChild<QComboBox*>(QStringLiteral("quantityField"))->setCurrentIndex(quantity - 1);
    // Read before the click, as the total must follow the fields and not wait for a save.
    QCOMPARE(labelText(dialog, "totalLabel"), total);
    dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();

    // Two empty error columns mean that the row expects a stored charge; the rest of the test is
    // for refusals.
    if (descriptionError.isEmpty() && priceError.isEmpty()) {
        QTRY_COMPARE(accepted.count(), 1);
        // The test doesn't know the new charge's id, so it finds the row by the category chosen
        // above.
        const QVariantMap stored =
            row(QStringLiteral("SELECT * FROM folio_items WHERE reservation_id = ? AND category = 'Tours & Lanchas'"),
                {stay.id.text()});
        QCOMPARE(stored.value("description").toString(), description.trimmed());
        QCOMPARE(stored.value("unit_price").toDouble(), 12.5);
        QCOMPARE(stored.value("quantity").toInt(), 3);
        QCOMPARE(stored.value("total").toDouble(), 37.5);
        // The store is asked without a reload by the test: adding a charge must also raise the
        // total of the stay it holds, here by 37.5.
        QCOMPARE(reservationById(*store, stay.id).totalAmount, stay.totalAmount + 37.5);
        return;
    }
    // Visibility is checked for both labels, so an error shown beside the wrong field fails too.
    // The texts are compared only where an error is expected.
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("descriptionError"))->isVisible(), !descriptionError.isEmpty());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("priceError"))->isVisible(), !priceError.isEmpty());
    if (!priceError.isEmpty())
        QCOMPARE(labelText(dialog, "priceError"), priceError);
    if (!descriptionError.isEmpty())
        QCOMPARE(labelText(dialog, "descriptionError"), descriptionError);
    TestWaits::drainStartedWork();
    // The guard is tested first: had the dialog closed, it would have deleted itself and there
    // would be nothing to ask.
    QVERIFY(guard && guard->isVisible());
    // A refused dialog never closes, so WA_DeleteOnClose doesn't apply and the test has to delete
    // it.
    delete dialog;
}

// The store's own door keeps the dialog's rule: nothing that rounds to no cent is stored as a
// payment or a charge, whoever asks; half a cent is the first amount taken.
void ChargeAndPaymentDialogTest::storeRefusesAmountsUnderACent_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("original");
    QTest::addColumn<double>("usd");
    QTest::addColumn<bool>("stored");
    QTest::newRow("payment of 0.004") << "payment" << "USD" << 0.004 << 0.004 << false;
    QTest::newRow("payment of 0") << "payment" << "USD" << 0.0 << 0.0 << false;
    QTest::newRow("payment of 0.005") << "payment" << "USD" << 0.005 << 0.005 << true;
    // 0.2 / 42.5 is about 0.0047. The dollar value is handed over unrounded, so the store has to
    // do the rounding itself to refuse it.
    QTest::newRow("Bs. 0.2 worth $0.0047") << "payment" << "VES" << 0.2 << 0.2 / 42.5 << false;
    QTest::newRow("Bs. 0.004") << "payment" << "VES" << 0.004 << 0.004 / 42.5 << false;
    // The typed amount is small, but 0.22 / 42.5 is about 0.0052 dollars and rounds to a cent.
    QTest::newRow("Bs. 0.22 worth $0.0052") << "payment" << "VES" << 0.22 << 0.22 / 42.5 << true;
    // For charges only the original column is used, as the unit price of a single item; currency
    // and usd are there to fill the row.
    QTest::newRow("charge of 0.004") << "charge" << "USD" << 0.004 << 0.004 << false;
    QTest::newRow("charge of 0.005") << "charge" << "USD" << 0.005 << 0.005 << true;
}

void ChargeAndPaymentDialogTest::storeRefusesAmountsUnderACent()
{
    QFETCH(QString, write);
    QFETCH(QString, currency);
    QFETCH(double, original);
    QFETCH(double, usd);
    QFETCH(bool, stored);
    Environment env;
    auto store = loadedStore();
    const Reservation stay = stayOwing(*store, 100.0);
    // A table name can't be bound as an SQL parameter, so it is put into the text with arg. It
    // comes from the two literals here, while the stay's id is bound as usual.
    const QString table = write == QLatin1String("payment") ? QStringLiteral("payments") : QStringLiteral("folio_items");
    const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE reservation_id = ?").arg(table),
                                 {stay.id.text()});
    bool refused = false;
    // Only std::invalid_argument counts as a refusal; an exception of another type is not mistaken
    // for one.
    try {
        if (write == QLatin1String("payment")) {
            PaymentEntry entry{stay.id, currency == QLatin1String("VES") ? QStringLiteral("Pago Móvil (VES)")
                                                                         : QStringLiteral("USD Efectivo"),
                               currency, original, usd, 42.5};
            syncAwait(store->addPayment(entry));
        } else {
            syncAwait(store->addFolioItem(QStringLiteral("Bar / Bebidas"), QStringLiteral("Agua"), 1, stay.id.text(),
                                          original));
        }
    } catch (const std::invalid_argument&) {
        refused = true;
    }
    // Both checks are needed: the exception alone wouldn't show that nothing was written, and the
    // count alone wouldn't show that the caller was told.
    QCOMPARE(refused, !stored);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE reservation_id = ?").arg(table), {stay.id.text()}),
             before + (stored ? 1 : 0));
    // 0.005 and 0.22 / 42.5 must both be stored as exactly one cent. The expected count of 1
    // relies on the stay having no other payment of 0.01.
    if (stored && write == QLatin1String("payment"))
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ? AND amount_usd = 0.01"),
                        {stay.id.text()}),
                 1);
}

void ChargeAndPaymentDialogTest::cancelStoresNothing()
{
    Environment env;
    auto store = loadedStore();
    const Reservation stay = seededStay(*store);
    const qint64 charges = scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items"));
    const qint64 payments = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    // One pass for the cancel button and one for the close button, with new dialogs for both. They
    // live on the stack, as WA_DeleteOnClose isn't set here.
    for (int button = 0; button < 2; ++button) {
        CreateFolioItemDialog charge(stay.id, stay.roomNumber, *store);
        CreatePaymentDialog payment(stay, *store);
        QSignalSpy chargeRejected(&charge, &QDialog::rejected);
        QSignalSpy paymentRejected(&payment, &QDialog::rejected);
        charge.show();
        payment.show();
        // The charge is filled in validly and the payment opens with the stay's balance, so it is
        // the button, not a failed check, that keeps a charge from being stored.
        charge.findChild<QLineEdit*>(QStringLiteral("descriptionField"))->setText(QStringLiteral("Agua"));
        charge.findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(QStringLiteral("1"));
        const QString name = button == 0 ? QStringLiteral("cancelButton") : QStringLiteral("closeButton");
        charge.findChild<QAbstractButton*>(name)->click();
        payment.findChild<QAbstractButton*>(name)->click();
        QCOMPARE(chargeRejected.count(), 1);
        QCOMPARE(paymentRejected.count(), 1);
    }
    // Gives a write started by mistake the time to finish before the counts are compared with
    // those from the start.
    drain();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items")), charges);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments")), payments);
}

void ChargeAndPaymentDialogTest::paymentAboveTheBalanceAsks()
{
    Environment env;
    auto store = loadedStore();
    const Reservation stay = stayOwing(*store, 245.72);
    const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {stay.id.text()});
    auto* dialog = new CreatePaymentDialog(stay, *store);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CreatePaymentDialog> watch(dialog);
    dialog->show();
    // 5000 - 245.72 = 4754.28, the credit the question has to name.
    dialog->findChild<QLineEdit*>(QStringLiteral("amountField"))->setText(QStringLiteral("5000"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));

    // The first pass answers the question by staying, the second by going ahead. The amount isn't
    // typed again, so the second pass also shows that staying keeps what was entered.
    for (const bool proceed : {false, true}) {
        // The click has to return while the question is open. If the dialog blocked until an
        // answer came, the lines below that give the answer would not be reached.
        confirm->click();
        QMessageBox* question = nullptr;
        // Being visible is part of the condition, so a question that exists but isn't on screen
        // doesn't end the wait.
        QTRY_VERIFY((question = dialog->findChild<QMessageBox*>(QStringLiteral("overpaymentConfirm"))) &&
                    question->isVisible());
        // The credit that results is named before anything is stored.
        QVERIFY2(question->informativeText().contains(QStringLiteral("$4754.28")), qPrintable(question->informativeText()));
        // The default button is the one Enter presses, so a hasty Enter stores nothing.
        QCOMPARE(question->defaultButton()->objectName(), QStringLiteral("stayButton"));
        question->findChild<QPushButton*>(proceed ? QStringLiteral("proceedButton") : QStringLiteral("stayButton"))
            ->click();
        if (!proceed) {
            // The button must come back before the next pass, since click does nothing on a
            // disabled button.
            QTRY_VERIFY(confirm->isEnabled());
            QVERIFY(dialog->isVisible());
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {stay.id.text()}), before);
        }
    }
    // After going ahead the dialog closes and deletes itself; then exactly one payment has been
    // added over both passes.
    QTRY_VERIFY(!watch);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {stay.id.text()}), before + 1);

    // Exactly the balance needs no question.
    const Reservation owing = stayOwing(*store, 20.0);
    // stayOwing writes paid_amount anew, so the 5000 just paid doesn't affect this balance. The
    // field opens with 20.00 and is confirmed as it stands; a question would keep the dialog open
    // and the wait below would time out.
    auto* exact = new CreatePaymentDialog(owing, *store);
    exact->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CreatePaymentDialog> exactWatch(exact);
    exact->show();
    exact->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QTRY_VERIFY(!exactWatch);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included here, after the class.
TAVELO_TEST(ChargeAndPaymentDialogTest)
#include "ChargeAndPaymentDialogTest.moc"
