/*
 * Sets the payments the store holds for a period against the cash counted by hand, and saves the
 * outcome as a closing. The constructor builds the panels before it connects to the store or fills
 * anything, because the refresh methods dereference the widgets made there. Figures flow one way:
 * refreshFigures sums the payments into m_buckets, writes them to the labels and ends in
 * refreshBadges, which judges the typed counts against those sums. executeCashClosing builds the
 * closing from the same m_buckets, so what is saved is what was on screen. A finished save and a
 * row picked in the history both end in the receipt dialog.
 */
#include "screens/cashier/CashClosingTab.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "models/MoneyText.h"
#include "providers/CashClosingListModel.h"
#include "providers/TaveloProvider.h"
#include "screens/cashier/CashClosingDelegate.h"
#include "screens/cashier/CashClosingReceiptDialog.h"
#include "screens/cashier/CashierParts.h"
#include "widgets/BusyGuard.h"
#include "widgets/MessageBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using ShellPalette::css;

// The look comes from outside: a style sheet can match the dynamic property "card", so the frame
// sets no colours of its own.
QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    return frame;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setFrameShape(QFrame::HLine);
    return line;
}

using CashierParts::setBold;
using CashierParts::toneColor;

// One row of the system panel. The object name is more than a label for styling: refreshFigures
// finds the amount label by it.
struct BucketLine {
    const char* objectName;
    const char* label;
    QColor color;
};

} // namespace

CashClosingTab::CashClosingTab(TaveloProvider& store, const ReportPeriod& period, QWidget* parent,
                               ReportPrinting::Sink printTo)
    : QWidget(parent), m_store(store), m_print(std::move(printTo)), m_period(period)
{
    setObjectName(QStringLiteral("cashClosingTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The count fields and the closing button are the focus stops.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Cierre de caja"));
    // The content follows the width of the viewport, and the area scrolls only once the content's
    // minimum size no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 12, 12, 12);
    layout->setSpacing(16);
    layout->addWidget(buildBanner());
    auto* panels = new QHBoxLayout;
    panels->setSpacing(16);
    // Equal stretch factors share the width evenly between the system figures and the count.
    panels->addWidget(buildSystemPanel(), 1);
    panels->addWidget(buildCountPanel(), 1);
    layout->addLayout(panels);
    layout->addWidget(buildHistory(), 1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // With the tab as context object the connection ends with it, so the lambda cannot run on a
    // destroyed tab. A change to the property recalculates the sums just as a change to the
    // payments does; a change to the closings touches the heading alone, since no bucket depends
    // on them.
    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Payments || which == StoreList::Property)
            refreshFigures();
        else if (which == StoreList::CashClosings)
            refreshHistoryHeading();
    });
    // No signal is needed for the first display: both calls read what the store holds already.
    refreshFigures();
    refreshHistoryHeading();
}

// The labels start empty and are kept in members; refreshFigures supplies their text.
QWidget* CashClosingTab::buildBanner()
{
    auto* banner = card(this);
    banner->setObjectName(QStringLiteral("closingBanner"));
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* texts = new QVBoxLayout;
    m_bannerTitle = CashierParts::plain({}, banner, QStringLiteral("bannerTitle"));
    setBold(m_bannerTitle, 17);
    m_bannerText = CashierParts::plain({}, banner, QStringLiteral("bannerText"));
    m_bannerText->setWordWrap(true);
    texts->addWidget(m_bannerTitle);
    texts->addWidget(m_bannerText);
    layout->addLayout(texts, 1);
    auto* totalBox = new QFrame(banner);
    totalBox->setObjectName(QStringLiteral("bannerTotalBox"));
    // The selector names the box, so the background and the rounding stay off the labels inside
    // it.
    totalBox->setStyleSheet(QStringLiteral("QFrame#bannerTotalBox { background-color: %1; border-radius: 12px; }")
                                .arg(css(ShellPalette::withAlpha(ShellPalette::emerald(), 35))));
    auto* totalLayout = new QVBoxLayout(totalBox);
    totalLayout->setContentsMargins(16, 10, 16, 10);
    totalLayout->addWidget(CashierParts::plain(QStringLiteral("TOTAL SISTEMA"), totalBox));
    m_bannerTotal = CashierParts::plain({}, totalBox, QStringLiteral("bannerTotal"));
    setBold(m_bannerTotal, 22);
    totalLayout->addWidget(m_bannerTotal);
    layout->addWidget(totalBox, 0, Qt::AlignVCenter);
    return banner;
}

