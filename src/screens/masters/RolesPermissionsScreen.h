#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "models/RolePermissionModel.h"

#include <QSet>
#include <qcoro/qcorotask.h>

class QPushButton;

// The roles as cards: emblem, name with its key and system badges, description, and (expanded)
// the eight module chips that save at once. Creates custom roles and deletes roles that are
// neither the administrator role nor system roles. Only a user who holds every right may change
// anything here; for the others the screen is read-only.
class RolesPermissionsScreen : public CatalogueScreen {
    Q_OBJECT
public:
    explicit RolesPermissionsScreen(TaveloProvider& store, QWidget* parent = nullptr);

    struct Module {
        QString cardLabel;
        QString dialogLabel;
        QString permissionKey;
    };
    // The eight modules a role card switches, in their order.
    static const QList<Module>& modules();

    // The chip of one module on a role's card (object name "chip_<key>").
    QPushButton* chipFor(const QString& roleId, const QString& permissionKey) const;
    void setExpanded(const QString& roleId, bool expanded);

protected:
    void fillRows() override;
    void openAddDialog() override;

private:
    QWidget* buildChips(const RolePermissionModel& role, bool editable);
    QCoro::Task<void> toggle(QPushButton* chip, QString roleId, QString roleName, QString permissionKey, bool granted);
    void confirmDelete(const RolePermissionModel& role);
    bool mayEdit() const;

    QSet<QString> m_expanded;
};
