/*
 * Draws three one-page A4 documents (a cash closing's receipt, a period's report and a payment's
 * receipt) and turns painted pages into PDF bytes. A painting routine sets the page on the device,
 * opens a Canvas on it and works downwards with a running `y`; helpers return either the height
 * they used or the `y` where the next part starts. Tables are built as rows of cells first and
 * then drawn by the Canvas, while footers are placed from the bottom edge. pdfFrom() lends a
 * routine a PDF writer over memory.
 */
#include "core/printing/ReportPdfService.h"

#include "models/CashRules.h"
#include "models/MoneyText.h"
#include "models/ReportFigures.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

namespace {

// A4 portrait in points and the margin on every side.
constexpr qreal kPageWidth = 595.28;
// A4 is 297 millimetres high: 297 / 25.4 * 72 = 841.89 points. It has to agree with the page size
// set in prepareDevice().
constexpr qreal kPageHeight = 841.89;
constexpr qreal kMargin = 32.0;
// 595.28 - 64 = 531.28 points. Column fractions, figure boxes and signature blocks are worked out
// from this width, so a new margin moves them together.
constexpr qreal kContentWidth = kPageWidth - 2 * kMargin;
constexpr qreal kCellPadding = 6.0;

// The printed documents' own colours (paper, not the screen theme).
namespace Ink {
const QColor text(0x21, 0x21, 0x21);
const QColor grey(0x61, 0x61, 0x61);
const QColor darkGrey(0x42, 0x42, 0x42);
const QColor divider(0xE0, 0xE0, 0xE0);
const QColor cellBorder(0xBD, 0xBD, 0xBD);
const QColor headerRow(0xEE, 0xEE, 0xEE);
const QColor totalRow(0xD6, 0xD6, 0xD6);
const QColor balanced(0x2E, 0x7D, 0x32);
const QColor unbalanced(0xC6, 0x28, 0x28);
const QColor amberPill(0xFF, 0xB3, 0x00);
const QColor blueGreyPill(0x54, 0x6E, 0x7A);
const QColor orange(0xE6, 0x51, 0x00);
const QColor kpiGreen(0x2E, 0x7D, 0x32);
const QColor kpiBlue(0x15, 0x65, 0xC0);
const QColor kpiAmber(0xF5, 0x7F, 0x17);
const QColor kpiPurple(0x6A, 0x1B, 0x9A);
const QColor white(0xFF, 0xFF, 0xFF);
} // namespace Ink

// One table cell. Cells are built by position (text, right alignment, bold, size, colour), so
// reordering the fields would change the tables, and a colour can only be given after a size.
struct Cell {
    QString text;
    bool rightAligned = false;
    bool bold = false;
    qreal size = 10.0;
    QColor color = Ink::text;
};

// The kind decides the fill and, for headers, the weight: Header is light grey and bold whatever
// its cells say, Total is a darker grey but bold only where a cell asks for it, and Body has no
// fill.
enum class RowKind { Header, Body, Total };

struct TableRow {
    std::vector<Cell> cells;
    RowKind kind = RowKind::Body;
};

// Paints in points from the page's top-left corner, whatever the device's resolution.
class Canvas {
public:
    // Painting starts here and ends when the Canvas is destroyed, since it owns the painter. The
    // page therefore has to be set on the device beforehand, and the device must outlive the
    // Canvas.
    explicit Canvas(QPagedPaintDevice& device) : m_painter(&device)
    {
        m_dpi = device.logicalDpiY();
        // At 72 dots per inch, as pdfFrom() sets, a unit is already a point and the scale is 1. At
        // 600 it is 8.33, so 10 points cover 83.3 dots.
        const qreal scale = m_dpi / 72.0;
        m_painter.scale(scale, scale);
        m_painter.setRenderHint(QPainter::Antialiasing);
    }

    QPainter& painter() { return m_painter; }

    // At 600 dpi a request for 12 points becomes a 1.44-point font, which the device sizes at 1.44
    // * 600 / 72 = 12 units. The painter's scale of 8.33 then brings it to 100 dots, which is 12
    // points on paper.
    QFont font(qreal points, bool bold = false) const
    {
        // The painter already scales points to device units, so the font is sized in points
        // of a 72-dpi device.
        return ReportPdfService::documentFont(points * 72.0 / m_dpi, bold);
    }

    // Measured against the painter's device, because metrics taken without one would follow the
    // screen's resolution. With the reduced size from font() the result comes out in points, ready
    // to be added to a `y`.
    qreal lineHeight(qreal points, bool bold = false)
    {
        return QFontMetricsF(font(points, bold), m_painter.device()).height();
    }

