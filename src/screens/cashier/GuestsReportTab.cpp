#include "screens/cashier/GuestsReportTab.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "models/ReportFigures.h"
#include "providers/OffThreadRelease.h"
#include "providers/PoolJob.h"
#include "providers/TaveloProvider.h"
#include "screens/cashier/CashierParts.h"
#include "widgets/StatCard.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

GuestsReportTab::GuestsReportTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent)
    : QWidget(parent), m_store(store), m_period(period)
{
    setObjectName(QStringLiteral("guestsTab"));
    QVBoxLayout* page = CashierParts::scrollingPage(this);
    m_cards = CashierParts::cardRow(page,
                                      {{QStringLiteral("Huéspedes Registrados"), Icons::Icon::Group},
                                       {QStringLiteral("Huéspedes VIP"), Icons::Icon::MembershipCard},
                                       {QStringLiteral("Reservas en Período"), Icons::Icon::CalendarCheck}},
                                      ShellPalette::emerald());
    m_nationalities = CashierParts::box(page, QStringLiteral("Procedencia y Nacionalidades de Huéspedes"));
    m_refresh = new CashierParts::ShownRefresh(this, [this] { refresh(); });
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Guests || which == StoreList::Reservations)
            m_refresh->request();
    });
    refresh();
}

void GuestsReportTab::setPeriod(const ReportPeriod& period)
{
    m_period = period;
    m_refresh->request();
}

void GuestsReportTab::refresh()
{
    // The register's figures change only with the guest list; the period's check-ins are counted
    // over the period's stays alone.
    if (!m_countedOnce || !m_counted.isSharedWith(m_store.guests()))
        countGuests();
    m_figures.periodCheckIns = m_store.figures().checkInsInPeriod(m_period.startText(), m_period.endText());
    m_cards[2]->valueLabel()->setText(QString::number(m_figures.periodCheckIns));
    m_cards[2]->subtitleLabel()->setText(QStringLiteral("Check-in en ") + m_period.label());
}

QCoro::Task<void> GuestsReportTab::countGuests()
{
    if (m_counting)
        co_return;
    m_counting = true;
    QPointer<GuestsReportTab> self(this);
    GuestList guests = m_store.guests();
    PoolJob<ReportFigures::Guests> job([guests] { return ReportFigures::guests(guests, {}, {}, {}); });
    co_await job.done();
    ReportFigures::Guests counted = job.take();
    if (!self) {
        releaseOffThread(std::move(guests));
        co_return;
    }
    m_counting = false;
    m_countedOnce = true;
    releaseOffThread(std::exchange(m_counted, std::move(guests)));
    m_figures.total = counted.total;
    m_figures.vip = counted.vip;
    m_figures.nationalities = std::move(counted.nationalities);
    showRegister();
    // A list that came while it was counted: counted again (when the tab is shown).
    if (!m_counted.isSharedWith(m_store.guests()))
        m_refresh->request();
}

void GuestsReportTab::showRegister()
{
    const ReportFigures::Guests& figures = m_figures;
    const auto set = [this](int card, const QString& value, const QString& subtitle) {
        m_cards[card]->valueLabel()->setText(value);
        m_cards[card]->subtitleLabel()->setText(subtitle);
    };
    set(0, QString::number(figures.total), QStringLiteral("Base de datos histórica"));
    set(1, QString::number(figures.vip), ReportFigures::vipShareText(figures) + QStringLiteral("% de la cartera"));

    CashierParts::clear(m_nationalities);
    if (figures.total == 0) {
        m_nationalities->addWidget(CashierParts::plain(QStringLiteral("No hay huéspedes registrados todavía."),
                                                         nullptr, QStringLiteral("noGuests")));
        return;
    }
    for (const ReportFigures::NationalityCount& row : figures.nationalities) {
        const double fraction = double(row.guests) / figures.total;
        m_nationalities->addWidget(CashierParts::barRow(
            row.name,
            QStringLiteral("%1 huéspedes (%2%)").arg(row.guests).arg(MoneyText::fixed(fraction * 100, 1)), fraction,
            ShellPalette::sky(), QStringLiteral("nationalityRow")));
    }
}
