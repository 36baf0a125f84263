#include "screens/cashier/ReportsScreen.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/CashRules.h"
#include "models/Clock.h"
#include "models/ReportFigures.h"
#include "providers/TaveloProvider.h"
#include "screens/cashier/CashClosingTab.h"
#include "screens/cashier/CustomRangeDialog.h"
#include "screens/cashier/GuestsReportTab.h"
#include "screens/cashier/OccupancyReportTab.h"
#include "screens/cashier/ReportPrinting.h"
#include "screens/cashier/SalesReportTab.h"
#include "widgets/ChipWidth.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct Preset {
    const char* key;
    const char* label;
};

constexpr std::array<Preset, 4> kPresets = {{
    {"today", "Hoy"},
    {"yesterday", "Ayer"},
    {"week", "7 Días"},
    {"month", "Este Mes"},
}};

QString chipStyle()
{
    using ShellPalette::css;
    // The presets are theme chips (property chip); the range button is outlined while it is in force.
    return QStringLiteral("QPushButton#periodButton[selected=\"true\"] { border: 2px solid %1; }")
        .arg(css(ShellPalette::emerald()));
}

} // namespace

ReportsScreen::ReportsScreen(TaveloProvider& store, QWidget* parent, ReportPrinting::Sink printTo)
    : QWidget(parent), m_store(store), m_print(std::move(printTo)),
      m_period(ReportPeriod::fromPreset(QStringLiteral("today"), Clock::today()))
{
    setObjectName(QStringLiteral("reportsScreen"));
    setStyleSheet(chipStyle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    layout->addWidget(buildHeader());

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("reportTabs"));
    m_tabs->tabBar()->setUsesScrollButtons(true);
    m_tabs->setDocumentMode(true);
    m_cashTab = new CashClosingTab(m_store, m_period, m_tabs, m_print);
    m_tabs->addTab(m_cashTab, QStringLiteral("Arqueo && Cierre de Caja"));
    m_tabs->addTab(new OccupancyReportTab(m_store, m_tabs), QStringLiteral("Ocupación && RevPAR"));
    m_salesTab = new SalesReportTab(m_store, m_period, m_tabs);
    m_tabs->addTab(m_salesTab, QStringLiteral("Ventas && Facturación"));
    m_guestsTab = new GuestsReportTab(m_store, m_period, m_tabs);
    m_tabs->addTab(m_guestsTab, QStringLiteral("Huéspedes && Demografía"));
    layout->addWidget(m_tabs, 1);
    refreshHeader();
}

QWidget* ReportsScreen::buildHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Reportes Ejecutivos & Auditoría"), header);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(QStringLiteral("Cuadratura de caja, ingresos, métricas hoteleras y arqueos diarios"),
                                header);
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        auto* chip = new QPushButton(QString::fromUtf8(kPresets[i].label), header);
        chip->setObjectName(QStringLiteral("preset_") + QLatin1String(kPresets[i].key));
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        ChipWidth::reserveBoldLabel(chip, 0, ChipWidth::kPadding);
        const QString key = QLatin1String(kPresets[i].key);
        // Whatever checks a preset (a click, the keyboard, assistive technology) applies it; the
        // preset in force cannot be unchecked, only replaced.
        connect(chip, &QPushButton::toggled, this, [this, chip, key](bool checked) {
            if (checked && m_period.preset != key)
                applyPreset(key);
            else if (!checked && m_period.preset == key)
                chip->setChecked(true);
        });
        m_chips[i] = chip;
        actions->addWidget(chip);
    }
    m_periodButton = new QPushButton(header);
    m_periodButton->setObjectName(QStringLiteral("periodButton"));
    m_periodButton->setIcon(Icons::icon(Icons::Icon::DateRange, ShellPalette::sky()));
    m_periodButton->setToolTip(QStringLiteral("Elegir rango de fechas"));
    connect(m_periodButton, &QPushButton::clicked, this, [this] { auto pick = selectCustomDateRange(); });
    actions->addWidget(m_periodButton);

    auto* print = new QPushButton(QStringLiteral("Imprimir / PDF"), header);
    print->setObjectName(QStringLiteral("printReportButton"));
    print->setProperty("variant", QStringLiteral("filled"));
    connect(print, &QPushButton::clicked, this, &ReportsScreen::printActiveReport);
    actions->addWidget(print);

    auto* refresh = new QPushButton(QStringLiteral("⟳"), header);
    refresh->setObjectName(QStringLiteral("refreshReportsButton"));
    refresh->setToolTip(QStringLiteral("Actualizar Datos"));
    refresh->setAccessibleName(QStringLiteral("Actualizar Datos"));
    connect(refresh, &QPushButton::clicked, this, [this] {
        // The full load replaces the whole section, which starts again on today.
        auto load = m_store.loadAll();
    });
    actions->addWidget(refresh);
    layout->addLayout(actions);
    return header;
}

void ReportsScreen::applyPreset(const QString& key)
{
    setPeriod(ReportPeriod::fromPreset(key, Clock::today()));
}

void ReportsScreen::setPeriod(const ReportPeriod& period)
{
    m_period = period;
    refreshHeader();
    m_cashTab->setPeriod(m_period);
    m_salesTab->setPeriod(m_period);
    m_guestsTab->setPeriod(m_period);
    Q_EMIT periodChanged(m_period);
}

void ReportsScreen::refreshHeader()
{
    for (std::size_t i = 0; i < kPresets.size(); ++i)
        m_chips[i]->setChecked(m_period.preset == QLatin1String(kPresets[i].key));
    m_periodButton->setText(m_period.label() + QStringLiteral("  ▾"));
    m_periodButton->setAccessibleName(QStringLiteral("Período: ") + m_period.label());
    m_periodButton->setProperty("selected", m_period.preset == QLatin1String("custom"));
    m_periodButton->style()->unpolish(m_periodButton);
    m_periodButton->style()->polish(m_periodButton);
}

QCoro::Task<void> ReportsScreen::selectCustomDateRange()
{
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<ReportsScreen> self(this);
    QPointer<CustomRangeDialog> dialog =
        new CustomRangeDialog(m_period.start, m_period.end, Clock::today(), DialogHost::mainWindow(this));
    // Free for the next pick as soon as this one closes.
    connect(dialog, &QDialog::finished, this, [this] { m_picking = false; });
    dialog->open();
    const std::optional<int> result = co_await DialogAwaiter::finished(dialog.data());
    std::optional<ReportPeriod> picked;
    if (dialog) {
        if (result == QDialog::Accepted)
            picked = ReportPeriod::custom(dialog->start(), dialog->end());
        dialog->deleteLater();
    }
    if (!self)
        co_return;
    if (picked)
        setPeriod(*picked);
}

void ReportsScreen::printActiveReport()
{
    ReportPdfService::GeneralReport report;
    report.data =
        ReportFigures::generalReport(m_store.figures().paymentsInPeriod(m_period.startText(), m_period.endText()),
                                     m_store.rooms(), m_store.exchangeRate());
    report.periodLabel = m_period.label();
    report.property = m_store.property();
    report.title = ReportFigures::reportTitle(m_tabs->currentIndex());
    report.issuedAt = Clock::now();
    report.ivaPercent = m_store.settings().invoiceTaxRateIva();
    ReportPrinting::printGeneralReport(this, m_print, report);
}
