#include "screens/cashier/CashClosingReceiptDialog.h"

#include "core/theme/Icons.h"
#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "models/CashRules.h"
#include "models/MoneyText.h"
#include "screens/cashier/CashierParts.h"
#include "screens/cashier/ReportPrinting.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using ShellPalette::css;

QLabel* label(const QString& text, QWidget* parent, const char* objectName = nullptr)
{
    return CashierParts::plain(text, parent, objectName ? QString::fromLatin1(objectName) : QString());
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("receiptDivider"));
    line->setFixedHeight(1);
    return line;
}

// A label at the left and its value at the right edge. The receipt is only as wide as its dialog
// (it scrolls up and down, never sideways): a long value (a cashier's full name, a large sum)
// wraps instead of running past the edge.
QWidget* row(const QString& name, const QString& value, QWidget* parent, const char* valueName = "rowValue")
{
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(label(name, widget, "rowLabel"), 0, Qt::AlignTop);
    layout->addStretch(1);
    auto* valueLabel = label(value, widget, valueName);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setWordWrap(true);
    layout->addWidget(valueLabel, 1);
    return widget;
}

} // namespace

CashClosingReceiptDialog::CashClosingReceiptDialog(CashClosing closing, std::optional<Property> property,
                                                   QWidget* parent, ReportPrinting::Sink printTo)
    : QDialog(parent), m_closing(std::move(closing)), m_print(std::move(printTo)), m_property(std::move(property))
{
    setObjectName(QStringLiteral("cashClosingReceiptDialog"));
    setWindowTitle(QStringLiteral("Comprobante de Cierre de Caja"));
    setFixedWidth(480);
    // A receipt on the theme in force (the dialog is modal: the theme cannot change while it is open).
    setStyleSheet(AppTheme::sheet(
        AppTheme::of(palette()),
        QStringLiteral(
            "QDialog#cashClosingReceiptDialog { background-color: @dialogColor; }"
            "QLabel { color: @onSurface; background: transparent; border: none; }"
            "QLabel#dialogTitle { font-size: 17px; font-weight: bold; }"
            "QLabel#dialogSubtitle, QLabel#rowLabel, QLabel#caption, QLabel#signatureCaption { color: @mutedText; }"
            "QLabel#caption { font-size: 11px; font-weight: bold; letter-spacing: 1px; }"
            "QLabel#propertyName { font-size: 18px; font-weight: bold; }"
            "QLabel#codePill { background-color: @amber/40; color: @warningText; border-radius: 10px; "
            "padding: 4px 12px; font-weight: bold; }"
            "QLabel#totalValue, QLabel#countValue, QLabel#signatureName { font-weight: bold; }"
            "QFrame#receiptDivider { background-color: @divider; }"
            "QFrame#totalRow { background-color: @emerald/30; border-radius: 8px; }"
            "QFrame#countBox, QFrame#notesBox { background-color: @windowBackground; border: 1px solid @divider; "
            "border-radius: 10px; }"
            "QFrame#signatureRule { background-color: @mutedText; }"
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(12);

    // Title bar.
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(Icons::Icon::PointOfSale, ShellPalette::amber(), 26, devicePixelRatioF()));
    layout->addLayout(CashierParts::dialogTitleRow(this, QStringLiteral("Comprobante de Cierre de Caja"),
                                                   QStringLiteral("Auditoría y Arqueo Oficial de Turno"), icon));

    // The body scrolls when the window is too short for it.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildBody());
    layout->addWidget(scroll, 1);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* print = new QPushButton(QStringLiteral("Imprimir / PDF"), this);
    print->setObjectName(QStringLiteral("printButton"));
    connect(print, &QPushButton::clicked, this,
            [this] { ReportPrinting::printCashClosingReceipt(this, m_print, m_closing, m_property); });
    auto* copy = new QPushButton(QStringLiteral("Copiar Resumen"), this);
    copy->setObjectName(QStringLiteral("copyButton"));
    connect(copy, &QPushButton::clicked, this, &CashClosingReceiptDialog::copyToClipboard);
    auto* accept = new QPushButton(Icons::icon(Icons::Icon::CheckCircle, ShellPalette::text()),
                                   QStringLiteral("Aceptar"), this);
    accept->setObjectName(QStringLiteral("acceptButton"));
    accept->setProperty("variant", QStringLiteral("filled"));
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(print);
    buttons->addWidget(copy);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
}

QWidget* CashClosingReceiptDialog::buildBody()
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(8);

    // Identity.
    auto* name = label(m_property ? m_property->name : QStringLiteral("TAVELO BRISOLTA"), body, "propertyName");
    name->setAlignment(Qt::AlignHCenter);
    name->setWordWrap(true);
    layout->addWidget(name);
    if (m_property && !m_property->taxId.isEmpty()) {
        auto* taxId = label(QStringLiteral("RIF: ") + m_property->taxId, body, "taxId");
        taxId->setAlignment(Qt::AlignHCenter);
        layout->addWidget(taxId);
    }
    auto* code = label(m_closing.closingCode, body, "codePill");
    layout->addWidget(code, 0, Qt::AlignHCenter);

    layout->addWidget(divider(body));
    layout->addWidget(row(QStringLiteral("Turno / Concepto:"), m_closing.shiftName, body));
    layout->addWidget(row(QStringLiteral("Fecha y Hora:"), m_closing.closingDate, body));
    layout->addWidget(row(QStringLiteral("Responsable / Cajero:"), m_closing.userName, body));

    layout->addWidget(divider(body));
    layout->addWidget(label(QStringLiteral("MOVIMIENTOS REGISTRADOS EN SISTEMA"), body, "caption"));
    layout->addWidget(row(QStringLiteral("USD Efectivo"), MoneyText::currencyUsd(m_closing.systemCashUsd), body));
    layout->addWidget(row(QStringLiteral("VES Efectivo"), MoneyText::currencyVes(m_closing.systemCashVes), body));
    layout->addWidget(row(QStringLiteral("Zelle (USD)"), MoneyText::currencyUsd(m_closing.systemZelleUsd), body));
    layout->addWidget(
        row(QStringLiteral("Pago Móvil (VES)"), MoneyText::currencyVes(m_closing.systemPagomovilVes), body));
    layout->addWidget(
        row(QStringLiteral("Punto de Venta (VES)"), MoneyText::currencyVes(m_closing.systemPosVes), body));
    layout->addWidget(row(QStringLiteral("Transferencia Bancaria (VES)"),
                          MoneyText::currencyVes(m_closing.systemTransferVes), body));
    auto* total = new QFrame(body);
    total->setObjectName(QStringLiteral("totalRow"));
    auto* totalLayout = new QHBoxLayout(total);
    totalLayout->setContentsMargins(10, 6, 10, 6);
    totalLayout->addWidget(label(QStringLiteral("TOTAL EQUIVALENTE SISTEMA:"), total, "totalValue"));
    totalLayout->addStretch(1);
    totalLayout->addWidget(label(MoneyText::currencyUsd(m_closing.systemTotalUsd), total, "totalValue"));
    layout->addWidget(total);

    layout->addWidget(divider(body));
    layout->addWidget(label(QStringLiteral("RESULTADOS DE ARQUEO FÍSICO"), body, "caption"));
    auto* counts = new QHBoxLayout;
    counts->setSpacing(10);
    counts->addWidget(buildCountBox(QStringLiteral("Físico Contado USD"),
                                    MoneyText::currencyUsd(m_closing.physicalCashUsd), m_closing.differenceUsd, false),
                      1);
    counts->addWidget(buildCountBox(QStringLiteral("Físico Contado VES"),
                                    MoneyText::currencyVes(m_closing.physicalCashVes), m_closing.differenceVes, true),
                      1);
    layout->addLayout(counts);

    if (m_closing.notes && !m_closing.notes->trimmed().isEmpty()) {
        auto* notes = new QFrame(body);
        notes->setObjectName(QStringLiteral("notesBox"));
        auto* notesLayout = new QVBoxLayout(notes);
        notesLayout->setContentsMargins(12, 8, 12, 8);
        notesLayout->addWidget(label(QStringLiteral("Observaciones:"), notes, "caption"));
        auto* text = label(*m_closing.notes, notes, "notesText");
        text->setWordWrap(true);
        notesLayout->addWidget(text);
        layout->addWidget(notes);
    }

    // Signatures.
    auto* signatures = new QHBoxLayout;
    signatures->setSpacing(24);
    for (const auto& [signer, caption] : {std::pair{m_closing.userName, QStringLiteral("Firma Cajero(a)")},
                                          std::pair{QStringLiteral("Auditor / Gerencia"),
                                                    QStringLiteral("Firma Supervisión")}}) {
        auto* block = new QVBoxLayout;
        block->setSpacing(3);
        auto* rule = new QFrame(body);
        rule->setObjectName(QStringLiteral("signatureRule"));
        rule->setFixedHeight(1);
        block->addSpacing(26);
        block->addWidget(rule);
        auto* signerLabel = label(signer, body, "signatureName");
        signerLabel->setAlignment(Qt::AlignHCenter);
        signerLabel->setWordWrap(true);
        block->addWidget(signerLabel);
        auto* captionLabel = label(caption, body, "signatureCaption");
        captionLabel->setAlignment(Qt::AlignHCenter);
        captionLabel->setWordWrap(true);
        block->addWidget(captionLabel);
        signatures->addLayout(block, 1);
    }
    layout->addLayout(signatures);
    layout->addStretch(1);
    return body;
}

QWidget* CashClosingReceiptDialog::buildBadge(double difference, bool bolivars)
{
    const QColor color = CashierParts::toneColor(CashRules::toneOf(difference));
    auto* badge = label(CashRules::receiptBadgeText(difference, bolivars), nullptr,
                        bolivars ? "vesBadge" : "usdBadge");
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 8px; "
                                        "padding: 3px 8px; font-size: 11px; font-weight: bold; }")
                             .arg(css(color), css(ShellPalette::withAlpha(color, 40))));
    return badge;
}

