#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/StaffModel.h"

#include <optional>

class QLineEdit;

// The staff register, searched in the database as the user types.
class StaffScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit StaffScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openStaffDialog(const std::optional<StaffModel>& employee);

protected:
    void fillRows() override;
    void openAddDialog() override { openStaffDialog(std::nullopt); }

private:
    void confirmDelete(const StaffModel& employee);

    QLineEdit* m_search;
};
