/*
 * Shows one stay's file and runs the actions on it. The constructor builds the widgets once;
 * refresh then fills them from the store's copy of the stay, while loadDetails reads folio items,
 * payments, companions and vehicles and ends in another refresh. Store writes and the dialogs that
 * collect input go through guarded, where m_busy lets one run at a time and an exception becomes a
 * message. The dialog can be deleted while a coroutine waits, so members are used afterwards only
 * if a QPointer still holds or guarded returned true. After a successful action the file is either
 * closed or loaded again.
 */
#include "screens/frontdesk/ReservationDetailDialog.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"
#include "screens/frontdesk/CreateFolioItemDialog.h"
#include "screens/frontdesk/CreatePaymentDialog.h"
#include "screens/frontdesk/FolioPaymentsTab.h"
#include "screens/frontdesk/FrontDeskForm.h"
#include "screens/frontdesk/ReceiptViewerDialog.h"
#include "screens/frontdesk/RoomTransferDialog.h"
#include "screens/frontdesk/StayPartyForms.h"
#include "screens/frontdesk/StayPartyTabs.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"
#include "widgets/StatusBadge.h"

#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

using ReservationFileRules::Action;

namespace {

// Positions in m_facts. The order must match factDefs in buildQuickFacts, which appends the labels
// in turn; a new fact goes before FactCount and in the same place in both.
enum Fact { CheckIn, CheckOut, Stay, Occupants, Companions, Vehicles, FactCount };

QLabel* namedBoldLabel(QWidget* parent, const QString& objectName, double scale = 1.0)
{
    QLabel* label = FrontDeskForm::boldLabel(QString(), parent, scale);
    label->setObjectName(objectName);
    return label;
}

// The bytes of what() are read as UTF-8, so accented Spanish text survives.
QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A coroutine with value parameters rather than a coroutine lambda: parameters are kept in the
// coroutine's frame across the wait, while a lambda's captures would go with the lambda object.
// The shared string carries the result out, since guarded only runs tasks without a value.
QCoro::Task<void> storeInvoiceNumber(TaveloProvider& store, Reservation reservation, std::shared_ptr<QString> number)
{
    auto task = store.emitInvoiceForReservation(std::move(reservation));
    *number = co_await std::move(task);
}

// Lets guarded wait for a dialog as it waits for a store call. Callers read an answer that was
// never filled in as Rejected.
QCoro::Task<void> storeDialogAnswer(QDialog* child, std::shared_ptr<std::optional<int>> answer)
{
    auto wait = DialogAwaiter::finished(child);
    *answer = co_await std::move(wait);
}

// Awaits the store and drops any result, which gives the Task<void> that guarded expects.
QCoro::Task<void> storeReceipt(TaveloProvider& store, QString picked, QString reservationId)
{
    auto task = store.attachPickedPaymentReceipt(std::move(picked), std::move(reservationId));
    co_await std::move(task);
}

} // namespace

// The build steps come before the connections, which need the widgets they create. The stay passed
// in is kept as m_opening: its id identifies the file for as long as it is open, and its values
// are the fallback when the store's list does not hold the stay.
ReservationDetailDialog::ReservationDetailDialog(Reservation reservation, TaveloProvider& store, QWidget* parent)
    : QDialog(parent), m_opening(std::move(reservation)), m_store(store)
{
    setObjectName(QStringLiteral("reservationDetailDialog"));
    setWindowTitle(QStringLiteral("Ficha de Reservación"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    buildHeader(layout);
    buildQuickFacts(layout);

    // Notes banner.
    m_notes = new QFrame(this);
    // The style sheet set in refresh selects the banner by this name, so both must change
    // together.
    m_notes->setObjectName(QStringLiteral("notesBanner"));
    auto* notesRow = new QHBoxLayout(m_notes);
    notesRow->setContentsMargins(10, 6, 10, 6);
    m_notesIcon = new QLabel(m_notes);
    notesRow->addWidget(m_notesIcon, 0, Qt::AlignTop);
    m_notesText = new QLabel(m_notes);
    m_notesText->setObjectName(QStringLiteral("notesText"));
    m_notesText->setWordWrap(true);
    // Notes are free text: anything that looks like markup is shown as typed.
    m_notesText->setTextFormat(Qt::PlainText);
    notesRow->addWidget(m_notesText, 1);
    layout->addWidget(m_notes);

    buildTabs(layout);
    buildTotals(layout);

    // Actions; rebuilt when the stay's status, balance, receipt or the role's rights change.
    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(QStringLiteral("actionBar"));
    m_actions = new QHBoxLayout(m_actionBar);
    m_actions->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_actionBar);

    // The stay is looked up at the click, not captured here, so a receipt attached while the file
    // is open is the one that gets shown.
    connect(m_receiptChip, &QPushButton::clicked, this,
            [this] { showReceiptViewer(currentReservation().paymentReceiptPath.value_or(QString())); });
    // Connected only after buildTabs: adding the first tab already emits currentChanged, and
    // showTab needs the page stack to exist.
    connect(m_tabBar, &QTabBar::currentChanged, this, &ReservationDetailDialog::showTab);
    // These lambdas drop the returned task. A QCoro task starts at once and runs to its end by
    // itself, so nobody has to await it.
    connect(m_folioTab, &FolioPaymentsTab::addChargeRequested, this, [this] { addCharge(); });
    connect(m_folioTab, &FolioPaymentsTab::addPaymentRequested, this, [this] { addPayment(); });
    connect(m_folioTab, &FolioPaymentsTab::viewReceiptRequested, this,
            [this] { showReceiptViewer(currentReservation().paymentReceiptPath.value_or(QString())); });
    connect(m_folioTab, &FolioPaymentsTab::attachReceiptRequested, this,
            [this] { pickAndAttachReceipt(currentReservation()); });
    connect(m_companionsTab, &StayPartyList::addRequested, this, [this] { addCompanion(); });
    connect(m_companionsTab, &StayPartyList::deleteRequested, this, [this](const QString& id) { deleteCompanion(id); });
    connect(m_vehiclesTab, &StayPartyList::addRequested, this, [this] { addVehicle(); });
    connect(m_vehiclesTab, &StayPartyList::deleteRequested, this, [this](const QString& id) { deleteVehicle(id); });
    // The store replaces its lists after every write; the file redraws from the fresh copy of the
    // stay, the rate and the role's rights.
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Reservations || which == StoreList::Property || which == StoreList::RolePermissions ||
            which == StoreList::Users)
            refresh();
    });

    // The dialog's size follows its parent's, and a parent's resize can only be seen through a
    // filter.
    if (parent)
        parent->installEventFilter(this);
    applySize();
    // The indicator page is chosen first, then refresh draws header, dates and totals from the
    // stay already known. The companion and vehicle counts read 0 until loadDetails has finished.
    setLoading(true);
    refresh();
    loadDetails();
}