// Returns a row of dot, caption and amount. The amount stays blank and is not kept in a member:
// the object name given here is the only handle refreshFigures has on it.
QWidget* CashClosingTab::buildCashRow(const QColor& color, const QString& label, const QString& objectName)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);
    auto* dot = new QLabel(row);
    dot->setFixedSize(10, 10);
    // A radius of 5 on a 10 by 10 label draws a circle.
    dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(css(color)));
    layout->addWidget(dot);
    layout->addWidget(CashierParts::plain(label, row), 1);
    auto* amount = CashierParts::plain({}, row, objectName);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBold(amount, 14);
    layout->addWidget(amount);
    return row;
}

QWidget* CashClosingTab::buildSystemPanel()
{
    auto* panel = card(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = CashierParts::plain(QStringLiteral("Valores Teóricos en Sistema"), panel);
    setBold(title, 15);
    head->addWidget(title, 1);
    m_receiptsChip = CashierParts::plain({}, panel, QStringLiteral("receiptsChip"));
    m_receiptsChip->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 9px; "
                                                 "padding: 2px 10px; }")
                                      .arg(css(ShellPalette::sky()), css(ShellPalette::withAlpha(ShellPalette::sky(), 35))));
    head->addWidget(m_receiptsChip);
    layout->addLayout(head);

    // The object names must match those in the amounts table of refreshFigures. A row renamed here
    // only would keep an empty amount, with no error to show for it.
    const BucketLine lines[] = {
        {"cash_usd", "Efectivo USD (Caja Chica)", ShellPalette::emerald()},
        {"cash_ves", "Efectivo Bolívares (VES)", ShellPalette::amber()},
        {"zelle_usd", "Zelle (USD Digital)", ShellPalette::violet()},
        {"pagomovil_ves", "Pago Móvil (VES)", ShellPalette::sky()},
        {"pos_ves", "Punto de Venta / Tarjetas (VES)", ShellPalette::rose()},
        {"transfer_ves", "Transferencias Bancarias (VES)", ShellPalette::lightEmerald()},
    };
    int index = 0;
    for (const BucketLine& line : lines) {
        layout->addWidget(buildCashRow(line.color, QString::fromUtf8(line.label), QString::fromUtf8(line.objectName)));
        // The count is 1 after the USD cash row and 2 after the VES one, so the line falls between
        // the two cash rows, which are counted by hand, and the four digital ones.
        if (++index == 2)
            layout->addWidget(divider(panel));
    }
    layout->addWidget(divider(panel));
    auto* total = new QHBoxLayout;
    auto* totalLabel = CashierParts::plain(QStringLiteral("TOTAL TEÓRICO EN CAJA:"), panel);
    setBold(totalLabel, 14);
    total->addWidget(totalLabel, 1);
    m_systemTotal = CashierParts::plain({}, panel, QStringLiteral("systemTotal"));
    setBold(m_systemTotal, 18);
    total->addWidget(m_systemTotal);
    layout->addLayout(total);
    layout->addStretch(1);
    return panel;
}

