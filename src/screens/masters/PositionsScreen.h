#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/JobPositionModel.h"

#include <optional>

// The catalogue of job positions: title, department, base pay mode and salary.
class PositionsScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit PositionsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openPositionDialog(const std::optional<JobPositionModel>& position);

protected:
    void fillRows() override;
    void openAddDialog() override { openPositionDialog(std::nullopt); }

private:
    void confirmDelete(const JobPositionModel& position);
};