void ReservationDetailDialog::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    auto* headerTexts = new QVBoxLayout;
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(8);
    m_code = namedBoldLabel(this, QStringLiteral("reservationCode"), 1.4);
    // The code label takes index 0 of the row; refreshHeader inserts the status badge at index 1
    // and relies on this.
    m_chips->addWidget(m_code);
    m_planChip = FrontDeskForm::chip(QString(), ShellPalette::violet(), this, 240);
    m_planChip->setObjectName(QStringLiteral("planChip"));
    m_seasonChip = FrontDeskForm::chip(QString(), ShellPalette::sky(), this, 240);
    m_seasonChip->setObjectName(QStringLiteral("seasonChip"));
    m_receiptChip = new QPushButton(QStringLiteral("Comprobante 📎"), this);
    m_receiptChip->setObjectName(QStringLiteral("receiptChip"));
    m_receiptChip->setFlat(true);
    m_receiptChip->setCursor(Qt::PointingHandCursor);
    m_chips->addWidget(m_planChip);
    m_chips->addWidget(m_seasonChip);
    m_chips->addWidget(m_receiptChip);
    m_chips->addStretch();
    headerTexts->addLayout(m_chips);
    m_guestLine = new QLabel(this);
    m_guestLine->setObjectName(QStringLiteral("guestLine"));
    m_guestLine->setWordWrap(true);
    m_guestLine->setTextFormat(Qt::PlainText);
    headerTexts->addWidget(m_guestLine);
    header->addLayout(headerTexts, 1);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(Icons::icon(Icons::Icon::Cancel, ShellPalette::secondaryText()));
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    close->setFocusPolicy(Qt::NoFocus);
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setFlat(true);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ReservationDetailDialog::buildQuickFacts(QVBoxLayout* layout)
{
    auto* factsScroll = new QScrollArea(this);
    factsScroll->setObjectName(QStringLiteral("quickFacts"));
    // A strip read rather than filled in: it stays a stop (its arrow keys scroll it), named.
    factsScroll->setAccessibleName(QStringLiteral("Resumen de la estadía"));
    factsScroll->setFrameShape(QFrame::NoFrame);
    factsScroll->setWidgetResizable(true);
    factsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* factsRow = new QWidget(factsScroll);
    // The parts around the facts are listed by a screen reader too: none reads as a bare filler.
    factsRow->setAccessibleName(QStringLiteral("Datos de la estadía"));
    factsScroll->viewport()->setAccessibleName(QStringLiteral("Resumen de la estadía"));
    // The scroll area keeps its bar inside a container widget of its own, which is named too when
    // it is there.
    if (QScrollBar* bar = factsScroll->horizontalScrollBar()) {
        bar->setAccessibleName(QStringLiteral("Desplazar el resumen"));
        if (bar->parentWidget() && bar->parentWidget() != factsScroll)
            bar->parentWidget()->setAccessibleName(QStringLiteral("Desplazar el resumen"));
    }
    auto* facts = new QHBoxLayout(factsRow);
    facts->setContentsMargins(0, 0, 0, 0);
    // One row per fact, in the order of the Fact enum. The array is sized by FactCount, so an
    // extra row does not compile, but a missing one would leave null texts.
    const struct {
        const char* caption;
        const char* objectName;
        Icons::Icon icon;
    } factDefs[FactCount] = {
        {"Entrada", "factCheckIn", Icons::Icon::CalendarCheck},
        {"Salida", "factCheckOut", Icons::Icon::DateRange},
        {"Estancia", "factStay", Icons::Icon::Bed},
        {"Ocupantes", "factOccupants", Icons::Icon::Group},
        {"Acompañantes", "factCompanions", Icons::Icon::Person},
        {"Vehículos", "factVehicles", Icons::Icon::Info},
    };
    for (const auto& def : factDefs) {
        auto* item = new QFrame(factsRow);
        item->setProperty("card", true);
        item->setAccessibleName(QString::fromUtf8(def.caption));
        auto* itemRow = new QHBoxLayout(item);
        itemRow->setContentsMargins(10, 6, 12, 6);
        auto* icon = new QLabel(item);
        // The device pixel ratio is passed so that the 20-pixel icon stays sharp on scaled
        // screens.
        icon->setPixmap(Icons::pixmap(def.icon, ShellPalette::emerald(), 20, devicePixelRatioF()));
        icon->setAccessibleName(QString::fromUtf8(def.caption));
        itemRow->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* caption = new QLabel(QString::fromUtf8(def.caption), item);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        texts->addWidget(caption);
        QLabel* value = namedBoldLabel(item, QString::fromUtf8(def.objectName));
        // The value alone ("3 Noches", "2 Reg.") does not say what it measures; the caption is
        // attached as its description for screen readers.
        value->setAccessibleDescription(QString::fromUtf8(def.caption));
        texts->addWidget(value);
        itemRow->addLayout(texts);
        facts->addWidget(item);
        // The append order is what makes m_facts[CheckOut] the second label.
        m_facts << value;
    }
    facts->addStretch();
    factsScroll->setWidget(factsRow);
    // Measured after the last fact is in. The vertical bar is off, so the strip has to be tall
    // enough for the whole row, with 16 pixels on top.
    factsScroll->setFixedHeight(factsRow->sizeHint().height() + 16);
    layout->addWidget(factsScroll);
}

