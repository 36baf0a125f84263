#include "screens/frontdesk/StayPartyForms.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/CalendarDays.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/TaveloProvider.h"
#include "screens/frontdesk/FrontDeskForm.h"
#include "widgets/DatePickerField.h"
#include "widgets/BusyGuard.h"
#include "widgets/FormKeys.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

QComboBox* choices(QWidget* parent, const QString& objectName, const QList<QPair<QString, QString>>& entries)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    for (const auto& [label, value] : entries)
        box->addItem(label, value);
    return box;
}

QLineEdit* lineEdit(QWidget* parent, const QString& objectName, const QString& hint = QString())
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    return field;
}

QHBoxLayout* pair(QLayout* left, QLayout* right)
{
    auto* row = new QHBoxLayout;
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    return row;
}

QHBoxLayout* buttonRow(QDialog* dialog, QPushButton* cancel, QPushButton* save)
{
    FormKeys::install(dialog, save);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(save);
    save->setProperty("variant", QStringLiteral("filled"));
    return row;
}

void reportFailure(QDialog* dialog, const QString& what, const std::exception& error)
{
    MessageBar::showOnDialog(dialog, what + QString::fromUtf8(error.what()), MessageBar::Tone::Error);
}

} // namespace

// ---- Companion ----------------------------------------------------------------------------------

