/*
 * Checks the figures that the cash book and the report tabs show, print and expose to assistive
 * technology. Each test builds a World, opens a screen on its store, finds widgets by object name
 * or type and compares their texts with exact amounts. Where the data has to differ, a test
 * changes the database directly and reloads the store, or saves through the store and waits for
 * the screen to follow. Printed documents are caught by a sink and read back as PDF text. The
 * expected amounts hang together, so a change to the seed's payments or rate touches many of them.
 */
#include "ReportsFixture.h"

#include "models/ReportFigures.h"
#include "providers/PaymentListModel.h"
#include "screens/cashier/PaymentDelegate.h"
#include "screens/cashier/PaymentReceiptDialog.h"
#include "screens/cashier/PaymentsScreen.h"
#include "screens/cashier/ReportsScreen.h"
#include "support/TestRegistry.h"
#include "widgets/ElidedLabel.h"
#include "widgets/StatCard.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAccessible>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

using namespace Reports;

namespace {

// A label that does not exist gives "<missing name>" instead of a null access, so the failed
// comparison itself tells which object name was not found.
QString textOf(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

QStringList texts(QWidget* root, const QString& name)
{
    QStringList result;
    for (QLabel* label : root->findChildren<QLabel*>(name))
        result << label->text();
    return result;
}

// "title=value|subtitle" of each card of a tab, in layout order.
QStringList cards(QWidget* tab)
{
    // An entry is the figure and the line under it, such as "$310.00|6 cobros (10 marzo 2027)";
    // the title is not part of it. Sorting by x relies on the cards standing side by side in a
    // page that has been laid out.
    QList<StatCard*> found = tab->findChildren<StatCard*>();
    std::sort(found.begin(), found.end(), [](StatCard* a, StatCard* b) { return a->x() < b->x(); });
    QStringList result;
    for (StatCard* card : found)
        result << card->valueLabel()->text() + QLatin1Char('|') + card->subtitleLabel()->text();
    return result;
}

// The name must be the tab page's object name; findChild() gives null for an unknown one.
QWidget* tab(ReportsScreen* screen, const char* name)
{
    return screen->findChild<QWidget*>(QLatin1String(name));
}

} // namespace

class CashBookAndTabsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cashBookTotalsAndChips();
    void cashBookReceiptAndPrint();
    void cashBookWithoutPayments();
    void paymentModel();
    void salesTabForToday();
    void salesTabUsesTheConfiguredIva();
    void salesCardsShowTheWholeFigure_data();
    void salesCardsShowTheWholeFigure();
    void salesCardsOnTheAccessibilityTree();
    void occupancyTabOnTheSeed();
    void guestsTab();
    void guestsTabOnTheAccessibilityTree();
    void printActionTitleFollowsTheTab_data();
    void printActionTitleFollowsTheTab();
};

void CashBookAndTabsTest::cashBookTotalsAndChips()
{
    World world;
    auto* screen = world.show<PaymentsScreen>();
    // The second line is the first at the seed's rate: 1309.00 x 42.5 = 55632.50.
    QCOMPARE(textOf(screen, QStringLiteral("grandTotal")), QStringLiteral("$1309.00"));
    QCOMPARE(textOf(screen, QStringLiteral("grandTotalApprox")), QStringLiteral("Aprox: Bs. 55632.50 (Tasa 42.5)"));
    const QStringList chips = texts(screen, QStringLiteral("methodChip"));
    // Seven payments make six chips because payments of one method are added up. USD Efectivo has
    // two: the $999.00 of the first row and another $100.00, together $1099.00. Its bolívares are
    // rounded to whole ones, 1099 x 42.5 = 46707.5 shown as 46708.
    QCOMPARE(chips.size(), 6);
    // The newest payment's method comes first.
    QCOMPARE(chips.first(), QStringLiteral("USD Efectivo: $1099.00 · Bs. 46708"));
    QVERIFY(chips.contains(QStringLiteral("Zelle: $50.00 · Bs. 2125")));
    auto* list = screen->findChild<QAbstractItemView*>(QStringLiteral("paymentList"));
    QVERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(), 7);
    QVERIFY(!screen->findChild<QLabel*>(QStringLiteral("noPayments"))->isVisible());
}

