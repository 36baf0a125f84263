#pragma once

#include "models/CompanionModel.h"
#include "models/VehicleModel.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TaveloProvider;

// The two small forms of the reservation file that register a companion or a vehicle of the stay.
// Each finishes Accepted once its row is stored; closed otherwise it stores nothing.

class CompanionFormDialog : public QDialog {
    Q_OBJECT
public:
    CompanionFormDialog(QString reservationId, TaveloProvider& store, QWidget* parent = nullptr);

    // The companion the fields describe now: texts trimmed, blank optional fields absent.
    CompanionModel companion() const;

private:
    QWidget* buildBody(QWidget* scroll);
    void addIdentityFields(QVBoxLayout* layout, QWidget* body);
    void addCareFields(QVBoxLayout* layout, QWidget* body);
    QVBoxLayout* buildBirthDateField(QWidget* body);
    void pickBirthDate();
    QCoro::Task<void> save();

    QString m_reservationId;
    TaveloProvider& m_store;
    QLineEdit* m_fullName;
    QComboBox* m_docType;
    QLineEdit* m_docNumber;
    QComboBox* m_ageGroup;
    QLineEdit* m_relationship;
    QComboBox* m_diet;
    QLineEdit* m_allergies;
    QLineEdit* m_conditions;
    QLineEdit* m_phone;
    QLineEdit* m_birthDate;
    QToolButton* m_calendar;
    QLabel* m_nameError;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_busy = false;
};

class VehicleFormDialog : public QDialog {
    Q_OBJECT
public:
    VehicleFormDialog(QString reservationId, TaveloProvider& store, QWidget* parent = nullptr);

    // The vehicle the fields describe now: texts trimmed, the plate in upper case, blank optional
    // fields absent.
    VehicleModel vehicle() const;

private:
    QCoro::Task<void> save();

    QString m_reservationId;
    TaveloProvider& m_store;
    QLineEdit* m_brand;
    QLineEdit* m_model;
    QLineEdit* m_color;
    QLineEdit* m_plate;
    QLineEdit* m_parking;
    QLineEdit* m_notes;
    QList<QPair<QLineEdit*, QLabel*>> m_required;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_busy = false;
};
