#include "screens/masters/RolesPermissionsScreen.h"

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/RoleDialog.h"

#include "core/theme/ShellPalette.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "widgets/FlowLayout.h"
#include "widgets/MessageBar.h"
#include "widgets/StoredRecordAction.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

bool isAdministratorRoleKey(const RolePermissionModel& role)
{
    return role.roleKey.toLower() == QLatin1String("admin");
}

void showExpanded(QToolButton* marker, bool expanded)
{
    marker->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    const QString text = expanded ? QStringLiteral("Ocultar módulos") : QStringLiteral("Mostrar módulos");
    marker->setToolTip(text);
    marker->setAccessibleName(text);
}

} // namespace

RolesPermissionsScreen::RolesPermissionsScreen(TaveloProvider& store, QWidget* parent)
    : CatalogueScreen(store,
                      {QStringLiteral("Roles de Usuario & Matriz de Permisos"),
                       QStringLiteral("Control de acceso granular para limitar las pantallas y acciones visibles de "
                                      "cada usuario"),
                       QStringLiteral("Nuevo Rol Personalizado"), QStringLiteral("No hay roles registrados")},
                      parent)
{
    setObjectName(QStringLiteral("rolesScreen"));
    followLists({StoreList::RolePermissions, StoreList::Users});
    refreshRows();
}

const QList<RolesPermissionsScreen::Module>& RolesPermissionsScreen::modules()
{
    static const QList<Module> list{
        {QStringLiteral("📊 Dashboard (Panel General)"), QStringLiteral("Dashboard"), QStringLiteral("dashboard")},
        {QStringLiteral("📅 Rack de Habitaciones (Timeline)"), QStringLiteral("Rack"), QStringLiteral("timeline")},
        {QStringLiteral("🛎\uFE0F Reservaciones & Check-In"), QStringLiteral("Reservas"),
         QStringLiteral("reservations")},
        {QStringLiteral("🛏\uFE0F Habitaciones & Limpieza"), QStringLiteral("Habitaciones"), QStringLiteral("rooms")},
        {QStringLiteral("👥 Directorio de Huéspedes"), QStringLiteral("Huéspedes"), QStringLiteral("guests")},
        {QStringLiteral("💳 Caja, Cobros & Arqueo"), QStringLiteral("Caja / Cobros"), QStringLiteral("payments")},
        {QStringLiteral("📦 Maestros e Inventarios"), QStringLiteral("Maestros"), QStringLiteral("masters")},
        {QStringLiteral("⚙\uFE0F Configuraciones & Respaldos"), QStringLiteral("Configuración"),
         QStringLiteral("settings")},
    };
    return list;
}

bool RolesPermissionsScreen::mayEdit() const
{
    return !UserAccess::roleWriteRefusal(store().session().currentUser(), store().session().users(),
                                         store().session().rolePermissions());
}

void RolesPermissionsScreen::fillRows()
{
    const bool editable = mayEdit();
    if (addButton())
        addButton()->setEnabled(editable);
    for (const RolePermissionModel& role : store().session().rolePermissions()) {
        const bool administrator = isAdministratorRoleKey(role);
        auto* row = new CatalogueRow(role.id, role.roleName);
        row->setTile(administrator ? Icons::Icon::VerifiedShield : Icons::Icon::Shield,
                     administrator ? ShellPalette::amber() : ShellPalette::emerald());
        row->setCode(QStringLiteral("Clave: ") + role.roleKey);
        if (role.isSystem)
            row->addBadge(QStringLiteral("Sistema"), ShellPalette::sky())->setObjectName(QStringLiteral("systemBadge"));
        const QString description = role.description.value_or(QString());
        row->setSecondary(description.isEmpty() ? QStringLiteral("Sin descripción") : description);
        if (editable && !administrator && !role.isSystem) {
            row->addAction(
                Icons::Icon::Delete, ShellPalette::rose(), QStringLiteral("Eliminar Rol"),
                QStringLiteral("deleteButton"),
                onStoredRecord(
                    this, [this]() -> const QList<RolePermissionModel>& { return store().session().rolePermissions(); },
                    role.id, [this](const RolePermissionModel& current) { confirmDelete(current); }));
        }
        QWidget* details = buildChips(role, editable && !administrator);
        const bool expanded = m_expanded.contains(role.id);
        details->setVisible(expanded);
        row->setDetails(details);
        QToolButton* marker = row->addAction(Icons::Icon::ChevronRight, ShellPalette::secondaryText(),
                                             QStringLiteral("Mostrar módulos"), QStringLiteral("expandButton"),
                                             [this, id = role.id] { setExpanded(id, !m_expanded.contains(id)); });
        marker->setIcon(QIcon());
        showExpanded(marker, expanded);
        appendRow(row);
    }
}

