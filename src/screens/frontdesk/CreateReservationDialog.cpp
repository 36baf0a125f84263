/*
 * Builds and runs the modal form that turns a guest, a pair of dates, a room, a plan and an
 * optional deposit into one reservation request. The held state is a set of ids, dates and numbers
 * in members; the widgets write to it through their signals, and the selected... lookups turn the
 * ids back into records from the provider's current lists. A change of room, plan, season or dates
 * first looks for a matching tariff and then redraws the summary, while store changes refill the
 * drop-downs and keep the held ids where they still exist. Both save buttons run the same
 * coroutine: it validates, asks about unusual bookings, sends the request and closes the dialog,
 * or shows the store's refusal and leaves the form open. Since that coroutine can outlive the
 * dialog, it checks a guarded pointer after each wait before touching a member.
 */
#include "screens/frontdesk/CreateReservationDialog.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/CalendarDays.h"
#include "models/Clock.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "models/PaymentAmounts.h"
#include "providers/BookingRules.h"
#include "providers/GuestListModel.h"
#include "providers/StoreRequests.h"
#include "providers/TaveloProvider.h"
#include "widgets/AskFirst.h"
#include "widgets/BusyGuard.h"
#include "widgets/DatePickerField.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/FormKeys.h"
#include "widgets/MessageBar.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kRequired = QStringLiteral("Requerido");

// The first text of a pair is shown and the second is what save() sends, so "V-" on screen goes
// out as "V". The list is built once on first use and handed out by reference; its first entry is
// the form's initial choice, because a combo selects the first item added to it.
const QList<QPair<QString, QString>>& documentTypes()
{
    static const QList<QPair<QString, QString>> list{{QStringLiteral("V-"), QStringLiteral("V")},
                                                      {QStringLiteral("E-"), QStringLiteral("E")},
                                                      {QStringLiteral("J-"), QStringLiteral("J")},
                                                      {QStringLiteral("P-"), QStringLiteral("P")}};
    return list;
}

// Shown and stored wording differ for some entries: "Keto / Low Carb" is stored as "Keto / Bajo en
// Carbohidratos". Rewording the first text changes the screen alone, while rewording the second
// changes the value sent with new guests.
const QList<QPair<QString, QString>>& diets()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("Estándar / Omnívoro"), QStringLiteral("Estándar")},
        {QStringLiteral("Vegetariano"), QStringLiteral("Vegetariano")},
        {QStringLiteral("Vegano"), QStringLiteral("Vegano")},
        {QStringLiteral("Celíaco (Sin Gluten)"), QStringLiteral("Celíaco (Sin Gluten)")},
        {QStringLiteral("Keto / Low Carb"), QStringLiteral("Keto / Bajo en Carbohidratos")},
        {QStringLiteral("Bajo en Sodio"), QStringLiteral("Bajo en Sodio / Hipertensión")},
        {QStringLiteral("Otro régimen"), QStringLiteral("Otro")}};
    return list;
}

// The shown text is also the value sent as the payment method, and save() recognises a payment in
// bolívares by the letters "VES" inside it. Relabelling an entry therefore changes the request and
// can switch the exchange rate check on or off for it.
const QStringList& paymentMethods()
{
    static const QStringList list{QStringLiteral("USD Efectivo"),        QStringLiteral("Zelle"),
                                  QStringLiteral("Pago Móvil (VES)"),    QStringLiteral("Transferencia (VES)"),
                                  QStringLiteral("Punto de Venta (VES)"), QStringLiteral("EUR Efectivo")};
    return list;
}

// Keeps blank input apart from real text in optional fields: "  maní " becomes "maní", while "   "
// becomes no value at all rather than an empty string.
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sectionTitle"));
    label->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px;"));
    return label;
}

// A caption above its field, with the field's accessible name taken from the caption.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent, QLabel** captionOut = nullptr)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setObjectName(QStringLiteral("fieldCaption"));
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    // A name the caller has already set wins. Otherwise the required mark is dropped, so "Nombre
    // *" is announced as "Nombre".
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(QString(caption).remove(u'*').trimmed());
    if (captionOut)
        *captionOut = label;
    return box;
}

// The line starts hidden and so takes no room in its layout; the caller sets the text and
// visibility when a check fails.
QLabel* errorLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("fieldError"));
    label->setProperty("tone", QStringLiteral("error"));
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    label->hide();
    return label;
}

// Entries of a drop-down: shown text and the id it holds.
void refill(QComboBox* combo, const QList<QPair<QString, QString>>& entries)
{
    // Clearing and refilling moves the current index to -1 and then to 0. Unblocked, those signals
    // would reach the handlers that store the selection, and the id held by the dialog would be
    // overwritten with the first entry before holdIn() could restore it.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& [text, id] : entries)
        combo->addItem(text, id);
}

// Shows the held id when listed, else the first entry; answers the id now held.
std::optional<QString> holdIn(QComboBox* combo, const std::optional<QString>& held)
{
    // Blocked because the caller stores the answer itself; a signal here would start another
    // tariff lookup and could replace a typed rate. With entries a, b and c, a held b is selected
    // and returned, a held id that is no longer listed gives a, and an empty combo gives no value.
    const QSignalBlocker blocker(combo);
    const int index = held ? combo->findData(*held) : -1;
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return held;
    }
    if (combo->count() == 0) {
        combo->setCurrentIndex(-1);
        return std::nullopt;
    }
    combo->setCurrentIndex(0);
    return combo->itemData(0).toString();
}

} // namespace

// The order of the steps matters. The guest models must exist before the list view is given one,
// the widgets before defaults are written into them, and all the inputs before clearErrorOnInput()
// searches for them.
CreateReservationDialog::CreateReservationDialog(TaveloProvider& provider, Presets presets, QWidget* parent)
    : QDialog(parent), m_provider(provider)
{
    setObjectName(QStringLiteral("createReservationDialog"));
    setWindowTitle(QStringLiteral("Nueva Reservación"));
    const QDate today = Clock::today();
    // A check-out preset counts only together with a valid check-in. A check-in of 10 May alone
    // gives 10 to 11 May; with no check-in preset, a form opened on 10 May starts with 10 to 12
    // May. These dates must be settled before buildUi(), which derives the picker's range from
    // them.
    if (presets.checkIn && presets.checkIn->isValid()) {
        m_checkIn = *presets.checkIn;
        m_checkOut = presets.checkOut && presets.checkOut->isValid() ? *presets.checkOut : m_checkIn.addDays(1);
    } else {
        m_checkIn = today;
        m_checkOut = today.addDays(2);
    }

    m_guests = new GuestListModel(provider, this);
    m_guestFilter = new GuestFilterProxy(this);
    m_guestFilter->setSourceModel(m_guests);

    buildUi();
    chooseDefaults(presets.room);
    // Guests are not in this test because they arrive through the guest model, whose reset is
    // handled by the next connection. The dialog is the context object of the connection, so it
    // ends when the dialog is destroyed.
    connect(&provider, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Rooms || which == StoreList::Plans || which == StoreList::Seasons)
            onStoreChanged();
    });
    connect(m_guests, &QAbstractItemModel::modelReset, this, &CreateReservationDialog::syncGuestSelection);
    FormKeys::install(this, m_confirm);
    clearErrorOnInput();
}