    qreal textWidth(const QString& text, qreal points, bool bold = false)
    {
        return QFontMetricsF(font(points, bold), m_painter.device()).horizontalAdvance(text);
    }

    // One line of text in `rect`; answers the line height.
    qreal text(const QRectF& rect, const QString& text, qreal points, bool bold, const QColor& color,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
    {
        m_painter.setFont(font(points, bold));
        m_painter.setPen(color);
        // QPainter cuts a text at the rectangle unless Qt::TextDontClip is given. Callers thus
        // pass heights with room to spare, such as 20 for an 11-point line, and move `y` on by the
        // returned line height, not by the rectangle's.
        m_painter.drawText(rect, int(align | Qt::TextSingleLine), text);
        return lineHeight(points, bold);
    }

    // Wrapped text inside `width`, at most `maxHeight` tall (the rest is left out); answers
    // the height used.
    qreal paragraph(qreal x, qreal y, qreal width, qreal maxHeight, const QString& text, qreal points,
                    const QColor& color)
    {
        const QFont f = font(points);
        QTextLayout layout(text, f, m_painter.device());
        QTextOption option;
        // Breaks between words, and inside a word only if it is too wide for a line by itself, so
        // a long unbroken string stays within the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        int fitting = 0;
        layout.beginLayout();
        // Lines are laid out until one would pass `maxHeight`. With 30 points of room and lines of
        // 12, the first two fit (24) and the third (36) stops the loop, so 24 is returned. With no
        // room the first line already stops it and nothing is drawn.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (height + line.height() > maxHeight)
                break;
            line.setPosition(QPointF(0, height));
            height += line.height();
            ++fitting;
        }
        layout.endLayout();
        m_painter.setPen(color);
        // The line that didn't fit also exists in the layout, so drawing goes by the count of
        // fitting lines and not by lineCount().
        for (int i = 0; i < fitting; ++i)
            layout.lineAt(i).draw(&m_painter, QPointF(x, y));
        return height;
    }

    void hline(qreal x, qreal y, qreal width, const QColor& color, qreal thickness)
    {
        m_painter.setPen(QPen(color, thickness));
        m_painter.drawLine(QPointF(x, y), QPointF(x + width, y));
    }

    // A pill with `text`, right edge at `right`; answers its height.
    qreal pill(qreal right, qreal y, const QString& text, qreal points, const QColor& fill, const QColor& color)
    {
        const qreal width = textWidth(text, points, true) + 20;
        const qreal height = lineHeight(points, true) + 8;
        const QRectF rect(right - width, y, width, height);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(fill);
        m_painter.drawRoundedRect(rect, height / 2, height / 2);
        // Leaves the brush empty again: the amount box of the payment receipt sets only a pen and
        // would otherwise be filled with the pill's colour.
        m_painter.setBrush(Qt::NoBrush);
        this->text(rect, text, points, true, color, Qt::AlignCenter);
        return height;
    }

    // A box with rounded corners, a thin light-grey border and 8 points inside: a grey
    // label over a bold value.
    void figureBox(const QRectF& rect, const QString& label, qreal labelPoints, const QString& value,
                   qreal valuePoints, const QColor& valueColor)
    {
        m_painter.setPen(QPen(Ink::divider, 0.8));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRoundedRect(rect, 6, 6);
        const QRectF inner = rect.adjusted(8, 8, -8, -8);
        // The value starts 3 points under the label, so the box must be as tall as
        // figureBoxHeight() says for the same two sizes, or the value is cut at the inner edge.
        const qreal labelHeight = text(inner, label, labelPoints, false, Ink::grey);
        text(inner.adjusted(0, labelHeight + 3, 0, 0), value, valuePoints, true, valueColor);
    }

    // Mirrors figureBox() from top to bottom: padding, label, gap, bold value, padding. A gap or
    // padding changed there has to be changed here too.
    qreal figureBoxHeight(qreal labelPoints, qreal valuePoints)
    {
        return 8 + lineHeight(labelPoints) + 3 + lineHeight(valuePoints, true) + 8;
    }