// Tab i belongs to page i + 1, because page 0 is the loading indicator. showTab depends on that,
// so tabs and pages have to be added in matching order.
void ReservationDetailDialog::buildTabs(QVBoxLayout* layout)
{
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("fileTabs"));
    // The doubled ampersand shows as one; a single one would turn the next character into a
    // shortcut.
    m_tabBar->addTab(QStringLiteral("Folio de Cuenta && Pagos"));
    // The second and third tabs get their titles, with counts, in refresh.
    m_tabBar->addTab(QString());
    m_tabBar->addTab(QString());
    m_tabBar->setExpanding(false);
    layout->addWidget(m_tabBar);
    m_tabArea = new QStackedWidget(this);
    m_tabArea->setObjectName(QStringLiteral("tabArea"));
    auto* loadingPage = new QWidget(m_tabArea);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    auto* progress = new QProgressBar(loadingPage);
    progress->setObjectName(QStringLiteral("loadingIndicator"));
    // An empty range makes the bar a busy indicator with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setAccessibleName(QStringLiteral("Cargando detalles de la reservación"));
    progress->setMaximumWidth(240);
    loadingLayout->addStretch();
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    // Has to be the first page added: showTab picks index 0 while loading.
    m_tabArea->addWidget(loadingPage);
    m_folioTab = new FolioPaymentsTab(m_tabArea);
    m_companionsTab = new CompanionsTab(m_tabArea);
    m_vehiclesTab = new VehiclesTab(m_tabArea);
    m_tabArea->addWidget(m_folioTab);
    m_tabArea->addWidget(m_companionsTab);
    m_tabArea->addWidget(m_vehiclesTab);
    layout->addWidget(m_tabArea, 1);
}

void ReservationDetailDialog::buildTotals(QVBoxLayout* layout)
{
    auto* totals = new QFrame(this);
    totals->setProperty("card", true);
    auto* totalsRow = new QHBoxLayout(totals);
    m_total = namedBoldLabel(totals, QStringLiteral("totalLabel"));
    m_paid = namedBoldLabel(totals, QStringLiteral("paidLabel"));
    m_balance = namedBoldLabel(totals, QStringLiteral("balanceLabel"));
    // Adds one captioned column to the row. The label must already exist, and the caption is
    // repeated as its accessible description so the amount is not read out without its meaning.
    const auto figure = [&](const QString& caption, QLabel* value) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(new QLabel(caption, totals));
        value->setAccessibleDescription(caption);
        column->addWidget(value);
        totalsRow->addLayout(column, 1);
    };
    figure(QStringLiteral("Total Cuenta: "), m_total);
    figure(QStringLiteral("Pagado: "), m_paid);
    figure(QStringLiteral("Saldo Pendiente: "), m_balance);
    layout->addWidget(totals);
}

// The dialog deletes itself when closed, so the returned pointer is good only until then; a caller
// that keeps it needs a QPointer. The call does not block: the dialog is shown and control returns
// at once.
ReservationDetailDialog* ReservationDetailDialog::open(TaveloProvider& store, QWidget* from,
                                                       const Reservation& reservation)
{
    auto* dialog = new ReservationDetailDialog(reservation, store, DialogHost::mainWindow(from));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Finds the stay by id in the store's current list and falls back to the copy the file was opened
// with when it is not there. It returns a value, not a reference, because the store replaces its
// lists after writes and an action may still be waiting on its copy.
Reservation ReservationDetailDialog::currentReservation() const
{
    const DayRows<Reservation>& all = m_store.reservations();
    const auto it =
        std::find_if(all.cbegin(), all.cend(), [this](const Reservation& r) { return r.id == m_opening.id; });
    return it == all.cend() ? m_opening : *it;
}

// Filled by position: payments first, then reservations. Both are booleans, so swapping them would
// compile and silently exchange the two rights.
ReservationFileRules::Rights ReservationDetailDialog::rights() const
{
    return {m_store.session().hasPermission(QStringLiteral("payments")),
            m_store.session().hasPermission(QStringLiteral("reservations"))};
}

// The parent's events are only watched; each is passed on to the base class.
bool ReservationDetailDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        applySize();
    return QDialog::eventFilter(watched, event);
}

