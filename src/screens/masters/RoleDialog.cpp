#include "screens/masters/RoleDialog.h"

#include "screens/masters/CatalogueStyle.h"
#include "screens/masters/RolesPermissionsScreen.h"

#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/CatalogueRules.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "widgets/FlowLayout.h"
#include "widgets/MessageBar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RoleDialog::RoleDialog(TaveloProvider& store, QWidget* parent)
    : CatalogueFormDialog({QStringLiteral("Nuevo Rol de Usuario"), QStringLiteral("Crear Rol"), 560}, parent),
      m_store(store)
{
    setObjectName(QStringLiteral("roleDialog"));
    const QList<QVBoxLayout*> columns = addColumns(2);
    m_name = addLineField(QStringLiteral("Nombre del Rol (ej. Auditor Nocturno)"), QString(),
                          QStringLiteral("roleNameField"), true, QString(), columns.at(0));
    m_key = addLineField(QStringLiteral("Clave Técnica (ej. night_auditor)"), QString(), QStringLiteral("roleKeyField"),
                         true, QString(), columns.at(1));
    m_description = addLineField(QStringLiteral("Descripción del perfil y alcances"), QString(),
                                 QStringLiteral("roleDescriptionField"));
    // Every change of the name proposes the key again; the key stays editable.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& name) { m_key->setText(UserAccess::keyFromName(name)); });
    connect(m_key, &QLineEdit::textChanged, this, [this] { setMessage(m_key, QString()); });

    addHeading(QStringLiteral("Permisos Iniciales:"));
    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("initialChips"));
    auto* flow = new FlowLayout(chips, 8);
    const RolePermissionModel defaults = UserAccess::newRoleDefaults();
    for (const RolesPermissionsScreen::Module& module : RolesPermissionsScreen::modules()) {
        QPushButton* chip = CatalogueStyle::chip(module.dialogLabel, CatalogueStyle::ChipTone::Primary, chips);
        chip->setProperty("permissionKey", module.permissionKey);
        chip->setAccessibleName(QStringLiteral("Permiso ") + module.dialogLabel);
        chip->setChecked(UserAccess::flagOf(defaults, module.permissionKey));
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    form()->addWidget(chips);

    setGate([this] { return passes(); });
    setFailurePrefix(QStringLiteral("Error al crear rol: "));
    setSaveAction([this]() {
        const RolePermissionModel role = buildRole();
        return m_store.session().addRolePermission(role);
    });
}

QPushButton* RoleDialog::chipFor(const QString& permissionKey) const
{
    for (QPushButton* chip : m_chips) {
        if (chip->property("permissionKey").toString() == permissionKey)
            return chip;
    }
    return nullptr;
}

RolePermissionModel RoleDialog::buildRole() const
{
    RolePermissionModel role = UserAccess::newRoleDefaults();
    role.id = newUuid();
    role.roleKey = m_key->text().trimmed();
    role.roleName = m_name->text().trimmed();
    const QString description = m_description->text().trimmed();
    role.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    for (const QPushButton* chip : m_chips)
        UserAccess::setFlag(role, chip->property("permissionKey").toString(), chip->isChecked());
    role.canReports = true;
    role.isSystem = false;
    role.createdAt = Clock::nowIso();
    role.updatedAt = role.createdAt;
    return role;
}

bool RoleDialog::passes()
{
    const std::optional<QString> taken =
        CatalogueRules::roleNameRefusal(m_store.session().rolePermissions(), m_name->text(), QString());
    setMessage(m_name, taken.value_or(QString()));
    if (taken)
        return false;
    if (const std::optional<QString> reserved = UserAccess::newRoleKeyRefusal(m_key->text())) {
        setMessage(m_key, *reserved);
        return false;
    }
    if (const RolePermissionModel* existing =
            CatalogueRules::roleWithKey(m_store.session().rolePermissions(), m_key->text())) {
        setMessage(m_key, CatalogueRules::duplicateRoleMessage(*existing));
        return false;
    }
    const std::optional<QString> refusal = UserAccess::roleWriteRefusal(
        m_store.session().currentUser(), m_store.session().users(), m_store.session().rolePermissions());
    if (refusal) {
        MessageBar::show(parentWidget() ? parentWidget() : this, *refusal, MessageBar::Tone::Error, 5000);
        return false;
    }
    return true;
}