// Opens a receipt in both ways, by keyboard on the first row and by the button on the Zelle row,
// then prints the second one. The printed document lands in the sink, where its name and its PDF
// text can be checked.
void CashBookAndTabsTest::cashBookReceiptAndPrint()
{
    World world;
    PrintedDocuments printed;
    auto* screen = world.show<PaymentsScreen>(printed.sink());
    auto* list = screen->findChild<QAbstractItemView*>(QStringLiteral("paymentList"));
    int zelleRow = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data(PaymentListModel::MethodRole).toString() == QLatin1String("Zelle"))
            zelleRow = row;
    }
    QVERIFY(zelleRow >= 0);
    const QModelIndex index = list->model()->index(zelleRow, 0);
    // The click further down goes to a point in the viewport, so the row has to lie within it.
    list->scrollTo(index);
    // Enter on a row opens its receipt, as a double click does.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    auto* first = openDialog<PaymentReceiptDialog>();
    QVERIFY(first);
    QCOMPARE(textOf(first, QStringLiteral("receiptValue0")), QStringLiteral("USD Efectivo (USD)"));
    first->reject();
    // The first dialog must be gone before the next click; otherwise openDialog() could find it
    // again and the window behind it would still be blocked.
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The row's button.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      PaymentDelegate::buttonRect(list->visualRect(index)).center());
    auto* receipt = openDialog<PaymentReceiptDialog>();
    QVERIFY(receipt);
    QCOMPARE(receipt->parentWidget(), world.window.get());
    QCOMPARE(textOf(receipt, QStringLiteral("amountText")), QStringLiteral("$50.00 USD  ≈  Bs. 2125.00 VES"));
    QCOMPARE(textOf(receipt, QStringLiteral("receiptValue0")), QStringLiteral("Zelle (USD)"));
    QCOMPARE(textOf(receipt, QStringLiteral("receiptValue6")), QStringLiteral("ZL-204"));
    QCOMPARE(textOf(receipt, QStringLiteral("receiptValue8")), QStringLiteral("RES-2026-001"));
    QCOMPARE(textOf(receipt, QStringLiteral("receiptValue9")), QStringLiteral("Carolina Mendoza"));
    QVERIFY(textOf(receipt, QStringLiteral("receiptValue10")).startsWith(QStringLiteral("Hab. 101 (")));

    QTest::mouseClick(receipt->findChild<QPushButton*>(QStringLiteral("printReceiptButton")), Qt::LeftButton);
    QCOMPARE(printed.documents.size(), std::size_t(1));
    QVERIFY(printed.documents[0].first.startsWith(QStringLiteral("Recibo_")));
    const QByteArray pdf = printed.documents[0].second;
    QCOMPARE(PdfText::notOneA4Page(pdf), QString());
    const QString text = PdfText::text(pdf);
    // The whole line is compared, so the label and its value have to be printed on the same line.
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Forma de Pago Recibida:")),
             QStringLiteral("Forma de Pago Recibida: Zelle (USD)"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Número de Referencia:")),
             QStringLiteral("Número de Referencia: ZL-204"));
    QVERIFY(text.contains(QStringLiteral("$50.00 USD")));
    QVERIFY(text.contains(QStringLiteral("Tavelo Brisolta")));
    // Printing leaves the receipt open; the button below is what closes it.
    QVERIFY(receipt->isVisible());
    QTest::mouseClick(receipt->findChild<QPushButton*>(QStringLiteral("doneButton")), Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void CashBookAndTabsTest::cashBookWithoutPayments()
{
    World world(false);
    // The rows are deleted behind the store's back, so loadAll() has to run before the screen is
    // built. The total then falls to zero while the rate is still shown.
    Ops::exec(QStringLiteral("DELETE FROM payments"));
    syncAwait(world.store->loadAll());
    auto* screen = world.show<PaymentsScreen>();
    QCOMPARE(textOf(screen, QStringLiteral("grandTotal")), QStringLiteral("$0.00"));
    QCOMPARE(textOf(screen, QStringLiteral("grandTotalApprox")), QStringLiteral("Aprox: Bs. 0.00 (Tasa 42.5)"));
    QVERIFY(texts(screen, QStringLiteral("methodChip")).isEmpty());
    QVERIFY(screen->findChild<QLabel*>(QStringLiteral("noPayments"))->isVisible());
}

void CashBookAndTabsTest::paymentModel()
{
    World world;
    PaymentListModel model(*world.store);
    // The tester checks the model's structure as it is built and again whenever it signals a
    // change, so the payment added below also proves that the insertion is announced correctly.
    // Breaches are reported as test failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.index(0, 0).data(PaymentListModel::UsdRole).toString(), QStringLiteral("$999.00 USD"));
    PaymentEntry entry;
    entry.reservationId = Ops::seededStay(*world.store).id;
    entry.method = QStringLiteral("Zelle");
    entry.amountUsd = 5;
    entry.amountOriginal = 5;
    syncAwait(world.store->addPayment(entry));
    // The model is not told about the new payment here; it has to follow the store by itself,
    // which may take a turn of the event loop.
    QTRY_COMPARE(model.rowCount(), 8);
}

void CashBookAndTabsTest::salesTabForToday()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    QWidget* sales = tab(screen, "salesTab");
    // Six of the seven payments fall on this day: $1309.00 less the $999.00 one leaves $310.00.
    // The other cards follow from that: 310 x 42.5 = 13,175.00, 16% of 310 is 49.60, and 5.70 is
    // 3% of $190.00.
    QCOMPARE(cards(sales), (QStringList{"$310.00|6 cobros (10 marzo 2027)", "Bs. 13,175.00|Tasa BCV oficial aplicada",
                                        "$49.60|Débito fiscal preliminar", "$5.70|Contribución en pagos USD"}));
    QCOMPARE(sales->findChildren<QWidget*>(QStringLiteral("transactionRow")).size(), 6);
    QVERIFY(texts(sales, QStringLiteral("transactionTitle")).contains(QStringLiteral("Zelle  ·  Ref: ZL-204")));
    QVERIFY(texts(sales, QStringLiteral("transactionTitle")).contains(QStringLiteral("EUR Efectivo  ·  Ref: N/A")));

    // Behind another tab the new period is counted once the tab is shown.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("preset_yesterday")), Qt::LeftButton);
    screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentWidget(sales);
    // The cards must be right as soon as the tab is shown, so they are read once. The empty list's
    // line may come later and is polled.
    QCOMPARE(cards(sales).first(), QStringLiteral("$0.00|0 cobros (09 marzo 2027)"));
    QTRY_COMPARE(texts(sales, QStringLiteral("noPayments")), QStringList{QStringLiteral("No hay cobros registrados aún.")});
}