// Takes 94 % of the window's width and 92 % of its height, within 580 to 1050 by 560 to 760. A
// 1280 x 800 window gives 1203 x 736, cut to 1050 x 736; a 1000 x 600 one gives 940 x 552, raised
// to 940 x 560. Without a parent, 1280 x 800 is assumed.
void ReservationDetailDialog::applySize()
{
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize area = window ? window->size() : QSize(1280, 800);
    const int width = std::clamp(static_cast<int>(area.width() * 0.94), 580, 1050);
    const int height = std::clamp(static_cast<int>(area.height() * 0.92), 560, 760);
    resize(width, height);
}

// Loading changes the visible page only, not the selected tab, so the tab chosen before or during
// a load is the one that appears afterwards.
void ReservationDetailDialog::setLoading(bool loading)
{
    m_isLoading = loading;
    showTab();
}

void ReservationDetailDialog::showTab()
{
    // With the vehicles tab (index 2) selected this gives page 3, or page 0 while loading.
    m_tabArea->setCurrentIndex(m_isLoading ? 0 : m_tabBar->currentIndex() + 1);
}

// ---- Drawing ------------------------------------------------------------------------------------

void ReservationDetailDialog::refresh()
{
    // The stay, the rights and the rate are read once, so header, facts and totals of one pass
    // agree. Nothing is waited for here, and the method can be called as often as needed.
    const Reservation reservation = currentReservation();
    const ReservationFileRules::Rights can = rights();
    const double rate = m_store.exchangeRate();
    refreshHeader(reservation);

    m_facts[CheckIn]->setText(reservation.checkInDate);
    m_facts[CheckOut]->setText(reservation.checkOutDate);
    m_facts[Stay]->setText(QString::number(reservation.nights) + QStringLiteral(" Noches"));
    m_facts[Occupants]->setText(ReservationFileRules::occupants(reservation.adults, reservation.children));
    // These counts come from the lists loadDetails read last, not from the stay, so a refresh set
    // off by the store leaves them unchanged.
    m_facts[Companions]->setText(QString::number(m_companions.size()) + QStringLiteral(" Reg."));
    m_facts[Vehicles]->setText(QString::number(m_vehicles.size()) + QStringLiteral(" Reg."));

    // Missing notes and notes made only of spaces both hide the banner.
    const QString notes = reservation.notes.value_or(QString());
    m_notes->setVisible(!notes.trimmed().isEmpty());
    const bool blocked = reservation.status == QLatin1String("blocked");
    const QColor tone = blocked ? ShellPalette::rose() : ShellPalette::amber();
    // The background needs the #AARRGGBB form to keep its transparency; the default name() drops
    // alpha, which is what the solid border uses.
    m_notes->setStyleSheet(QStringLiteral("QFrame#notesBanner { background-color: %1; border: 1px solid %2; "
                                          "border-radius: 10px; }")
                               .arg(ShellPalette::withAlpha(tone, 30).name(QColor::HexArgb), tone.name()));
    m_notesIcon->setPixmap(
        Icons::pixmap(blocked ? Icons::Icon::Lock : Icons::Icon::Info, tone, 18, devicePixelRatioF()));
    m_notesText->setText(QStringLiteral("Observación: ") + notes);

    m_tabBar->setTabText(1, QStringLiteral("Acompañantes (") + QString::number(m_companions.size()) + QLatin1Char(')'));
    m_tabBar->setTabText(2, QStringLiteral("Vehículos (") + QString::number(m_vehicles.size()) + QLatin1Char(')'));
    m_folioTab->setReceipt(reservation.paymentReceiptPath.value_or(QString()), can.payments);
    m_companionsTab->setEditable(can.reservations);
    m_vehiclesTab->setEditable(can.reservations);

    const double balance = reservation.balance();
    m_total->setText(ReservationFileRules::amountWithBolivares(reservation.totalAmount, rate));
    m_paid->setText(ReservationFileRules::amountWithBolivares(reservation.paidAmount, rate));
    m_balance->setText(ReservationFileRules::balanceText(balance, rate));
    // Decided by the same test that makes checkOut ask for confirmation, so a balance drawn in the
    // open colour is one that brings up the question.
    m_balance->setStyleSheet(QStringLiteral("color: %1;").arg(
        (ReservationFileRules::isBalanceOpen(balance) ? ShellPalette::rose() : ShellPalette::emerald()).name()));

    refreshActions(reservation);
}

