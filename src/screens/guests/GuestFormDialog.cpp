/*
 * Builds the form that adds a guest or edits one, checks what was typed and hands the record to
 * the store. The optional guest given to the constructor picks the mode, which isEdit() reports to
 * the field builders and the save. save() runs validate(), then saveNew() or saveChanges(), which
 * fill a record through copyFieldsInto(); m_busy keeps a second save out meanwhile. The saves and
 * the birth date picker are coroutines, so they check through a QPointer that the form still
 * exists after waiting. openAdd() and openEdit() open forms that delete themselves on close.
 */
#include "screens/guests/GuestFormDialog.h"

#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "providers/CatalogueRules.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskUi.h"
#include "widgets/DatePickerField.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/MessageBar.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
using namespace FrontDeskUi;

// Prefills the nationality of a new guest, and stands in on save for a nationality left blank in
// either mode.
const char* const kDefaultNationality = "Venezolana";
// Only the letter is stored, as the combo item's data; the dash is added for display.
const QStringList kDocumentTypes = {QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("J"), QStringLiteral("P")};

// Two fields side by side; both stay at the top when "Requerido" shows under one of them.
void addPair(QVBoxLayout* layout, QWidget* first, QWidget* second, int firstStretch = 1, int secondStretch = 1)
{
    // The stretches share out the row's width: 1 and 3 give the second field about three quarters
    // of it.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(first, firstStretch, Qt::AlignTop);
    row->addWidget(second, secondStretch, Qt::AlignTop);
    layout->addLayout(row);
}

