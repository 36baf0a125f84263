#include "screens/masters/UsersScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/StaffPhoto.h"
#include "screens/masters/UserDialog.h"

#include "core/theme/ShellPalette.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "widgets/StoredRecordAction.h"

#include <QLabel>

UsersScreen::UsersScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Maestro de Usuarios del Sistema"),
                       QStringLiteral("Gestión de cuentas con acceso para operar el software de la tavelo"),
                       QStringLiteral("Nuevo Usuario"), QStringLiteral("No hay usuarios registrados")},
                      parent)
{
    setObjectName(QStringLiteral("usersScreen"));
    followLists({StoreList::Users, StoreList::RolePermissions});
    refreshRows();
}

void UsersScreen::fillRows()
{
    const QList<RolePermissionModel>& roles = store().session().rolePermissions();
    for (const UserModel& account : store().session().users()) {
        auto* row = new CatalogueRow(account.id, account.name);
        QLabel* initial = StaffPhoto::avatar(std::nullopt, UserAccess::initialOf(account.name), 40);
        initial->setObjectName(QStringLiteral("initialBadge"));
        initial->setAccessibleName(QStringLiteral("Inicial de ") + account.name);
        row->setTileWidget(initial);
        row->setSecondary(account.email);
        row->addBadge(UserAccess::roleBadgeText(account, roles), ShellPalette::violet())
            ->setObjectName(QStringLiteral("roleBadge"));
        row->addBadge(account.isActive ? QStringLiteral("Activo") : QStringLiteral("Inactivo"),
                      account.isActive ? ShellPalette::emerald() : ShellPalette::rose())
            ->setObjectName(QStringLiteral("statusBadge"));
        const auto stored = [this]() -> const QList<UserModel>& { return store().session().users(); };
        row->addEditDelete(
            QStringLiteral("Usuario"),
            onStoredRecord(this, stored, account.id, [this](const UserModel& current) { openUserDialog(current); }),
            onStoredRecord(this, stored, account.id, [this](const UserModel& current) { confirmDelete(current); }));
        appendRow(row);
    }
}

void UsersScreen::openUserDialog(const std::optional<UserModel>& account)
{
    CatalogueFormDialog::present(new UserDialog(store(), account, CatalogueFormDialog::hostFor(this)));
}

void UsersScreen::confirmDelete(const UserModel& account)
{
    TaveloProvider* provider = &store();
    CatalogueDelete::run(
        this,
        {QStringLiteral("No se puede eliminar la cuenta del usuario en sesión activa, ni el único Administrador del "
                        "sistema."),
         QStringLiteral("Usuario"), QStringLiteral("Usuario"), false,
         QStringLiteral("No se puede eliminar el usuario.")},
        account.name, [provider, account] { return provider->session().validateAndDeleteUser(account); });
}