void ReservationDetailDialog::refreshHeader(const Reservation& reservation)
{
    m_code->setText(reservation.reservationCode);
    // The badge receives its status when constructed, so a new status needs a new badge. Comparing
    // with m_badgeStatus avoids replacing it on every refresh.
    if (!m_badge || m_badgeStatus != reservation.status) {
        auto* badge = new StatusBadge(reservation.status, true, this);
        badge->setObjectName(QStringLiteral("statusBadge"));
        if (m_badge) {
            // Replacing in the layout keeps the badge's place right after the code; the first
            // badge has nothing to replace and is inserted there.
            m_chips->replaceWidget(m_badge, badge);
            m_badge->deleteLater();
        } else {
            m_chips->insertWidget(1, badge);
        }
        m_badge = badge;
        m_badgeStatus = reservation.status;
    }
    const QString plan = reservation.planName.value_or(QString());
    const QString season = reservation.seasonName.value_or(QString());
    m_planChip->setVisible(!plan.isEmpty());
    // The text is shortened to 220 pixels, so the tooltip and the accessible name carry it in
    // full.
    m_planChip->setText(QFontMetrics(m_planChip->font()).elidedText(plan, Qt::ElideRight, 220));
    m_planChip->setToolTip(plan);
    m_planChip->setAccessibleName(plan);
    m_seasonChip->setVisible(!season.isEmpty());
    m_seasonChip->setText(QFontMetrics(m_seasonChip->font()).elidedText(season, Qt::ElideRight, 220));
    m_seasonChip->setToolTip(season);
    m_seasonChip->setAccessibleName(season);
    m_receiptChip->setVisible(!reservation.paymentReceiptPath.value_or(QString()).isEmpty());
    m_guestLine->setText(ReservationFileRules::guestLine(reservation));
}

// Adds the button at the end of the bar, so the order of calls in refreshActions is the order on
// screen.
QPushButton* ReservationDetailDialog::actionButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    m_actions->addWidget(button);
    return button;
}

// Rebuilds the bar only when the set of buttons would differ. Click handlers look the stay up
// again, so unchanged buttons still act on current values.
void ReservationDetailDialog::refreshActions(const Reservation& reservation)
{
    const ReservationFileRules::Rights can = rights();
    const QString receipt = reservation.paymentReceiptPath.value_or(QString());
    const QList<Action> statusActions = ReservationFileRules::statusActions(reservation.status, reservation.balance(), can);
    const bool transfer = ReservationFileRules::transferOffered(reservation.status, can);
    const bool invoice = ReservationFileRules::invoiceOffered(reservation.status, reservation.totalAmount, can);
    // The key holds whatever decides which buttons appear; a new condition has to be added to it,
    // or its change will not be drawn. Transfer offered, no invoice, payments allowed, no receipt
    // and one action numbered 3 give "101-,3". The receipt's path is left out because only its
    // presence matters.
    QString key = QString::number(transfer) + QString::number(invoice) + QString::number(can.payments) +
                  (receipt.isEmpty() ? QStringLiteral("-") : QStringLiteral("r"));
    for (Action action : statusActions)
        key += QLatin1Char(',') + QString::number(static_cast<int>(action));
    if (key == m_actionsKey)
        return;
    m_actionsKey = key;

    // takeAt hands over the layout item, which is deleted here, stretches included. The button
    // itself is deleted later, because a rebuild can be set off from that button's own click; it
    // is hidden at once so that it does not show next to its successor.
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    if (transfer) {
        connect(actionButton(QStringLiteral("Transferir Habitación"), QStringLiteral("transferButton"), m_actionBar),
                &QPushButton::clicked, this, [this] { transferRoom(currentReservation()); });
    }
    if (invoice) {
        connect(actionButton(QStringLiteral("Emitir Factura"), QStringLiteral("invoiceButton"), m_actionBar),
                &QPushButton::clicked, this, [this] { emitInvoice(currentReservation()); });
    }
    // Viewing needs only a receipt, attaching needs the payments right. With neither, no receipt
    // button is shown.
    if (!receipt.isEmpty()) {
        connect(actionButton(QStringLiteral("Ver Comprobante"), QStringLiteral("viewReceiptButton"), m_actionBar),
                &QPushButton::clicked, this,
                [this] { showReceiptViewer(currentReservation().paymentReceiptPath.value_or(QString())); });
    } else if (can.payments) {
        connect(actionButton(QStringLiteral("Adjuntar Comprobante"), QStringLiteral("attachReceiptButton"), m_actionBar),
                &QPushButton::clicked, this, [this] { pickAndAttachReceipt(currentReservation()); });
    }
    // The stretch keeps the buttons for room, invoice and receipt on the left and pushes the
    // status actions and "Cerrar" to the right.
    m_actions->addStretch();

    for (Action action : statusActions) {
        QPushButton* button =
            actionButton(ReservationFileRules::actionLabel(action),
                         QStringLiteral("statusAction%1").arg(static_cast<int>(action)), m_actionBar);
        // Both check-outs lead to checkOut, which decides from the balance whether to ask first;
        // the two actions differ here only in colour and label. The other actions go straight to
        // runStatusAction.
        if (action == Action::CheckOutWithBalance || action == Action::CheckOut) {
            const QColor tone = action == Action::CheckOut ? ShellPalette::emerald() : ShellPalette::amber();
            button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; }").arg(tone.name()));
            connect(button, &QPushButton::clicked, this, [this] { checkOut(currentReservation()); });
        } else {
            button->setProperty("variant", QStringLiteral("filled"));
            connect(button, &QPushButton::clicked, this,
                    [this, action] { runStatusAction(action, currentReservation()); });
        }
    }
    connect(actionButton(QStringLiteral("Cerrar"), QStringLiteral("closeFileButton"), m_actionBar),
            &QPushButton::clicked, this, &QDialog::reject);
}

