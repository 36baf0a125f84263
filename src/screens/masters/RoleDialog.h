#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/RolePermissionModel.h"

#include <QList>

class QLineEdit;
class QPushButton;
class TaveloProvider;

// The new-role dialog: name, a key proposed from the name (still editable), description and the
// starting modules.
class RoleDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    RoleDialog(TaveloProvider& store, QWidget* parent);

    RolePermissionModel buildRole() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* keyField() const { return m_key; }
    QPushButton* chipFor(const QString& permissionKey) const;

private:
    bool passes();

    TaveloProvider& m_store;
    QLineEdit* m_name;
    QLineEdit* m_key;
    QLineEdit* m_description;
    QList<QPushButton*> m_chips;
};
