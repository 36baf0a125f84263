#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/SeasonModel.h"

#include <optional>

// The catalogue of seasons: date ranges and recurring weekdays, each with a priority.
class SeasonsScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit SeasonsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    // Opens the add dialog (no season) or the edit dialog.
    void openSeasonDialog(const std::optional<SeasonModel>& season);

protected:
    void fillRows() override;
    void openAddDialog() override { openSeasonDialog(std::nullopt); }

private:
    void confirmDelete(const SeasonModel& season);
};