    // A table across the content width; `widths` are fractions of it. Answers its height.
    qreal table(qreal y, const std::vector<qreal>& widths, const std::vector<TableRow>& rows)
    {
        // `top` moves from row to row while `y` keeps the start, so their difference at the end is
        // the height. `widths` needs at least as many entries as the longest row has cells, and
        // they should add up to 1 to reach the right margin.
        qreal top = y;
        for (const TableRow& row : rows) {
            // A row is as tall as its tallest cell: in a total row the 11-point amount sets the
            // height and the 10-point label is centred in it. Header cells are measured in bold,
            // as they are drawn.
            qreal rowHeight = 0;
            for (const Cell& cell : row.cells)
                rowHeight = std::max(rowHeight, lineHeight(cell.size, cell.bold || row.kind == RowKind::Header));
            rowHeight += 2 * kCellPadding;
            qreal x = kMargin;
            for (std::size_t i = 0; i < row.cells.size(); ++i) {
                const Cell& cell = row.cells[i];
                const qreal width = widths[i] * kContentWidth;
                const QRectF rect(x, top, width, rowHeight);
                // The fill comes before the border, as it would otherwise cover the inner half of
                // the border lines.
                if (row.kind != RowKind::Body)
                    m_painter.fillRect(rect, row.kind == RowKind::Header ? Ink::headerRow : Ink::totalRow);
                m_painter.setPen(QPen(Ink::cellBorder, 0.5));
                m_painter.setBrush(Qt::NoBrush);
                m_painter.drawRect(rect);
                const Qt::Alignment align =
                    (cell.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
                text(rect.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding), cell.text, cell.size,
                     cell.bold || row.kind == RowKind::Header, cell.color, align);
                x += width;
            }
            top += rowHeight;
        }
        return top - y;
    }

    // The signature row and the footer line at the foot of the page; answers the top of the
    // signature row (what lies above must end there).
    qreal footer(const QString& leftName, const QString& leftCaption, const QString& rightName,
                 const QString& rightCaption, const QString& footerLine)
    {
        const qreal footerHeight = lineHeight(8);
        const qreal footerTop = kPageHeight - kMargin - footerHeight;
        text(QRectF(kMargin, footerTop, kContentWidth, footerHeight), footerLine, 8, false, Ink::grey,
             Qt::AlignHCenter | Qt::AlignTop);
        const qreal signatureHeight = 1 + 4 + lineHeight(10, true) + lineHeight(9);
        const qreal signatureTop = footerTop - 12 - signatureHeight;
        constexpr qreal lineWidth = 180;
        // The free width is split into three equal gaps: (531.28 - 360) / 3 = 57.09. The rules
        // start at 89.09 and 326.19, and the second ends at 506.19, one gap before the right
        // margin.
        const qreal gap = (kContentWidth - 2 * lineWidth) / 3;
        const std::array<std::pair<QString, QString>, 2> blocks = {std::pair{leftName, leftCaption},
                                                                  std::pair{rightName, rightCaption}};
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const qreal x = kMargin + gap + qreal(i) * (lineWidth + gap);
            // Half a point down, so that the 1-point rule, which is centred on its position, fills
            // exactly the first point of the block.
            hline(x, signatureTop + 0.5, lineWidth, Ink::text, 1);
            qreal y = signatureTop + 1 + 4;
            // The block is as wide as its rule; captions may run wider and stay centred on it.
            const QRectF column(x - gap / 2, y, lineWidth + gap, 100);
            y += text(column, blocks[i].first, 10, true, Ink::text, Qt::AlignHCenter | Qt::AlignTop);
            text(QRectF(column.x(), y, column.width(), 100), blocks[i].second, 9, false, Ink::grey,
                 Qt::AlignHCenter | Qt::AlignTop);
        }
        return signatureTop;
    }

private:
    QPainter m_painter;
    qreal m_dpi = 72;
};

// Has to run before a Canvas is opened, because a layout set while a page is being painted doesn't
// apply to that page. The device's margins are zero since the drawing keeps its own kMargin;
// margins here would shift the origin and add to it.
void prepareDevice(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
}

QString propertyName(const std::optional<Property>& property)
{
    return property ? property->name : QStringLiteral("TAVELO BRISOLTA");
}

// A value that can't be converted to a number gives 0 as well, so the report then prints a zero
// amount.
double number(const QVariantMap& data, const char* key)
{
    return data.value(QLatin1String(key), 0.0).toDouble();
}

// Only letters, digits, "-" and "_" of a text that goes into a file name.
QString safeFilePart(const QString& text)
{
    // The plain ASCII ranges leave out accented letters, which QChar::isLetter would accept. "Caja
    // Ñ-01/a" becomes "Caja-01a", and a text without a permitted character becomes empty.
    QString safe;
    for (const QChar c : text) {
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (letter || digit || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe.append(c);
    }
    return safe;
}

} // namespace