void CreateReservationDialog::clearErrorOnInput()
{
    // A refusal (an overlapping stay, a missing room) speaks of the input it was given for: it
    // goes as soon as the user changes that input.
    const auto clear = [this] { showError(QString()); };
    // textEdited is emitted for typing but not for setText(), so a rate filled in from the tariff
    // matrix doesn't wipe a message the user has yet to act on.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, clear);
    // activated reports a choice made by the user, unlike currentIndexChanged, which also follows
    // changes made in code.
    for (QComboBox* combo : findChildren<QComboBox*>())
        connect(combo, &QComboBox::activated, this, clear);
    for (DatePickerField* date : findChildren<DatePickerField*>())
        connect(date, &QDateEdit::dateChanged, this, clear);
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // The save buttons must stay out. Their save() connection is older and runs first, up to
        // its first wait, so a clear connected here would run right after it and erase the refusal
        // it had just shown.
        if (button != m_confirm && button != m_preReserve && button != m_cancel)
            connect(button, &QAbstractButton::clicked, this, clear);
    }
    connect(m_guestList, &QAbstractItemView::clicked, this, clear);
}

CreateReservationDialog::~CreateReservationDialog() = default;

// Returns at once with the dialog open. The dialog deletes itself on closing, so a caller that
// keeps the pointer beyond that needs a QPointer.
CreateReservationDialog* CreateReservationDialog::open(TaveloProvider& provider, QWidget* from,
                                                       std::optional<Room> room, std::optional<QDate> checkIn,
                                                       std::optional<QDate> checkOut)
{
    Presets presets{std::move(room), checkIn, checkOut};
    auto* dialog = new CreateReservationDialog(provider, std::move(presets), DialogHost::mainWindow(from));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The qualified name is needed because the static open() of this class hides the one inherited
    // from QDialog. The inherited function shows the dialog modally without running a nested event
    // loop.
    dialog->QDialog::open();
    return dialog;
}

// The opening variant for callers that must continue after the dialog is done. It yields no
// result, so a caller learns of a new reservation from the store and not from this task.
QCoro::Task<void> CreateReservationDialog::openAndWait(TaveloProvider& provider, QWidget* from,
                                                       std::optional<Room> room, std::optional<QDate> checkIn,
                                                       std::optional<QDate> checkOut)
{
    QPointer<CreateReservationDialog> dialog = open(provider, from, std::move(room), checkIn, checkOut);
    auto finished = DialogAwaiter::finished(dialog.data());
    co_await std::move(finished);
}

// The sections are built in their order on screen. Signal handlers in the early sections call
// refreshSummary(), which uses widgets of the later ones down to the footer buttons, so nothing
// may trigger those handlers before this method has finished.
void CreateReservationDialog::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);
    buildHeader(root);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    // Its fields are the stops; the area itself, unnamed, was one more for nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Datos de la reservación"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* body = new QVBoxLayout(form);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(10);
    scroll->setWidget(form);
    root->addWidget(scroll, 1);

    buildGuestSection(form, body);
    buildNewGuestPanel(form, body);
    buildDatesSection(form, body);
    buildRoomSection(form, body);
    buildPartySection(form, body);
    buildSummarySection(form, body);
    buildDepositSection(form, body);
    buildFooter(root);

    // The height follows the main window so that the footer stays reachable and the form scrolls
    // instead. A window 768 high gives 691 for both the size and the limit; at 1080 the dialog
    // opens at 860 and may grow to 972. Without a parent, 800 is assumed, which gives 720. The
    // limit itself doesn't drop below 400.
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const int available = host ? host->height() : 800;
    resize(820, std::min(860, available * 9 / 10));
    setMaximumHeight(std::max(400, available * 9 / 10));
}

void CreateReservationDialog::buildHeader(QVBoxLayout* root)
{
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Nueva Reservación"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    titles->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Tarificación inteligente por Temporada y Plan de Hospedaje"), this);
    subtitle->setObjectName(QStringLiteral("dialogSubtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(Icons::icon(Icons::Icon::Cancel, palette().color(QPalette::WindowText)));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAutoRaise(true);
    header->addWidget(m_close, 0, Qt::AlignTop);
    root->addLayout(header);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
}

// Builds the chooser for a guest already on record. The search field narrows the proxy, the list
// shows the proxy, and the label below names the guest held in m_guestId, which remains readable
// when the filter hides that guest's row.
void CreateReservationDialog::buildGuestSection(QWidget* form, QVBoxLayout* body)
{
    auto* guestHeader = new QHBoxLayout;
    guestHeader->addWidget(sectionTitle(QStringLiteral("Huésped Titular"), form), 1);
    m_guestMode = new QPushButton(QStringLiteral("Nuevo Huésped"), form);
    m_guestMode->setObjectName(QStringLiteral("guestModeButton"));
    guestHeader->addWidget(m_guestMode);
    body->addLayout(guestHeader);
    connect(m_guestMode, &QPushButton::clicked, this, [this] { setNewGuestMode(!m_isNewGuest); });

    m_existingGuestPanel = new QWidget(form);
    auto* existing = new QVBoxLayout(m_existingGuestPanel);
    existing->setContentsMargins(0, 0, 0, 0);
    existing->setSpacing(6);
    auto* chooserCaption = new QLabel(QStringLiteral("Seleccionar Huésped"), m_existingGuestPanel);
    existing->addWidget(chooserCaption);
    m_guestSearch = new QLineEdit(m_existingGuestPanel);
    m_guestSearch->setObjectName(QStringLiteral("guestSearch"));
    m_guestSearch->setPlaceholderText(QStringLiteral("Buscar por nombre, documento o teléfono"));
    m_guestSearch->setAccessibleName(QStringLiteral("Buscar huésped"));
    m_guestSearch->setClearButtonEnabled(true);
    // The clear button's action is reachable only through an object name internal to Qt. The test
    // lets the form work without the label if a Qt version names it differently.
    if (auto* clear = m_guestSearch->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(QStringLiteral("Borrar búsqueda"));
    existing->addWidget(m_guestSearch);
    m_guestList = new QListView(m_existingGuestPanel);
    m_guestList->setObjectName(QStringLiteral("guestList"));
    m_guestList->setAccessibleName(QStringLiteral("Seleccionar Huésped"));
    // Lets the view measure one row and reuse the result for the rest, which helps with a long
    // guest list but requires rows of equal size.
    m_guestList->setUniformItemSizes(true);
    m_guestList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_guestList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Setting the model gives the view a new selection model, so this must come before the
    // connection to selectionModel() below; made earlier, that connection would listen to an
    // object no longer in use.
    m_guestList->setModel(m_guestFilter);
    m_guestList->setFixedHeight(150);
    existing->addWidget(m_guestList);
    m_heldGuest = new QLabel(m_existingGuestPanel);
    m_heldGuest->setObjectName(QStringLiteral("heldGuest"));
    m_heldGuest->setTextFormat(Qt::PlainText);
    m_heldGuest->setWordWrap(true);
    existing->addWidget(m_heldGuest);
    m_guestError = errorLine(m_existingGuestPanel);
    existing->addWidget(m_guestError);
    body->addWidget(m_existingGuestPanel);
    // The filter is applied first because syncGuestSelection() maps the held guest through it to
    // find the row to highlight.
    connect(m_guestSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_guestFilter->setQuery(text);
        syncGuestSelection();
    });
    connect(m_guestList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The current index is invalid when the list has no current row, for example when
                // the filter leaves nothing. The held guest is then left as it is instead of being
                // replaced by an empty id.
                if (!current.isValid())
                    return;
                m_guestId = current.data(GuestListModel::IdRole).toString();
                m_guestError->hide();
                syncGuestSelection();
            });
}

