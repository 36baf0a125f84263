#include "screens/cashier/SalesReportTab.h"

#include "core/theme/ShellPalette.h"
#include "models/CashRules.h"
#include "models/MoneyText.h"
#include "models/ReportFigures.h"
#include "providers/TaveloProvider.h"
#include "screens/cashier/CashierParts.h"
#include "widgets/ElidedLabel.h"
#include "widgets/StatCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SalesReportTab::SalesReportTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent)
    : QWidget(parent), m_store(store), m_period(period)
{
    setObjectName(QStringLiteral("salesTab"));
    QVBoxLayout* page = CashierParts::scrollingPage(this);
    m_cards = CashierParts::cardRow(page,
                                      {{QStringLiteral("Facturación Total (USD)"), Icons::Icon::PointOfSale},
                                       {QStringLiteral("Equivalente en Bolívares"), Icons::Icon::CurrencyExchange},
                                       {QStringLiteral("IVA 16% Estimado"), Icons::Icon::BarChart},
                                       {QStringLiteral("IGTF 3% Divisas"), Icons::Icon::PriceChange}},
                                      ShellPalette::emerald());
    m_latest = CashierParts::box(page, QStringLiteral("Últimas Transacciones Registradas en Caja"));
    m_refresh = new CashierParts::ShownRefresh(this, [this] { refresh(); });
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Payments || which == StoreList::Property)
            m_refresh->request();
    });
    // The IVA estimate follows the billing settings.
    connect(&m_store, &TaveloProvider::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("invoice_tax_iva"))
            m_refresh->request();
    });
    refresh();
}

void SalesReportTab::setPeriod(const ReportPeriod& period)
{
    m_period = period;
    m_refresh->request();
}

void SalesReportTab::refresh()
{
    const ReportFigures::Sales figures =
        ReportFigures::sales(m_store.figures().paymentsInPeriod(m_period.startText(), m_period.endText()),
                             m_store.exchangeRate(), m_store.settings().invoiceTaxRateIva());
    const auto set = [this](int card, const QString& value, const QString& subtitle) {
        m_cards[card]->valueLabel()->setText(value);
        m_cards[card]->subtitleLabel()->setText(subtitle);
    };
    set(0, MoneyText::currencyUsd(figures.totalUsd),
        QStringLiteral("%1 cobros (%2)").arg(figures.count).arg(m_period.label()));
    set(1, MoneyText::currencyVes(figures.totalVes), QStringLiteral("Tasa BCV oficial aplicada"));
    m_cards[2]->titleLabel()->setText(
        QStringLiteral("IVA %1% Estimado").arg(ReportFigures::percentText(figures.ivaPercent)));
    set(2, MoneyText::currencyUsd(figures.iva), QStringLiteral("Débito fiscal preliminar"));
    set(3, MoneyText::currencyUsd(figures.igtf), QStringLiteral("Contribución en pagos USD"));

    CashierParts::clear(m_latest);
    if (figures.latest.isEmpty()) {
        m_latest->addWidget(CashierParts::plain(QStringLiteral("No hay cobros registrados aún."), nullptr,
                                                  QStringLiteral("noPayments")));
        return;
    }
    const QPixmap check = Icons::pixmap(Icons::Icon::CheckCircle, ShellPalette::emerald(), 22, devicePixelRatioF());
    bool first = true;
    for (const Payment& payment : figures.latest) {
        if (!first) {
            auto* line = new QFrame;
            line->setProperty("divider", true);
            line->setFrameShape(QFrame::HLine);
            m_latest->addWidget(line);
        }
        first = false;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("transactionRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setPixmap(check);
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(CashierParts::plain(
            payment.method + QStringLiteral("  ·  Ref: ") + payment.reference.value_or(QStringLiteral("N/A")), row,
            QStringLiteral("transactionTitle")));
        texts->addWidget(
            CashierParts::plain(QStringLiteral("Fecha: ") + payment.date, row, QStringLiteral("transactionDate")));
        layout->addLayout(texts, 1);
        layout->addWidget(CashierParts::plain(MoneyText::currencyUsd(payment.amountUsd), row,
                                                QStringLiteral("transactionAmount")));
        m_latest->addWidget(row);
    }
}
