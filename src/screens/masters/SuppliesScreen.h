#pragma once

#include "screens/masters/StockCatalogueScreen.h"

#include "models/SupplyModel.h"

#include <optional>

// The property's operating supplies with their stock and value.
class SuppliesScreen : public StockCatalogueScreen {
    Q_OBJECT
public:
    explicit SuppliesScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openSupplyDialog(const std::optional<SupplyModel>& supply);
    void openStockDialog(const SupplyModel& supply);

protected:
    void fillRows() override;
    void openAddDialog() override { openSupplyDialog(std::nullopt); }

private:
    void confirmDelete(const SupplyModel& supply);
};
