/*
 * Drives the cash closing screen, its receipt dialog and the history model through real widgets,
 * with clicks, key presses and lookups by object name. Each test builds its own World, so nothing
 * saved in one test is relied on by another. Most tests then show a screen or dialog, act on it,
 * and compare label texts with the store, the database table or the text of a printed PDF.
 * Expected values hang on a fixed moment, 10 March 2027 at 10:30, and on the seeded payments, so a
 * change to either moves figures, codes and file names together. Dialogs open asynchronously, so
 * tests fetch them after the click and close them before going on.
 */
#include "ReportsFixture.h"

#include "models/CashRules.h"
#include "providers/CashClosingListModel.h"
#include "screens/cashier/CashClosingReceiptDialog.h"
#include "screens/cashier/CashClosingTab.h"
#include "screens/cashier/CustomRangeDialog.h"
#include "screens/cashier/ReportsScreen.h"
#include "support/TestRegistry.h"
#include "widgets/MessageBar.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

using namespace Reports;

namespace {

// A label that is not found gives a "<missing name>" text instead of a null access, so a renamed
// object shows up as a readable comparison failure and not as a crash.
QString textOf(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// Gives null when no button has that object name. The names are thus a contract with the screens:
// renaming a button there means renaming it here as well.
QPushButton* button(QWidget* root, const QString& name)
{
    return root->findChild<QPushButton*>(name);
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// slot of the same name without the suffix, which then runs once per row, so the two names must
// stay paired.
class CashClosingScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void todayShowsTheFixtureBuckets();
    void shortageIsSavedAndReceiptFollows();
    void unreadableCountIsRefused_data();
    void unreadableCountIsRefused();
    void doubleClickSavesOnce();
    void sameMinuteGetsAnotherCode();
    void presetsAndCustomRange();
    void periodChangesTheFigures();
    void paymentWriteUpdatesTheOpenScreen();
    void receiptDialogWithoutProperty();
    void receiptFitsItsDialog_data();
    void receiptFitsItsDialog();
    void printPanelOpensWithoutBlocking();
    void headerPrintsTheGeneralReport();
    void historyModel();
};

void CashClosingScreenTest::todayShowsTheFixtureBuckets()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    // The preset is checked in three places: the period held by the screen, the checked chip and
    // the label of the period button. They have to agree from the first show, before any click.
    QCOMPARE(screen->period().preset, QStringLiteral("today"));
    QVERIFY(button(screen, QStringLiteral("preset_today"))->isChecked());
    QCOMPARE(button(screen, QStringLiteral("periodButton"))->text(), QStringLiteral("10 marzo 2027  ▾"));
    auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"));
    QCOMPARE(tabs->currentIndex(), 0);
    // The tab titles read with their ampersand (a single one would be taken as a shortcut mark).
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
    QVERIFY(bar);
    QStringList titles;
    for (int i = 0; i < bar->childCount(); ++i) {
        // Qt's accessible tab bar also counts its two scroll buttons as children. The role filter
        // keeps them out of the list of titles.
        if (bar->child(i)->role() == QAccessible::PageTab)
            titles << bar->child(i)->text(QAccessible::Name);
    }
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping;
    // without them the commas of the list would split into further macro arguments.
    QCOMPARE(titles, (QStringList{QStringLiteral("Arqueo & Cierre de Caja"), QStringLiteral("Ocupación & RevPAR"),
                                  QStringLiteral("Ventas & Facturación"), QStringLiteral("Huéspedes & Demografía")}));

    QCOMPARE(textOf(screen, QStringLiteral("bannerTitle")), QStringLiteral("Turno en Curso · Arqueo X en Tiempo Real"));
    QCOMPARE(textOf(screen, QStringLiteral("bannerText")),
             QStringLiteral("Total de pagos capturados para 10 marzo 2027: 6 transacciones registradas."));
    // The total joins both currencies in dollars. At 42.5 bolívares per dollar, 4,250 + 850 +
    // 1,275 = 6,375 Bs. is $150, and with $110 in cash and $50 by Zelle that makes $310.
    QCOMPARE(textOf(screen, QStringLiteral("bannerTotal")), QStringLiteral("$310.00"));
    QCOMPARE(textOf(screen, QStringLiteral("receiptsChip")), QStringLiteral("6 Recibos"));
    QCOMPARE(textOf(screen, QStringLiteral("cash_usd")), QStringLiteral("$110.00"));
    QCOMPARE(textOf(screen, QStringLiteral("cash_ves")), QStringLiteral("Bs. 0.00"));
    QCOMPARE(textOf(screen, QStringLiteral("zelle_usd")), QStringLiteral("$50.00"));
    QCOMPARE(textOf(screen, QStringLiteral("pagomovil_ves")), QStringLiteral("Bs. 4,250.00"));
    QCOMPARE(textOf(screen, QStringLiteral("pos_ves")), QStringLiteral("Bs. 850.00"));
    QCOMPARE(textOf(screen, QStringLiteral("transfer_ves")), QStringLiteral("Bs. 1,275.00"));
    QCOMPARE(textOf(screen, QStringLiteral("systemTotal")), QStringLiteral("$310.00"));
    // Default counts: 0.00 against $110 is a shortage, nothing against Bs. 0 balances.
    QCOMPARE(textOf(screen, QStringLiteral("countedUsdBadge")), QStringLiteral("-$110.00"));
    QCOMPARE(textOf(screen, QStringLiteral("countedVesBadge")), QStringLiteral("Cuadrado"));
    QCOMPARE(textOf(screen, QStringLiteral("historyCount")), QStringLiteral("0 cierres registrados"));
    QVERIFY(screen->findChild<QLabel*>(QStringLiteral("historyEmpty"))->isVisible());
}

void CashClosingScreenTest::shortageIsSavedAndReceiptFollows()
{
    World world;
    PrintedDocuments printed;
    // The sink takes the finished documents, so the print click further down can be checked by
    // name and content without a print panel.
    auto* screen = world.show<ReportsScreen>(printed.sink());
    auto* counted = screen->findChild<QLineEdit*>(QStringLiteral("countedUsdField"));
    counted->clear();
    // Typed key by key, to show that the badge follows the field while it is being edited. Against
    // $110 of cash in the system, 105 gives -$5.00, and going on to 105.01 gives -$4.99.
    QTest::keyClicks(counted, QStringLiteral("105"));
    QCOMPARE(textOf(screen, QStringLiteral("countedUsdBadge")), QStringLiteral("-$5.00"));
    QTest::keyClicks(counted, QStringLiteral(".01"));
    QCOMPARE(textOf(screen, QStringLiteral("countedUsdBadge")), QStringLiteral("-$4.99"));
    counted->setText(QStringLiteral("105"));
    // The blanks around the note are deliberate: the saved closing and the receipt are both
    // expected to hold the trimmed text.
    screen->findChild<QPlainTextEdit*>(QStringLiteral("closingNotesField"))->setPlainText(QStringLiteral("  Vuelto  "));

    QTest::mouseClick(button(screen, QStringLiteral("saveClosingButton")), Qt::LeftButton);
    auto* receipt = openDialog<CashClosingReceiptDialog>();
    QVERIFY(receipt);
    // The receipt hangs from the main window and not from the reports screen inside it.
    QCOMPARE(receipt->parentWidget(), world.window.get());

    QCOMPARE(world.store->cashClosings().size(), 1);
    // A copy of the stored closing, also used below to build the expected clipboard text, so the
    // copy button is measured against the same rule and the same data.
    const CashClosing saved = world.store->cashClosings().first();
    QCOMPARE(saved.closingCode, QStringLiteral("CIE-20270310-1030"));
    // The sign is counted minus expected: 105 - 110 = -5, so a shortage is negative. Only cash
    // enters the difference; the $310 system total covers all methods.
    QCOMPARE(saved.differenceUsd, -5.0);
    QCOMPARE(saved.physicalCashUsd, 105.0);
    QCOMPARE(saved.systemTotalUsd, 310.0);
    QCOMPARE(saved.systemTransferVes, 1275.0);
    QCOMPARE(saved.shiftName, QStringLiteral("Turno Principal / Cierre General"));
    QCOMPARE(saved.closingDate, QStringLiteral("2027-03-10 10:30"));
    QCOMPARE(saved.notes.value_or(QString()), QStringLiteral("Vuelto"));
    QCOMPARE(MessageBar::currentText(world.window.get()),
             QStringLiteral("Cierre de Caja CIE-20270310-1030 guardado exitosamente."));

    // The receipt.
    QCOMPARE(textOf(receipt, QStringLiteral("usdBadge")), QStringLiteral("FALTANTE (-$5.00)"));
    QCOMPARE(textOf(receipt, QStringLiteral("vesBadge")), QStringLiteral("CUADRADO (0.00)"));
    QCOMPARE(textOf(receipt, QStringLiteral("propertyName")), QStringLiteral("Tavelo Brisolta"));
    QCOMPARE(textOf(receipt, QStringLiteral("taxId")), QStringLiteral("RIF: J-41258736-2"));
    QCOMPARE(textOf(receipt, QStringLiteral("codePill")), QStringLiteral("CIE-20270310-1030"));
    QCOMPARE(textOf(receipt, QStringLiteral("notesText")), QStringLiteral("Vuelto"));
    QTest::mouseClick(button(receipt, QStringLiteral("copyButton")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), CashRules::receiptText(saved, world.store->property()));
    QCOMPARE(MessageBar::currentText(world.window.get()), QStringLiteral("Comprobante copiado al portapapeles."));

    QTest::mouseClick(button(receipt, QStringLiteral("printButton")), Qt::LeftButton);
    QCOMPARE(printed.documents.size(), std::size_t(1));
    QCOMPARE(printed.documents[0].first, QStringLiteral("Comprobante_CIE-20270310-1030.pdf"));
    // Comparing the returned string, instead of testing a flag, makes a failure print what the
    // helper reported about the page.
    QCOMPARE(PdfText::notOneA4Page(printed.documents[0].second), QString());
    const QString text = PdfText::text(printed.documents[0].second);
    // The literals are UTF-8 bytes, hence fromUtf8 for the accented words. The same pointer serves
    // as the failure message, so the missing text is named.
    for (const char* expected : {"Tavelo Brisolta", "CIE-20270310-1030", "USD Efectivo", "VES Efectivo", "Zelle (USD)",
                                 "Pago Móvil (VES)", "Punto de Venta (VES)", "Transferencias Bancarias (VES)",
                                 "-$5.00 (Faltante)", "Generado por Velmora Cloud PMS · Sistema de Gestión Hotelera"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(receipt->isVisible()); // printing and copying leave it open

    QTest::mouseClick(button(receipt, QStringLiteral("acceptButton")), Qt::LeftButton);
    // Closing finishes through the event loop, so the check retries. The history is read only
    // after no modal dialog is left.
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The history follows the closing list; the form keeps its texts.
    QCOMPARE(textOf(screen, QStringLiteral("historyCount")), QStringLiteral("1 cierres registrados"));
    auto* history = screen->findChild<QListView*>(QStringLiteral("closingHistory"));
    QVERIFY(history->isVisible());
    // The history writes the sign after the dollar mark, "$-5.00", while the badges put it in
    // front, "-$5.00". Both forms are expected as they stand.
    QCOMPARE(history->model()->index(0, 0).data(CashClosingListModel::DifferenceRole).toString(),
             QStringLiteral("Dif: $-5.00"));
    QCOMPARE(counted->text(), QStringLiteral("105"));

    // Each line opens its receipt.
    history->activated(history->model()->index(0, 0));
    auto* again = openDialog<CashClosingReceiptDialog>();
    QVERIFY(again);
    QCOMPARE(textOf(again, QStringLiteral("codePill")), QStringLiteral("CIE-20270310-1030"));
    again->reject();
}

void CashClosingScreenTest::unreadableCountIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Qt Test turns a plain string literal streamed into a row into a QString, which is why these
    // match the QString columns. The first row has the point and comma swapped from the form the
    // screen itself shows, such as 4,250.00.
    QTest::newRow("decimal comma") << "countedUsdField" << "1.250,00";
    QTest::newRow("letters in bolivars") << "countedVesField" << "abc";
}

void CashClosingScreenTest::unreadableCountIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    World world;
    auto* screen = world.show<ReportsScreen>();
    auto* edit = screen->findChild<QLineEdit*>(field);
    edit->setText(text);
    QTest::mouseClick(button(screen, QStringLiteral("saveClosingButton")), Qt::LeftButton);
    // Pending work is let through before the checks; otherwise a write still on its way could be
    // missed and the test would pass too early.
    Ops::drain();
    QVERIFY(world.store->cashClosings().isEmpty());
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM cash_closings")), 0);
    QVERIFY(MessageBar::currentText(world.window.get()).contains(QStringLiteral("no es un número válido")));
    // A refused count stays in the field as typed, so the cashier can correct it. No receipt may
    // open either.
    QCOMPARE(edit->text(), text);
    QVERIFY(!QApplication::activeModalWidget());
}

void CashClosingScreenTest::doubleClickSavesOnce()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    auto* save = button(screen, QStringLiteral("saveClosingButton"));
    // The clicks follow one another before the test turns to the receipt, so later ones reach the
    // button while the first save may still be running. The count is taken from the table itself,
    // after draining, so a second row would be seen even if the screen showed one receipt.
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseDClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(openDialog<CashClosingReceiptDialog>());
    Ops::drain();
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM cash_closings")), 1);
}