// The IVA card names and applies the configured IVA, and follows a save of it.
void CashBookAndTabsTest::salesTabUsesTheConfiguredIva()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    QWidget* sales = tab(screen, "salesTab");
    screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentWidget(sales);
    // Looks the card up anew on each call, and by the start of its title, because the rest of the
    // title changes with the configured percentage.
    const auto ivaCard = [sales]() -> StatCard* {
        for (StatCard* card : sales->findChildren<StatCard*>()) {
            if (card->titleLabel()->text().startsWith(QStringLiteral("IVA")))
                return card;
        }
        return nullptr;
    };
    QVERIFY(ivaCard());
    QCOMPARE(ivaCard()->titleLabel()->text(), QStringLiteral("IVA 16% Estimado"));

    // The saved "15.50" appears as 15.5%, without the trailing zero, and 310 x 0.155 = 48.05. The
    // title is polled; once it has changed, the figure must already match it.
    syncAwait(world.store->settings().saveSetting(QStringLiteral("invoice_tax_iva"), QStringLiteral("15.50")));
    QTRY_COMPARE(ivaCard()->titleLabel()->text(), QStringLiteral("IVA 15.5% Estimado"));
    QCOMPARE(ivaCard()->valueLabel()->text(), QStringLiteral("$48.05"));
}

// The flag whole tells whether the bolívar figure must fit its card. With $310.00 the rates give
// 13,175.00, then 158,827,157.70, and for the last row 992,000,000,000,000.00, which is meant to
// be too long.
void CashBookAndTabsTest::salesCardsShowTheWholeFigure_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("whole");
    QTest::newRow("usual rate") << 42.5 << true;
    QTest::newRow("high rate") << 512345.67 << true;
    QTest::newRow("beyond any rate") << 3.2e12 << false;
}