// Builds the panel for a guest who is created together with the reservation. It starts hidden, and
// setNewGuestMode() swaps it with the chooser; the text typed here remains in the fields while the
// panel is hidden.
void CreateReservationDialog::buildNewGuestPanel(QWidget* form, QVBoxLayout* body)
{
    m_newGuestPanel = new QWidget(form);
    auto* newGuest = new QGridLayout(m_newGuestPanel);
    newGuest->setContentsMargins(0, 0, 0, 0);
    newGuest->setHorizontalSpacing(12);
    newGuest->setVerticalSpacing(8);
    auto requiredField = [this](const QString& caption, const QString& name, QLineEdit** out) {
        auto* box = new QWidget(m_newGuestPanel);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto* field = new QLineEdit(box);
        field->setObjectName(name);
        layout->addWidget(captioned(caption, field, box));
        QLabel* error = errorLine(box);
        layout->addWidget(error);
        // The position in this list is the only link between an error line and its field.
        // validate() walks its own list of fields by the same index, so the order of the
        // requiredField() calls below must match that list: first name, last name, document
        // number, phone.
        m_requiredErrors << error;
        connect(field, &QLineEdit::textChanged, error, [error] { error->hide(); });
        *out = field;
        return box;
    };
    newGuest->addWidget(requiredField(QStringLiteral("Nombre *"), QStringLiteral("firstName"), &m_firstName), 0, 0);
    newGuest->addWidget(requiredField(QStringLiteral("Apellido *"), QStringLiteral("lastName"), &m_lastName), 0, 1, 1,
                        2);
    m_documentType = new QComboBox(m_newGuestPanel);
    m_documentType->setObjectName(QStringLiteral("documentType"));
    for (const auto& [text, value] : documentTypes())
        m_documentType->addItem(text, value);
    newGuest->addWidget(captioned(QStringLiteral("Tipo"), m_documentType, m_newGuestPanel), 1, 0);
    newGuest->addWidget(requiredField(QStringLiteral("Cédula / Pasaporte *"), QStringLiteral("documentNumber"),
                                      &m_documentNumber),
                        1, 1);
    newGuest->addWidget(requiredField(QStringLiteral("Teléfono / WhatsApp *"), QStringLiteral("phone"), &m_phone), 1,
                        2);
    m_diet = new QComboBox(m_newGuestPanel);
    m_diet->setObjectName(QStringLiteral("diet"));
    for (const auto& [text, value] : diets())
        m_diet->addItem(text, value);
    newGuest->addWidget(captioned(QStringLiteral("Tipo de Alimentación"), m_diet, m_newGuestPanel), 2, 0);
    m_allergies = new QLineEdit(m_newGuestPanel);
    m_allergies->setObjectName(QStringLiteral("allergies"));
    m_allergies->setPlaceholderText(QStringLiteral("ej. Mariscos, maní..."));
    newGuest->addWidget(captioned(QStringLiteral("Alergias / Restricciones"), m_allergies, m_newGuestPanel), 2, 1, 1,
                        2);
    m_specialConditions = new QLineEdit(m_newGuestPanel);
    m_specialConditions->setObjectName(QStringLiteral("specialConditions"));
    m_specialConditions->setPlaceholderText(QStringLiteral("ej. Movilidad reducida, cuna para bebé..."));
    newGuest->addWidget(
        captioned(QStringLiteral("Condición Especial / Accesibilidad"), m_specialConditions, m_newGuestPanel), 3, 0, 1,
        2);
    auto* birth = new QWidget(m_newGuestPanel);
    auto* birthRow = new QHBoxLayout(birth);
    birthRow->setContentsMargins(0, 0, 0, 0);
    m_birthDate = new QLineEdit(birth);
    m_birthDate->setObjectName(QStringLiteral("birthDate"));
    m_birthDate->setReadOnly(true);
    m_birthDate->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    m_birthDate->setAccessibleName(QStringLiteral("Fecha de Nacimiento"));
    birthRow->addWidget(m_birthDate, 1);
    m_birthDatePicker = new DatePickerField(birth);
    m_birthDatePicker->setObjectName(QStringLiteral("birthDatePicker"));
    m_birthDatePicker->setAccessibleName(QStringLiteral("Elegir fecha de nacimiento"));
    // The range and opening date are set before dateChanged is connected, so they leave the
    // read-only text empty. It fills only once the picker reports a date, and until then save()
    // sends no birth date. The opening day is 9125 days back, a few days short of 25 years because
    // leap days aren't counted.
    m_birthDatePicker->setRange(QDate(1915, 1, 1), Clock::today());
    m_birthDatePicker->setOpeningDate(Clock::today().addDays(-25 * 365));
    birthRow->addWidget(m_birthDatePicker);
    connect(m_birthDatePicker, &QDateEdit::dateChanged, this,
            [this](const QDate& date) { m_birthDate->setText(CalendarDays::stored(date)); });
    newGuest->addWidget(captioned(QStringLiteral("Fecha de Nacimiento"), birth, m_newGuestPanel), 3, 2);
    // Fields stay on one line when "Requerido" shows under a neighbour.
    for (int i = 0; i < newGuest->count(); ++i)
        newGuest->itemAt(i)->setAlignment(Qt::AlignTop);
    m_newGuestPanel->hide();
    body->addWidget(m_newGuestPanel);
}

// Season and dates are linked in one direction. A new date makes updateTariffFromMatrix(true)
// detect the season again, which replaces a season picked by hand, while picking a season leaves
// the dates alone.
void CreateReservationDialog::buildDatesSection(QWidget* form, QVBoxLayout* body)
{
    auto* datesHeader = new QHBoxLayout;
    datesHeader->addWidget(sectionTitle(QStringLiteral("Fechas de Estancia & Temporada"), form));
    m_seasonTag = new QLabel(form);
    m_seasonTag->setObjectName(QStringLiteral("seasonTag"));
    m_seasonTag->setStyleSheet(ShellPalette::sheet(
        QStringLiteral("background-color: @emerald/40; border-radius: 8px; padding: 2px 8px; font-size: 12px;")));
    datesHeader->addWidget(m_seasonTag);
    datesHeader->addStretch(1);
    body->addLayout(datesHeader);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    const QDate today = Clock::today();
    m_checkInField = new DatePickerField(form);
    m_checkInField->setObjectName(QStringLiteral("checkInField"));
    // A rack cell may lie outside the usual window; the picker then opens on that day.
    m_checkInField->setRange(std::min(today.addDays(-30), m_checkIn), std::max(today.addDays(365), m_checkIn));
    // Runs before dateChanged is connected, so the preset date doesn't count as a user's choice.
    // With today at 10 May and a preset of 1 March, the range set above starts at 1 March instead
    // of 10 April. The check-out field gets its range later, in chooseDefaults().
    m_checkInField->setOpeningDate(m_checkIn);
    dates->addWidget(captioned(QStringLiteral("Entrada (Check-in)"), m_checkInField, form), 1);
    m_checkOutField = new DatePickerField(form);
    m_checkOutField->setObjectName(QStringLiteral("checkOutField"));
    dates->addWidget(captioned(QStringLiteral("Salida (Check-out)"), m_checkOutField, form), 1);
    m_seasonCombo = new QComboBox(form);
    m_seasonCombo->setObjectName(QStringLiteral("seasonCombo"));
    dates->addWidget(captioned(QStringLiteral("Temporada Aplicable"), m_seasonCombo, form), 1);
    body->addLayout(dates);
    connect(m_checkInField, &QDateEdit::dateChanged, this, &CreateReservationDialog::onCheckInPicked);
    connect(m_checkOutField, &QDateEdit::dateChanged, this, &CreateReservationDialog::onCheckOutPicked);
    connect(m_seasonCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_seasonId = m_seasonCombo->itemData(index).toString();
        // Passing false keeps the season just chosen; true would replace it at once with the one
        // detected from the check-in date.
        updateTariffFromMatrix(false);
        refreshSummary();
    });
}