// ---- Loading ------------------------------------------------------------------------------------

QCoro::Task<void> ReservationDetailDialog::loadDetails()
{
    // Numbers this load so that a late result can be recognised. If load 1 is still reading when a
    // new charge starts load 2, m_generation becomes 2, and load 1 then finds 1 != 2 and drops its
    // lists; its error would not be shown either.
    const quint64 generation = ++m_generation;
    setLoading(true);
    QPointer<ReservationDetailDialog> self(this);
    // Taken out before the first wait, so the reads below do not go through a dialog that may have
    // been deleted.
    TaveloProvider& store = m_store;
    const QString id = m_opening.id;
    // Results gather in locals and reach the members only when all four reads have succeeded. If
    // the vehicles fail, the folio on screen is not replaced on its own.
    QList<FolioItem> folio;
    QList<Payment> payments;
    QList<CompanionModel> companions;
    QList<VehicleModel> vehicles;
    try {
        // A file closed meanwhile reads no further: whoever owned it may be gone too.
        auto readFolio = store.getFolioItems(id);
        folio = co_await std::move(readFolio);
        if (!self)
            co_return;
        auto readPayments = store.getReservationPayments(id);
        payments = co_await std::move(readPayments);
        if (!self)
            co_return;
        auto readCompanions = store.getCompanions(id);
        companions = co_await std::move(readCompanions);
        if (!self)
            co_return;
        auto readVehicles = store.getVehicles(id);
        vehicles = co_await std::move(readVehicles);
    } catch (const std::exception& error) {
        // The lists stay as they were and the indicator stays until a later load succeeds.
        if (self && generation == m_generation)
            MessageBar::showOnDialog(this, QStringLiteral("No se pudieron cargar los detalles: ") + errorText(error),
                             MessageBar::Tone::Error);
        co_return;
    }
    // A newer load started meanwhile: its lists win. (The reads may end before the file is first
    // shown, so a hidden file takes its lists too.)
    if (!self || generation != m_generation)
        co_return;
    // No wait happens from here to the end, so the four lists and the tabs that show them change
    // together.
    m_folioItems = std::move(folio);
    m_payments = std::move(payments);
    m_companions = std::move(companions);
    m_vehicles = std::move(vehicles);
    m_folioTab->setLists(m_folioItems, m_payments);
    m_companionsTab->setCompanions(m_companions);
    m_vehiclesTab->setVehicles(m_vehicles);
    setLoading(false);
    // Brings the companion and vehicle counts in the facts and tab titles up to date with the new
    // lists.
    refresh();
}

// ---- Actions ------------------------------------------------------------------------------------

QCoro::Task<bool> ReservationDetailDialog::guarded(std::function<QCoro::Task<void>()> operation, QString failure)
{
    // Runs one operation at a time. The result is false when another one is running, when this one
    // threw, or when the dialog was deleted or hidden meanwhile; it is true only if the work
    // finished and the file is still visible. Callers stop at false without touching members,
    // because the dialog may no longer exist.
    if (m_busy)
        co_return false;
    m_busy = true;
    // Lives in the coroutine's frame, so it spans the whole wait and is released on every way out.
    BusyGuard guard{m_actionBar, m_tabArea, m_receiptChip};
    QPointer<ReservationDetailDialog> self(this);
    bool succeeded = true;
    try {
        // Called inside the try block, so an exception thrown before there is a task is reported
        // in the same way as one thrown while waiting.
        auto task = operation();
        co_await std::move(task);
    } catch (const std::exception& error) {
        succeeded = false;
        if (self)
            MessageBar::showOnDialog(this, failure + errorText(error), MessageBar::Tone::Error);
    }
    // Must come before m_busy is written: if the dialog was deleted during the wait, that member
    // is gone.
    if (!self)
        co_return false;
    m_busy = false;
    // A file closed during the operation counts as false even though the operation itself went
    // through: there is nobody left to show a message or new lists to.
    co_return succeeded && isVisible();
}

// Picks the store call for the action and then runs it through guarded. The stay is taken by
// value, so the call works on the stay as it was at the click even if the store's list is replaced
// meanwhile.
QCoro::Task<void> ReservationDetailDialog::runStatusAction(Action action, Reservation reservation)
{
    TaveloProvider* store = &m_store;
    std::function<QCoro::Task<void>()> operation;
    switch (action) {
    case Action::Unblock:
    case Action::CancelPreReservation:
        // The operation captures the store and a copy of the stay, not the dialog, so it can
        // finish after the file is closed.
        operation = [store, reservation] { return store->cancelOrUnblockReservation(reservation); };
        break;
    case Action::ConfirmPreReservation:
        operation = [store, reservation] { return store->confirmPreReservation(reservation); };
        break;
    case Action::CheckIn:
        operation = [store, reservation] { return store->checkInReservation(reservation); };
        break;
    // Check-outs are not run from here; checkOut handles them because it may have to ask first.
    case Action::CheckOutWithBalance:
    case Action::CheckOut:
        co_return;
    }
    auto run = guarded(std::move(operation), QStringLiteral("No se pudo actualizar la reservación: "));
    if (!co_await std::move(run))
        co_return;
    // After unblocking or cancelling the file is closed; after confirming or checking in it stays
    // open and reads its lists again.
    if (action == Action::Unblock || action == Action::CancelPreReservation)
        close();
    else
        loadDetails();
}