QWidget* CashClosingTab::buildCountPanel()
{
    auto* panel = card(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    auto* title = CashierParts::plain(QStringLiteral("Arqueo Físico en Gaveta"), panel);
    setBold(title, 15);
    layout->addWidget(title);

    // Adds the caption only. The caller places the input itself, because a counted amount shares
    // its row with a badge while the shift name and the notes take the full width.
    const auto field = [&](const QString& caption, QWidget* input) {
        auto* label = CashierParts::plain(caption, panel);
        label->setBuddy(input);
        input->setAccessibleName(caption);
        layout->addWidget(label);
    };
    m_shiftName = new QLineEdit(QStringLiteral("Turno Principal / Cierre General"), panel);
    m_shiftName->setObjectName(QStringLiteral("shiftNameField"));
    field(QStringLiteral("Nombre del Turno / Concepto"), m_shiftName);
    layout->addWidget(m_shiftName);

    // Takes the member pointers by reference, so one lambda creates and stores both pairs. The
    // name is a stem: "countedUsd" yields "countedUsdField" and "countedUsdBadge".
    const auto countedRow = [&](QLineEdit*& edit, QLabel*& badge, const QString& caption, const QString& name) {
        // The initial text goes in through the constructor, before textChanged is connected.
        // Setting it after the connection would call refreshBadges while the other currency's
        // field and badge are still null.
        edit = new QLineEdit(QStringLiteral("0.00"), panel);
        edit->setObjectName(name + QStringLiteral("Field"));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field(caption, edit);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(edit, 1);
        badge = CashierParts::plain({}, panel, name + QStringLiteral("Badge"));
        badge->setMinimumWidth(90);
        badge->setAlignment(Qt::AlignCenter);
        row->addWidget(badge);
        layout->addLayout(row);
        // The badges follow the typing: an edit to one field judges both counts again, at the cost
        // of two short readings.
        connect(edit, &QLineEdit::textChanged, this, &CashClosingTab::refreshBadges);
    };
    countedRow(m_countedUsd, m_usdBadge, QStringLiteral("Efectivo Contado USD ($)"), QStringLiteral("countedUsd"));
    countedRow(m_countedVes, m_vesBadge, QStringLiteral("Efectivo Contado VES (Bs.)"), QStringLiteral("countedVes"));

    m_notes = new QPlainTextEdit(panel);
    m_notes->setObjectName(QStringLiteral("closingNotesField"));
    // Tab moves on to the save button instead of inserting a tab character.
    m_notes->setTabChangesFocus(true);
    // Two lines of text in the current font plus 18 pixels for the surroundings: a line spacing of
    // 16 gives a height of 50.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 18);
    field(QStringLiteral("Observaciones o Justificación de Diferencias"), m_notes);
    layout->addWidget(m_notes);

    m_saveButton = new QPushButton(QStringLiteral("Guardar y Ejecutar Cierre de Caja"), panel);
    m_saveButton->setObjectName(QStringLiteral("saveClosingButton"));
    m_saveButton->setProperty("variant", QStringLiteral("filled"));
    // The click handler does not wait for the task. The coroutine runs on after the local handle
    // is gone, and it works on the tab rather than on the lambda's captures.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { auto save = executeCashClosing(); });
    layout->addSpacing(6);
    layout->addWidget(m_saveButton);
    return panel;
}

QWidget* CashClosingTab::buildHistory()
{
    auto* panel = card(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = CashierParts::plain(QStringLiteral("Historial de Cierres y Arqueos Realizados"), panel);
    setBold(title, 15);
    head->addWidget(title, 1);
    m_historyCount = CashierParts::plain({}, panel, QStringLiteral("historyCount"));
    head->addWidget(m_historyCount);
    layout->addLayout(head);
    m_historyEmpty =
        CashierParts::plain(QStringLiteral("No se han registrado cierres de caja en el sistema todavía."), panel,
                   QStringLiteral("historyEmpty"));
    layout->addWidget(m_historyEmpty);

    // The model belongs to the tab and reads the store by itself, which is why
    // refreshHistoryHeading updates only the count and the visibility.
    m_historyModel = new CashClosingListModel(m_store, this);
    m_history = new QListView(panel);
    m_history->setObjectName(QStringLiteral("closingHistory"));
    m_history->setAccessibleName(QStringLiteral("Historial de cierres"));
    m_history->setModel(m_historyModel);
    auto* delegate = new CashClosingDelegate(m_history);
    m_history->setItemDelegate(delegate);
    // The view measures one row and applies that size to the rest, so the delegate has to give all
    // rows the same height.
    m_history->setUniformItemSizes(true);
    m_history->setMouseTracking(true);
    m_history->setFrameShape(QFrame::NoFrame);
    m_history->setMinimumHeight(260);
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(delegate, &CashClosingDelegate::buttonClicked, this,
            [this](const QModelIndex& index) { openReceipt(index.row()); });
    // Activation, such as Enter on the current row, opens the same receipt as the button drawn by
    // the delegate, so the history works from the keyboard too.
    connect(m_history, &QListView::activated, this, [this](const QModelIndex& index) { openReceipt(index.row()); });
    layout->addWidget(m_history, 1);
    return panel;
}

// Typed counts and notes stay as they are; the badges are judged again against the sums of the new
// period.
void CashClosingTab::setPeriod(const ReportPeriod& period)
{
    m_period = period;
    refreshFigures();
}

void CashClosingTab::refreshFigures()
{
    const QString start = m_period.startText();
    const QString end = m_period.endText();
    // The one place where m_buckets is assigned. The labels, the badges and the saved closing all
    // take their system figures from this sum, converted at the store's rate of this moment.
    m_buckets = CashRules::sum(m_store.figures().paymentsInPeriod(start, end), m_store.exchangeRate());

    const QString today = Clock::todayText();
    // The live title needs both ends to be today. A period from yesterday to today includes the
    // current shift but still gets the audit title.
    m_bannerTitle->setText(start == today && end == today
                               ? QStringLiteral("Turno en Curso · Arqueo X en Tiempo Real")
                               : QStringLiteral("Auditoría de Caja · Período Seleccionado"));
    m_bannerText->setText(QStringLiteral("Total de pagos capturados para %1: %2 transacciones registradas.")
                              .arg(m_period.label())
                              .arg(m_buckets.count));
    m_bannerTotal->setText(MoneyText::currencyUsd(m_buckets.totalUsd));
    m_receiptsChip->setText(QString::number(m_buckets.count) + QStringLiteral(" Recibos"));
    const std::pair<const char*, QString> amounts[] = {
        {"cash_usd", MoneyText::currencyUsd(m_buckets.cashUsd)},
        {"cash_ves", MoneyText::currencyVes(m_buckets.cashVes)},
        {"zelle_usd", MoneyText::currencyUsd(m_buckets.zelleUsd)},
        {"pagomovil_ves", MoneyText::currencyVes(m_buckets.pagomovilVes)},
        {"pos_ves", MoneyText::currencyVes(m_buckets.posVes)},
        {"transfer_ves", MoneyText::currencyVes(m_buckets.transferVes)},
    };
    // A name without a matching label is skipped, because findChild returns null for it.
    for (const auto& [name, text] : amounts) {
        if (auto* label = findChild<QLabel*>(QString::fromUtf8(name)))
            label->setText(text);
    }
    m_systemTotal->setText(MoneyText::currencyUsd(m_buckets.totalUsd));
    // Has to follow the sum: the differences are taken from m_buckets, so an earlier call would
    // show them against the previous period.
    refreshBadges();
}

// Reads both fields afresh and shows counted minus expected: 100.00 typed against a bucket of
// 120.00 gives -20.00, a negative value for missing cash.
void CashClosingTab::refreshBadges()
{
    const double rate = m_store.exchangeRate();
    const auto update = [rate](QLabel* badge, const QString& text, double bucket, bool bolivars) {
        // A count that cannot be read judges nothing: the badge says so instead of a difference.
        const NumberText::Reading counted = CashRules::countedReading(text, bolivars, rate);
        // The fallback to 0 only keeps the subtraction defined. For an unreadable count neither
        // the colour nor the text uses the result.
        const double difference = counted.value.value_or(0.0) - bucket;
        const QColor color = counted.ok() ? toneColor(CashRules::toneOf(difference)) : ShellPalette::rose();
        badge->setText(counted.ok() ? CashRules::inlineBadgeText(difference, bolivars) : QStringLiteral("No válido"));
        // The reading's message goes to the tooltip and to the accessible description, so a screen
        // reader gets the reason as well as the mouse.
        badge->setToolTip(counted.message);
        badge->setAccessibleDescription(counted.message);
        // A new style sheet polishes the badge again: only when its colour turns.
        const QString sheet = QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 9px; "
                                             "padding: 3px 10px; font-weight: bold; }")
                                  .arg(css(color), css(ShellPalette::withAlpha(color, 40)));
        if (badge->styleSheet() != sheet)
            badge->setStyleSheet(sheet);
    };
    update(m_usdBadge, m_countedUsd->text(), m_buckets.cashUsd, false);
    update(m_vesBadge, m_countedVes->text(), m_buckets.cashVes, true);
}

// Exactly one of the placeholder and the list is shown: the placeholder at 0 closings, the list
// from 1 on. The count covers all closings in the store, whatever period is selected.
void CashClosingTab::refreshHistoryHeading()
{
    const int count = int(m_store.cashClosings().size());
    m_historyCount->setText(QString::number(count) + QStringLiteral(" cierres registrados"));
    m_historyEmpty->setVisible(count == 0);
    m_history->setVisible(count > 0);
}

// Validates the counts, builds the closing, saves it and shows the receipt. Everything up to the
// co_await runs directly in the click; what follows may run much later, when the tab may be hidden
// or gone.
QCoro::Task<void> CashClosingTab::executeCashClosing()
{
    // The coroutine is suspended during the save while the window still takes input, so a second
    // start would otherwise store a second closing.
    if (BusyGuard::isBusy(m_saveButton))
        co_return;
    const double rate = m_store.exchangeRate();
    // Uses the same reading as the badges, so a count marked as not valid there is refused here
    // too.
    const NumberText::Reading usdReading = CashRules::countedReading(m_countedUsd->text(), false, rate);
    const NumberText::Reading vesReading = CashRules::countedReading(m_countedVes->text(), true, rate);
    const std::optional<double> countedUsd = usdReading.value;
    const std::optional<double> countedVes = vesReading.value;
    if (!countedUsd || !countedVes) {
        // One currency is reported at a time, USD first: with both unreadable, the VES message
        // appears only after USD has been corrected.
        const QString currency = countedUsd ? QStringLiteral("VES") : QStringLiteral("USD");
        const QString typed = (countedUsd ? m_countedVes : m_countedUsd)->text();
        // Tells two failures apart. Text that parses as a number but was refused gets the reason
        // from its reading; text that is no number gets the hint on how to write one.
        const QString message = NumberText::parse(typed)
                                    ? QStringLiteral("El efectivo contado en %1 no es válido: %2.")
                                          .arg(currency, (countedUsd ? vesReading : usdReading).message)
                                    : QStringLiteral("El efectivo contado en %1 no es un número válido: use punto "
                                                     "decimal y sin separador de miles (ej. 1250.00).")
                                          .arg(currency);
        MessageBar::show(this, message, MessageBar::Tone::Error);
        co_return;
    }
    QStringList codes;
    for (const CashClosing& existing : m_store.cashClosings())
        codes << existing.closingCode;
    // Fields, user and time are read before the wait and kept in the coroutine's own frame. Edits
    // made while the save is running change neither the stored closing nor the receipt shown
    // afterwards.
    const CashClosing closing = CashRules::buildClosing(
        m_buckets, {m_shiftName->text(), *countedUsd, *countedVes, m_notes->toPlainText()}, m_period.startText(),
        m_period.endText(), m_store.session().currentUser(), Clock::now(), codes);

    // Turns null if the tab is destroyed during the wait. Members may be used after the co_await
    // only once this has been checked.
    QPointer<CashClosingTab> self(this);
    {
        // The inner block limits how long the button counts as busy: it ends before the success
        // message and the receipt, and on the early returns as well.
        BusyGuard guard{m_saveButton};
        std::optional<QString> failure;
        try {
            co_await m_store.saveCashClosing(closing);
        } catch (const std::exception& error) {
            // The text is copied out because the exception ends with its handler. That lets a
            // single check of the tab below cover success and failure alike.
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
        if (failure) {
            MessageBar::show(this, QStringLiteral("No se pudo guardar el cierre de caja: ") + *failure,
                             MessageBar::Tone::Error, 5000);
            co_return;
        }
    }
    // The closing is stored by now. If the user has moved to another tab, neither the message nor
    // the receipt interrupts them there; the history still offers the receipt.
    if (!self->isVisible())
        co_return;
    MessageBar::show(this,
                     QStringLiteral("Cierre de Caja ") + closing.closingCode + QStringLiteral(" guardado exitosamente."),
                     MessageBar::Tone::Success);
    // Not awaited, so this coroutine ends while the receipt is still open.
    auto receipt = CashClosingReceiptDialog::show(this, closing, m_store.property(), m_print);
}

// Serves both the delegate's button and row activation. An invalid index reports row -1 and is
// dropped here, as is a row beyond the end of the model.
void CashClosingTab::openReceipt(int row)
{
    if (row < 0 || row >= m_historyModel->rowCount())
        return;
    // The dialog takes the closing by value, so an open receipt does not depend on the row staying
    // in the model.
    auto receipt = CashClosingReceiptDialog::show(this, m_historyModel->closingAt(row), m_store.property(), m_print);
}