// Room and plan changes look the tariff up again, and a match overwrites a rate typed by hand. The
// typed rate is therefore kept only as long as no later choice finds a tariff of its own.
void CreateReservationDialog::buildRoomSection(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(sectionTitle(QStringLiteral("Habitación & Plan de Hospedaje"), form));
    auto* stay = new QHBoxLayout;
    stay->setSpacing(12);
    m_roomCombo = new QComboBox(form);
    m_roomCombo->setObjectName(QStringLiteral("roomCombo"));
    stay->addWidget(captioned(QStringLiteral("Habitación Asignada"), m_roomCombo, form), 3);
    m_planCombo = new QComboBox(form);
    m_planCombo->setObjectName(QStringLiteral("planCombo"));
    stay->addWidget(captioned(QStringLiteral("Plan de Hospedaje"), m_planCombo, form), 3);
    auto* rateBox = new QWidget(form);
    auto* rateRow = new QHBoxLayout(rateBox);
    rateRow->setContentsMargins(0, 0, 0, 0);
    rateRow->setSpacing(2);
    rateRow->addWidget(new QLabel(QStringLiteral("$ "), rateBox));
    m_rateField = new QLineEdit(MoneyText::fixed(m_nightlyRate, 2), rateBox);
    m_rateField->setObjectName(QStringLiteral("rateField"));
    m_rateField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    rateRow->addWidget(m_rateField, 1);
    auto* rateColumn = new QWidget(form);
    auto* rateLines = new QVBoxLayout(rateColumn);
    rateLines->setContentsMargins(0, 0, 0, 0);
    rateLines->setSpacing(2);
    // The label is kept because its wording follows the plan. The automatic accessible name goes
    // to the box around the field, so refreshSummary() gives the input itself its name, from the
    // same label.
    rateLines->addWidget(captioned(QStringLiteral("Tarifa / Noche"), rateBox, rateColumn, &m_rateLabel));
    m_rateLabel->setObjectName(QStringLiteral("rateCaption"));
    m_rateError = errorLine(rateColumn);
    m_rateError->setObjectName(QStringLiteral("rateError"));
    m_rateError->setWordWrap(true);
    rateLines->addWidget(m_rateError);
    stay->addWidget(rateColumn, 2);
    // The drop-downs stay on one line when the rate's message shows under it.
    for (int i = 0; i < stay->count(); ++i)
        stay->itemAt(i)->setAlignment(Qt::AlignTop);
    body->addLayout(stay);
    connect(m_roomCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_roomId = m_roomCombo->itemData(index).toString();
        updateTariffFromMatrix(false);
        refreshSummary();
    });
    connect(m_planCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_planId = m_planCombo->itemData(index).toString();
        updateTariffFromMatrix(false);
        refreshSummary();
    });
    // Typed or set from the tariff matrix, the rate is read the same way.
    connect(m_rateField, &QLineEdit::textChanged, this, [this] {
        readRate();
        refreshSummary();
    });
}

// The two drop-downs use their index as the number, so their first entries are part of the logic:
// index 0 means one adult but no children. Changing where a list starts means changing both its
// initial index and its handler. A different party affects capacity and total but doesn't look up
// a tariff.
void CreateReservationDialog::buildPartySection(QWidget* form, QVBoxLayout* body)
{
    auto* party = new QHBoxLayout;
    party->setSpacing(12);
    m_adultsCombo = new QComboBox(form);
    m_adultsCombo->setObjectName(QStringLiteral("adultsCombo"));
    for (int n = 1; n <= 8; ++n)
        m_adultsCombo->addItem(QString::number(n) + QStringLiteral(" Adulto(s)"), n);
    // Set before the handlers are connected; otherwise a change of index would call
    // refreshSummary() while the summary and footer widgets are still missing.
    m_adultsCombo->setCurrentIndex(m_adults - 1);
    party->addWidget(captioned(QStringLiteral("Adultos"), m_adultsCombo, form), 1);
    m_childrenCombo = new QComboBox(form);
    m_childrenCombo->setObjectName(QStringLiteral("childrenCombo"));
    for (int n = 0; n <= 5; ++n)
        m_childrenCombo->addItem(QString::number(n) + QStringLiteral(" Niño(s)"), n);
    m_childrenCombo->setCurrentIndex(m_children);
    party->addWidget(captioned(QStringLiteral("Niños"), m_childrenCombo, form), 1);
    body->addLayout(party);
    connect(m_adultsCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_adults = index + 1;
        refreshSummary();
    });
    connect(m_childrenCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_children = index;
        refreshSummary();
    });

    m_capacityWarning = new QLabel(form);
    m_capacityWarning->setObjectName(QStringLiteral("capacityWarning"));
    m_capacityWarning->setWordWrap(true);
    m_capacityWarning->setProperty("notice", QStringLiteral("error"));
    m_capacityWarning->setStyleSheet(QStringLiteral("border-radius: 8px; padding: 8px;"));
    m_capacityWarning->hide();
    body->addWidget(m_capacityWarning);
}

void CreateReservationDialog::buildSummarySection(QWidget* form, QVBoxLayout* body)
{
    auto* summary = new QFrame(form);
    summary->setObjectName(QStringLiteral("staySummary"));
    // The selector names this one frame because QLabel derives from QFrame: a plain QFrame rule
    // would draw the border around each label inside as well.
    summary->setStyleSheet(ShellPalette::sheet(QStringLiteral("QFrame#staySummary { border: 1px solid @emerald/120;"
                                                              "border-radius: 10px; background-color: @emerald/20; }")));
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(14, 10, 14, 10);
    auto* summaryLeft = new QVBoxLayout;
    m_nightsLabel = new QLabel(summary);
    m_nightsLabel->setObjectName(QStringLiteral("nightsLabel"));
    m_nightsLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    summaryLeft->addWidget(m_nightsLabel);
    m_stayLabel = new QLabel(summary);
    m_stayLabel->setObjectName(QStringLiteral("stayLabel"));
    m_stayLabel->setWordWrap(true);
    summaryLeft->addWidget(m_stayLabel);
    summaryRow->addLayout(summaryLeft, 1);
    auto* summaryRight = new QVBoxLayout;
    auto* totalCaption = new QLabel(QStringLiteral("Total Estancia"), summary);
    totalCaption->setAlignment(Qt::AlignRight);
    summaryRight->addWidget(totalCaption);
    m_totalLabel = new QLabel(summary);
    m_totalLabel->setObjectName(QStringLiteral("totalLabel"));
    m_totalLabel->setAlignment(Qt::AlignRight);
    m_totalLabel->setProperty("tone", QStringLiteral("success"));
    m_totalLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    summaryRight->addWidget(m_totalLabel);
    summaryRow->addLayout(summaryRight);
    body->addWidget(summary);
}

