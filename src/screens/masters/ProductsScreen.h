#pragma once

#include "screens/masters/StockCatalogueScreen.h"

#include "models/ProductModel.h"

#include <optional>

// The products for sale with their stock, margin and price in both currencies.
class ProductsScreen : public StockCatalogueScreen {
    Q_OBJECT
public:
    explicit ProductsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openProductDialog(const std::optional<ProductModel>& product);
    void openStockDialog(const ProductModel& product);

protected:
    void fillRows() override;
    void openAddDialog() override { openProductDialog(std::nullopt); }

private:
    void confirmDelete(const ProductModel& product);
};
