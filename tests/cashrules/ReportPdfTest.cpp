/*
 * Renders cash closing receipts and general reports to PDF bytes, extracts their text and compares
 * it with the wording, amounts and labels a reader of the page would see. The receipt cases start
 * from the short closing of the cash fixture and change a field or two; the report cases fill a
 * GeneralReport by hand from a map of named figures. PdfText does the reading: one helper checks
 * for a single A4 page, one returns the whole text, and one picks out a line by a fragment of it.
 * The cases share no state, so they can run in whatever order.
 */
#include "CashFixture.h"
#include "PdfText.h"

#include "core/printing/ReportPdfService.h"
#include "support/TestRegistry.h"

#include <QRawFont>
#include <QTest>

namespace {

// The name and address carry accents on purpose: they come back intact only if the font and the
// text encoding in the PDF both handle them.
Property sampleProperty()
{
    Property property;
    property.name = QStringLiteral("Posada Añil");
    property.taxId = QStringLiteral("J-41258736-2");
    property.address = QStringLiteral("Calle Bolívar, Río Caribe");
    return property;
}

// The amounts agree with each other at 42.5 bolívares to the dollar: 110 + 50 = 160 in dollars,
// 4,250 + 850 + 1,275 = 6,375 in bolívares, which is 150 dollars, so 310 in all and 310 × 42.5 =
// 13,175. Change one figure and the totals no longer match the rows, although nothing here adds
// them up.
QVariantMap fixtureFigures()
{
    return {
        {QStringLiteral("total_usd"), 310.0},     {QStringLiteral("total_ves"), 13175.0},
        {QStringLiteral("cash_usd"), 110.0},      {QStringLiteral("cash_ves"), 0.0},
        {QStringLiteral("zelle_usd"), 50.0},      {QStringLiteral("pagomovil_ves"), 4250.0},
        {QStringLiteral("pos_ves"), 850.0},       {QStringLiteral("transfer_ves"), 1275.0},
        {QStringLiteral("transactions_count"), 6}, {QStringLiteral("occupancy_rate"), 100.0 / 7.0},
    };
}

} // namespace

// Qt Test runs the private slots as test cases. A slot whose name ends in _data is not a case
// itself: it fills the table of rows for the slot with the same name without the suffix.
class ReportPdfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fontCarriesTheDocumentsCharacters();
    void receiptHoldsTheClosing();
    void receiptWithoutProperty();
    void receiptDifferenceCells_data();
    void receiptDifferenceCells();
    void longNotesStayOnOnePage();
    void generalReportHoldsTheFigures();
    void generalReportOfAnEmptyPeriod();
    void fileNames_data();
    void fileNames();
};

void ReportPdfTest::fontCarriesTheDocumentsCharacters()
{
    for (const bool bold : {false, true}) {
        // A QRawFont is one physical face and does no fallback, while drawing with a QFont may
        // quietly borrow a missing glyph from another family. Asking the raw font shows that the
        // chosen face holds the characters itself, in regular and in bold.
        const QRawFont raw = QRawFont::fromFont(ReportPdfService::documentFont(10, bold));
        QVERIFY(raw.isValid());
        for (const char32_t c : {U'•', U'·', U'Ó', U'í', U'ñ', U'É', U'$'})
            QVERIFY2(raw.supportsCharacter(c), qPrintable(raw.familyName()));
    }
}