QFont ReportPdfService::documentFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // No shaping: ligatures ("fi") would leave the words unsearchable in the PDF's text.
    font.setStyleHint(QFont::Helvetica, QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString ReportPdfService::receiptFileName(const QString& closingCode)
{
    // Codes that differ only in dropped characters share a name: "A/1" and "A1" both give
    // "Comprobante_A1.pdf".
    return QStringLiteral("Comprobante_") + safeFilePart(closingCode) + QStringLiteral(".pdf");
}

QString ReportPdfService::paymentReceiptFileName(const Payment& payment)
{
    return QStringLiteral("Recibo_") + safeFilePart(payment.id) + QStringLiteral(".pdf");
}

QString ReportPdfService::reportFileName(const QDate& date)
{
    return QStringLiteral("Reporte_") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

namespace {

// The receipt's header: identity at the left, the document's pill and code at the right, centred
// together, and a rule under them. Returns where what follows starts.
qreal paintReceiptHeader(Canvas& canvas, qreal y, const CashClosing& closing, const std::optional<Property>& property)
{
    const qreal left = kMargin;
    const qreal right = kMargin + kContentWidth;
    // The left column's height is added up before anything is drawn, as centring needs it. The
    // conditions and font sizes here must match the lines painted below.
    qreal leftHeight = canvas.lineHeight(20, true);
    const bool showTaxId = property && !property->taxId.isEmpty();
    const bool showAddress = property && !property->address.isEmpty();
    if (showTaxId)
        leftHeight += canvas.lineHeight(10);
    if (showAddress)
        leftHeight += canvas.lineHeight(9);
    const qreal rightHeight = canvas.lineHeight(10, true) + 8 + 4 + canvas.lineHeight(13, true);
    const qreal rowHeight = std::max(leftHeight, rightHeight);
    // The taller column starts at `y` and the shorter one is moved down by half the difference:
    // with heights of 46 and 38 points, by 4.
    qreal ly = y + (rowHeight - leftHeight) / 2;
    const qreal halfWidth = kContentWidth * 0.6;
    ly += canvas.text(QRectF(left, ly, halfWidth, 40), propertyName(property), 20, true, Ink::text);
    if (showTaxId)
        ly += canvas.text(QRectF(left, ly, halfWidth, 20), QStringLiteral("RIF: ") + property->taxId, 10, false,
                          Ink::grey);
    if (showAddress)
        canvas.text(QRectF(left, ly, halfWidth, 20), property->address, 9, false, Ink::grey);
    qreal ry = y + (rowHeight - rightHeight) / 2;
    ry += canvas.pill(right, ry, QStringLiteral("CIERRE DE CAJA OFICIAL"), 10, Ink::amberPill, Ink::text) + 4;
    canvas.text(QRectF(right - 250, ry, 250, 30), closing.closingCode, 13, true, Ink::text, Qt::AlignRight);
    y += rowHeight + 12;
    canvas.hline(left, y, kContentWidth, Ink::divider, 0.8);
    return y + 8;
}

// Shift, cashier, date and state in two columns. Returns where what follows starts.
qreal paintReceiptDetails(Canvas& canvas, qreal y, const CashClosing& closing)
{
    const qreal left = kMargin;
    const qreal columnWidth = kContentWidth / 2;
    // Draws a grey label with its bold value below and returns the lower edge, so that calls can
    // be chained down a column. The value's box is 8 points narrower, which keeps a long text off
    // the next column.
    const auto labelled = [&](qreal x, qreal top, const QString& label, const QString& value, const QColor& color) {
        top += canvas.text(QRectF(x, top, columnWidth, 20), label, 10, false, Ink::grey);
        top += canvas.text(QRectF(x, top, columnWidth - 8, 20), value, 11, true, color);
        return top;
    };
    const bool balanced = closing.isBalanced();
    qreal cy = labelled(left, y, QStringLiteral("Turno / Concepto:"), closing.shiftName, Ink::text) + 6;
    cy = labelled(left, cy, QStringLiteral("Cajero / Responsable:"), closing.userName, Ink::text);
    qreal cy2 = labelled(left + columnWidth, y, QStringLiteral("Fecha de Cierre:"), closing.closingDate, Ink::text) + 6;
    cy2 = labelled(left + columnWidth, cy2, QStringLiteral("Estado del Cierre:"),
                   balanced ? QStringLiteral("CUADRADO") : QStringLiteral("CON DIFERENCIA"),
                   balanced ? Ink::balanced : Ink::unbalanced);
    return std::max(cy, cy2) + 16;
}

// What the system recorded, by method, and its dollar total.
std::vector<TableRow> systemRowsOf(const CashClosing& closing)
{
    const auto row2 = [](const QString& label, const QString& amount) {
        return TableRow{{Cell{label}, Cell{amount, true}}, RowKind::Body};
    };
    // The total is the closing's own dollar figure, not a sum of the rows above, which stand in
    // two currencies.
    return {
        TableRow{{Cell{QStringLiteral("Método de Cobro")}, Cell{QStringLiteral("Monto Capturado"), true}},
                 RowKind::Header},
        row2(QStringLiteral("USD Efectivo"), MoneyText::currencyUsd(closing.systemCashUsd)),
        row2(QStringLiteral("VES Efectivo"), MoneyText::currencyVes(closing.systemCashVes)),
        row2(QStringLiteral("Zelle (USD)"), MoneyText::currencyUsd(closing.systemZelleUsd)),
        row2(QStringLiteral("Pago Móvil (VES)"), MoneyText::currencyVes(closing.systemPagomovilVes)),
        row2(QStringLiteral("Punto de Venta (VES)"), MoneyText::currencyVes(closing.systemPosVes)),
        row2(QStringLiteral("Transferencias Bancarias (VES)"), MoneyText::currencyVes(closing.systemTransferVes)),
        TableRow{{Cell{QStringLiteral("TOTAL EQUIVALENTE SISTEMA"), false, true},
                  Cell{MoneyText::currencyUsd(closing.systemTotalUsd), true, true, 11}},
                 RowKind::Total},
    };
}

// The drawer's cash against the system's, by currency, with each difference's state.
std::vector<TableRow> drawerRowsOf(const CashClosing& closing)
{
    const auto differenceCell = [](double difference, const QString& amount) {
        // Less than one cent either way counts as balanced, so a rounding residue such as 0.004
        // stays green, while -0.01 turns red. Only the colour is decided here; the word comes from
        // CashRules::stateWord().
        const bool off = std::abs(difference) >= 0.01;
        return Cell{amount + QStringLiteral(" (") + CashRules::stateWord(difference) + QLatin1Char(')'), true, true,
                    10, off ? Ink::unbalanced : Ink::balanced};
    };
    return {
        TableRow{{Cell{QStringLiteral("Moneda")}, Cell{QStringLiteral("Sistema Teórico"), true},
                  Cell{QStringLiteral("Físico Contado"), true}, Cell{QStringLiteral("Diferencia"), true}},
                 RowKind::Header},
        TableRow{{Cell{QStringLiteral("Dólares (USD)")}, Cell{MoneyText::currencyUsd(closing.systemCashUsd), true},
                  Cell{MoneyText::currencyUsd(closing.physicalCashUsd), true},
                  differenceCell(closing.differenceUsd, MoneyText::currencyUsd(closing.differenceUsd))},
                 RowKind::Body},
        TableRow{{Cell{QStringLiteral("Bolívares (VES)")}, Cell{MoneyText::currencyVes(closing.systemCashVes), true},
                  Cell{MoneyText::currencyVes(closing.physicalCashVes), true},
                  differenceCell(closing.differenceVes, MoneyText::currencyVes(closing.differenceVes))},
                 RowKind::Body},
    };
}

} // namespace

void ReportPdfService::paintCashClosingReceipt(QPagedPaintDevice& device, const CashClosing& closing,
                                               const std::optional<Property>& property)
{
    prepareDevice(device);
    Canvas canvas(device);
    const qreal left = kMargin;
    qreal y = kMargin;
    y = paintReceiptHeader(canvas, y, closing, property);
    y = paintReceiptDetails(canvas, y, closing);

    // 1. System figures.
    y += canvas.text(QRectF(left, y, kContentWidth, 20), QStringLiteral("1. INGRESOS REGISTRADOS EN SISTEMA"), 11, true,
                     Ink::text);
    y += 6;
    y += canvas.table(y, {0.6, 0.4}, systemRowsOf(closing)) + 16;

    // 2. The drawer against the system.
    y += canvas.text(QRectF(left, y, kContentWidth, 20), QStringLiteral("2. CONCILIACIÓN Y ARQUEO FÍSICO DE GAVETA"),
                     11, true, Ink::text);
    y += 6;
    y += canvas.table(y, {0.22, 0.24, 0.24, 0.30}, drawerRowsOf(closing));

    const qreal signatureTop =
        canvas.footer(closing.userName, QStringLiteral("Firma Cajero(a)"), QStringLiteral("Auditoría / Gerencia"),
                      QStringLiteral("Firma y Sello de Supervisión"),
                      QStringLiteral("Generado por Velmora Cloud PMS · Sistema de Gestión Hotelera"));

    // Notes fill what is left above the signatures; a longer text is cut there.
    if (closing.notes && !closing.notes->trimmed().isEmpty()) {
        y += 12;
        y += canvas.text(QRectF(left, y, kContentWidth, 20), QStringLiteral("Observaciones:"), 10, true,
                         Ink::darkGrey);
        y += 2;
        // Keeps 16 points clear above the signatures. When the content already reaches past that,
        // the limit is 0 rather than negative, and paragraph() draws nothing.
        canvas.paragraph(left, y, kContentWidth, std::max<qreal>(0, signatureTop - 16 - y), *closing.notes, 9,
                         Ink::text);
    }
}

namespace {

// The report's header: identity and period at the left, title and issue time at the right, and a
// rule under them. Returns where what follows starts.
qreal paintReportHeader(Canvas& canvas, qreal y, const ReportPdfService::GeneralReport& report)
{
    const qreal left = kMargin;
    const qreal right = kMargin + kContentWidth;
    const bool showTaxId = report.property && !report.property->taxId.isEmpty();
    const qreal halfWidth = kContentWidth * 0.6;
    // Unlike in the closing receipt, both columns start at the top, so no heights are needed
    // beforehand; the column that ends lower places the rule.
    qreal ly = y;
    ly += canvas.text(QRectF(left, ly, halfWidth, 40), propertyName(report.property), 20, true, Ink::text);
    if (showTaxId)
        ly += canvas.text(QRectF(left, ly, halfWidth, 20), QStringLiteral("RIF: ") + report.property->taxId, 10, false,
                          Ink::grey);
    ly += canvas.text(QRectF(left, ly, halfWidth, 20), QStringLiteral("Período: ") + report.periodLabel, 11, true,
                      Ink::orange);
    qreal ry = y;
    ry += canvas.pill(right, ry, report.title.toUpper(), 10, Ink::blueGreyPill, Ink::white) + 4;
    ry += canvas.text(QRectF(right - 250, ry, 250, 20),
                      QStringLiteral("Fecha Emisión: ") + report.issuedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                      9, false, Ink::grey, Qt::AlignRight);
    y = std::max(ly, ry) + 12;
    canvas.hline(left, y, kContentWidth, Ink::divider, 0.8);
    return y + 10;
}

// Sales, their bolívar equivalent, occupancy and transactions, side by side. Returns where what
// follows starts.
qreal paintReportFigures(Canvas& canvas, qreal y, const QVariantMap& data)
{
    // Four boxes with three gaps of 10: (531.28 - 30) / 4 = 125.32 points each. They start at 32,
    // 167.32, 302.64 and 437.96, and the last one ends at the right margin.
    const qreal boxWidth = (kContentWidth - 3 * 10) / 4;
    const qreal boxHeight = canvas.figureBoxHeight(9, 13);
    // The occupancy is printed as it comes, with one decimal and a percent sign, so the data must
    // hold 75 and not 0.75 for three quarters.
    const std::array<std::tuple<QString, QString, QColor>, 4> figures = {
        std::tuple{QStringLiteral("Total Ventas"), MoneyText::currencyUsd(number(data, "total_usd")), Ink::kpiGreen},
        std::tuple{QStringLiteral("Equivalente VES"), MoneyText::currencyVes(number(data, "total_ves")), Ink::kpiBlue},
        std::tuple{QStringLiteral("Ocupación"), MoneyText::fixed(number(data, "occupancy_rate"), 1) + QLatin1Char('%'),
                   Ink::kpiAmber},
        std::tuple{QStringLiteral("Transacciones"),
                   QString::number(data.value(QStringLiteral("transactions_count"), 0).toLongLong()), Ink::kpiPurple},
    };
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const auto& [label, value, color] = figures[i];
        canvas.figureBox(QRectF(kMargin + qreal(i) * (boxWidth + 10), y, boxWidth, boxHeight), label, 9, value, 13,
                         color);
    }
    return y + (boxHeight + 20);
}

// The period's payments by method, in the currency each was taken in, and their totals.
std::vector<TableRow> reportPaymentRows(const QVariantMap& data)
{
    // Marks the currency a method isn't taken in, so that it can't be read as an amount of 0.
    const QString none = QStringLiteral("-");
    const auto usdRow = [&](const QString& label, const char* key) {
        return TableRow{{Cell{label}, Cell{MoneyText::currencyUsd(number(data, key)), true}, Cell{none, true}},
                        RowKind::Body};
    };
    const auto vesRow = [&](const QString& label, const char* key) {
        return TableRow{{Cell{label}, Cell{none, true}, Cell{MoneyText::currencyVes(number(data, key)), true}},
                        RowKind::Body};
    };
    // The totals are read under the same keys as the figure boxes, so both places show the same
    // amounts; they aren't added up from the rows.
    return {
        TableRow{{Cell{QStringLiteral("Concepto / Método")}, Cell{QStringLiteral("Monto USD"), true},
                  Cell{QStringLiteral("Monto VES"), true}},
                 RowKind::Header},
        usdRow(QStringLiteral("Efectivo USD"), "cash_usd"),
        vesRow(QStringLiteral("Efectivo Bolívares (VES)"), "cash_ves"),
        usdRow(QStringLiteral("Zelle (USD Digital)"), "zelle_usd"),
        vesRow(QStringLiteral("Pago Móvil (VES)"), "pagomovil_ves"),
        vesRow(QStringLiteral("Punto de Venta / POS (VES)"), "pos_ves"),
        vesRow(QStringLiteral("Transferencias Bancarias (VES)"), "transfer_ves"),
        TableRow{{Cell{QStringLiteral("TOTAL GENERAL DEL PERÍODO"), false, true},
                  Cell{MoneyText::currencyUsd(number(data, "total_usd")), true, true, 11},
                  Cell{MoneyText::currencyVes(number(data, "total_ves")), true, true, 11}},
                 RowKind::Total},
    };
}

} // namespace

void ReportPdfService::paintGeneralReport(QPagedPaintDevice& device, const GeneralReport& report)
{
    prepareDevice(device);
    Canvas canvas(device);
    const QVariantMap& data = report.data;
    const qreal left = kMargin;
    qreal y = kMargin;
    y = paintReportHeader(canvas, y, report);
    y = paintReportFigures(canvas, y, data);

    // Payments summary.
    y += canvas.text(QRectF(left, y, kContentWidth, 20), QStringLiteral("RESUMEN DE PAGOS Y FACTURACIÓN EN EL PERÍODO"),
                     11, true, Ink::text);
    y += 6;
    y += canvas.table(y, {0.46, 0.27, 0.27}, reportPaymentRows(data)) + 18;

    // Tax estimates.
    y += canvas.text(QRectF(left, y, kContentWidth, 20), QStringLiteral("ESTIMACIÓN FISCAL Y TRIBUTARIA"), 11, true,
                     Ink::text);
    y += 6;
    const qreal taxWidth = (kContentWidth - 12) / 2;
    const qreal taxHeight = canvas.figureBoxHeight(9, 12);
    // Sales of 200.00 at 16 % give 200 * 16 / 100 = 32.00. Label and amount both take the rate
    // from `ivaPercent`, so they stay in step.
    canvas.figureBox(QRectF(left, y, taxWidth, taxHeight),
                     QStringLiteral("IVA Estimado (%1%):").arg(ReportFigures::percentText(report.ivaPercent)), 9,
                     MoneyText::currencyUsd(number(data, "total_usd") * report.ivaPercent / 100.0), 12, Ink::text);
    // Applied to the dollar cash: 150.00 gives 4.50. The rate stands both in the label and in the
    // factor, and the two have to change together.
    canvas.figureBox(QRectF(left + taxWidth + 12, y, taxWidth, taxHeight),
                     QStringLiteral("IGTF Estimado en Divisas (3%):"), 9,
                     MoneyText::currencyUsd(number(data, "cash_usd") * 0.03), 12, Ink::text);

    canvas.footer(QStringLiteral("Elaborado por"), QStringLiteral("Recepción / Caja"),
                  QStringLiteral("Gerencia / Auditoría"), QStringLiteral("Firma y Sello de Validación"),
                  QStringLiteral("Reporte Oficial generado con Velmora Cloud PMS"));
}

QByteArray ReportPdfService::cashClosingReceiptPdf(const CashClosing& closing, const std::optional<Property>& property)
{
    return pdfFrom([&](QPagedPaintDevice& device) { paintCashClosingReceipt(device, closing, property); });
}

QByteArray ReportPdfService::generalReportPdf(const GeneralReport& report)
{
    return pdfFrom([&](QPagedPaintDevice& device) { paintGeneralReport(device, report); });
}

// Follows the flow of the other documents but has no signature row: header, amount box, the
// receipt's lines and a single footer line. `currentRate` goes to each CashBook call that takes a
// rate, so the amounts, the rate text and the lines rest on the same one.
void ReportPdfService::paintPaymentReceipt(QPagedPaintDevice& device, const PaymentReceipt& receipt)
{
    prepareDevice(device);
    Canvas canvas(device);
    const Payment& payment = receipt.payment;
    const qreal left = kMargin;
    const qreal right = kMargin + kContentWidth;
    qreal y = kMargin;

    // Header: identity at the left, the document's pill at the right.
    const qreal halfWidth = kContentWidth * 0.6;
    qreal ly = y;
    ly += canvas.text(QRectF(left, ly, halfWidth, 40), propertyName(receipt.property), 20, true, Ink::text);
    if (receipt.property && !receipt.property->taxId.isEmpty())
        ly += canvas.text(QRectF(left, ly, halfWidth, 20), QStringLiteral("RIF: ") + receipt.property->taxId, 10,
                          false, Ink::grey);
    if (receipt.property && !receipt.property->address.isEmpty())
        ly += canvas.text(QRectF(left, ly, halfWidth, 20), receipt.property->address, 9, false, Ink::grey);
    const qreal ry = y + canvas.pill(right, y, QStringLiteral("RECIBO DE CAJA"), 10, Ink::amberPill, Ink::text);
    y = std::max(ly, ry) + 12;
    canvas.hline(left, y, kContentWidth, Ink::divider, 0.8);
    y += 10;

    y += canvas.text(QRectF(left, y, kContentWidth, 20), QStringLiteral("Comprobante de Caja & Cobro"), 13, true,
                     Ink::text);
    y += canvas.text(QRectF(left, y, kContentWidth, 20),
                     QStringLiteral("Detalle de transacción registrada en el libro contable"), 9, false, Ink::grey);
    y += 10;

    // Amount box.
    const qreal boxHeight = 8 + canvas.lineHeight(9) + 3 + canvas.lineHeight(13, true) + 3 + canvas.lineHeight(9) + 8;
    // The height adds up the padding, three lines and the gaps of 3 between them, matching the
    // steps of `by` below; a line added there needs its share in it.
    const QRectF box(left, y, kContentWidth, boxHeight);
    canvas.painter().setPen(QPen(Ink::divider, 0.8));
    canvas.painter().drawRoundedRect(box, 6, 6);
    qreal by = y + 8;
    by += canvas.text(QRectF(left + 8, by, kContentWidth - 16, 20),
                      QStringLiteral("DETALLE DE MONTO COBRADO (DOBLE MONEDA)"), 9, false, Ink::grey) + 3;
    by += canvas.text(QRectF(left + 8, by, kContentWidth - 16, 20),
                      CashBook::usdLine(payment) + QStringLiteral("  ≈  ") +
                          CashBook::vesLine(payment, receipt.currentRate),
                      13, true, Ink::kpiGreen) + 3;
    canvas.text(QRectF(left + 8, by, kContentWidth - 16, 20), CashBook::receiptRateText(payment, receipt.currentRate),
                9, false, Ink::grey);
    y += boxHeight + 14;

    // The receipt's lines.
    std::vector<TableRow> rows;
    for (const CashBook::ReceiptLine& line : CashBook::receiptLines(payment, receipt.context, receipt.currentRate)) {
        const bool strong = line.highlighted || line.success;
        rows.push_back(TableRow{{Cell{line.label},
                                 Cell{line.value, true, strong, 10, line.success ? Ink::balanced : Ink::text}},
                                RowKind::Body});
    }
    // With no lines the table draws nothing. Its height isn't used, as only the footer follows and
    // that is placed from the bottom.
    canvas.table(y, {0.4, 0.6}, rows);

    const qreal footerHeight = canvas.lineHeight(8);
    canvas.text(QRectF(left, kPageHeight - kMargin - footerHeight, kContentWidth, footerHeight),
                QStringLiteral("Generado por Velmora Cloud PMS · Sistema de Gestión Hotelera"), 8, false, Ink::grey,
                Qt::AlignHCenter | Qt::AlignTop);
}

// The lifetimes are nested: `bytes` outlives the buffer, and the buffer outlives the writer. The
// inner block ends the writer before the return, so the PDF is complete when the bytes are handed
// over. The routine must have ended its painter by then, which holds for the ones here because
// their Canvas is local.
QByteArray ReportPdfService::pdfFrom(const std::function<void(QPagedPaintDevice&)>& paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Velmora"));
        paint(writer);
    }
    return bytes;
}
