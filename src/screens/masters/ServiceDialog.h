#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/ServiceModel.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class StoreCatalogues;

// Adds a service, or edits one with its category and pricing mapped onto the lists.
class ServiceDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    ServiceDialog(StoreCatalogues& catalogues, const std::optional<ServiceModel>& service, QWidget* parent);

    ServiceModel buildService() const;

private:
    std::optional<ServiceModel> m_original;
    QLineEdit* m_name;
    QComboBox* m_category;
    QComboBox* m_pricing;
    QLineEdit* m_price;
    QLineEdit* m_cost;
    QLineEdit* m_description;
    QCheckBox* m_active = nullptr;
};