void ReportPdfTest::receiptHoldsTheClosing()
{
    CashClosing closing = CashFixture::shortClosing();
    // Notes are set here because the notes heading is among the texts expected below;
    // receiptWithoutProperty checks that the heading is left out when the fixture's closing is
    // used as it comes.
    closing.notes = QStringLiteral("Faltan 5 dólares del cambio");
    const QByteArray pdf = ReportPdfService::cashClosingReceiptPdf(closing, sampleProperty());
    // The helper answers with a text that is empty when the page is as wanted, so comparing with
    // an empty string prints the answer when the case fails.
    QCOMPARE(PdfText::notOneA4Page(pdf), QString());
    const QString text = PdfText::text(pdf);
    for (const char* expected :
         {"Posada Añil", "RIF: J-41258736-2", "Calle Bolívar, Río Caribe", "CIERRE DE CAJA OFICIAL",
          "CIE-20261214-1805", "Turno Principal / Cierre General", "Ana Pérez", "2026-12-14 18:05", "CON DIFERENCIA",
          "1. INGRESOS REGISTRADOS EN SISTEMA", "2. CONCILIACIÓN Y ARQUEO FÍSICO DE GAVETA", "Observaciones:",
          "Faltan 5 dólares del cambio", "Firma Cajero(a)", "Auditoría / Gerencia", "Firma y Sello de Supervisión",
          "Generado por Velmora Cloud PMS · Sistema de Gestión Hotelera"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // The rows are compared as whole lines, not with contains, so an amount printed beside the
    // wrong label fails. A method that took no money still gets its row, with Bs. 0.00.
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("USD Efectivo")), QStringLiteral("USD Efectivo $110.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("VES Efectivo")), QStringLiteral("VES Efectivo Bs. 0.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Zelle (USD)")), QStringLiteral("Zelle (USD) $50.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Pago Móvil (VES)")),
             QStringLiteral("Pago Móvil (VES) Bs. 4,250.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Punto de Venta (VES)")),
             QStringLiteral("Punto de Venta (VES) Bs. 850.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Transferencias Bancarias")),
             QStringLiteral("Transferencias Bancarias (VES) Bs. 1,275.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("TOTAL EQUIVALENTE")),
             QStringLiteral("TOTAL EQUIVALENTE SISTEMA $310.00"));
    // The columns run system, counted, difference: 105 - 110 = -5, with the minus sign ahead of
    // the dollar sign. The word in brackets follows the sign of the difference.
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Dólares (USD)")),
             QStringLiteral("Dólares (USD) $110.00 $105.00 -$5.00 (Faltante)"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Bolívares (VES)")),
             QStringLiteral("Bolívares (VES) Bs. 0.00 Bs. 0.00 Bs. 0.00 (Cuadrado)"));
}

void ReportPdfTest::receiptWithoutProperty()
{
    // Without a property the heading falls back to a built-in name, and the tax line goes away
    // altogether instead of being printed with nothing after its label.
    const QString text = PdfText::text(ReportPdfService::cashClosingReceiptPdf(CashFixture::shortClosing(), std::nullopt));
    QVERIFY(text.contains(QStringLiteral("TAVELO BRISOLTA")));
    QVERIFY(!text.contains(QStringLiteral("RIF:")));
    QVERIFY(!text.contains(QStringLiteral("Observaciones:")));
}

void ReportPdfTest::receiptDifferenceCells_data()
{
    QTest::addColumn<double>("difference");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("state");

    // The word in the row and the status of the whole closing follow different rules. One cent
    // still reads as balanced in the row, yet the closing is marked as having a difference; only
    // the 0.0 row gives the balanced status.
    QTest::newRow("one cent") << 0.01 << "$0.01 (Cuadrado)" << "CON DIFERENCIA";
    QTest::newRow("shortage of 25") << -25.0 << "-$25.00 (Faltante)" << "CON DIFERENCIA";
    QTest::newRow("surplus") << 1234.5 << "$1,234.50 (Sobrante)" << "CON DIFERENCIA";
    QTest::newRow("balanced") << 0.0 << "$0.00 (Cuadrado)" << "CUADRADO";
}