// Builds the optional payment. The reference row starts hidden and is shown by refreshSummary()
// once the amount is valid and above zero, so nobody is asked for a receipt when nothing is paid.
void CreateReservationDialog::buildDepositSection(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(sectionTitle(QStringLiteral("Abono o Pago Inicial (Opcional)"), form));
    auto* deposit = new QHBoxLayout;
    deposit->setSpacing(12);
    auto* depositBox = new QWidget(form);
    auto* depositRow = new QHBoxLayout(depositBox);
    depositRow->setContentsMargins(0, 0, 0, 0);
    depositRow->setSpacing(2);
    depositRow->addWidget(new QLabel(QStringLiteral("$ "), depositBox));
    m_depositField = new QLineEdit(depositBox);
    m_depositField->setObjectName(QStringLiteral("depositField"));
    m_depositField->setPlaceholderText(QStringLiteral("0.00"));
    m_depositField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    depositRow->addWidget(m_depositField, 1);
    auto* depositColumn = new QWidget(form);
    auto* depositLines = new QVBoxLayout(depositColumn);
    depositLines->setContentsMargins(0, 0, 0, 0);
    depositLines->setSpacing(2);
    depositLines->addWidget(captioned(QStringLiteral("Monto a Abonar ($ USD)"), depositBox, depositColumn));
    m_depositError = errorLine(depositColumn);
    m_depositError->setObjectName(QStringLiteral("depositError"));
    m_depositError->setWordWrap(true);
    depositLines->addWidget(m_depositError);
    deposit->addWidget(depositColumn, 1, Qt::AlignTop);
    // captioned() has named only the box that holds the "$" sign and the field, so the input needs
    // the name set directly.
    m_depositField->setAccessibleName(QStringLiteral("Monto a Abonar ($ USD)"));
    m_methodCombo = new QComboBox(form);
    m_methodCombo->setObjectName(QStringLiteral("methodCombo"));
    m_methodCombo->addItems(paymentMethods());
    deposit->addWidget(captioned(QStringLiteral("Método de Pago"), m_methodCombo, form), 1, Qt::AlignTop);
    body->addLayout(deposit);
    m_referenceField = new QLineEdit(form);
    m_referenceField->setObjectName(QStringLiteral("referenceField"));
    m_referenceField->setPlaceholderText(QStringLiteral("p. ej. REF-123456 o Zelle ID"));
    m_referenceRow = captioned(QStringLiteral("Número de Referencia / Comprobante"), m_referenceField, form);
    m_referenceRow->hide();
    body->addWidget(m_referenceRow);
    connect(m_depositField, &QLineEdit::textChanged, this, [this] {
        readDeposit();
        refreshSummary();
    });
    // Connected after the entries are added, because adding the first one changes the current text
    // and would refresh a summary whose footer buttons don't exist yet.
    connect(m_methodCombo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_paymentMethod = text;
        refreshSummary();
    });

    m_notesField = new QLineEdit(form);
    m_notesField->setObjectName(QStringLiteral("notesField"));
    m_notesField->setPlaceholderText(QStringLiteral("ej. Cama matrimonial, llegada tardía, etc."));
    body->addWidget(captioned(QStringLiteral("Observaciones / Peticiones Especiales"), m_notesField, form));
    body->addStretch(1);
}