CompanionFormDialog::CompanionFormDialog(QString reservationId, TaveloProvider& store, QWidget* parent)
    : QDialog(parent), m_reservationId(std::move(reservationId)), m_store(store)
{
    setObjectName(QStringLiteral("companionFormDialog"));
    setWindowTitle(QStringLiteral("Nuevo Acompañante"));
    setModal(true);
    setFixedWidth(520);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(FrontDeskForm::header(this, QStringLiteral("Nuevo Acompañante")));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* body = buildBody(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new QPushButton(QStringLiteral("Guardar"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    outer->addLayout(buttonRow(this, m_cancel, m_save));

    DialogHost::fitScrollingBody(this, scroll);
    connect(m_calendar, &QToolButton::clicked, this, &CompanionFormDialog::pickBirthDate);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

QWidget* CompanionFormDialog::buildBody(QWidget* scroll)
{
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    addIdentityFields(layout, body);
    addCareFields(layout, body);
    layout->addLayout(buildBirthDateField(body));
    layout->addStretch();
    return body;
}

// Full name and identity document.
void CompanionFormDialog::addIdentityFields(QVBoxLayout* layout, QWidget* body)
{
    m_fullName = lineEdit(body, QStringLiteral("fullNameField"));
    m_nameError = FrontDeskForm::errorLine(body, QStringLiteral("fullNameError"));
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Nombre Completo"), m_fullName, m_nameError));

    m_docType = choices(body, QStringLiteral("docTypeField"),
                        {{QStringLiteral("V-"), QStringLiteral("V")},
                         {QStringLiteral("E-"), QStringLiteral("E")},
                         {QStringLiteral("P-"), QStringLiteral("P")}});
    m_docNumber = lineEdit(body, QStringLiteral("docNumberField"));
    auto* docRow = new QHBoxLayout;
    docRow->addLayout(FrontDeskForm::captioned(QStringLiteral("Tipo"), m_docType));
    docRow->addLayout(FrontDeskForm::captioned(QStringLiteral("Cédula / Pasaporte"), m_docNumber), 1);
    layout->addLayout(docRow);
}

// Age group, relationship, diet, allergies, special conditions and phone.
void CompanionFormDialog::addCareFields(QVBoxLayout* layout, QWidget* body)
{
    m_ageGroup = choices(body, QStringLiteral("ageGroupField"),
                         {{QStringLiteral("Adulto"), QStringLiteral("Adulto")},
                          {QStringLiteral("Niño / Menor"), QStringLiteral("Niño")},
                          {QStringLiteral("Bebé"), QStringLiteral("Bebé")},
                          {QStringLiteral("Tercera Edad"), QStringLiteral("Tercera Edad")}});
    m_relationship = lineEdit(body, QStringLiteral("relationshipField"));
    m_relationship->setText(QStringLiteral("Familiar"));
    layout->addLayout(pair(FrontDeskForm::captioned(QStringLiteral("Grupo de Edad"), m_ageGroup),
                           FrontDeskForm::captioned(QStringLiteral("Parentesco / Vínculo"), m_relationship)));

    m_diet = choices(body, QStringLiteral("dietField"),
                     {{QStringLiteral("Estándar / Omnívoro"), QStringLiteral("Estándar")},
                      {QStringLiteral("Vegetariano"), QStringLiteral("Vegetariano")},
                      {QStringLiteral("Vegano"), QStringLiteral("Vegano")},
                      {QStringLiteral("Celíaco (Sin Gluten)"), QStringLiteral("Celíaco (Sin Gluten)")},
                      {QStringLiteral("Keto / Low Carb"), QStringLiteral("Keto / Bajo en Carbohidratos")},
                      {QStringLiteral("Bajo en Sodio"), QStringLiteral("Bajo en Sodio / Hipertensión")},
                      {QStringLiteral("Otro régimen"), QStringLiteral("Otro")}});
    m_allergies = lineEdit(body, QStringLiteral("allergiesField"), QStringLiteral("ej. Mariscos, nueces..."));
    layout->addLayout(pair(FrontDeskForm::captioned(QStringLiteral("Tipo de Alimentación"), m_diet),
                           FrontDeskForm::captioned(QStringLiteral("Alergias / Restricciones"), m_allergies)));

    m_conditions = lineEdit(body, QStringLiteral("conditionsField"), QStringLiteral("ej. Movilidad reducida, cuna..."));
    m_phone = lineEdit(body, QStringLiteral("phoneField"));
    layout->addLayout(
        pair(FrontDeskForm::captioned(QStringLiteral("Condición Especial / Accesibilidad"), m_conditions),
             FrontDeskForm::captioned(QStringLiteral("Teléfono Móvil (Opcional)"), m_phone)));
}

QVBoxLayout* CompanionFormDialog::buildBirthDateField(QWidget* body)
{
    auto* dateBox = new QWidget(body);
    auto* dateRow = new QHBoxLayout(dateBox);
    dateRow->setContentsMargins(0, 0, 0, 0);
    m_birthDate = lineEdit(dateBox, QStringLiteral("birthDateField"), QStringLiteral("AAAA-MM-DD"));
    m_birthDate->setAccessibleName(QStringLiteral("Fecha de Nacimiento (Opcional)"));
    m_calendar = new QToolButton(dateBox);
    m_calendar->setObjectName(QStringLiteral("birthDateCalendar"));
    m_calendar->setIcon(Icons::icon(Icons::Icon::CalendarMonth, ShellPalette::secondaryText()));
    m_calendar->setAccessibleName(QStringLiteral("Elegir fecha de nacimiento"));
    m_calendar->setToolTip(QStringLiteral("Elegir fecha de nacimiento"));
    dateRow->addWidget(m_birthDate, 1);
    dateRow->addWidget(m_calendar);
    return FrontDeskForm::captioned(QStringLiteral("Fecha de Nacimiento (Opcional)"), dateBox);
}

CompanionModel CompanionFormDialog::companion() const
{
    CompanionModel companion;
    companion.id = newUuid();
    companion.reservationId = m_reservationId;
    companion.fullName = m_fullName->text().trimmed();
    companion.docType = m_docType->currentData().toString();
    companion.docNumber = m_docNumber->text().trimmed();
    companion.relationship = m_relationship->text().trimmed();
    companion.ageGroup = m_ageGroup->currentData().toString();
    companion.phone = FrontDeskForm::optionalText(m_phone->text());
    companion.allergies = FrontDeskForm::optionalText(m_allergies->text());
    companion.dietaryPreference = m_diet->currentData().toString();
    companion.specialConditions = FrontDeskForm::optionalText(m_conditions->text());
    companion.birthDate = FrontDeskForm::optionalText(m_birthDate->text());
    companion.createdAt = Clock::nowIso();
    return companion;
}

void CompanionFormDialog::pickBirthDate()
{
    auto* popup = new QDialog(this);
    popup->setObjectName(QStringLiteral("birthDatePicker"));
    popup->setWindowTitle(QStringLiteral("Fecha de Nacimiento"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    auto* calendar = new QCalendarWidget(popup);
    DatePickerField::nameCalendarButtons(calendar);
    calendar->setAccessibleName(QStringLiteral("Fecha de Nacimiento"));
    const QDate today = Clock::now().date();
    calendar->setDateRange(QDate(1920, 1, 1), today);
    // About twenty-five years back: where most companions' birth dates lie.
    const QDate typed = CalendarDays::fromStored(m_birthDate->text().trimmed());
    calendar->setSelectedDate(typed.isValid() ? typed : today.addDays(-9125));
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, popup, [this, popup](const QDate& date) {
        m_birthDate->setText(CalendarDays::stored(date));
        popup->accept();
    });
    connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](const QDate& date) {
        m_birthDate->setText(CalendarDays::stored(date));
        popup->accept();
    });
    popup->open();
}

QCoro::Task<void> CompanionFormDialog::save()
{
    if (m_busy)
        co_return;
    const bool named = !m_fullName->text().isEmpty();
    FrontDeskForm::setError(m_nameError, named ? QString() : QStringLiteral("Requerido"));
    if (!named)
        co_return;

    m_busy = true;
    BusyGuard guard{m_save, m_cancel};
    QPointer<CompanionFormDialog> self(this);
    try {
        auto task = m_store.addCompanion(companion());
        co_await std::move(task);
    } catch (const std::exception& error) {
        if (self) {
            m_busy = false;
            reportFailure(this, QStringLiteral("No se pudo registrar el acompañante: "), error);
        }
        co_return;
    }
    if (!self || !self->isVisible())
        co_return;
    accept();
}

// ---- Vehicle ------------------------------------------------------------------------------------

VehicleFormDialog::VehicleFormDialog(QString reservationId, TaveloProvider& store, QWidget* parent)
    : QDialog(parent), m_reservationId(std::move(reservationId)), m_store(store)
{
    setObjectName(QStringLiteral("vehicleFormDialog"));
    setWindowTitle(QStringLiteral("Registrar Vehículo en Estacionamiento"));
    setModal(true);
    setFixedWidth(480);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addLayout(FrontDeskForm::header(this, QStringLiteral("Registrar Vehículo en Estacionamiento")));

    auto required = [this](const QString& objectName, const QString& caption) {
        QLineEdit* field = lineEdit(this, objectName);
        QLabel* error = FrontDeskForm::errorLine(this, objectName + QStringLiteral("Error"));
        m_required.append({field, error});
        return FrontDeskForm::captioned(caption, field, error);
    };
    QVBoxLayout* brand = required(QStringLiteral("brandField"), QStringLiteral("Marca (ej. Toyota, Ford)"));
    QVBoxLayout* model = required(QStringLiteral("modelField"), QStringLiteral("Modelo (ej. Corolla, Explorer)"));
    layout->addLayout(pair(brand, model));
    QVBoxLayout* color = required(QStringLiteral("colorField"), QStringLiteral("Color"));
    QVBoxLayout* plate = required(QStringLiteral("plateField"), QStringLiteral("Placa / Matrícula"));
    layout->addLayout(pair(color, plate));
    m_brand = m_required[0].first;
    m_model = m_required[1].first;
    m_color = m_required[2].first;
    m_plate = m_required[3].first;
    m_parking = lineEdit(this, QStringLiteral("parkingField"));
    m_notes = lineEdit(this, QStringLiteral("vehicleNotesField"));
    layout->addLayout(pair(FrontDeskForm::captioned(QStringLiteral("Puesto de Estacionamiento (ej. P-04)"), m_parking),
                           FrontDeskForm::captioned(QStringLiteral("Observaciones / Detalles"), m_notes)));

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new QPushButton(QStringLiteral("Guardar Vehículo"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    layout->addLayout(buttonRow(this, m_cancel, m_save));

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

VehicleModel VehicleFormDialog::vehicle() const
{
    VehicleModel vehicle;
    vehicle.id = newUuid();
    vehicle.reservationId = m_reservationId;
    vehicle.brand = m_brand->text().trimmed();
    vehicle.model = m_model->text().trimmed();
    vehicle.color = m_color->text().trimmed();
    vehicle.plate = m_plate->text().trimmed().toUpper();
    vehicle.parkingSpot = FrontDeskForm::optionalText(m_parking->text());
    vehicle.notes = FrontDeskForm::optionalText(m_notes->text());
    vehicle.createdAt = Clock::nowIso();
    return vehicle;
}

QCoro::Task<void> VehicleFormDialog::save()
{
    if (m_busy)
        co_return;
    bool valid = true;
    for (const auto& [field, error] : std::as_const(m_required)) {
        const bool filled = !field->text().isEmpty();
        FrontDeskForm::setError(error, filled ? QString() : QStringLiteral("Requerido"));
        valid = valid && filled;
    }
    if (!valid)
        co_return;

    m_busy = true;
    BusyGuard guard{m_save, m_cancel};
    QPointer<VehicleFormDialog> self(this);
    try {
        auto task = m_store.addVehicle(vehicle());
        co_await std::move(task);
    } catch (const std::exception& error) {
        if (self) {
            m_busy = false;
            reportFailure(this, QStringLiteral("No se pudo registrar el vehículo: "), error);
        }
        co_return;
    }
    if (!self || !self->isVisible())
        co_return;
    accept();
}
