#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/SupplyModel.h"

#include <optional>

class QComboBox;
class QLineEdit;
class TaveloProvider;

// Adds an operating supply, or edits one. The edit dialog shows every figure as stored and keeps
// the stored value of a field left untouched.
class SupplyDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    SupplyDialog(TaveloProvider& store, const std::optional<SupplyModel>& supply, QWidget* parent);

    SupplyModel buildSupply() const;

private:
    std::optional<SupplyModel> m_original;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QComboBox* m_category;
    QComboBox* m_unit;
    NumberField m_stock;
    NumberField m_min;
    NumberField m_max;
    NumberField m_cost;
    QLineEdit* m_location;
};