// Beside the 270-pixel sidebar of a 1280 x 800 window, every card's figure is shown whole and no
// card runs past the page; a figure of extreme length ends in an ellipsis and is shown whole in
// its tooltip and to assistive technology.
void CashBookAndTabsTest::salesCardsShowTheWholeFigure()
{
    QFETCH(double, rate);
    QFETCH(bool, whole);
    World world;
    // Written straight to the database, so the store needs the reload below before a screen can
    // show the new rate.
    Ops::exec(QStringLiteral("UPDATE properties SET exchange_rate = ?"), {rate});
    syncAwait(world.store->loadAll());
    // The screen is placed by hand instead of through world.show(), because the fixed 270 pixels
    // on its left take away the width that the sidebar would.
    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(270);
    auto* screen = new ReportsScreen(*world.store, central);
    row->addWidget(screen, 1);
    world.window->setCentralWidget(central);
    QWidget* sales = tab(screen, "salesTab");
    screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentWidget(sales);
    QTRY_VERIFY(sales->isVisible());

    StatCard* bolivarCard = nullptr;
    for (StatCard* card : sales->findChildren<StatCard*>()) {
        if (card->titleLabel()->text() == QStringLiteral("Equivalente en Bolívares"))
            bolivarCard = card;
    }
    QVERIFY(bolivarCard);
    QLabel* figure = bolivarCard->valueLabel();
    // text() keeps the full figure even when the label has no room for it, so it serves as the
    // reference for the accessible name and the tooltip.
    const QString bolivars = figure->text();
    QVERIFY2(bolivars.startsWith(QStringLiteral("Bs. ")), qPrintable(bolivars));

    auto* scroll = sales->findChild<QScrollArea*>();
    // A horizontal maximum of 0 means there is nothing to scroll sideways to. Each card's
    // rectangle is then moved into viewport coordinates and must lie wholly inside. The check is
    // polled, since the layout may need a few passes.
    const auto cardsInView = [&] {
        if (scroll->horizontalScrollBar()->maximum() != 0)
            return false;
        for (StatCard* card : sales->findChildren<StatCard*>()) {
            if (!scroll->viewport()->rect().contains(QRect(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size())))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(cardsInView());
    for (StatCard* card : sales->findChildren<StatCard*>()) {
        QLabel* value = card->valueLabel();
        // Compares the room in the label with the width of its full text. The result must equal
        // the expectation in both directions: true for the other cards in each row, and for the
        // bolívar card true at 42.5 but false at 3.2e12.
        const bool shownWhole = value->contentsRect().width() >= value->fontMetrics().horizontalAdvance(value->text());
        QVERIFY2(shownWhole == (card != bolivarCard || whole), qPrintable(value->text()));
    }

    QCOMPARE(QAccessible::queryAccessibleInterface(figure)->text(QAccessible::Name), bolivars);
    if (!whole) {
        // Sends the tooltip request directly to the label, so the test does not depend on the
        // mouse position or the hover delay. The tooltip is hidden afterwards so that it does not
        // outlive the check.
        const QPoint at = figure->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, figure->mapToGlobal(at));
        QApplication::sendEvent(figure, &help);
        QTRY_COMPARE(QToolTip::text(), bolivars);
        QToolTip::hideText();
    }
}

void CashBookAndTabsTest::occupancyTabOnTheSeed()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    QWidget* occupancy = tab(screen, "occupancyTab");
    const QStringList values = cards(occupancy);
    QCOMPARE(values.size(), 4);
    // One of seven rooms is 14.3%. The average of $285.00 comes from that single sold room, and
    // spread over all seven it gives 285 / 7 = $40.71.
    QCOMPARE(values[0], QStringLiteral("14.3%|1 de 7 habs. ocupadas"));
    QCOMPARE(values[1], QStringLiteral("$285.00|Ingreso promedio por hab. vendida"));
    QCOMPARE(values[2], QStringLiteral("$40.71|Ingreso por hab. disponible"));
    // These counts are taken from the same calculation and not written out, so this line checks
    // how the card presents them, not the counting itself.
    const ReportFigures::Occupancy seed = ReportFigures::occupancy(world.store->rooms(), {});
    QCOMPARE(values[3], QStringLiteral("%1|%2 en limpieza, %3 mant.")
                            .arg(seed.available)
                            .arg(seed.cleaning)
                            .arg(seed.maintenance));

    // One bar per room type, in the order of each type's first room.
    QStringList expected;
    for (const Room& room : world.store->rooms()) {
        if (!expected.contains(room.roomTypeName))
            expected << room.roomTypeName;
    }
    QStringList shown;
    for (QWidget* row : occupancy->findChildren<QWidget*>(QStringLiteral("roomTypeRow")))
        shown << row->findChild<QLabel*>(QStringLiteral("barName"))->text();
    QCOMPARE(shown, expected);
}

