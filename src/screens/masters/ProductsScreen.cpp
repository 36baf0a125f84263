#include "screens/masters/ProductsScreen.h"

#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/ProductDialog.h"

#include "core/theme/ShellPalette.h"
#include "models/Money.h"
#include "models/MoneyText.h"
#include "providers/TaveloProvider.h"

#include <QLabel>

QString StockScreenKind<ProductModel>::stockText(double stock)
{
    return MoneyText::fixed(stock, 0);
}

QString StockScreenKind<ProductModel>::noun()
{
    return QStringLiteral("Producto");
}

CatalogueDelete::Texts StockScreenKind<ProductModel>::deleteTexts()
{
    return {QStringLiteral("Si el producto posee existencia física, movimientos en kardex o ha sido "
                           "cargado a folios de huéspedes, la eliminación será rechazada para mantener "
                           "la consistencia."),
            QStringLiteral("Producto"), QStringLiteral("Producto"), false,
            QStringLiteral("No se puede eliminar el producto.")};
}

void StockScreenKind<ProductModel>::openForm(StoreCatalogues& catalogues, const std::optional<ProductModel>& product,
                                             QWidget* screen)
{
    // The taxable switch names the IVA configured for invoices.
    const auto* list = qobject_cast<const CatalogueScreen*>(screen);
    const double iva = list ? list->store().settings().invoiceTaxRateIva() : 16.0;
    CatalogueFormDialog::present(new ProductDialog(catalogues, iva, product, CatalogueFormDialog::hostFor(screen)));
}

QCoro::Task<void> StockScreenKind<ProductModel>::setStock(StoreCatalogues& catalogues, const QString& id, double stock)
{
    return catalogues.adjustProductStock(id, stock);
}

QCoro::Task<DeleteValidationResult> StockScreenKind<ProductModel>::remove(StoreCatalogues& catalogues,
                                                                          const ProductModel& product)
{
    return catalogues.validateAndDeleteProduct(product);
}

ProductsScreen::ProductsScreen(TaveloProvider& store, QWidget* parent)
    : StockScreen(store,
                           {QStringLiteral("Catálogo de Productos & Control de Inventario"),
                            QStringLiteral("Venta directa, bar, licores, minibar y restaurante con stock mín/máx, "
                                           "costos, precios y márgenes"),
                            QStringLiteral("Nuevo Producto"),
                            QStringLiteral("No hay productos que coincidan con el filtro")},
                           {{QStringLiteral("Todas las Categorías"), QStringLiteral("all")},
                            {QStringLiteral("Bebidas & Refrescos"), QStringLiteral("Bebidas & Bar")},
                            {QStringLiteral("Licores & Botellas"), QStringLiteral("Licores & Botellas")},
                            {QStringLiteral("Minibar & Snacks"), QStringLiteral("Minibar & Snacks")},
                            {QStringLiteral("Tienda & Souvenirs"), QStringLiteral("Tienda & Souvenirs")}},
                           parent)
{
    setObjectName(QStringLiteral("productsScreen"));
    followLists({StoreList::Products, StoreList::Property});
    refreshRows();
}

void ProductsScreen::fillRows()
{
    const double rate = store().exchangeRate();
    const Summary totals = summary();
    showCards(QStringLiteral("Valor del Inventario en Venta (Costo)"), totals.value,
              MoneyText::ves(Money::times(totals.value, rate)), QStringLiteral("Productos con Stock Bajo (Reorden)"), totals.low,
              totals.low == 0 ? QStringLiteral("Stock en niveles óptimos")
                              : QStringLiteral("Requieren compra a proveedores"));

    for (const ProductModel& product : items()) {
        if (!passesFilters(product))
            continue;
        const bool isLow = CatalogueRules::isLowStock(product.currentStock, product.minStock);
        auto* row = new CatalogueRow(product.id, product.name);
        row->setNameLines(3);
        if (isLow)
            row->setTile(Icons::Icon::Warning, ShellPalette::rose());
        else
            row->setTile(Icons::Icon::PriceChange, ShellPalette::emerald());
        row->setSecondary(QStringLiteral("SKU: ") + product.sku + QStringLiteral(" • Unidad: ") + product.unitMeasure);
        row->addBadge(product.category, ShellPalette::sky());
        row->addTrailing(CatalogueStyle::twoLines(
            MoneyText::fixed(product.currentStock, 0) + QLatin1Char(' ') + product.unitMeasure,
            QStringLiteral("Mín: ") + MoneyText::fixed(product.minStock, 0) + QStringLiteral(" • Máx: ") +
                MoneyText::fixed(product.maxStock, 0),
            QStringLiteral("stock"), 140, Qt::AlignLeft, isLow ? ShellPalette::rose() : QColor()));
        row->addTrailing(CatalogueStyle::twoLines(
            QStringLiteral("Costo: ") + MoneyText::usd(product.costUsd),
            QStringLiteral("Margen: +") +
                MoneyText::fixed(CatalogueRules::marginPercent(product.priceUsd, product.costUsd), 0) +
                QLatin1Char('%'),
            QStringLiteral("cost"), 130));
        row->addTrailing(CatalogueStyle::twoLines(MoneyText::usd(product.priceUsd),
                                                  MoneyText::ves(Money::times(product.priceUsd, rate)), QStringLiteral("price"), 120,
                                                  Qt::AlignRight));
        addItemActions(row, product);
        appendRow(row);
    }
}