void CashClosingScreenTest::sameMinuteGetsAnotherCode()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(button(screen, QStringLiteral("saveClosingButton")), Qt::LeftButton);
        auto* receipt = openDialog<CashClosingReceiptDialog>();
        QVERIFY(receipt);
        // The first receipt must be gone before the second save: it is modal and would keep the
        // click from the screen beneath.
        receipt->accept();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QCOMPARE(world.store->cashClosings().size(), 2);
    QStringList codes;
    for (const CashClosing& closing : world.store->cashClosings())
        codes << closing.closingCode;
    // Sorting makes the comparison independent of the order in which the store lists closings. The
    // plain code is a prefix of the one ending in -2, so it comes first.
    codes.sort();
    QCOMPARE(codes, (QStringList{QStringLiteral("CIE-20270310-1030"), QStringLiteral("CIE-20270310-1030-2")}));
}

void CashClosingScreenTest::presetsAndCustomRange()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    auto* period = button(screen, QStringLiteral("periodButton"));

    QTest::mouseClick(button(screen, QStringLiteral("preset_yesterday")), Qt::LeftButton);
    QCOMPARE(period->text(), QStringLiteral("09 marzo 2027  ▾"));
    QVERIFY(button(screen, QStringLiteral("preset_yesterday"))->isChecked());
    QVERIFY(!button(screen, QStringLiteral("preset_today"))->isChecked());
    QCOMPARE(textOf(screen, QStringLiteral("bannerTitle")), QStringLiteral("Auditoría de Caja · Período Seleccionado"));

    QTest::mouseClick(button(screen, QStringLiteral("preset_week")), Qt::LeftButton);
    // The week is the last seven days with today included, 4 to 10 March, not a calendar week. The
    // month below runs from its first day up to today, not to the 31st.
    QCOMPARE(period->text(), QStringLiteral("04/03/2027 al 10/03/2027  ▾"));
    QTest::mouseClick(button(screen, QStringLiteral("preset_month")), Qt::LeftButton);
    QCOMPARE(period->text(), QStringLiteral("01/03/2027 al 10/03/2027  ▾"));

    // Cancelling the picker keeps period and preset.
    QTest::mouseClick(period, Qt::LeftButton);
    auto* picker = openDialog<CustomRangeDialog>();
    QVERIFY(picker);
    auto* from = picker->findChild<QCalendarWidget*>(QStringLiteral("rangeFrom"));
    auto* to = picker->findChild<QCalendarWidget*>(QStringLiteral("rangeTo"));
    QCOMPARE(from->minimumDate(), QDate(2024, 1, 1));
    // The latest day offered is 365 days after 10 March 2027. That lands on 9 March, not 10,
    // because 29 February 2028 lies in between.
    QCOMPARE(from->maximumDate(), QDate(2028, 3, 9));
    // The picker opens on the period in use, here the month preset starting on 1 March.
    QCOMPARE(from->selectedDate(), QDate(2027, 3, 1));
    picker->reject();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(screen->period().preset, QStringLiteral("month"));

    // A one-day custom range: long label, no chip selected.
    QTest::mouseClick(period, Qt::LeftButton);
    picker = openDialog<CustomRangeDialog>();
    QVERIFY(picker);
    // The second picker is a new dialog, so its calendars are looked up again; the earlier
    // pointers belong to the one that was cancelled.
    from = picker->findChild<QCalendarWidget*>(QStringLiteral("rangeFrom"));
    to = picker->findChild<QCalendarWidget*>(QStringLiteral("rangeTo"));
    from->setSelectedDate(QDate(2027, 3, 5));
    to->setSelectedDate(QDate(2027, 3, 2)); // before the start: refused by the calendar
    // Asking for 2 March leaves the end on the start day, 5 March. The range is then a single day,
    // which is why the button shows the long date and not the "al" form.
    QCOMPARE(picker->end(), QDate(2027, 3, 5));
    picker->accept();
    QTRY_COMPARE(screen->period().preset, QStringLiteral("custom"));
    QCOMPARE(period->text(), QStringLiteral("05 marzo 2027  ▾"));
    // With no chip checked, the period button itself carries the selected mark.
    QCOMPARE(period->property("selected").toBool(), true);
    for (const char* key : {"today", "yesterday", "week", "month"})
        QVERIFY(!button(screen, QStringLiteral("preset_") + QLatin1String(key))->isChecked());
}