QWidget* CashClosingReceiptDialog::buildCountBox(const QString& title, const QString& amount, double difference,
                                                 bool bolivars)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("countBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    for (auto [text, name] : {std::pair{title, "rowLabel"}, std::pair{amount, "countValue"}}) {
        QLabel* line = label(text, box, name);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    QWidget* badge = buildBadge(difference, bolivars);
    badge->setParent(box);
    layout->addWidget(badge, 0, Qt::AlignLeft);
    return box;
}

void CashClosingReceiptDialog::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(CashRules::receiptText(m_closing, m_property));
    // The bar belongs to the main window under the dialog.
    MessageBar::show(parentWidget() ? parentWidget() : this, QStringLiteral("Comprobante copiado al portapapeles."),
                     MessageBar::Tone::Success);
}

QCoro::Task<void> CashClosingReceiptDialog::show(QWidget* context, CashClosing closing,
                                                 std::optional<Property> property, ReportPrinting::Sink printTo)
{
    QPointer<CashClosingReceiptDialog> dialog = new CashClosingReceiptDialog(
        std::move(closing), std::move(property), DialogHost::mainWindow(context), std::move(printTo));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogHost::fitScrollingBody(dialog, dialog->findChild<QScrollArea*>());
    dialog->QDialog::open();
    co_await DialogAwaiter::finished(dialog.data());
}