void ReportPdfTest::receiptDifferenceCells()
{
    QFETCH(double, difference);
    QFETCH(QString, cell);
    QFETCH(QString, state);
    CashClosing closing = CashFixture::shortClosing();
    // Only the stored difference changes; the system and counted amounts stay at 110 and 105. The
    // row for -25 therefore also shows that the receipt prints the stored difference and does not
    // work it out again, which would give -5.
    closing.differenceUsd = difference;
    const QString text = PdfText::text(ReportPdfService::cashClosingReceiptPdf(closing, sampleProperty()));
    QVERIFY2(PdfText::lineWith(text, QStringLiteral("Dólares (USD)")).endsWith(cell), qPrintable(text));
    // The search is case sensitive, so the "(Cuadrado)" of a currency row cannot stand in for the
    // "CUADRADO" of the status.
    QVERIFY(text.contains(state));
    if (state == QLatin1String("CUADRADO"))
        QVERIFY(!text.contains(QStringLiteral("CON DIFERENCIA")));
}

void ReportPdfTest::longNotesStayOnOnePage()
{
    CashClosing closing = CashFixture::shortClosing();
    QStringList words;
    // The 3000 numbered words come to nearly 47,000 characters, far more than a page can hold, so
    // the notes have to be cut.
    for (int i = 0; i < 3000; ++i)
        words << QStringLiteral("observación%1").arg(i);
    closing.notes = words.join(QLatin1Char(' '));
    const QByteArray pdf = ReportPdfService::cashClosingReceiptPdf(closing, sampleProperty());
    QCOMPARE(PdfText::notOneA4Page(pdf), QString());
    const QString text = PdfText::text(pdf);
    // No other word has a number starting with 0, so this match proves that the notes are kept
    // from their beginning and cut at the end.
    QVERIFY(text.contains(QStringLiteral("observación0")));
    // The foot of the page is still there, below the cut notes.
    QVERIFY(text.contains(QStringLiteral("Firma Cajero(a)")));
    QVERIFY(text.contains(QStringLiteral("Generado por Velmora Cloud PMS")));
}

void ReportPdfTest::generalReportHoldsTheFigures()
{
    ReportPdfService::GeneralReport report;
    report.data = fixtureFigures();
    report.periodLabel = QStringLiteral("14 diciembre 2026");
    report.property = sampleProperty();
    report.title = QStringLiteral("Ocupación y Métricas Hoteleras");
    // The moment of issue is passed in, not read from the clock, which keeps the printed date the
    // same on each run.
    report.issuedAt = QDateTime(QDate(2026, 12, 14), QTime(18, 7));
    const QByteArray pdf = ReportPdfService::generalReportPdf(report);
    QCOMPARE(PdfText::notOneA4Page(pdf), QString());
    const QString text = PdfText::text(pdf);
    // Some of these texts are derived. The title is printed in capitals, accents included; 100 / 7
    // = 14.2857 is rounded to 14.3%; IVA is 16% of the 310 total, 49.60. IGTF is 3% of the 110 in
    // dollar cash, 3.30; with the 50 from Zelle in the base it would be 4.80.
    for (const char* expected :
         {"Posada Añil", "RIF: J-41258736-2", "Período: 14 diciembre 2026", "OCUPACIÓN Y MÉTRICAS HOTELERAS",
          "Fecha Emisión: 14/12/2026 18:07", "Total Ventas", "$310.00", "Equivalente VES", "Bs. 13,175.00", "14.3%",
          "Transacciones", "RESUMEN DE PAGOS Y FACTURACIÓN EN EL PERÍODO", "ESTIMACIÓN FISCAL Y TRIBUTARIA",
          "IVA Estimado (16%):", "$49.60", "IGTF Estimado en Divisas (3%):", "$3.30", "Elaborado por",
          "Recepción / Caja", "Gerencia / Auditoría", "Firma y Sello de Validación",
          "Reporte Oficial generado con Velmora Cloud PMS"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(!text.contains(QStringLiteral("Río Caribe"))); // no address on the general report
    // Each payment method fills the column of its own currency and puts a dash in the other. A
    // dash means the currency does not apply, while a zero amount is written out, as in the
    // bolívar cash row.
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Efectivo USD")), QStringLiteral("Efectivo USD $110.00 -"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Efectivo Bolívares")),
             QStringLiteral("Efectivo Bolívares (VES) - Bs. 0.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Zelle (USD Digital)")),
             QStringLiteral("Zelle (USD Digital) $50.00 -"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Pago Móvil")), QStringLiteral("Pago Móvil (VES) - Bs. 4,250.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Punto de Venta / POS")),
             QStringLiteral("Punto de Venta / POS (VES) - Bs. 850.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Transferencias Bancarias")),
             QStringLiteral("Transferencias Bancarias (VES) - Bs. 1,275.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("TOTAL GENERAL")),
             QStringLiteral("TOTAL GENERAL DEL PERÍODO $310.00 Bs. 13,175.00"));

    // The tax estimate names and applies the configured IVA.
    report.ivaPercent = 15.5;
    const QString configured = PdfText::text(ReportPdfService::generalReportPdf(report));
    QVERIFY(configured.contains(QStringLiteral("IVA Estimado (15.5%):")));
    QVERIFY(configured.contains(QStringLiteral("$48.05")));
    QVERIFY(!configured.contains(QStringLiteral("16%")));
}