void CashClosingScreenTest::periodChangesTheFigures()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    QTest::mouseClick(button(screen, QStringLiteral("preset_yesterday")), Qt::LeftButton);
    QCOMPARE(textOf(screen, QStringLiteral("bannerTotal")), QStringLiteral("$0.00"));
    // Yesterday has no payments, so the default count of 0.00 meets an expected 0.00 and balances,
    // where the same count was $110 short for today.
    QCOMPARE(textOf(screen, QStringLiteral("countedUsdBadge")), QStringLiteral("Cuadrado"));

    // Saving over yesterday: opening date yesterday, closing date the moment of saving.
    QTest::mouseClick(button(screen, QStringLiteral("saveClosingButton")), Qt::LeftButton);
    auto* receipt = openDialog<CashClosingReceiptDialog>();
    QVERIFY(receipt);
    receipt->accept();
    const CashClosing saved = world.store->cashClosings().first();
    QCOMPARE(saved.openingDate, QStringLiteral("2027-03-09"));
    QCOMPARE(saved.closingDate, QStringLiteral("2027-03-10 10:30"));
    QCOMPARE(saved.systemTotalUsd, 0.0);
    QVERIFY(saved.isBalanced());
    QCOMPARE(screen->period().preset, QStringLiteral("yesterday")); // saving keeps the period
}

