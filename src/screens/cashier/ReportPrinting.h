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

void print(QWidget* context, const QString& fileName, Paint paint);
void printCashClosingReceipt(QWidget* context, const CashClosing& closing, const std::optional<Property>& property);
// The file name carries the issue date of the report.
void printGeneralReport(QWidget* context, const ReportPdfService::GeneralReport& report);

// Test seam: while a sink is set, documents go to it as file name and PDF bytes instead of the
// print panel. An empty function restores the panel.
using Sink = std::function<void(const QString& fileName, const QByteArray& pdf)>;
void setSinkForTests(Sink sink);

} // namespace ReportPrinting
