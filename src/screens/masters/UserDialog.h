#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/UserModel.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TaveloProvider;

// Adds or edits a system account. A new account needs a password; an edit changes it only when
// "Cambiar contraseña" is ticked. The role selector lists the roles (labels shown, keys kept)
// and also takes a typed role text; a new account starts with none and is not saved until one
// is chosen.
class UserDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    UserDialog(TaveloProvider& store, const std::optional<UserModel>& account, QWidget* parent);

    // The role key chosen now: the key of the entry shown, else the text as typed.
    QString chosenRole() const;
    // The account as the form would save it.
    UserModel buildAccount() const;

    QComboBox* roleField() const { return m_role; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* confirmField() const { return m_confirm; }
    QCheckBox* changePasswordBox() const { return m_changePassword; }
    QCheckBox* activeBox() const { return m_active; }

private:
    bool passes();
    QString savedMessage() const;

    TaveloProvider& m_store;
    std::optional<UserModel> m_original;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QComboBox* m_role;
    QCheckBox* m_active = nullptr;
    QCheckBox* m_changePassword = nullptr;
    QWidget* m_passwordBlock;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
};
