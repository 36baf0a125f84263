#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/ServiceModel.h"

#include <optional>

// The catalogue of additional services with their price in dollars and bolívars.
class ServicesScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit ServicesScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openServiceDialog(const std::optional<ServiceModel>& service);

protected:
    void fillRows() override;
    void openAddDialog() override { openServiceDialog(std::nullopt); }

private:
    void confirmDelete(const ServiceModel& service);
};
