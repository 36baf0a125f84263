#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/PlanModel.h"

#include <optional>

// The catalogue of lodging plans with their included services and products.
class PlansScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit PlansScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openPlanDialog(const std::optional<PlanModel>& plan);

protected:
    void fillRows() override;
    void openAddDialog() override { openPlanDialog(std::nullopt); }

private:
    void confirmDelete(const PlanModel& plan);
};
