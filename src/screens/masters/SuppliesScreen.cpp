#include "screens/masters/SuppliesScreen.h"

#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/SupplyDialog.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QString StockScreenKind<SupplyModel>::stockText(double stock)
{
    return CatalogueRules::shortestStockText(stock);
}

QString StockScreenKind<SupplyModel>::noun()
{
    return QStringLiteral("Insumo");
}

CatalogueDelete::Texts StockScreenKind<SupplyModel>::deleteTexts()
{
    return {QStringLiteral("Si el insumo registra existencia en almacén o movimientos de stock previos en "
                           "el kardex, la eliminación será rechazada para evitar desajustes contables."),
            QStringLiteral("Insumo Operativo"), QStringLiteral("Insumo"), false,
            QStringLiteral("No se puede eliminar el insumo.")};
}

void StockScreenKind<SupplyModel>::openForm(StoreCatalogues& catalogues, const std::optional<SupplyModel>& supply,
                                            QWidget* screen)
{
    CatalogueFormDialog::present(new SupplyDialog(catalogues, supply, CatalogueFormDialog::hostFor(screen)));
}

QCoro::Task<void> StockScreenKind<SupplyModel>::setStock(StoreCatalogues& catalogues, const QString& id, double stock)
{
    return catalogues.adjustSupplyStock(id, stock);
}

QCoro::Task<DeleteValidationResult> StockScreenKind<SupplyModel>::remove(StoreCatalogues& catalogues,
                                                                         const SupplyModel& supply)
{
    return catalogues.validateAndDeleteSupply(supply);
}

SuppliesScreen::SuppliesScreen(TaveloProvider& store, QWidget* parent)
    : StockScreen(store,
                           {QStringLiteral("Control de Insumos Operativos & Suministros"),
                            QStringLiteral("Materiales internos: Gasoil de planta, químicos de piscina, limpieza, "
                                           "mantenimiento y lencería"),
                            QStringLiteral("Nuevo Insumo"),
                            QStringLiteral("No hay insumos que coincidan con el filtro")},
                           {{QStringLiteral("Todas las Categorías"), QStringLiteral("all")},
                            {QStringLiteral("Combustibles (Gasoil/Gasolina)"), QStringLiteral("Combustibles")},
                            {QStringLiteral("Químicos de Piscina"), QStringLiteral("Químicos Piscina")},
                            {QStringLiteral("Limpieza & Amenities"), QStringLiteral("Limpieza Habitaciones")},
                            {QStringLiteral("Mantenimiento"), QStringLiteral("Mantenimiento General")}},
                           parent)
{
    setObjectName(QStringLiteral("suppliesScreen"));
    followLists({StoreList::Supplies});
    refreshRows();
}

void SuppliesScreen::fillRows()
{
    const Summary totals = summary();
    showCards(QStringLiteral("Valorización Total Insumos"), totals.value, QString(),
              QStringLiteral("Insumos en Stock Crítico / Bajo"), totals.low, QString());

    for (const SupplyModel& supply : items()) {
        if (!passesFilters(supply))
            continue;
        const bool isLow = CatalogueRules::isLowStock(supply.currentStock, supply.minStock);
        auto* row = new CatalogueRow(supply.id, supply.name);
        row->setNameLines(3);
        if (isLow)
            row->setTile(Icons::Icon::Warning, ShellPalette::rose());
        else
            row->setTile(Icons::Icon::Inventory, ShellPalette::emerald());
        row->setSecondary(QStringLiteral("Código: ") + supply.code + QStringLiteral(" • Ubicación: ") +
                          supply.storageLocation);
        row->addBadge(supply.category, ShellPalette::sky());

        auto* stock = new QWidget;
        stock->setFixedWidth(180);
        auto* stockLayout = new QVBoxLayout(stock);
        stockLayout->setContentsMargins(0, 0, 0, 0);
        stockLayout->setSpacing(2);
        auto* stockLine = new QHBoxLayout;
        stockLine->setSpacing(6);
        auto* amount =
            new ElidedLabel(MoneyText::fixed(supply.currentStock, 1) + QLatin1Char(' ') + supply.unitMeasure, 1, stock);
        amount->setObjectName(QStringLiteral("stockTop"));
        // A stock in order takes the theme's text colour.
        if (isLow)
            amount->setColor(ShellPalette::rose());
        stockLine->addWidget(amount, 1);
        if (isLow) {
            auto* mark = new QLabel(QStringLiteral("¡Bajo!"), stock);
            mark->setObjectName(QStringLiteral("lowMark"));
            mark->setStyleSheet(
                QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(ShellPalette::css(ShellPalette::rose())));
            stockLine->addWidget(mark);
        }
        stockLayout->addLayout(stockLine);
        auto* limits = new ElidedLabel(QStringLiteral("Mín: ") + MoneyText::fixed(supply.minStock, 0) +
                                           QStringLiteral(" • Máx: ") + MoneyText::fixed(supply.maxStock, 0),
                                       1, stock);
        limits->setColor(ShellPalette::secondaryText());
        stockLayout->addWidget(limits);
        row->addTrailing(stock);

        auto* cost = new QWidget;
        cost->setFixedWidth(120);
        auto* costLayout = new QVBoxLayout(cost);
        costLayout->setContentsMargins(0, 0, 0, 0);
        costLayout->setSpacing(2);
        auto* unitCost = new QLabel(MoneyText::usd(supply.unitCostUsd) + QStringLiteral(" / un."), cost);
        unitCost->setAlignment(Qt::AlignRight);
        costLayout->addWidget(unitCost);
        QLabel* total = CatalogueStyle::mutedLabel(
            QStringLiteral("Total: ") + MoneyText::usd(supply.currentStock * supply.unitCostUsd), cost);
        total->setObjectName(QStringLiteral("totalText"));
        total->setAlignment(Qt::AlignRight);
        costLayout->addWidget(total);
        row->addTrailing(cost);

        addItemActions(row, supply);
        appendRow(row);
    }
}