QCoro::Task<void> ReservationDetailDialog::checkOut(Reservation reservation)
{
    // guarded makes this test too, but only after the question below; without it here, a second
    // box could open during another operation.
    if (m_busy)
        co_return;
    if (ReservationFileRules::isBalanceOpen(reservation.balance())) {
        auto* confirm = new QMessageBox(this);
        confirm->setObjectName(QStringLiteral("checkOutConfirm"));
        confirm->setIcon(QMessageBox::Warning);
        confirm->setWindowTitle(QStringLiteral("Saldo pendiente por cobrar"));
        confirm->setText(QStringLiteral("Saldo pendiente por cobrar"));
        confirm->setInformativeText(QStringLiteral("La reserva aún tiene un saldo de $") +
                                    MoneyText::fixed(reservation.balance(), 2) +
                                    QStringLiteral(". ¿Desea continuar con el Check-Out?"));
        QPushButton* cancel = confirm->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        QPushButton* proceed = confirm->addButton(QStringLiteral("Proceder"), QMessageBox::AcceptRole);
        // Checking out with money owed is the costly answer: Enter keeps the stay open.
        confirm->setDefaultButton(cancel);
        confirm->setEscapeButton(cancel);
        // Set by hand because the question is asked outside guarded. It keeps other actions from
        // starting while the box is open.
        m_busy = true;
        // The box is a child of this dialog and is deleted with it, so both are watched across the
        // wait.
        QPointer<QMessageBox> box(confirm);
        QPointer<ReservationDetailDialog> self(this);
        confirm->open();
        auto wait = DialogAwaiter::finished(confirm);
        co_await std::move(wait);
        // Dismissing the question counts as no.
        const bool yes = box && box->clickedButton() == proceed;
        // The box is not set to delete itself on close, because the clicked button still has to be
        // read after it has finished.
        if (box)
            box->deleteLater();
        if (!self)
            co_return;
        // Has to be cleared before the guarded call below, which would otherwise find the dialog
        // busy and refuse the check-out.
        m_busy = false;
        if (!yes || !isVisible())
            co_return;
    }
    TaveloProvider* store = &m_store;
    auto run = guarded([store, reservation] { return store->checkOutReservation(reservation); },
                       QStringLiteral("No se pudo dar salida: "));
    if (!co_await std::move(run))
        co_return;
    // The file closes only after a successful check-out; on failure it stays open under the error
    // message.
    close();
}

QCoro::Task<void> ReservationDetailDialog::emitInvoice(Reservation reservation)
{
    // Shared between this coroutine and the operation. It is read only after guarded returned
    // true, when the number has been assigned.
    auto number = std::make_shared<QString>();
    TaveloProvider* store = &m_store;
    auto run = guarded([store, reservation, number] { return storeInvoiceNumber(*store, reservation, number); },
                       QStringLiteral("No se pudo emitir la factura: "));
    if (!co_await std::move(run))
        co_return;
    MessageBar::showOnDialog(this, QStringLiteral("Factura ") + *number + QStringLiteral(" generada y registrada exitosamente."),
                     MessageBar::Tone::Success);
}

// Opens a form dialog and tells whether it was accepted with this file still on screen. It takes
// charge of the child: callers pass a new dialog and do not delete it.
QCoro::Task<bool> ReservationDetailDialog::runChild(QDialog* child)
{
    child->setAttribute(Qt::WA_DeleteOnClose);
    if (m_busy) {
        // A child that is never opened is never closed either, so deleting on close would not
        // happen and it is removed here.
        child->deleteLater();
        co_return false;
    }
    auto answer = std::make_shared<std::optional<int>>();
    // Started before the child is opened: the task runs up to its first wait at once, so m_busy is
    // set and the result is being listened for by the time the child appears. The dialog stays
    // busy until the child finishes.
    auto run = guarded([child, answer] { return storeDialogAnswer(child, answer); }, QString());
    child->open();
    const bool shown = co_await std::move(run);
    co_return shown && answer->value_or(QDialog::Rejected) == QDialog::Accepted;
}

QCoro::Task<void> ReservationDetailDialog::transferRoom(Reservation reservation)
{
    auto* dialog = new RoomTransferDialog(reservation, m_store, this);
    QPointer<RoomTransferDialog> child(dialog);
    QString newRoom;
    // The child deletes itself on close and may be gone when the wait below ends, so the room
    // number is fetched when accepted is emitted.
    connect(dialog, &QDialog::accepted, this, [&newRoom, child] {
        if (child)
            newRoom = child->newRoomNumber();
    });
    auto run = runChild(dialog);
    if (!co_await std::move(run))
        co_return;
    // Starts the reload without waiting for it; the message appears while the lists are still
    // being read.
    loadDetails();
    MessageBar::showOnDialog(this,
                     QStringLiteral("Huésped y cuenta transferidos exitosamente a Habitación ") + newRoom +
                         QLatin1Char('.'),
                     MessageBar::Tone::Success);
}

