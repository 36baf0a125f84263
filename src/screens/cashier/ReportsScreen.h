#pragma once

#include "models/ReportPeriod.h"
#include "screens/cashier/ReportPrinting.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>

class CashClosingTab;
class GuestsReportTab;
class SalesReportTab;
class QLabel;
class QPushButton;
class QTabWidget;
class TaveloProvider;

// "Reportes & Cierre": the report period (presets or a custom range), the print and refresh
// actions, and the four report tabs that read the period.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    // The report and the closing receipts print to `printTo` (empty: the print panel).
    explicit ReportsScreen(TaveloProvider& store, QWidget* parent = nullptr, ReportPrinting::Sink printTo = {});

    const ReportPeriod& period() const { return m_period; }
    // "today", "yesterday", "week" or "month", from the clock's today.
    void applyPreset(const QString& key);
    // Opens the range picker; a confirmed range becomes the custom period.
    QCoro::Task<void> selectCustomDateRange();
    // Prints the general report of the period, titled by the active tab, without waiting.
    void printActiveReport();

Q_SIGNALS:
    void periodChanged(const ReportPeriod& period);

private:
    QWidget* buildHeader();
    void setPeriod(const ReportPeriod& period);
    void refreshHeader();

    TaveloProvider& m_store;
    ReportPrinting::Sink m_print;
    ReportPeriod m_period;
    std::array<QPushButton*, 4> m_chips{};
    QPushButton* m_periodButton = nullptr;
    QTabWidget* m_tabs = nullptr;
    CashClosingTab* m_cashTab = nullptr;
    SalesReportTab* m_salesTab = nullptr;
    GuestsReportTab* m_guestsTab = nullptr;
    bool m_picking = false;
};
