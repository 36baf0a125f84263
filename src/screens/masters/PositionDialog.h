#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/JobPositionModel.h"

#include <optional>

class QComboBox;
class QLineEdit;
class StoreCatalogues;

// Adds or edits a job position.
class PositionDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    PositionDialog(StoreCatalogues& catalogues, const std::optional<JobPositionModel>& position, QWidget* parent);

    JobPositionModel buildPosition() const;

private:
    std::optional<JobPositionModel> m_original;
    QLineEdit* m_title;
    QLineEdit* m_department;
    QComboBox* m_payMode;
    QLineEdit* m_salary;
    QLineEdit* m_description;
};
