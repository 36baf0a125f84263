#pragma once

#include "screens/masters/StockFormDialog.h"

#include "models/SupplyModel.h"

#include <optional>

class StoreCatalogues;

// Adds an operating supply, or edits one. The edit dialog shows every figure as stored and keeps
// the stored value of a field left untouched.
class SupplyDialog : public StockFormDialog<SupplyModel> {
    Q_OBJECT
public:
    SupplyDialog(StoreCatalogues& catalogues, const std::optional<SupplyModel>& supply, QWidget* parent);

    SupplyModel buildSupply() const;

private:
    QLineEdit* m_code;
    NumberField m_cost;
    QLineEdit* m_location;
};
