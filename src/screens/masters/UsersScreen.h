#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/UserModel.h"

#include <optional>

// The accounts that sign in: initial, name and e-mail, role badge and status, with the add, edit
// and guarded delete of the catalogue frame.
class UsersScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit UsersScreen(TaveloProvider& store, QWidget* parent = nullptr);

    void openUserDialog(const std::optional<UserModel>& account);

protected:
    void fillRows() override;
    void openAddDialog() override { openUserDialog(std::nullopt); }

private:
    void confirmDelete(const UserModel& account);
};