void CashBookAndTabsTest::guestsTab()
{
    World world;
    // Two blanks, not an empty value: a nationality made of spaces must be counted as "No
    // especificada". It also splits the two Venezolana guests, so each of the three bars stands at
    // 33.3%.
    Ops::exec(QStringLiteral("UPDATE guests SET nationality = '  ' WHERE document_number = '20987451'"));
    syncAwait(world.store->loadAll());
    auto* screen = world.show<ReportsScreen>();
    QWidget* guests = tab(screen, "guestsTab");
    // The register is counted on the pool.
    QTRY_COMPARE(cards(guests).value(0), QStringLiteral("3|Base de datos histórica"));
    const QStringList values = cards(guests);
    QCOMPARE(values[1], QStringLiteral("2|66.7% de la cartera"));
    QCOMPARE(values[2], QStringLiteral("1|Check-in en 10 marzo 2027"));
    QStringList rows;
    for (QWidget* row : guests->findChildren<QWidget*>(QStringLiteral("nationalityRow")))
        rows << row->findChild<QLabel*>(QStringLiteral("barName"))->text() + QLatin1Char('=') +
                    row->findChild<QLabel*>(QStringLiteral("barCount"))->text();
    // Guests are listed by last name: Carter, Guerrero, Mendoza.
    QCOMPARE(rows, (QStringList{"Estadounidense=1 huéspedes (33.3%)", "No especificada=1 huéspedes (33.3%)",
                                "Venezolana=1 huéspedes (33.3%)"}));
}

namespace {

// What assistive technology reaches under `face`: each shown, named node as "name" or
// "name: description", with " = n%" for a node that carries a value within a range.
void collectShown(QAccessibleInterface* face, QStringList& into)
{
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        // An invisible node is skipped together with all that lies beneath it.
        if (!child || child->state().invisible)
            continue;
        QString line = child->text(QAccessible::Name);
        const QString description = child->text(QAccessible::Description);
        if (!description.isEmpty())
            line += QStringLiteral(": ") + description;
        if (QAccessibleValueInterface* value = child->valueInterface(); value && !line.isEmpty()) {
            const double low = value->minimumValue().toDouble();
            const double span = value->maximumValue().toDouble() - low;
            // The value is given as its place within the range: 2 in a range of 0 to 3 makes
            // qRound(66.67) = 67%. An empty range is left out, as it would divide by zero.
            if (span > 0)
                line += QStringLiteral(" = %1%").arg(qRound(100 * (value->currentValue().toDouble() - low) / span));
        }
        // A node without a name or description adds no line, but its children are still visited,
        // so plain containers do not hide what they hold.
        if (!line.isEmpty())
            into << line;
        collectShown(child, into);
    }
}

} // namespace

// Waits for the nationality rows before reading the tree, because the tree is collected once and
// not polled. contains() matches whole lines, so the "3" has to be a node of its own and cannot be
// found inside a longer text.
void CashBookAndTabsTest::guestsTabOnTheAccessibilityTree()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"));
    tabs->setCurrentIndex(3);
    QWidget* guests = tab(screen, "guestsTab");
    QVERIFY(guests->isVisible());
    QTRY_VERIFY(!guests->findChildren<QWidget*>(QStringLiteral("nationalityRow")).isEmpty());
    QStringList shown;
    collectShown(QAccessible::queryAccessibleInterface(guests), shown);

    // Every card: its title, its figure and the line under it.
    for (const QString& line : {QStringLiteral("Huéspedes Registrados"), QStringLiteral("3"),
                                QStringLiteral("Base de datos histórica"), QStringLiteral("Huéspedes VIP"),
                                QStringLiteral("Reservas en Período")})
        QVERIFY2(shown.contains(line), qPrintable(line + QStringLiteral(" not in: ") + shown.join(u'|')));
    // Every bar of the histogram: the nationality, its count and the bar's share as its value.
    for (const QString& bar : {QStringLiteral("Venezolana: 2 huéspedes (66.7%) = 67%"),
                               QStringLiteral("Estadounidense: 1 huéspedes (33.3%) = 33%")})
        QVERIFY2(shown.contains(bar), qPrintable(bar + QStringLiteral(" not in: ") + shown.join(u'|')));
}

