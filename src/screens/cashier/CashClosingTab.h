#pragma once

#include "models/CashRules.h"
#include "models/ReportPeriod.h"
#include "screens/cashier/ReportPrinting.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class CashClosingListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class TaveloProvider;

// "Arqueo & Cierre de Caja": the period's payments in six buckets, the counted drawer with live
// difference badges, the save of a closing and the history of closings.
class CashClosingTab : public QWidget {
    Q_OBJECT
public:
    // The receipts it opens print to `printTo` (empty: the print panel).
    CashClosingTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent = nullptr,
                   ReportPrinting::Sink printTo = {});

    void setPeriod(const ReportPeriod& period);
    const CashRules::Buckets& buckets() const { return m_buckets; }

private:
    QWidget* buildBanner();
    QWidget* buildSystemPanel();
    QWidget* buildCountPanel();
    QWidget* buildHistory();
    QWidget* buildCashRow(const QColor& color, const QString& label, const QString& objectName);
    void refreshFigures();
    void refreshBadges();
    void refreshHistoryHeading();
    QCoro::Task<void> executeCashClosing();
    void openReceipt(int row);

    TaveloProvider& m_store;
    ReportPrinting::Sink m_print;
    ReportPeriod m_period;
    CashRules::Buckets m_buckets;

    QLabel* m_bannerTitle = nullptr;
    QLabel* m_bannerText = nullptr;
    QLabel* m_bannerTotal = nullptr;
    QLabel* m_receiptsChip = nullptr;
    QLabel* m_systemTotal = nullptr;
    QLineEdit* m_shiftName = nullptr;
    QLineEdit* m_countedUsd = nullptr;
    QLineEdit* m_countedVes = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_usdBadge = nullptr;
    QLabel* m_vesBadge = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_historyCount = nullptr;
    QLabel* m_historyEmpty = nullptr;
    QListView* m_history = nullptr;
    CashClosingListModel* m_historyModel = nullptr;
};
