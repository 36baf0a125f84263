#include "screens/cashier/OccupancyReportTab.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "models/ReportFigures.h"
#include "providers/TaveloProvider.h"
#include "screens/cashier/CashierParts.h"
#include "widgets/StatCard.h"

#include <QLabel>
#include <QVBoxLayout>

OccupancyReportTab::OccupancyReportTab(TaveloProvider& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("occupancyTab"));
    QVBoxLayout* page = CashierParts::scrollingPage(this);
    m_cards = CashierParts::cardRow(page,
                                      {{QStringLiteral("Tasa de Ocupación"), Icons::Icon::Bed},
                                       {QStringLiteral("ADR (Tarifa Promedio)"), Icons::Icon::PriceChange},
                                       {QStringLiteral("RevPAR"), Icons::Icon::BarChart},
                                       {QStringLiteral("Disponibles Hoy"), Icons::Icon::Door}},
                                      ShellPalette::emerald());
    m_types = CashierParts::box(page, QStringLiteral("Desglose de Ocupación por Categoría / Tipo de Habitación"),
                                  QStringLiteral("Monitoreo del inventario disponible por cada configuración de suite"));
    m_refresh = new CashierParts::ShownRefresh(this, [this] { refresh(); });
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Rooms || which == StoreList::Reservations)
            m_refresh->request();
    });
    refresh();
}

void OccupancyReportTab::refresh()
{
    const ReportFigures::Occupancy figures =
        ReportFigures::occupancy(m_store.rooms(), m_store.figures().checkedInRevenue());
    const auto set = [this](int card, const QString& value, const QString& subtitle) {
        m_cards[card]->valueLabel()->setText(value);
        m_cards[card]->subtitleLabel()->setText(subtitle);
    };
    set(0, MoneyText::fixed(figures.rate, 1) + QLatin1Char('%'),
        QStringLiteral("%1 de %2 habs. ocupadas").arg(figures.occupied).arg(figures.rooms));
    set(1, MoneyText::currencyUsd(figures.adr), QStringLiteral("Ingreso promedio por hab. vendida"));
    set(2, MoneyText::currencyUsd(figures.revPar), QStringLiteral("Ingreso por hab. disponible"));
    set(3, QString::number(figures.available),
        QStringLiteral("%1 en limpieza, %2 mant.").arg(figures.cleaning).arg(figures.maintenance));

    CashierParts::clear(m_types);
    if (figures.types.isEmpty()) {
        m_types->addWidget(CashierParts::plain(QStringLiteral("No hay habitaciones registradas."), nullptr,
                                                 QStringLiteral("noRooms")));
        return;
    }
    for (const ReportFigures::RoomTypeOccupancy& type : figures.types) {
        const double fraction = double(type.occupied) / type.rooms;
        m_types->addWidget(CashierParts::barRow(
            type.name,
            QStringLiteral("%1 / %2 habs. (%3%)").arg(type.occupied).arg(type.rooms).arg(MoneyText::fixed(fraction * 100, 0)),
            fraction, fraction > 0.8 ? ShellPalette::rose() : ShellPalette::emerald(), QStringLiteral("roomTypeRow")));
    }
}
