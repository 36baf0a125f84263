#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/ProductModel.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TaveloProvider;

// Adds a product for sale, or edits one. The edit dialog shows every figure as stored and keeps
// the stored value of a field left untouched.
class ProductDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    ProductDialog(TaveloProvider& store, const std::optional<ProductModel>& product, QWidget* parent);

    ProductModel buildProduct() const;

private:
    std::optional<ProductModel> m_original;
    QLineEdit* m_sku;
    QLineEdit* m_name;
    QComboBox* m_category;
    QComboBox* m_unit;
    NumberField m_stock;
    NumberField m_min;
    NumberField m_max;
    NumberField m_cost;
    NumberField m_price;
    QCheckBox* m_taxable = nullptr;
    QCheckBox* m_active = nullptr;
};