void CashClosingScreenTest::paymentWriteUpdatesTheOpenScreen()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    auto* counted = screen->findChild<QLineEdit*>(QStringLiteral("countedUsdField"));
    counted->setText(QStringLiteral("110"));
    PaymentEntry entry;
    entry.reservationId = Ops::seededStay(*world.store).id;
    entry.method = QStringLiteral("Zelle");
    // A Zelle payment raises its own figure from $50 to $75 and the total from $310 to $335, but
    // leaves expected cash at $110. The typed 110 therefore still balances.
    entry.amountUsd = 25;
    entry.amountOriginal = 25;
    entry.currency = QStringLiteral("USD");
    entry.exchangeRate = 42.5;
    syncAwait(world.store->addPayment(entry));
    // Only the first comparison retries, since the screen may refresh after the write has
    // returned. Once the Zelle figure has moved, the total and the badge are expected to be up to
    // date as well.
    QTRY_COMPARE(textOf(screen, QStringLiteral("zelle_usd")), QStringLiteral("$75.00"));
    QCOMPARE(textOf(screen, QStringLiteral("bannerTotal")), QStringLiteral("$335.00"));
    QCOMPARE(counted->text(), QStringLiteral("110"));
    QCOMPARE(textOf(screen, QStringLiteral("countedUsdBadge")), QStringLiteral("Cuadrado"));
}

