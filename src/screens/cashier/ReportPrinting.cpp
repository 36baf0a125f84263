#include "screens/cashier/ReportPrinting.h"

#include "widgets/DialogHost.h"

#include <QPrintDialog>
#include <QPrinter>

namespace ReportPrinting {

void print(QWidget* context, const Sink& sink, const QString& fileName, Paint paint)
{
    if (sink) {
        sink(fileName, ReportPdfService::pdfFrom(paint));
        return;
    }
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(fileName);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    auto* dialog = new QPrintDialog(printer, DialogHost::mainWindow(context));
    dialog->setObjectName(QStringLiteral("reportPrintDialog"));
    dialog->setWindowTitle(QStringLiteral("Imprimir ") + fileName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, paint] {
        // The page is A4 from the paper's corner whatever the panel proposed.
        printer->setFullPage(true);
        paint(*printer);
    });
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    dialog->open();
}

void printCashClosingReceipt(QWidget* context, const Sink& sink, const CashClosing& closing,
                             const std::optional<Property>& property)
{
    print(context, sink, ReportPdfService::receiptFileName(closing.closingCode),
          [closing, property](QPagedPaintDevice& device) {
              ReportPdfService::paintCashClosingReceipt(device, closing, property);
          });
}

void printGeneralReport(QWidget* context, const Sink& sink, const ReportPdfService::GeneralReport& report)
{
    print(context, sink, ReportPdfService::reportFileName(report.issuedAt.date()),
          [report](QPagedPaintDevice& device) { ReportPdfService::paintGeneralReport(device, report); });
}

} // namespace ReportPrinting
