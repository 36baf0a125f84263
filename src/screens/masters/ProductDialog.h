#pragma once

#include "screens/masters/StockFormDialog.h"

#include "models/ProductModel.h"

#include <optional>

class QCheckBox;
class StoreCatalogues;

// Adds a product for sale, or edits one. The edit dialog shows every figure as stored and keeps
// the stored value of a field left untouched.
class ProductDialog : public StockFormDialog<ProductModel> {
    Q_OBJECT
public:
    // `ivaPercent` is the configured IVA that the taxable switch names.
    ProductDialog(StoreCatalogues& catalogues, double ivaPercent, const std::optional<ProductModel>& product,
                  QWidget* parent);

    ProductModel buildProduct() const;

private:
    QLineEdit* m_sku;
    NumberField m_cost;
    NumberField m_price;
    QCheckBox* m_taxable = nullptr;
    QCheckBox* m_active = nullptr;
};
