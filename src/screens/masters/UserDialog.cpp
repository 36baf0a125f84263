#include "screens/masters/UserDialog.h"

#include "models/FormRules.h"
#include "providers/CatalogueRules.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "widgets/MessageBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit* secretField(const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

UserDialog::UserDialog(TaveloProvider& store, const std::optional<UserModel>& account, QWidget* parent)
    : CatalogueFormDialog({account ? QStringLiteral("Editar Usuario del Sistema")
                                   : QStringLiteral("Nuevo Usuario del Sistema"),
                           account ? QStringLiteral("Guardar Cambios") : QStringLiteral("Crear Usuario"), 480,
                           account.has_value()},
                          parent),
      m_store(store),
      m_original(account)
{
    setObjectName(QStringLiteral("userDialog"));
    m_name = addLineField(QStringLiteral("Nombre y Apellido"), account ? account->name : QString(),
                          QStringLiteral("nameField"), true);
    m_email = addLineField(QStringLiteral("Correo Electrónico (Login)"), account ? account->email : QString(),
                           QStringLiteral("emailField"), true);

    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("roleField"));
    // Editable so that a role can be found by typing its name; one not in the catalogue is refused
    // (passes()).
    m_role->setEditable(true);
    m_role->setInsertPolicy(QComboBox::NoInsert);
    for (const UserAccess::RoleChoice& choice : UserAccess::roleChoices(store.session().rolePermissions()))
        m_role->addItem(choice.label, choice.key);
    if (account) {
        const QString key = UserAccess::editKeyOf(account->role);
        int index = m_role->findData(key);
        if (index < 0) {
            m_role->addItem(account->roleLabel(), key);
            index = m_role->count() - 1;
        }
        m_role->setCurrentIndex(index);
    } else {
        // No role until one is chosen: a pick that did not take must not leave the first entry
        // (the administrator) in place.
        m_role->setCurrentIndex(-1);
        m_role->lineEdit()->setPlaceholderText(QStringLiteral("Seleccione un rol"));
    }
    addField(QStringLiteral("Rol Asignado"), m_role);
    // The typing part of the field is a stop of its own for the reader.
    m_role->lineEdit()->setAccessibleName(QStringLiteral("Rol Asignado"));

    if (account) {
        m_active = new QCheckBox(QStringLiteral("Cuenta Activa con Acceso al Sistema"), this);
        m_active->setObjectName(QStringLiteral("activeBox"));
        m_active->setChecked(account->isActive);
        form()->addWidget(m_active);
        m_changePassword = new QCheckBox(QStringLiteral("Cambiar contraseña"), this);
        m_changePassword->setObjectName(QStringLiteral("changePasswordBox"));
        form()->addWidget(m_changePassword);
    }

    m_passwordBlock = new QWidget(this);
    auto* passwords = new QVBoxLayout(m_passwordBlock);
    passwords->setContentsMargins(0, 0, 0, 0);
    passwords->setSpacing(12);
    m_password = secretField(QStringLiteral("passwordField"), this);
    m_confirm = secretField(QStringLiteral("confirmField"), this);
    addField(account ? QStringLiteral("Nueva Contraseña (mínimo 8 caracteres)")
                     : QStringLiteral("Contraseña (mínimo 8 caracteres)"),
             m_password, passwords);
    addField(QStringLiteral("Confirmar Contraseña"), m_confirm, passwords);
    form()->addWidget(m_passwordBlock);
    if (m_changePassword) {
        m_passwordBlock->hide();
        connect(m_changePassword, &QCheckBox::toggled, this, [this](bool on) {
            m_passwordBlock->setVisible(on);
            if (!on) {
                m_password->clear();
                m_confirm->clear();
            }
            adjustSize();
        });
    }
    connect(m_password, &QLineEdit::textChanged, this, [this] { setMessage(m_password, QString()); });
    connect(m_confirm, &QLineEdit::textChanged, this, [this] { setMessage(m_confirm, QString()); });

    setGate([this] { return passes(); });
    setSavedMessage([this] { return savedMessage(); });
    if (account) {
        setFailurePrefix(QStringLiteral("Error al actualizar usuario: "));
        setSaveAction([this]() {
            const UserModel built = buildAccount();
            const QString password = m_changePassword->isChecked() ? m_password->text() : QString();
            return m_store.session().updateUser(built, password);
        });
    } else {
        setFailurePrefix(QStringLiteral("Error al crear usuario: "));
        setSaveAction([this]() {
            return m_store.session().addUser(m_email->text().trimmed(), m_name->text().trimmed(), chosenRole(),
                                             m_password->text());
        });
    }
}

QString UserDialog::chosenRole() const
{
    const QString text = m_role->currentText();
    const int index = m_role->currentIndex();
    if (index >= 0 && m_role->itemText(index) == text)
        return m_role->itemData(index).toString();
    const int byLabel = m_role->findText(text, Qt::MatchFixedString);
    if (byLabel >= 0)
        return m_role->itemData(byLabel).toString();
    return text;
}

UserModel UserDialog::buildAccount() const
{
    UserModel account;
    if (m_original)
        account = *m_original;
    RecordStamp::apply(account, m_original);
    account.name = m_name->text().trimmed();
    account.email = m_email->text().trimmed();
    account.role = chosenRole();
    if (m_active)
        account.isActive = m_active->isChecked();
    return account;
}

bool UserDialog::passes()
{
    bool valid = true;
    if (!m_changePassword || m_changePassword->isChecked()) {
        const UserAccess::PasswordProblems problems =
            UserAccess::passwordProblems(m_password->text(), m_confirm->text());
        setMessage(m_password, problems.password.value_or(QString()));
        setMessage(m_confirm, problems.confirmation.value_or(QString()));
        valid = !problems.password && !problems.confirmation;
    }
    const QString role = chosenRole().trimmed();
    const bool keptRole = m_original && role == UserAccess::editKeyOf(m_original->role);
    if (role.isEmpty()) {
        setMessage(m_role, QStringLiteral("Seleccione un rol"));
        valid = false;
    } else if (!keptRole && UserAccess::makesNewRole(role, m_store.session().rolePermissions())) {
        // A role made here would hold no right, and its account would sign in to an empty window:
        // roles are made, with their permissions, where those are chosen.
        setMessage(m_role, QStringLiteral("El rol «") + role +
                               QStringLiteral("» no existe. Créelo con sus permisos en «Roles & Permisos» o elija "
                                              "uno de la lista."));
        valid = false;
    } else {
        setMessage(m_role, QString());
    }
    if (const UserModel* existing = CatalogueRules::userWithEmail(m_store.session().users(), m_email->text(),
                                                                  m_original ? m_original->id : QString())) {
        setMessage(m_email, CatalogueRules::duplicateUserMessage(*existing));
        valid = false;
    } else {
        setMessage(m_email, QString());
    }
    if (!valid)
        return false;
    // The store checks again on the stored rows; this only answers before the slow hash.
    const std::optional<QString> refusal =
        UserAccess::userWriteRefusal(m_store.session().currentUser(), m_store.session().users(),
                                     m_store.session().rolePermissions(), m_original, buildAccount());
    if (refusal) {
        MessageBar::show(parentWidget() ? parentWidget() : this, *refusal, MessageBar::Tone::Error, 5000);
        return false;
    }
    return true;
}

QString UserDialog::savedMessage() const
{
    if (m_original)
        return QStringLiteral("Usuario \"") + m_name->text().trimmed() +
               QStringLiteral("\" actualizado correctamente.");
    return QString();
}
