#pragma once

#include "models/Guest.h"
#include "screens/RecordFormDialog.h"

#include <QDate>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TaveloProvider;

// The new-guest and edit-guest forms. The birth date is chosen with a calendar (never typed);
// nothing is stored before the save button.
class GuestFormDialog : public RecordFormDialog {
    Q_OBJECT
public:
    GuestFormDialog(TaveloProvider& store, std::optional<Guest> guest, QWidget* parent = nullptr);

    static void openAdd(QWidget* from, TaveloProvider& store);
    static void openEdit(QWidget* from, TaveloProvider& store, const Guest& guest);

    bool isEdit() const { return m_guest.has_value(); }

    // The dietary choices: stored value and label.
    static const QList<QPair<QString, QString>>& dietOptions();
    // The stored value the edit form selects for a guest's preference.
    static QString dietChoiceFor(const std::optional<QString>& stored);

private:
    QLineEdit* lineField(const QString& name, const QString& value, const QString& hint = QString());
    // Names and identity document.
    void buildIdentityFields(QVBoxLayout* layout, const Guest& initial);
    // Phone, email, birth date and nationality.
    void buildContactFields(QVBoxLayout* layout, const Guest& initial);
    // Diet, allergies, special conditions, notes and the VIP mark.
    void buildPreferenceFields(QVBoxLayout* layout, const Guest& initial);
    bool validate();
    // Another guest with the identity document typed, or none.
    const Guest* duplicateGuest() const;
    QCoro::Task<void> chooseBirthDate();
    QCoro::Task<void> save();
    QCoro::Task<void> saveNew();
    QCoro::Task<void> saveChanges();
    // The typed values, trimmed; blank optional texts become none.
    template <typename Record> void copyFieldsInto(Record& guest) const;

    TaveloProvider& m_store;
    std::optional<Guest> m_guest;
    QString m_documentType;

    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_lastName = nullptr;
    QComboBox* m_documentTypeBox = nullptr;
    QLineEdit* m_documentNumber = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_birthDate = nullptr;
    QPushButton* m_calendar = nullptr;
    QLineEdit* m_nationality = nullptr;
    QComboBox* m_diet = nullptr;
    QLineEdit* m_allergies = nullptr;
    QLineEdit* m_conditions = nullptr;
    QWidget* m_notes = nullptr;
    QCheckBox* m_vip = nullptr;
    QLabel* m_firstNameError = nullptr;
    QLabel* m_lastNameError = nullptr;
    QLabel* m_documentNumberError = nullptr;
    QLabel* m_phoneError = nullptr;
    QPushButton* m_useExisting = nullptr;
};
