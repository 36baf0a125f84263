#pragma once

#include "screens/masters/StockScreen.h"

#include "models/SupplyModel.h"

template <> struct StockScreenKind<SupplyModel> {
    static const QList<SupplyModel>& list(const StoreCatalogues& catalogues) { return catalogues.supplies(); }
    static double unitCost(const SupplyModel& supply) { return supply.unitCostUsd; }
    static QString stockText(double stock);
    static QString noun();
    static CatalogueDelete::Texts deleteTexts();
    static void openForm(StoreCatalogues& catalogues, const std::optional<SupplyModel>& supply, QWidget* screen);
    static QCoro::Task<void> setStock(StoreCatalogues& catalogues, const QString& id, double stock);
    static QCoro::Task<DeleteValidationResult> remove(StoreCatalogues& catalogues, const SupplyModel& supply);
};

// The property's operating supplies with their stock and value.
class SuppliesScreen : public StockScreen<SupplyModel> {
    Q_OBJECT
public:
    explicit SuppliesScreen(TaveloProvider& store, QWidget* parent = nullptr);

protected:
    void fillRows() override;
};
