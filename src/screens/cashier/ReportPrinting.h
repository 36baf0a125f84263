#pragma once

#include "core/printing/ReportPdfService.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QWidget;

// Hands the printed documents to the print panel: the panel opens over the main window without
// blocking the caller, and the document is painted onto the printer the user confirms (always
// A4, whatever paper the panel proposed). Each call has its own panel and printer.
namespace ReportPrinting {

using Paint = std::function<void(QPagedPaintDevice&)>;
// Where a screen's documents go, given by whoever creates the screen: empty, the print panel;
// otherwise each document is handed over as its file name and PDF bytes.
using Sink = std::function<void(const QString& fileName, const QByteArray& pdf)>;

void print(QWidget* context, const Sink& sink, const QString& fileName, Paint paint);
void printCashClosingReceipt(QWidget* context, const Sink& sink, const CashClosing& closing,
                             const std::optional<Property>& property);
// The file name carries the issue date of the report.
void printGeneralReport(QWidget* context, const Sink& sink, const ReportPdfService::GeneralReport& report);

} // namespace ReportPrinting
