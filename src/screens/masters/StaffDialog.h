#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/StaffModel.h"
#include "providers/StoreRequests.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class StoreCatalogues;

// The add and edit dialogs of an employee. They differ in their lists and labels; the edit
// dialog adds the status and the e-mail, can remove the photo and normalises stored values.
class StaffDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    static const QString kCustomPosition;

    StaffDialog(StoreCatalogues& catalogues, const std::optional<StaffModel>& employee, QWidget* parent);

    QString positionText() const { return m_position; }
    std::optional<QString> photoPath() const { return m_photo; }
    void setPhotoPath(const std::optional<QString>& path);

private:
    // The form's parts, top to bottom; a new employee's form asks less than an edit's.
    void buildPhotoLine(const std::optional<StaffModel>& employee);
    void buildIdentityFields(const std::optional<StaffModel>& employee);
    void buildPositionFields(const std::optional<StaffModel>& employee);
    void buildPayFields(const std::optional<StaffModel>& employee);
    void choosePosition(int index);
    void showPosition();
    void showPhoto();
    void openPhotoChooser();
    StaffModel buildEmployee() const;
    NewStaff buildNewEmployee() const;

    StoreCatalogues& m_catalogues;
    std::optional<StaffModel> m_original;
    QString m_position;
    std::optional<QString> m_photo;
    QStringList m_titles;
    QToolButton* m_avatar;
    QPushButton* m_photoButton;
    QPushButton* m_removePhoto = nullptr;
    QLineEdit* m_firstName;
    QLineEdit* m_lastName;
    QComboBox* m_docType;
    QLineEdit* m_docNumber;
    QComboBox* m_positionBox;
    QWidget* m_customBlock;
    QLineEdit* m_custom;
    QComboBox* m_status = nullptr;
    QLineEdit* m_phone;
    QLineEdit* m_email = nullptr;
    QComboBox* m_payMode;
    QLineEdit* m_salary;
    QLineEdit* m_hireDate;
};