QWidget* RolesPermissionsScreen::buildChips(const RolePermissionModel& role, bool editable)
{
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("roleModules"));
    auto* layout = new QVBoxLayout(details);
    layout->setContentsMargins(56, 0, 0, 4);
    layout->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Módulos y Pantallas Habilitadas:"), details);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* chips = new QWidget(details);
    auto* flow = new FlowLayout(chips, 8);
    for (const Module& module : modules()) {
        // "&" would otherwise mark a mnemonic.
        QPushButton* chip =
            CatalogueStyle::chip(QString(module.cardLabel).replace(u'&', QStringLiteral("&&")),
                                 CatalogueStyle::ChipTone::Primary, chips);
        // A module the role lacks reads muted; a granted one bold on the accent.
        chip->setProperty("chipMuted", true);
        chip->setProperty("permissionKey", module.permissionKey);
        chip->setProperty("label", module.cardLabel);
        chip->setAccessibleName(module.cardLabel);
        chip->setChecked(UserAccess::flagOf(role, module.permissionKey));
        chip->setEnabled(editable);
        connect(chip, &QPushButton::clicked, this,
                [this, chip, id = role.id, name = role.roleName, key = module.permissionKey](bool granted) {
                    toggle(chip, id, name, key, granted);
                });
        flow->addWidget(chip);
    }
    layout->addWidget(chips);
    return details;
}

QPushButton* RolesPermissionsScreen::chipFor(const QString& roleId, const QString& permissionKey) const
{
    CatalogueRow* row = rowFor(roleId);
    if (!row)
        return nullptr;
    const QList<QPushButton*> chips = row->findChildren<QPushButton*>(QStringLiteral("chip"));
    for (QPushButton* chip : chips) {
        if (chip->property("permissionKey").toString() == permissionKey)
            return chip;
    }
    return nullptr;
}

void RolesPermissionsScreen::setExpanded(const QString& roleId, bool expanded)
{
    if (expanded)
        m_expanded.insert(roleId);
    else
        m_expanded.remove(roleId);
    CatalogueRow* row = rowFor(roleId);
    if (!row)
        return;
    if (QWidget* details = row->findChild<QWidget*>(QStringLiteral("roleModules")))
        details->setVisible(expanded);
    if (auto* marker = row->findChild<QToolButton*>(QStringLiteral("expandButton")))
        showExpanded(marker, expanded);
}

QCoro::Task<void> RolesPermissionsScreen::toggle(QPushButton* chip, QString roleId, QString roleName,
                                                 QString permissionKey, bool granted)
{
    QPointer<RolesPermissionsScreen> self(this);
    QPointer<QPushButton> button(chip);
    std::optional<QString> failure;
    try {
        // Applied to the role as stored now, so a second quick change never undoes the first.
        auto task = store().session().setRolePermission(roleId, permissionKey, granted);
        co_await std::move(task);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure && button) {
        const QSignalBlocker blocker(button);
        button->setChecked(!granted);
    }
    if (!self || !self->isVisible())
        co_return;
    if (failure)
        MessageBar::show(self, QStringLiteral("No se pudo actualizar el permiso: ") + *failure,
                         MessageBar::Tone::Error);
    else
        MessageBar::show(self, QStringLiteral("Permiso actualizado para rol \"") + roleName + QStringLiteral("\"."),
                         MessageBar::Tone::Success, 1000);
}

void RolesPermissionsScreen::openAddDialog()
{
    CatalogueFormDialog::present(new RoleDialog(store(), CatalogueFormDialog::hostFor(this)));
}

void RolesPermissionsScreen::confirmDelete(const RolePermissionModel& role)
{
    TaveloProvider* provider = &store();
    const QString id = role.id;
    CatalogueDelete::run(
        this,
        {QStringLiteral("Asegúrese de reasignar los usuarios con este rol antes de continuar."), QStringLiteral("Rol"),
         QStringLiteral("Rol"), false, QStringLiteral("No se puede eliminar el rol.")},
        role.roleName, [provider, id] { return provider->session().validateAndDeleteRolePermission(id); });
}