// Each card of the sales tab reads as its title with its figure and the line under it, and
// follows a change of its figures.
void CashBookAndTabsTest::salesCardsOnTheAccessibilityTree()
{
    World world;
    auto* screen = world.show<ReportsScreen>();
    QWidget* sales = tab(screen, "salesTab");
    screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentWidget(sales);
    QTRY_VERIFY(sales->isVisible());
    // Walks the tree again on each call, so the polling at the end sees the text after the save
    // and not an earlier copy.
    const auto shown = [sales] {
        QStringList lines;
        collectShown(QAccessible::queryAccessibleInterface(sales), lines);
        return lines;
    };
    for (const QString& card : {QStringLiteral("Facturación Total (USD): $310.00, 6 cobros (10 marzo 2027)"),
                                QStringLiteral("Equivalente en Bolívares: Bs. 13,175.00, Tasa BCV oficial aplicada"),
                                QStringLiteral("IVA 16% Estimado: $49.60, Débito fiscal preliminar"),
                                QStringLiteral("IGTF 3% Divisas: $5.70, Contribución en pagos USD")})
        QVERIFY2(shown().contains(card), qPrintable(card + QStringLiteral(" not in: ") + shown().join(u'|')));
    // The role tells assistive technology that the card is a group, which fits its title, figure
    // and subtitle being read as one line.
    for (StatCard* card : sales->findChildren<StatCard*>())
        QCOMPARE(QAccessible::queryAccessibleInterface(card)->role(), QAccessible::Grouping);

    syncAwait(world.store->settings().saveSetting(QStringLiteral("invoice_tax_iva"), QStringLiteral("15.50")));
    const QString changed = QStringLiteral("IVA 15.5% Estimado: $48.05, Débito fiscal preliminar");
    QTRY_VERIFY2(shown().contains(changed), qPrintable(shown().join(u'|')));
}

// The indexes follow the order of the tabs on the screen, so moving a tab means changing them
// here. A plain literal streamed into a row is stored as a QString, which fits the pill column.
void CashBookAndTabsTest::printActionTitleFollowsTheTab_data()
{
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<QString>("pill");
    QTest::newRow("cash") << 0 << "ARQUEO Y CIERRE DE CAJA";
    QTest::newRow("occupancy") << 1 << "OCUPACIÓN Y MÉTRICAS HOTELERAS";
    QTest::newRow("sales") << 2 << "VENTAS Y FACTURACIÓN FISCAL";
    QTest::newRow("guests") << 3 << "HUÉSPEDES Y DEMOGRAFÍA";
}

// Selects a tab, prints and looks for that tab's heading in the one document produced. The figures
// checked after it are the same in each row, since the choice of tab changes the heading and not
// the content.
void CashBookAndTabsTest::printActionTitleFollowsTheTab()
{
    QFETCH(int, tabIndex);
    QFETCH(QString, pill);
    World world;
    PrintedDocuments printed;
    auto* screen = world.show<ReportsScreen>(printed.sink());
    screen->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentIndex(tabIndex);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("printReportButton")), Qt::LeftButton);
    QCOMPARE(printed.documents.size(), std::size_t(1));
    const QString text = PdfText::text(printed.documents[0].second);
    QVERIFY2(text.contains(pill), qPrintable(text));
    // The same content on every tab.
    QVERIFY(text.contains(QStringLiteral("14.3%")));
    // The printed total must agree with the sales tab for the same day: $310.00 at 42.5 is Bs.
    // 13,175.00.
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("TOTAL GENERAL")),
             QStringLiteral("TOTAL GENERAL DEL PERÍODO $310.00 Bs. 13,175.00"));
    QVERIFY(text.contains(QStringLiteral("$49.60")));
    QVERIFY(text.contains(QStringLiteral("$3.30")));
}

TAVELO_TEST(CashBookAndTabsTest)
#include "CashBookAndTabsTest.moc"
