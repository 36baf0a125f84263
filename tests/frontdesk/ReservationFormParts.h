/*
 * Gives tests typed access to the widgets inside CreateReservationDialog without the dialog having
 * to expose them. Each accessor fixes one widget class and one object name and leaves the search
 * to part(), so renaming a widget in the dialog means changing one string here. The pointers
 * belong to the dialog and are valid only while it lives.
 */
#pragma once

#include "screens/frontdesk/CreateReservationDialog.h"
#include "widgets/DatePickerField.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <stdexcept>
#include <string>

// The booking dialog's controls, found by their object names as a user's tool would find them.
// A name that matches nothing, or more than one widget, fails the test that asked for it.
namespace Booking {

// T is part of the search: a widget with the right name but another class is not counted.
// findChildren() looks through the whole tree below the dialog and takes hidden widgets too, so
// finding an error label says nothing about whether it is shown. T has to be a complete type with
// its own Q_OBJECT for the class filter to work.
template <typename T> T* part(const CreateReservationDialog* dialog, const char* name)
{
    const QList<T*> found = dialog->findChildren<T*>(QLatin1String(name));
    // The count goes into the message to tell the two failures apart: "0 widgets named
    // guestSearch" points to a renamed or missing widget, "2 widgets" to a name used twice.
    if (found.size() != 1)
        throw std::runtime_error("booking dialog: " + std::to_string(found.size()) + " widgets named " + name);
    return found.first();
}

inline QLineEdit* guestSearchField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "guestSearch");
}
inline QListView* guestList(const CreateReservationDialog* d)
{
    return part<QListView>(d, "guestList");
}
inline QPushButton* guestModeButton(const CreateReservationDialog* d)
{
    return part<QPushButton>(d, "guestModeButton");
}
inline QLineEdit* firstNameField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "firstName");
}
inline QLineEdit* lastNameField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "lastName");
}
inline QLineEdit* documentNumberField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "documentNumber");
}
inline QLineEdit* phoneField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "phone");
}
// Asks for DatePickerField and not a base class, so a plain date edit under the same name would be
// reported as zero matches.
inline DatePickerField* checkInField(const CreateReservationDialog* d)
{
    return part<DatePickerField>(d, "checkInField");
}
inline DatePickerField* checkOutField(const CreateReservationDialog* d)
{
    return part<DatePickerField>(d, "checkOutField");
}
inline QComboBox* seasonCombo(const CreateReservationDialog* d)
{
    return part<QComboBox>(d, "seasonCombo");
}
inline QLabel* seasonTag(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "seasonTag");
}
inline QComboBox* roomCombo(const CreateReservationDialog* d)
{
    return part<QComboBox>(d, "roomCombo");
}
inline QComboBox* planCombo(const CreateReservationDialog* d)
{
    return part<QComboBox>(d, "planCombo");
}
inline QLineEdit* rateField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "rateField");
}
inline QLabel* rateError(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "rateError");
}
// The object name is rateCaption, unlike the accessor's own name; rateField is the input and
// rateError its message.
inline QLabel* rateLabel(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "rateCaption");
}
inline QComboBox* adultsCombo(const CreateReservationDialog* d)
{
    return part<QComboBox>(d, "adultsCombo");
}
inline QComboBox* childrenCombo(const CreateReservationDialog* d)
{
    return part<QComboBox>(d, "childrenCombo");
}
inline QLabel* capacityWarning(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "capacityWarning");
}
inline QLabel* nightsLabel(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "nightsLabel");
}
inline QLabel* stayLabel(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "stayLabel");
}
inline QLabel* totalLabel(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "totalLabel");
}
inline QLineEdit* depositField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "depositField");
}
inline QLabel* depositError(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "depositError");
}
inline QComboBox* methodCombo(const CreateReservationDialog* d)
{
    return part<QComboBox>(d, "methodCombo");
}
inline QLineEdit* referenceField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "referenceField");
}
inline QLineEdit* notesField(const CreateReservationDialog* d)
{
    return part<QLineEdit>(d, "notesField");
}
// Looks up saveError, the message shown when storing the booking is refused. The dialog has it
// from the start, so tests wait for it to become visible, not for it to exist.
inline QLabel* errorLabel(const CreateReservationDialog* d)
{
    return part<QLabel>(d, "saveError");
}
inline QPushButton* preReservationButton(const CreateReservationDialog* d)
{
    return part<QPushButton>(d, "preReservationButton");
}
// Tests click this button to store the booking, and check that it is enabled again after a
// refusal.
inline QPushButton* confirmButton(const CreateReservationDialog* d)
{
    return part<QPushButton>(d, "confirmButton");
}

} // namespace Booking
