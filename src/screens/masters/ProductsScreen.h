#pragma once

#include "screens/masters/StockScreen.h"

#include "models/ProductModel.h"

template <> struct StockScreenKind<ProductModel> {
    static const QList<ProductModel>& list(const StoreCatalogues& catalogues) { return catalogues.products(); }
    static double unitCost(const ProductModel& product) { return product.costUsd; }
    static QString stockText(double stock);
    static QString noun();
    static CatalogueDelete::Texts deleteTexts();
    static void openForm(StoreCatalogues& catalogues, const std::optional<ProductModel>& product, QWidget* screen);
    static QCoro::Task<void> setStock(StoreCatalogues& catalogues, const QString& id, double stock);
    static QCoro::Task<DeleteValidationResult> remove(StoreCatalogues& catalogues, const ProductModel& product);
};

// The products for sale with their stock, margin and price in both currencies.
class ProductsScreen : public StockScreen<ProductModel> {
    Q_OBJECT
public:
    explicit ProductsScreen(TaveloProvider& store, QWidget* parent = nullptr);

protected:
    void fillRows() override;
};