QCoro::Task<void> ReservationDetailDialog::addCharge()
{
    // The charge form gets the room from the store's current copy, so after a transfer it is the
    // new room. Cancelling the form leaves the lists as they are.
    const Reservation reservation = currentReservation();
    auto run = runChild(new CreateFolioItemDialog(reservation.id, reservation.roomNumber, m_store, this));
    if (co_await std::move(run))
        loadDetails();
}

QCoro::Task<void> ReservationDetailDialog::addPayment()
{
    auto run = runChild(new CreatePaymentDialog(currentReservation(), m_store, this));
    if (co_await std::move(run))
        loadDetails();
}

QCoro::Task<void> ReservationDetailDialog::addCompanion()
{
    // Only the id is needed, and it does not change while the file is open, so the opening copy is
    // enough.
    auto run = runChild(new CompanionFormDialog(m_opening.id, m_store, this));
    if (co_await std::move(run))
        loadDetails();
}

QCoro::Task<void> ReservationDetailDialog::addVehicle()
{
    auto run = runChild(new VehicleFormDialog(m_opening.id, m_store, this));
    if (co_await std::move(run))
        loadDetails();
}

// The id is taken by value: the signal only lends a reference, which need not outlast the first
// wait.
QCoro::Task<void> ReservationDetailDialog::deleteCompanion(QString id)
{
    TaveloProvider* store = &m_store;
    auto run = guarded([store, id] { return store->deleteCompanion(id); },
                       QStringLiteral("No se pudo eliminar el acompañante: "));
    if (co_await std::move(run))
        loadDetails();
}

QCoro::Task<void> ReservationDetailDialog::deleteVehicle(QString id)
{
    TaveloProvider* store = &m_store;
    auto run = guarded([store, id] { return store->deleteVehicle(id); },
                       QStringLiteral("No se pudo eliminar el vehículo: "));
    if (co_await std::move(run))
        loadDetails();
}

// ---- Receipts -----------------------------------------------------------------------------------

QCoro::Task<void> ReservationDetailDialog::pickAndAttachReceipt(Reservation reservation)
{
    // The right is tested again here, because it may have changed since the button was drawn and
    // because the viewer's "Reemplazar" also leads to this point.
    if (m_busy || !rights().payments)
        co_return;
    auto* picker = new QFileDialog(this, QStringLiteral("Seleccionar Comprobante o Captura de Pago"));
    picker->setObjectName(QStringLiteral("receiptPicker"));
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setNameFilter(QStringLiteral("Comprobantes (*.jpg *.jpeg *.png *.webp *.pdf)"));
    picker->setOption(QFileDialog::DontUseNativeDialog);
    QPointer<QFileDialog> pickerGuard(picker);
    QString picked;
    // The picker deletes itself on close, so the chosen path is stored when the signal arrives
    // instead of being asked for afterwards.
    connect(picker, &QFileDialog::fileSelected, this, [&picked](const QString& file) { picked = file; });
    picker->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = std::make_shared<std::optional<int>>();
    // Choosing and storing are two guarded runs in sequence. The first ends, and frees m_busy,
    // when the picker finishes; the second then marks the dialog busy again for the store call and
    // has its own error text.
    auto choose = guarded([picker, answer] { return storeDialogAnswer(picker, answer); }, QString());
    picker->open();
    const bool shown = co_await std::move(choose);
    // Goes on only if the file is still visible, the picker was accepted and a path was actually
    // delivered.
    if (!shown || answer->value_or(QDialog::Rejected) != QDialog::Accepted || picked.isEmpty())
        co_return;

    TaveloProvider* store = &m_store;
    const QString id = reservation.id;
    auto attach = guarded([store, picked, id] { return storeReceipt(*store, picked, id); },
                          QStringLiteral("Error al adjuntar comprobante: "));
    if (!co_await std::move(attach))
        co_return;
    // Reads the lists again and, through refresh, lets the bar switch from "Adjuntar Comprobante"
    // to "Ver Comprobante" once the stay carries a receipt.
    loadDetails();
    MessageBar::showOnDialog(this, QStringLiteral("Comprobante de pago adjuntado y guardado exitosamente."),
                     MessageBar::Tone::Success, 4000);
}

QCoro::Task<void> ReservationDetailDialog::showReceiptViewer(QString path)
{
    // An empty path is what the callers pass when the stay has no receipt; nothing is opened then.
    if (m_busy || path.isEmpty())
        co_return;
    auto* viewer = new ReceiptViewerDialog(path, rights().payments, this);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // The viewer runs outside guarded and leaves m_busy false; being modal, it keeps clicks away
    // from this dialog while it is open.
    QPointer<ReservationDetailDialog> self(this);
    viewer->open();
    auto wait = DialogAwaiter::finished(viewer);
    const std::optional<int> answer = co_await std::move(wait);
    // An empty answer is not equal to Replace, so a viewer that ended without a result is treated
    // like one that was closed.
    if (!self || !isVisible() || answer != ReceiptViewerDialog::Replace)
        co_return;
    // Runs after the viewer has finished and takes a fresh copy of the stay, since the store may
    // have changed while the receipt was on screen.
    pickAndAttachReceipt(currentReservation());
}