void CashClosingScreenTest::receiptDialogWithoutProperty()
{
    World world(false);
    CashClosing closing;
    closing.closingCode = QStringLiteral("CIE-1");
    // One cent is enough to count as a surplus; the badge allows no tolerance at that size.
    closing.differenceUsd = 0.01;
    closing.differenceVes = -1234.5;
    closing.notes = QStringLiteral("   ");
    // The call returns a task while the dialog is still open. The test keeps it to check at the
    // end that closing the dialog completes it.
    auto task = CashClosingReceiptDialog::show(world.window.get(), closing, std::nullopt);
    auto* receipt = openDialog<CashClosingReceiptDialog>();
    QVERIFY(receipt);
    // With no property given, the receipt falls back to a fixed name in capitals and leaves out
    // the tax label. Notes made only of blanks create no notes label at all.
    QCOMPARE(textOf(receipt, QStringLiteral("propertyName")), QStringLiteral("TAVELO BRISOLTA"));
    QVERIFY(!receipt->findChild<QLabel*>(QStringLiteral("taxId")));
    QVERIFY(!receipt->findChild<QLabel*>(QStringLiteral("notesText")));
    QCOMPARE(textOf(receipt, QStringLiteral("usdBadge")), QStringLiteral("SOBRANTE (+$0.01)"));
    // The badge prints bolívares without a thousands separator, 1234.50, unlike the screen's
    // cards, which group them as in 4,250.00.
    QCOMPARE(textOf(receipt, QStringLiteral("vesBadge")), QStringLiteral("FALTANTE (-Bs. 1234.50)"));
    // A button that shows only an icon must carry an accessible name, or a screen reader would
    // have nothing to read.
    for (QPushButton* each : receipt->findChildren<QPushButton*>())
        QVERIFY(!each->text().isEmpty() || !each->accessibleName().isEmpty());
    QTest::mouseClick(button(receipt, QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_VERIFY(task.isReady());
}

void CashClosingScreenTest::receiptFitsItsDialog_data()
{
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<double>("bolivars");
    QTest::addColumn<QString>("notes");
    QTest::newRow("usual closing") << "Administrador" << 4250.0 << "";
    QTest::newRow("long names, large sums, notes")
        << "María Fernanda Rodríguez de la Santísima Trinidad Villalobos" << 123456789.12
        << "Se contó dos veces el efectivo en bolívares; faltan billetes de 100 en la gaveta del turno de noche.";
}

// In a 1280 x 800 window the receipt scrolls only up and down: nothing of it lies past the
// dialog's right edge, and the signature lines come into view when scrolled to.
void CashClosingScreenTest::receiptFitsItsDialog()
{
    QFETCH(QString, cashier);
    QFETCH(double, bolivars);
    QFETCH(QString, notes);
    World world(false);
    CashClosing closing;
    closing.closingCode = QStringLiteral("CIE-20270310-1030");
    closing.shiftName = QStringLiteral("Cierre del turno de noche");
    closing.closingDate = QStringLiteral("2027-03-10 10:30");
    closing.userName = cashier;
    closing.systemCashVes = bolivars;
    closing.physicalCashVes = bolivars - 788.62;
    // The differences are set by hand to agree with the counts: in the usual row 4,250 - 788.62
    // leaves 3,461.38 counted, and in dollars 10,234.50 - 12,345.67 = -2,111.17.
    closing.differenceVes = -788.62;
    closing.systemTotalUsd = 12345.67;
    closing.physicalCashUsd = 10234.5;
    closing.differenceUsd = -2111.17;
    if (!notes.isEmpty())
        closing.notes = notes;
    auto task = CashClosingReceiptDialog::show(world.window.get(), closing, world.store->property());
    auto* receipt = openDialog<CashClosingReceiptDialog>();
    QVERIFY(receipt);
    // Sizes are measured only once the window is exposed; before that the layout may not have been
    // applied.
    QVERIFY(QTest::qWaitForWindowExposed(receipt));
    QVERIFY(receipt->height() <= 800);
    auto* scroll = receipt->findChild<QScrollArea*>();
    QWidget* body = scroll->widget();
    // The body must be no wider than the viewport, or sideways scrolling would be needed. It
    // retries because the width can still settle after exposure.
    QTRY_VERIFY(body->width() <= scroll->viewport()->width());
    for (QLabel* shown : body->findChildren<QLabel*>()) {
        // Labels hidden within the body have no meaningful place in the layout, so they are passed
        // over.
        if (!shown->isVisibleTo(body))
            continue;
        const QRect onBody(shown->mapTo(body, QPoint(0, 0)), shown->size());
        // QRect::right() is the last column inside the rectangle, x + width - 1, so a label ending
        // flush with the body still passes the strict comparison.
        QVERIFY2(onBody.right() < body->width(), qPrintable(shown->text()));
        // Each text has the room it needs, on one line or wrapped.
        if (shown->wordWrap())
            QVERIFY2(shown->heightForWidth(shown->width()) <= shown->height(), qPrintable(shown->text()));
        else
            QVERIFY2(shown->width() >= shown->sizeHint().width(), qPrintable(shown->text()));
    }
    const QList<QFrame*> rules = body->findChildren<QFrame*>(QStringLiteral("signatureRule"));
    QCOMPARE(rules.size(), 2);
    for (QFrame* rule : rules) {
        // The rule is scrolled to first, and only then is its position taken relative to the
        // viewport, since scrolling moves it. The whole rule has to lie inside, not just a part.
        scroll->ensureWidgetVisible(rule);
        const QRect inView(rule->mapTo(scroll->viewport(), QPoint(0, 0)), rule->size());
        QVERIFY(rule->width() > 0);
        QVERIFY2(scroll->viewport()->rect().contains(inView), "signature line out of view");
    }
    QTest::mouseClick(button(receipt, QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_VERIFY(task.isReady());
}

void CashClosingScreenTest::printPanelOpensWithoutBlocking()
{
    World world(false);
    CashClosing closing;
    closing.closingCode = QStringLiteral("CIE-20270310-1030");
    // No sink is passed here, so the print button opens the real print panel.
    auto task = CashClosingReceiptDialog::show(world.window.get(), closing, world.store->property());
    auto* receipt = openDialog<CashClosingReceiptDialog>();
    QVERIFY(receipt);
    QTest::mouseClick(button(receipt, QStringLiteral("printButton")), Qt::LeftButton);
    // The click came back: the panel is open, not running its own loop.
    QPrintDialog* panel = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The list of top-level widgets can also hold hidden ones, so a panel counts only if it is
        // visible.
        if (auto* candidate = qobject_cast<QPrintDialog*>(widget); candidate && candidate->isVisible())
            panel = candidate;
    }
    QVERIFY(panel);
    QVERIFY(panel->isModal());
    QCOMPARE(panel->printer()->docName(), QStringLiteral("Comprobante_CIE-20270310-1030.pdf"));
    QVERIFY(receipt->isVisible());
    // The panel is closed before the receipt because it lies on top of it as a modal dialog.
    panel->reject();
    receipt->accept();
    QTRY_VERIFY(task.isReady());
}

void CashClosingScreenTest::headerPrintsTheGeneralReport()
{
    World world;
    PrintedDocuments printed;
    auto* screen = world.show<ReportsScreen>(printed.sink());
    QTest::mouseClick(button(screen, QStringLiteral("printReportButton")), Qt::LeftButton);
    QCOMPARE(printed.documents.size(), std::size_t(1));
    QCOMPARE(printed.documents[0].first, QStringLiteral("Reporte_20270310.pdf"));
    const QString text = PdfText::text(printed.documents[0].second);
    QVERIFY(text.contains(QStringLiteral("ARQUEO Y CIERRE DE CAJA")));
    QVERIFY(text.contains(QStringLiteral("Período: 10 marzo 2027")));
    // The printed method figures equal the tab's.
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Transferencias Bancarias")),
             QStringLiteral("Transferencias Bancarias (VES) - ") + textOf(screen, QStringLiteral("transfer_ves")));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Efectivo USD")),
             QStringLiteral("Efectivo USD ") + textOf(screen, QStringLiteral("cash_usd")) + QStringLiteral(" -"));
}

void CashClosingScreenTest::historyModel()
{
    World world(false);
    CashClosingListModel model(*world.store);
    // The tester is attached while the model is empty, so it also checks the signals the model
    // sends when the saved closing arrives.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    CashClosing closing;
    closing.id = QStringLiteral("c-1");
    closing.closingCode = QStringLiteral("CIE-20270310-0900");
    closing.openingDate = QStringLiteral("2027-03-10");
    closing.closingDate = QStringLiteral("2027-03-10 09:00");
    closing.createdAt = QStringLiteral("2027-03-10T09:00:00.000");
    closing.differenceVes = 3; // only bolívars off
    syncAwait(world.store->saveCashClosing(closing));
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex index = model.index(0, 0);
    // Balance needs both currencies to match: 3 bolívares off make the closing unbalanced although
    // the dollar difference reads $0.00.
    QCOMPARE(index.data(CashClosingListModel::BalancedRole).toBool(), false);
    QCOMPARE(index.data(CashClosingListModel::DifferenceRole).toString(), QStringLiteral("Dif: $0.00"));
    QCOMPARE(index.data(CashClosingListModel::DetailRole).toString(),
             QStringLiteral("Fecha: 2027-03-10 09:00  ·  Cajero: Administrador"));
    QCOMPARE(index.data(CashClosingListModel::TotalRole).toString(), QStringLiteral("$0.00"));
}

// Q_OBJECT in a .cpp file needs the generated moc source included after the class declaration;
// without it the class's meta-object would be undefined when linking.
TAVELO_TEST(CashClosingScreenTest)
#include "CashClosingScreenTest.moc"