void ReportPdfTest::generalReportOfAnEmptyPeriod()
{
    ReportPdfService::GeneralReport report;
    // Most keys are left out on purpose: a missing figure has to print as zero, not as a blank or
    // an error, including the occupancy rate and the bolívar total.
    report.data = {{QStringLiteral("total_usd"), 0.0}, {QStringLiteral("transactions_count"), 0}};
    report.periodLabel = QStringLiteral("14 diciembre 2026");
    report.title = QStringLiteral("Arqueo y Cierre de Caja");
    report.issuedAt = QDateTime(QDate(2026, 12, 14), QTime(18, 7));
    const QString text = PdfText::text(ReportPdfService::generalReportPdf(report));
    QVERIFY(text.contains(QStringLiteral("TAVELO BRISOLTA")));
    QVERIFY(!text.contains(QStringLiteral("RIF:")));
    QVERIFY(text.contains(QStringLiteral("0.0%")));
    QVERIFY(text.contains(QStringLiteral("ARQUEO Y CIERRE DE CAJA")));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("TOTAL GENERAL")),
             QStringLiteral("TOTAL GENERAL DEL PERÍODO $0.00 Bs. 0.00"));
    QCOMPARE(PdfText::lineWith(text, QStringLiteral("Zelle (USD Digital)")),
             QStringLiteral("Zelle (USD Digital) $0.00 -"));
    // Total Ventas, the two dollar rows, the total row, IVA and IGTF.
    QCOMPARE(text.count(QStringLiteral("$0.00")), 6);
}

void ReportPdfTest::fileNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    // The code becomes part of a file name, so only plain letters, digits, hyphens and underscores
    // are seen to survive. Dots, slashes and blanks go, which turns "../../etc/x y" into "etcxy",
    // and an accented letter is dropped, not replaced by its plain form.
    QTest::newRow("code") << "CIE-20261214-1805" << "Comprobante_CIE-20261214-1805.pdf";
    QTest::newRow("repeat in the minute") << "CIE-20261214-1805-2" << "Comprobante_CIE-20261214-1805-2.pdf";
    QTest::newRow("path parts dropped") << "../../etc/x y" << "Comprobante_etcxy.pdf";
    QTest::newRow("accents dropped") << "CIÉ_1" << "Comprobante_CI_1.pdf";
}

void ReportPdfTest::fileNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(ReportPdfService::receiptFileName(code), name);
    QCOMPARE(ReportPdfService::reportFileName(QDate(2026, 12, 14)), QStringLiteral("Reporte_20261214.pdf"));
}

// The Q_OBJECT class is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the class definition.
TAVELO_TEST(ReportPdfTest)
#include "ReportPdfTest.moc"