// Keeps blank optional texts out of the record: "  maní " gives "maní", while "   " gives none and
// not an empty text.
std::optional<QString> orNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The birth-date calendar in its own small dialog: answers the chosen date, or nothing when cancelled.
QCoro::Task<std::optional<QDate>> calendarPicker(QWidget* parent, QDate minimum, QDate maximum, QDate opening)
{
    // Opened without blocking; the caller's coroutine waits on DialogAwaiter::finished() until the
    // user answers.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("birthDatePicker"));
    dialog->setWindowTitle(QStringLiteral("Fecha de Nacimiento"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    DatePickerField::nameCalendarButtons(calendar);
    calendar->setObjectName(QStringLiteral("birthDateCalendar"));
    calendar->setDateRange(minimum, maximum);
    calendar->setSelectedDate(opening);
    calendar->setCurrentPage(opening.year(), opening.month());
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Double-clicking a day, or pressing Enter on it, answers at once, as "Aceptar" does.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The dialog deletes itself on close, before this coroutine resumes: take the date while
    // the calendar is still there.
    auto chosen = std::make_shared<std::optional<QDate>>();
    // The shared pointer is owned by both this lambda and the coroutine, so the date outlives the
    // dialog and the connection that wrote it.
    QObject::connect(dialog, &QDialog::accepted, dialog, [calendar, chosen] { *chosen = calendar->selectedDate(); });
    dialog->open();
    const std::optional<int> code = co_await DialogAwaiter::finished(dialog);
    // No result code at all counts as a cancel, like any code other than Accepted.
    if (!code || *code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace

const QList<QPair<QString, QString>>& GuestFormDialog::dietOptions()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The first text of a pair is stored and the second is shown; they can differ, so code that
    // searches or saves must use the first.
    static const QList<QPair<QString, QString>> options = {
        {QStringLiteral("Estándar"), QStringLiteral("Estándar / Omnívoro")},
        {QStringLiteral("Vegetariano"), QStringLiteral("Vegetariano")},
        {QStringLiteral("Vegano"), QStringLiteral("Vegano")},
        {QStringLiteral("Celíaco (Sin Gluten)"), QStringLiteral("Celíaco (Sin Gluten)")},
        {QStringLiteral("Keto / Bajo en Carbohidratos"), QStringLiteral("Keto / Low Carb")},
        {QStringLiteral("Bajo en Sodio / Hipertensión"), QStringLiteral("Bajo en Sodio")},
        {QStringLiteral("Otro"), QStringLiteral("Otro régimen")},
    };
    return options;
}

// Compares with the stored values, not the labels: "Keto / Bajo en Carbohidratos" finds its own
// entry, but the label "Keto / Low Carb" would give "Otro". No preference gives "Estándar".
// Whatever comes out is a value of dietOptions(), which the combo box relies on to find its item.
QString GuestFormDialog::dietChoiceFor(const std::optional<QString>& stored)
{
    if (!stored)
        return QStringLiteral("Estándar");
    for (const auto& [value, label] : dietOptions()) {
        if (value == *stored)
            return value;
    }
    return QStringLiteral("Otro");
}

GuestFormDialog::GuestFormDialog(TaveloProvider& store, std::optional<Guest> guest, QWidget* parent)
    : RecordFormDialog(parent), m_store(store), m_guest(std::move(guest))
{
    const bool edit = isEdit();
    const Guest initial = edit ? *m_guest : Guest();
    // Must be set before buildIdentityFields(), which selects the combo box item from it.
    m_documentType = edit ? initial.documentType : QStringLiteral("V");
    setObjectName(edit ? QStringLiteral("editGuestDialog") : QStringLiteral("addGuestDialog"));
    setWindowTitle(edit ? QStringLiteral("Editar Ficha de Huésped") : QStringLiteral("Nuevo Huésped"));
    setMinimumWidth(620);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    // The builders add their rows straight to the layout, so the order of these calls is the order
    // on screen.
    layout->addLayout(buildTitleRow(edit));
    buildIdentityFields(layout, initial);
    buildContactFields(layout, initial);
    buildPreferenceFields(layout, initial);
    layout->addLayout(buildButtons(edit ? QStringLiteral("Guardar Cambios") : QStringLiteral("Registrar Huésped"),
                                   [this] { save(); }));
}

QLineEdit* GuestFormDialog::lineField(const QString& name, const QString& value, const QString& hint)
{
    auto* field = new QLineEdit(value, this);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    return field;
}

void GuestFormDialog::buildIdentityFields(QVBoxLayout* layout, const Guest& initial)
{
    const bool edit = isEdit();
    m_firstName = lineField(QStringLiteral("firstNameField"), initial.firstName);
    m_lastName = lineField(QStringLiteral("lastNameField"), initial.lastName);
    addPair(layout,
            fieldBlock(edit ? QStringLiteral("Nombres") : QStringLiteral("Nombre"), m_firstName, &m_firstNameError),
            fieldBlock(edit ? QStringLiteral("Apellidos") : QStringLiteral("Apellido"), m_lastName, &m_lastNameError));

    m_documentTypeBox = new QComboBox(this);
    m_documentTypeBox->setObjectName(QStringLiteral("documentTypeField"));
    for (const QString& type : kDocumentTypes)
        // As the directory's rows show the document ("V-LEG777"), in the add and edit forms alike.
        m_documentTypeBox->addItem(type + QLatin1Char('-'), type);
    // A stored type outside the four letters shows no choice and stays until one is picked.
    m_documentTypeBox->setCurrentIndex(int(kDocumentTypes.indexOf(m_documentType)));
    // activated comes only from a choice by the user, so selecting an item in code, or none for an
    // unlisted type, leaves m_documentType as it was.
    connect(m_documentTypeBox, &QComboBox::activated, this,
            [this](int index) { m_documentType = m_documentTypeBox->itemData(index).toString(); });
    m_documentNumber = lineField(QStringLiteral("documentNumberField"), initial.documentNumber);
    addPair(layout, fieldBlock(QStringLiteral("Tipo"), m_documentTypeBox, nullptr),
            fieldBlock(edit ? QStringLiteral("Número de Documento") : QStringLiteral("Cédula / Pasaporte"),
                       m_documentNumber, &m_documentNumberError),
            1, 3);
    // Shown when the document belongs to another guest: a new guest form offers that guest.
    m_useExisting = new QPushButton(QStringLiteral("Usar el huésped existente"), this);
    m_useExisting->setObjectName(QStringLiteral("useExistingGuestButton"));
    m_useExisting->hide();
    // The guest is looked up again on the click, as the document may have been retyped since
    // validate() showed this button. With no match any more, the click does nothing.
    connect(m_useExisting, &QPushButton::clicked, this, [this] {
        const Guest* existing = duplicateGuest();
        if (!existing)
            return;
        // Copied, with the parent window noted too, so that opening the next form does not depend
        // on the looked-up pointer or on this form once it closes.
        const Guest chosen = *existing;
        QWidget* from = parentWidget();
        // This form has to be hidden first: openEdit() looks for a visible guest form over the
        // same window and would raise this one instead of opening the other guest's.
        reject();
        openEdit(from, m_store, chosen);
    });
    layout->addWidget(m_useExisting, 0, Qt::AlignRight);
}

void GuestFormDialog::buildContactFields(QVBoxLayout* layout, const Guest& initial)
{
    m_phone = lineField(QStringLiteral("phoneField"), initial.phone);
    m_email = lineField(QStringLiteral("emailField"), initial.email);
    addPair(layout, fieldBlock(QStringLiteral("Teléfono / WhatsApp"), m_phone, &m_phoneError),
            fieldBlock(QStringLiteral("Correo Electrónico"), m_email, nullptr));

    auto* birth = new QWidget(this);
    auto* birthLayout = new QHBoxLayout(birth);
    birthLayout->setContentsMargins(0, 0, 0, 0);
    birthLayout->setSpacing(6);
    m_birthDate = lineField(QStringLiteral("birthDateField"), initial.birthDate.value_or(QString()),
                            QStringLiteral("YYYY-MM-DD"));
    // Only chooseBirthDate() changes the text after this, which keeps new dates in the yyyy-MM-dd
    // form; an existing text is shown just as it was stored.
    m_birthDate->setReadOnly(true);
    birthLayout->addWidget(m_birthDate, 1);
    m_calendar = iconButton(Icons::Icon::CalendarMonth, QStringLiteral("Elegir fecha de nacimiento"), birth);
    m_calendar->setObjectName(QStringLiteral("birthDateButton"));
    connect(m_calendar, &QPushButton::clicked, this, [this] { chooseBirthDate(); });
    birthLayout->addWidget(m_calendar);
    // An edit shows the stored nationality even when it is empty; the default then comes in on
    // save.
    m_nationality = lineField(QStringLiteral("nationalityField"),
                              isEdit() ? initial.nationality : QString::fromUtf8(kDefaultNationality));
    QWidget* birthBlock = fieldBlock(QStringLiteral("Fecha de Nacimiento"), birth, nullptr);
    // The block is built around the wrapper that holds field and button, so the line field is
    // given the caption as its own accessible name.
    m_birthDate->setAccessibleName(QStringLiteral("Fecha de Nacimiento"));
    addPair(layout, birthBlock, fieldBlock(QStringLiteral("Nacionalidad"), m_nationality, nullptr));
}

void GuestFormDialog::buildPreferenceFields(QVBoxLayout* layout, const Guest& initial)
{
    const bool edit = isEdit();
    m_diet = new QComboBox(this);
    m_diet->setObjectName(QStringLiteral("dietField"));
    for (const auto& [value, label] : dietOptions())
        m_diet->addItem(label, value);
    const QString diet = edit ? dietChoiceFor(initial.dietaryPreference) : QStringLiteral("Estándar");
    // Searched by the stored value, which is the item's data. dietChoiceFor() and the default both
    // give a listed value, so an item is always selected and the save has a value to read.
    m_diet->setCurrentIndex(m_diet->findData(diet));
    m_allergies = lineField(QStringLiteral("allergiesField"), initial.allergies.value_or(QString()),
                            edit ? QStringLiteral("ej. Mariscos, maní...") : QStringLiteral("ej. Mariscos, nueces..."));
    addPair(layout, fieldBlock(QStringLiteral("Tipo de Alimentación"), m_diet, nullptr),
            fieldBlock(QStringLiteral("Alergias / Restricciones"), m_allergies, nullptr));

    m_conditions = lineField(QStringLiteral("conditionsField"), initial.specialConditions.value_or(QString()),
                             QStringLiteral("ej. Movilidad reducida, cuna para bebé, tercera edad..."));
    layout->addWidget(fieldBlock(QStringLiteral("Condición Especial / Accesibilidad"), m_conditions, nullptr));

    if (edit) {
        // The edit form takes notes of several lines and the new-guest form a single line.
        // copyFieldsInto() casts m_notes by isEdit(), so the widget type chosen here and the cast
        // there must change together.
        auto* notes = new QPlainTextEdit(initial.notes.value_or(QString()), this);
        // Tab moves on to the next field instead of typing a tab into the notes.
        notes->setTabChangesFocus(true);
        notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 24);
        m_notes = notes;
    } else {
        m_notes = lineField(QString(), QString(), QStringLiteral("ej. Cama matrimonial, vista al mar, etc."));
    }
    m_notes->setObjectName(QStringLiteral("notesField"));
    layout->addWidget(fieldBlock(edit ? QStringLiteral("Preferencias / Observaciones")
                                      : QStringLiteral("Preferencias / Notas (Opcional)"),
                                 m_notes, nullptr));

    m_vip = new QCheckBox(QStringLiteral("Marcar como Huésped VIP"), this);
    m_vip->setObjectName(QStringLiteral("vipField"));
    m_vip->setChecked(initial.isVip);
    layout->addWidget(m_vip);
}

namespace {
// A guest form already open over the window (a second invoke of the same action, which assistive
// technology can send past the modal form) is brought forward instead of opening another.
bool raiseOpenForm(QWidget* window)
{
    // Without a window there is nothing to search, so the caller goes on and opens its form.
    if (!window)
        return false;
    for (GuestFormDialog* open : window->findChildren<GuestFormDialog*>()) {
        // A closed form stays a child of the window until its deferred deletion runs. Skipping
        // hidden ones keeps such a form from blocking a new one.
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return true;
        }
    }
    return false;
}
} // namespace

// Returns at once, with the form left open over the window of `from`. Nobody keeps the pointer:
// WA_DeleteOnClose ends the form's life when it closes. A null `from` gives a form without a
// parent.
void GuestFormDialog::openAdd(QWidget* from, TaveloProvider& store)
{
    if (raiseOpenForm(from ? from->window() : nullptr))
        return;
    auto* dialog = new GuestFormDialog(store, std::nullopt, (from ? from->window() : nullptr));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The form keeps its own copy of `guest`, so the caller's record need not outlive this call. When
// a guest form is already visible over the window, that one is raised and `guest` is not used.
void GuestFormDialog::openEdit(QWidget* from, TaveloProvider& store, const Guest& guest)
{
    if (raiseOpenForm(from ? from->window() : nullptr))
        return;
    auto* dialog = new GuestFormDialog(store, guest, (from ? from->window() : nullptr));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Passes the id of the guest being edited, so that his own record is not taken for a duplicate
// when he keeps his document.
const Guest* GuestFormDialog::duplicateGuest() const
{
    return CatalogueRules::guestWithDocument(m_store.guests(), m_documentType, m_documentNumber->text(),
                                             m_guest ? m_guest->id : QString());
}

bool GuestFormDialog::validate()
{
    // Blanks alone are no name: the save would store an empty text.
    bool ok = true;
    // Goes through all four fields without stopping at the first blank one, so every missing value
    // is marked in one pass and messages from an earlier attempt are cleared.
    for (const auto& [field, error] : {std::pair{m_firstName, m_firstNameError}, std::pair{m_lastName, m_lastNameError},
                                       std::pair{m_documentNumber, m_documentNumberError},
                                       std::pair{m_phone, m_phoneError}}) {
        const bool empty = field->text().trimmed().isEmpty();
        error->setText(empty ? QStringLiteral("Requerido") : QString());
        error->setVisible(empty);
        ok = ok && !empty;
    }
    // One identity document, one guest: a second record would split his stays and his history.
    const Guest* existing = m_documentNumberError->isHidden() ? duplicateGuest() : nullptr;
    // Looked up only when the number is not blank, so "Requerido" is not replaced by a duplicate
    // message. isHidden() reads the label's own flag, set in the loop above, whether or not the
    // dialog is on screen.
    if (existing) {
        m_documentNumberError->setText(CatalogueRules::duplicateGuestMessage(*existing));
        m_documentNumberError->setVisible(true);
    }
    // Set on each pass, so the button goes away once the document no longer clashes. An edit form
    // shows only the message.
    m_useExisting->setVisible(existing && !isEdit());
    return ok && !existing;
}

// Cancelling leaves the date already in the field. The form can be destroyed while the calendar is
// open, hence the check of `self` before the field is written.
QCoro::Task<void> GuestFormDialog::chooseBirthDate()
{
    QPointer<GuestFormDialog> self(this);
    // Read once, so the latest date allowed and the day the calendar opens on come from the same
    // day.
    const QDate today = Clock::today();
    const std::optional<QDate> chosen = co_await calendarPicker(this, QDate(1915, 1, 1), today, today.addDays(-9125));
    if (!self || !chosen || !chosen->isValid())
        co_return;
    m_birthDate->setText(chosen->toString(QStringLiteral("yyyy-MM-dd")));
}

// A second call while a save is waiting returns at once, before validate() can change the
// messages. After the inner coroutine ends, no member may be used here, as the form can be gone by
// then; that is why saveNew() and saveChanges() clear m_busy themselves, behind their own check.
QCoro::Task<void> GuestFormDialog::save()
{
    if (m_busy || !validate())
        co_return;
    m_busy = true;
    // Lives in the coroutine's frame, so it covers the whole wait and not just the start of the
    // save.
    BusyGuard guard{m_saveButton, m_cancelButton};
    if (isEdit())
        co_await saveChanges();
    else
        co_await saveNew();
}

// Serves both NewGuest and Guest, which therefore need the same names for these fields. Whatever
// is not assigned here, such as the id of an edited guest, keeps the value the caller's record
// came with.
template <typename Record> void GuestFormDialog::copyFieldsInto(Record& guest) const
{
    const QString notesText = isEdit() ? static_cast<QPlainTextEdit*>(m_notes)->toPlainText()
                                       : static_cast<QLineEdit*>(m_notes)->text();
    const QString nationality = m_nationality->text().trimmed();
    guest.firstName = m_firstName->text().trimmed();
    guest.lastName = m_lastName->text().trimmed();
    // Taken from the member and not from the combo box, which has no selected item for a type
    // outside the list. Such a type is saved back unchanged unless the user picks another.
    guest.documentType = m_documentType;
    guest.documentNumber = m_documentNumber->text().trimmed();
    guest.phone = m_phone->text().trimmed();
    guest.email = m_email->text().trimmed();
    guest.birthDate = orNone(m_birthDate->text());
    guest.nationality = nationality.isEmpty() ? QString::fromUtf8(kDefaultNationality) : nationality;
    // The item's data, so "Estándar" is stored and not its label "Estándar / Omnívoro".
    guest.dietaryPreference = m_diet->currentData().toString();
    guest.allergies = orNone(m_allergies->text());
    guest.specialConditions = orNone(m_conditions->text());
    guest.notes = orNone(notesText);
    guest.isVip = m_vip->isChecked();
}

// The form stays open with its texts when the store throws, so the user can correct them and save
// again. On success it closes without a message of its own.
QCoro::Task<void> GuestFormDialog::saveNew()
{
    QPointer<GuestFormDialog> self(this);
    NewGuest guest;
    copyFieldsInto(guest);
    QString failure;
    try {
        co_await m_store.addGuest(guest);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Comes before any use of a member: the form may have been closed and deleted while the store
    // was working, though the save itself went on.
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        qCWarning(lcUi()).noquote() << QStringLiteral("Error al registrar huésped: ") + failure;
        // A form closed during the wait has nowhere to show the bar, so the failure is then only
        // logged.
        if (isVisible())
            MessageBar::showOnDialog(this, QStringLiteral("Error al registrar huésped: ") + failure,
                                     MessageBar::Tone::Error, 6000);
        co_return;
    }
    if (isVisible())
        accept();
}

// Works like saveNew(), but writes over a copy of the opened guest, and success is told on the
// parent window because the form itself is closing.
QCoro::Task<void> GuestFormDialog::saveChanges()
{
    QPointer<GuestFormDialog> self(this);
    QPointer<QWidget> window(parentWidget());
    // Starting from the stored record keeps what the form does not show, and m_guest stays
    // untouched if the update fails.
    Guest guest = *m_guest;
    copyFieldsInto(guest);
    guest.updatedAt = Clock::nowIso();
    QString failure;
    try {
        co_await m_store.updateGuest(guest);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        qCWarning(lcUi()).noquote() << QStringLiteral("Error al actualizar huésped: ") + failure;
        if (isVisible())
            MessageBar::showOnDialog(this, QStringLiteral("Error al actualizar huésped: ") + failure,
                                     MessageBar::Tone::Error, 6000);
        co_return;
    }
    // Closed by the user during the wait: the change is stored, but there is no form left to
    // accept and no message is shown.
    if (!isVisible())
        co_return;
    accept();
    // The window can have gone during the wait as well. The name in the message comes from the
    // local copy, so it is the one just saved and does not depend on the form.
    if (window) {
        MessageBar::show(window, QStringLiteral("Huésped \"") + guest.fullName() + QStringLiteral("\" actualizado."),
                         MessageBar::Tone::Success);
    }
}
