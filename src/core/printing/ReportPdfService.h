#pragma once

#include "models/CashBook.h"
#include "models/CashClosing.h"
#include "models/Property.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QPagedPaintDevice;

// The two printed documents, each one A4 portrait page: the receipt of a cash closing and the
// general report of a period. Each has one painting routine that draws onto any paged device,
// a PDF writer in memory or a printer, so the saved file and the printed page are the same.
// The print panel around it lives with the widgets (ReportPrinting).
class ReportPdfService {
public:
    // The general report's figures: total_usd, total_ves, cash_usd, cash_ves, zelle_usd,
    // pagomovil_ves, pos_ves, transfer_ves, transactions_count, occupancy_rate. A missing key
    // counts as 0.
    struct GeneralReport {
        QVariantMap data;
        QString periodLabel;
        std::optional<Property> property;
        QString title;
        QDateTime issuedAt;
        // The configured IVA (16 for 16 %), which the tax estimate applies and names.
        double ivaPercent = 16.0;
    };

    // Sets the device to A4 portrait without margins, then paints the page.
    static void paintCashClosingReceipt(QPagedPaintDevice& device, const CashClosing& closing,
                                        const std::optional<Property>& property);
    static void paintGeneralReport(QPagedPaintDevice& device, const GeneralReport& report);

    // One payment's receipt: its amounts and the lines of the cash book's receipt view.
    struct PaymentReceipt {
        Payment payment;
        CashBook::ReceiptContext context;
        double currentRate = 42.5;
        std::optional<Property> property;
    };
    static void paintPaymentReceipt(QPagedPaintDevice& device, const PaymentReceipt& receipt);
    // "Recibo_" + the payment's id reduced to letters, digits, "-" and "_".
    static QString paymentReceiptFileName(const Payment& payment);

    // Any painting routine's page as PDF bytes, made in memory.
    static QByteArray pdfFrom(const std::function<void(QPagedPaintDevice&)>& paint);
    // The documents as PDF bytes.
    static QByteArray cashClosingReceiptPdf(const CashClosing& closing, const std::optional<Property>& property);
    static QByteArray generalReportPdf(const GeneralReport& report);

    // "Comprobante_<code>.pdf" with the code reduced to letters, digits, "-" and "_".
    static QString receiptFileName(const QString& closingCode);
    // "Reporte_yyyyMMdd.pdf".
    static QString reportFileName(const QDate& date);

    // The documents' type face: the metric-compatible stand-in for Helvetica, in points.
    static QFont documentFont(qreal points, bool bold = false);
};