void CreateReservationDialog::buildFooter(QVBoxLayout* root)
{
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("saveError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setProperty("tone", QStringLiteral("error"));
    m_error->hide();
    root->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_cancel);
    m_preReserve = new QPushButton(QStringLiteral("Guardar como Pre-Reserva"), this);
    m_preReserve->setObjectName(QStringLiteral("preReservationButton"));
    buttons->addWidget(m_preReserve);
    m_confirm = new QPushButton(QStringLiteral("Confirmar Reservación"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    // Makes Enter confirm the reservation rather than press one of the other push buttons in the
    // dialog.
    m_confirm->setDefault(true);
    buttons->addWidget(m_confirm);
    root->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is not kept. save() is a member coroutine that continues on its own, and
    // it copies its flag into its own frame, so it doesn't depend on this lambda after the click
    // has been handled.
    connect(m_preReserve, &QPushButton::clicked, this, [this] { save(true); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { save(false); });
}


// Fills the gaps the presets leave and brings widgets and members into step for the first time. It
// needs the finished widgets, and it ends with a full summary refresh, so it is also what first
// enables or disables the save buttons.
void CreateReservationDialog::chooseDefaults(const std::optional<Room>& presetRoom)
{
    const QList<Room>& rooms = m_provider.rooms();
    if (presetRoom) {
        // The preset is matched by id against the current list, since the room passed in is a copy
        // that the store may no longer hold. A room that has gone falls back to the first one
        // listed; with no rooms at all, m_roomId stays empty.
        const auto same = std::find_if(rooms.cbegin(), rooms.cend(), [&](const Room& r) { return r.id == presetRoom->id; });
        if (same != rooms.cend())
            m_roomId = same->id;
        else if (!rooms.isEmpty())
            m_roomId = rooms.first().id;
    } else {
        // A room free on the nights for the party, one ready now first; the first room only when
        // none is free (the save then tells why).
        const QList<Room> free = BookingRules::freeRooms(rooms, m_provider.reservations(), m_checkIn, m_checkOut,
                                                         m_adults + m_children);
        const auto ready = std::find_if(free.cbegin(), free.cend(),
                                        [](const Room& r) { return r.status == QLatin1String("available"); });
        if (ready != free.cend())
            m_roomId = ready->id;
        else if (!free.isEmpty())
            m_roomId = free.first().id;
        else if (!rooms.isEmpty())
            m_roomId = rooms.first().id;
    }
    if (!m_guestId && !m_isNewGuest && !m_provider.guests().isEmpty())
        m_guestId = m_provider.guests().first().id;
    if (!m_planId && !m_provider.catalogues().plans().isEmpty())
        m_planId = m_provider.catalogues().plans().first().id;

    {
        // The date handlers are already connected. Setting the range can move the field's date,
        // and the handler would then write that interim date over m_checkOut before the real one
        // is set on the next lines. The minimum of one day after check-in keeps the stay at one
        // night or more.
        const QSignalBlocker blockIn(m_checkInField);
        const QSignalBlocker blockOut(m_checkOutField);
        m_checkOutField->setRange(m_checkIn.addDays(1), std::max(Clock::today().addDays(365), m_checkOut));
        m_checkOutField->setOpeningDate(m_checkOut);
    }
    // The first call detects the season while the drop-downs are still empty; syncLists() then
    // fills them and selects the held ids. If no season covers the check-in, syncLists() takes the
    // first season listed and answers true, and the second call looks up the rate for that one. It
    // passes false so that the detection doesn't empty the season again.
    updateTariffFromMatrix(true);
    if (syncLists())
        updateTariffFromMatrix(false);
    syncGuestSelection();
    refreshSummary();
}

// Rebuilds the three drop-downs from the store and puts the held ids back. The answer is true when
// at least one id had to be replaced or dropped, which tells the caller that the current rate may
// belong to another combination.
bool CreateReservationDialog::syncLists()
{
    QList<QPair<QString, QString>> entries;
    for (const Room& room : m_provider.rooms())
        entries.append({QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" - ") + room.name +
                            QStringLiteral(" (Máx. ") + QString::number(room.maxCapacity) + QStringLiteral(" pers.)"),
                        room.id});
    refill(m_roomCombo, entries);
    entries.clear();
    for (const PlanModel& plan : m_provider.catalogues().plans())
        entries.append({plan.name + (plan.pricingBasis == QLatin1String("per_person") ? QStringLiteral(" (Por persona)")
                                                                                       : QStringLiteral(" (Por hab.)")),
                        plan.id});
    refill(m_planCombo, entries);
    entries.clear();
    for (const SeasonModel& season : m_provider.catalogues().seasons())
        entries.append({season.name, season.id});
    refill(m_seasonCombo, entries);

    const auto room = holdIn(m_roomCombo, m_roomId);
    const auto plan = holdIn(m_planCombo, m_planId);
    const auto season = holdIn(m_seasonCombo, m_seasonId);
    // Compared before the members are overwritten, since afterwards there would be no difference
    // left to report. An id going from empty to the first entry counts as a change too.
    const bool changed = room != m_roomId || plan != m_planId || season != m_seasonId;
    m_roomId = room;
    m_planId = plan;
    m_seasonId = season;
    return changed;
}

// Brings the held guest, the label and the highlighted row into agreement after a search, a click
// or a reload. A guest missing from the model is replaced by the first one, or by none if the
// model is empty. A guest who is merely filtered out stays held: the list shows no selection while
// the label still gives the name.
void CreateReservationDialog::syncGuestSelection()
{
    if (!m_guestId || m_guests->rowOf(*m_guestId) < 0)
        m_guestId = m_guests->rowCount() > 0 ? std::optional<QString>(m_guests->guestAt(0).id) : std::nullopt;
    const std::optional<Guest> guest = selectedGuest();
    m_heldGuest->setText(guest ? QStringLiteral("Huésped: ") + GuestListModel::rowText(*guest) : QString());
    QItemSelectionModel* selection = m_guestList->selectionModel();
    const QModelIndex source = guest ? m_guests->index(m_guests->rowOf(guest->id)) : QModelIndex();
    const QModelIndex shown = m_guestFilter->mapFromSource(source);
    // Nothing to do when the right row is already current and selected. This is the usual end of
    // the path from a click, where the view has set the row itself, and it avoids scrolling the
    // list under the user.
    if (selection->currentIndex() == shown && (!shown.isValid() || selection->isSelected(shown)))
        return;
    // Blocking keeps the currentChanged handler from calling back into this method. The view
    // doesn't hear of the new selection either, which is why the viewport is repainted explicitly
    // at the end.
    const QSignalBlocker blocker(selection);
    if (shown.isValid()) {
        selection->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
        m_guestList->scrollTo(shown);
    } else {
        selection->clear();
    }
    m_guestList->viewport()->update();
}

// Finds the nightly rate for the plan, the room's type and the season. With true the season is
// detected anew from the dates; with false a held season is kept and detection only fills an empty
// one. When one of the three is missing or no tariff matches, the rate already in the field stays.
void CreateReservationDialog::updateTariffFromMatrix(bool forceDetectSeason)
{
    if (forceDetectSeason || !m_seasonId) {
        // Only the check-in decides, so a stay that runs into the next season is priced throughout
        // at the season of its first day.
        const auto resolved = m_provider.catalogues().resolveSeasonForDates(m_checkIn);
        m_seasonId = resolved ? std::optional<QString>(resolved->id) : std::nullopt;
        if (m_seasonId)
            holdIn(m_seasonCombo, m_seasonId);
    }
    const auto room = selectedRoom();
    const auto plan = selectedPlan();
    const auto season = selectedSeason();
    if (!room || !plan || !season)
        return;
    if (const auto tariff = BookingRules::tariffRate(m_provider.catalogues().rateTariffs(), plan->id, room->roomTypeId, season->id)) {
        // Set directly because the field emits textChanged only if its text differs. When it does
        // differ, the handler reads the rate back from the two-decimal text and refreshes the
        // summary, which also clears an error left by a bad typed rate.
        m_nightlyRate = *tariff;
        m_rateField->setText(MoneyText::fixed(*tariff, 2));
    }
}

// Redraws what depends on the held state and changes no id, date or amount, so handlers can call
// it freely after their own update. It is also where the save buttons follow the room's capacity.
void CreateReservationDialog::refreshSummary()
{
    const auto season = selectedSeason();
    m_seasonTag->setVisible(season.has_value());
    m_seasonTag->setText(season ? QStringLiteral("Temporada: ") + season->name : QString());

    const auto plan = selectedPlan();
    const auto room = selectedRoom();
    m_rateLabel->setText(BookingRules::perPerson(plan) ? QStringLiteral("Tarifa / Persona") : QStringLiteral("Tarifa / Noche"));
    m_rateField->setAccessibleName(m_rateLabel->text());

    const bool exceeded = capacityExceeded();
    const int capacity = room ? room->maxCapacity : 2;
    m_capacityWarning->setText(QStringLiteral("¡Capacidad Excedida! La Habitación ") +
                               (room ? room->roomNumber : QString()) + QStringLiteral(" admite un máximo de ") +
                               QString::number(capacity) + QStringLiteral(" personas. Total actual: ") +
                               QString::number(m_adults + m_children) + QStringLiteral(" huéspedes."));
    m_capacityWarning->setVisible(exceeded);
    for (QPushButton* button : {m_preReserve, m_confirm}) {
        // A store change can arrive while a save is waiting and lead here. Buttons that are busy
        // are skipped so that this refresh doesn't enable them in the middle of that save.
        if (!BusyGuard::isBusy(button))
            button->setEnabled(!exceeded);
    }

    const int stayNights = nights();
    m_nightsLabel->setText(QStringLiteral("Estancia: ") + QString::number(stayNights) + QStringLiteral(" noche(s)"));
    m_stayLabel->setText(QStringLiteral("Habitación ") + (room ? room->roomNumber : QString()) +
                         QStringLiteral(" • ") + (plan ? plan->name : QStringLiteral("Estándar")) + QStringLiteral(" (") +
                         (BookingRules::perPerson(plan) ? QStringLiteral("Tarifa por persona") : QStringLiteral("Tarifa por hab.")) +
                         QLatin1Char(')'));
    // A rate that cannot be used prices nothing: no stale total from the last good rate.
    m_totalLabel->setText(m_rateProblem.isEmpty() ? QStringLiteral("$") + MoneyText::fixed(totalStay(), 2)
                                                  : QStringLiteral("— (tarifa no válida)"));
    m_referenceRow->setVisible(m_depositProblem.isEmpty() && m_initialPayment > 0);
}

// On unreadable input the last good rate stays in m_nightlyRate and only m_rateProblem tells that
// it is out of date. Code that uses the rate must look at the problem text first, as the total
// above and validate() do.
void CreateReservationDialog::readRate()
{
    const NumberText::Reading reading = NumberText::read(m_rateField->text(), NumberText::usd());
    if (reading.value)
        m_nightlyRate = *reading.value;
    m_rateProblem = reading.message;
    m_rateError->setText(m_rateProblem);
    m_rateError->setVisible(!m_rateProblem.isEmpty());
}

// Checks in two steps: first whether the text is a number in range, then whether that amount is
// acceptable as a deposit. Unlike the rate, an unreadable deposit falls back to 0 instead of
// keeping the last good amount, so a stale payment can't be carried along.
void CreateReservationDialog::readDeposit()
{
    NumberText::Range range = NumberText::usd();
    range.whenEmpty = 0.0; // the deposit is optional
    const NumberText::Reading reading = NumberText::read(m_depositField->text(), range);
    m_initialPayment = reading.value.value_or(0.0);
    m_depositProblem = reading.ok() ? PaymentAmounts::depositRefusal(m_initialPayment) : reading.message;
    m_depositError->setText(m_depositProblem);
    m_depositError->setVisible(!m_depositProblem.isEmpty());
}

// The rate is looked up again only if a held id was lost. Otherwise a rate typed by the user
// survives a refresh of rooms, plans or seasons that happens while the form is open.
void CreateReservationDialog::onStoreChanged()
{
    if (syncLists())
        updateTariffFromMatrix(false);
    refreshSummary();
}

void CreateReservationDialog::onCheckInPicked(const QDate& date)
{
    if (!date.isValid() || date == m_checkIn)
        return;
    m_checkIn = date;
    {
        const QSignalBlocker blocker(m_checkOutField);
        // The check-out moves only when it would no longer be later. For a stay from 10 to 12 May,
        // a new check-in of 11 May keeps the 12th, while 15 May pushes the check-out to the 16th.
        // The signals are blocked so that adjusting the other field doesn't run its handler with
        // an interim date.
        if (m_checkOut <= m_checkIn)
            m_checkOut = m_checkIn.addDays(1);
        m_checkOutField->setRange(m_checkIn.addDays(1), std::max(Clock::today().addDays(365), m_checkOut));
        m_checkOutField->setOpeningDate(m_checkOut);
    }
    updateTariffFromMatrix(true);
    refreshSummary();
}

// There is no comparison with the check-in here because the field's minimum, kept one day after
// it, already rules out an earlier date.
void CreateReservationDialog::onCheckOutPicked(const QDate& date)
{
    if (!date.isValid())
        return;
    m_checkOut = date;
    updateTariffFromMatrix(true);
    refreshSummary();
}

// Switches which panel counts, for both validate() and save(). The inputs of the hidden panel are
// kept but ignored, so switching back and forth loses nothing.
void CreateReservationDialog::setNewGuestMode(bool on)
{
    m_isNewGuest = on;
    m_guestMode->setText(on ? QStringLiteral("Elegir Existente") : QStringLiteral("Nuevo Huésped"));
    m_existingGuestPanel->setVisible(!on);
    m_newGuestPanel->setVisible(on);
    // The keyboard goes to the panel just shown, not to whatever follows the hidden one (the
    // dates, whose arrow keys would change the stay).
    (on ? m_firstName : m_guestSearch)->setFocus(Qt::OtherFocusReason);
}

int CreateReservationDialog::nights() const
{
    return CalendarDays::nights(m_checkIn, m_checkOut);
}

// Works from the last good rate, so the result means something only while m_rateProblem is empty.
// The plan decides whether the head count matters to the price.
double CreateReservationDialog::totalStay() const
{
    return BookingRules::stayTotal(m_nightlyRate, BookingRules::perPerson(selectedPlan()), m_adults, m_children, nights());
}

// With a limit of 3, two adults and one child fit and a second child is too many. If no room is
// selected a limit of 2 applies, the same figure refreshSummary() falls back to in its message.
bool CreateReservationDialog::capacityExceeded() const
{
    const auto room = selectedRoom();
    return m_adults + m_children > (room ? room->maxCapacity : 2);
}

// Empty both when no guest is held and when the held id is no longer in the model. The row is
// looked up each time because a reload can move guests to other rows.
std::optional<Guest> CreateReservationDialog::selectedGuest() const
{
    if (!m_guestId)
        return std::nullopt;
    const int row = m_guests->rowOf(*m_guestId);
    return row < 0 ? std::nullopt : std::optional<Guest>(m_guests->guestAt(row));
}

// Searches the provider's list by id and returns a copy, so the result stays usable after the list
// is replaced. An id whose room has been removed gives no value, and callers must handle that.
std::optional<Room> CreateReservationDialog::selectedRoom() const
{
    if (m_roomId) {
        for (const Room& room : m_provider.rooms()) {
            if (room.id == *m_roomId)
                return room;
        }
    }
    return std::nullopt;
}

std::optional<PlanModel> CreateReservationDialog::selectedPlan() const
{
    if (m_planId) {
        for (const PlanModel& plan : m_provider.catalogues().plans()) {
            if (plan.id == *m_planId)
                return plan;
        }
    }
    return std::nullopt;
}

std::optional<SeasonModel> CreateReservationDialog::selectedSeason() const
{
    if (m_seasonId) {
        for (const SeasonModel& season : m_provider.catalogues().seasons()) {
            if (season.id == *m_seasonId)
                return season;
        }
    }
    return std::nullopt;
}

// Reads both amounts again and runs the checks without stopping at the first failure, so the user
// sees all the messages at once. It covers the fields only; a missing room, the capacity and the
// exchange rate are checked by save().
bool CreateReservationDialog::validate()
{
    readRate();
    readDeposit();
    bool valid = m_rateProblem.isEmpty() && m_depositProblem.isEmpty();
    if (m_isNewGuest) {
        // Must have the same order as m_requiredErrors, which was filled while the panel was
        // built; a field inserted in only one of the two places would show its message under a
        // neighbour.
        const QList<QLineEdit*> required{m_firstName, m_lastName, m_documentNumber, m_phone};
        for (qsizetype i = 0; i < required.size(); ++i) {
            const bool empty = required[i]->text().isEmpty();
            m_requiredErrors[i]->setText(kRequired);
            m_requiredErrors[i]->setVisible(empty);
            valid = valid && !empty;
        }
    } else if (!selectedGuest()) {
        m_guestError->setText(QStringLiteral("Seleccione un huésped"));
        m_guestError->show();
        valid = false;
    }
    return valid;
}

// Collects what is allowed but unusual, in the order it will be asked, and returns an empty list
// for an ordinary booking. It relies on validate() having accepted the rate and the deposit, since
// it compares the deposit with the total.
QList<AskFirst::Question> CreateReservationDialog::bookingQuestions(const Room& room) const
{
    QList<AskFirst::Question> questions;
    const QDate today = Clock::today();
    if (m_checkIn < today) {
        // A check-in on 8 May registered on 10 May gives 2 and "días"; on 9 May it gives 1 and
        // "día".
        const qint64 days = m_checkIn.daysTo(today);
        questions.append({QStringLiteral("pastCheckInConfirm"), QStringLiteral("Entrada en el pasado"),
                          QStringLiteral("La fecha de entrada ya pasó."),
                          QStringLiteral("La entrada es el %1, hace %2 %3. ¿Registrar la reserva con esa fecha?")
                              .arg(m_checkIn.toString(QStringLiteral("dd/MM/yyyy")))
                              .arg(days)
                              .arg(days == 1 ? QStringLiteral("día") : QStringLiteral("días")),
                          QStringLiteral("Reservar"), QStringLiteral("Revisar Fechas")});
    }
    // Maintenance keeps a room out of use whatever the dates; cleaning only matters for a guest
    // arriving now. An occupied room is the store's to refuse, with the stay that holds it.
    const bool maintenance = room.status == QLatin1String("maintenance");
    // A room being cleaned raises the question for a check-in today or earlier, but not for one
    // tomorrow.
    const bool cleaning = room.status == QLatin1String("cleaning") && m_checkIn <= today;
    if (maintenance || cleaning) {
        const QString state = maintenance ? QStringLiteral("en mantenimiento") : QStringLiteral("en limpieza");
        questions.append({QStringLiteral("roomUnavailableConfirm"), QStringLiteral("Habitación no disponible"),
                          QStringLiteral("La habitación %1 está %2.").arg(room.roomNumber, state),
                          QStringLiteral("¿Reservarla de todos modos?"), QStringLiteral("Reservar"),
                          QStringLiteral("Elegir Otra")});
    }
    const double total = totalStay();
    // The half cent of tolerance absorbs rounding in floating-point amounts. With a total of
    // 100.00, a deposit of 100.00 asks nothing even if the computed total is a tiny fraction
    // lower, while 100.01 is reported as a credit of one cent.
    if (m_initialPayment > total + 0.005) {
        questions.append({QStringLiteral("overpaymentConfirm"), QStringLiteral("Abono mayor que el total"),
                          QStringLiteral("El abono de %1 supera el total de la estadía (%2).")
                              .arg(MoneyText::usd(m_initialPayment), MoneyText::usd(total)),
                          QStringLiteral("Quedará un saldo a favor del huésped de %1. ¿Registrar el abono?")
                              .arg(MoneyText::usd(m_initialPayment - total)),
                          QStringLiteral("Registrar Abono"), QStringLiteral("Corregir Monto")});
    }
    return questions;
}

void CreateReservationDialog::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Runs from the click to the stored reservation. Checks that need no answer come first and simply
// return, leaving the form open; the buttons are marked busy only once those have passed. From the
// first wait on, the dialog may have been closed or deleted.
QCoro::Task<void> CreateReservationDialog::save(bool preReservation)
{
    // Both buttons are tested because they share one operation: a confirmation must not start
    // while a pre-reservation is still being asked about or written.
    if (BusyGuard::isBusy(m_confirm) || BusyGuard::isBusy(m_preReserve))
        co_return;
    showError(QString());
    if (!validate())
        co_return;
    // Copied before the questions, so the room the user is asked about is the one that is booked
    // even if the store's list changes meanwhile.
    const std::optional<Room> room = selectedRoom();
    if (!room) {
        showError(QStringLiteral("Seleccione una habitación para la reserva."));
        co_return;
    }
    if (capacityExceeded())
        co_return;
    // A deposit of 50 by "Pago Móvil (VES)" is refused while the rate is 0, but the same method
    // with no deposit passes because nothing needs converting, and so does "USD Efectivo".
    if (m_initialPayment > 0 && m_paymentMethod.contains(QLatin1String("VES")) && m_provider.exchangeRate() <= 0) {
        showError(QStringLiteral("No hay tasa de cambio registrada: no se puede registrar un abono en bolívares."));
        co_return;
    }

    // Lives in the coroutine's frame and so covers the questions as well as the store call, until
    // save() ends by whichever path.
    BusyGuard guard{m_confirm, m_preReserve};
    QPointer<CreateReservationDialog> self(this);
    // What the desk may mean but should not do by mistake is asked, one question at a time.
    for (const AskFirst::Question& question : bookingQuestions(*room)) {
        // The list of questions is a temporary that lasts for the whole loop, so the question
        // stays valid across the wait. It is built once, before the first answer.
        auto ask = AskFirst::ask(this, question);
        const bool proceed = co_await std::move(ask);
        // The pointer is tested first because the dialog may have been deleted during the wait.
        // Declining a question ends the save with nothing written and the input intact, and so
        // does a dialog that is gone or hidden.
        if (!self || !proceed || !self->isVisible())
            co_return;
    }
    TaveloProvider& provider = m_provider;
    // A refusal from the store arrives as an exception, so the try block must span the wait for
    // the result as well as the call itself.
    try {
        NewReservation request;
        // A new guest is written with the stay, in one transaction: a refused stay leaves none.
        if (m_isNewGuest) {
            NewGuest entry;
            entry.allergies = trimmedOrNone(m_allergies->text());
            entry.dietaryPreference = m_diet->currentData().toString();
            entry.documentNumber = m_documentNumber->text().trimmed();
            entry.firstName = m_firstName->text().trimmed();
            entry.lastName = m_lastName->text().trimmed();
            entry.phone = m_phone->text().trimmed();
            entry.documentType = m_documentType->currentData().toString();
            entry.email = QString();
            entry.specialConditions = trimmedOrNone(m_specialConditions->text());
            entry.birthDate = trimmedOrNone(m_birthDate->text());
            request.newGuest = entry;
        } else {
            request.guest = *selectedGuest();
        }

        request.adults = m_adults;
        // Stays are counted in whole days, so both ends are sent as midnight and carry no arrival
        // or departure hour.
        request.checkIn = QDateTime(m_checkIn, QTime(0, 0));
        request.checkOut = QDateTime(m_checkOut, QTime(0, 0));
        request.children = m_children;
        request.roomRate = m_nightlyRate;
        request.notes = trimmedOrNone(m_notesField->text());
        // Plan and season are optional: without one, its id and name in the request are left
        // untouched and the reservation is still sent.
        if (const auto plan = selectedPlan()) {
            request.planId = plan->id;
            request.planName = plan->name;
        }
        request.room = *room;
        if (const auto season = selectedSeason()) {
            request.seasonId = season->id;
            request.seasonName = season->name;
        }
        request.initialPayment = m_initialPayment;
        request.paymentMethod = m_paymentMethod;
        request.reference = trimmedOrNone(m_referenceField->text());
        // Set for a pre-reservation only; a confirmed one keeps the status a new request starts
        // with.
        if (preReservation)
            request.initialStatus = QStringLiteral("pre_reservation");
        auto creating = provider.createReservation(request);
        const Reservation created = co_await std::move(creating);
        // At this point the reservation exists. If the dialog was closed during the wait, only the
        // closing step and the message are skipped; the booking is not undone.
        if (!self || !self->isVisible())
            co_return;
        // Looked up before accept(), because closing schedules the dialog for deletion. The
        // message belongs to the main window, which remains on screen to show it.
        QWidget* host = DialogHost::mainWindow(this);
        accept();
        if (preReservation)
            MessageBar::show(host,
                             QStringLiteral("Pre-Reserva ") + created.reservationCode +
                                 QStringLiteral(" registrada exitosamente"),
                             MessageBar::Tone::Warning, 4000);
        else
            MessageBar::show(host, QStringLiteral("Reservación creada exitosamente"), MessageBar::Tone::Success, 4000);
    } catch (const std::exception& error) {
        // The failure can also arrive after the dialog has gone, and then there is no label left
        // to write to. Otherwise the form stays open with its input so that the user can correct
        // it and try again.
        if (self && self->isVisible())
            showError(QString::fromUtf8(error.what()));
    }
}
