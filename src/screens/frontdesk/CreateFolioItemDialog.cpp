#include "screens/frontdesk/CreateFolioItemDialog.h"

#include "models/Money.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/TaveloProvider.h"
#include "screens/frontdesk/FrontDeskForm.h"
#include "widgets/BusyGuard.h"
#include "widgets/FormKeys.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

CreateFolioItemDialog::CreateFolioItemDialog(QString reservationId, const QString& roomNumber, TaveloProvider& store,
                                             QWidget* parent)
    : QDialog(parent), m_reservationId(std::move(reservationId)), m_store(store)
{
    setObjectName(QStringLiteral("createFolioItemDialog"));
    setWindowTitle(QStringLiteral("Cargar Consumo a Habitación"));
    setModal(true);
    setFixedWidth(480);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addLayout(FrontDeskForm::header(this, QStringLiteral("Cargar Consumo a Habitación"),
                                            QStringLiteral("Habitación ") + roomNumber));

    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("categoryField"));
    m_category->addItems(categories());
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Categoría"), m_category));

    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("ej. Almuerzo Pabellón Criollo, paseo en lancha a Playa Medina"));
    m_descriptionError = FrontDeskForm::errorLine(this, QStringLiteral("descriptionError"));
    layout->addLayout(
        FrontDeskForm::captioned(QStringLiteral("Descripción del Consumo"), m_description, m_descriptionError));

    auto* row = new QHBoxLayout;
    m_quantity = new QComboBox(this);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    for (int quantity = 1; quantity <= 20; ++quantity)
        m_quantity->addItem(QString::number(quantity) + QStringLiteral(" un."), quantity);
    row->addLayout(FrontDeskForm::captioned(QStringLiteral("Cantidad"), m_quantity), 1);

    auto* priceBox = new QWidget(this);
    auto* priceRow = new QHBoxLayout(priceBox);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(4);
    priceRow->addWidget(new QLabel(QStringLiteral("$ "), priceBox));
    m_price = new QLineEdit(priceBox);
    m_price->setObjectName(QStringLiteral("priceField"));
    m_price->setPlaceholderText(QStringLiteral("0.00"));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price->setAccessibleName(QStringLiteral("Precio Unitario ($ USD)"));
    priceRow->addWidget(m_price, 1);
    m_priceError = FrontDeskForm::errorLine(this, QStringLiteral("priceError"));
    row->addLayout(FrontDeskForm::captioned(QStringLiteral("Precio Unitario ($ USD)"), priceBox, m_priceError), 1);
    layout->addLayout(row);

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Total a Cargar:"), this));
    totalRow->addStretch();
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
    totalRow->addWidget(m_total);
    layout->addLayout(totalRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new QPushButton(QStringLiteral("Cargar al Folio"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_quantity, &QComboBox::currentIndexChanged, this, &CreateFolioItemDialog::updateTotal);
    connect(m_price, &QLineEdit::textChanged, this, &CreateFolioItemDialog::updateTotal);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    FormKeys::install(this, m_save);
    updateTotal();
}

const QStringList& CreateFolioItemDialog::categories()
{
    static const QStringList list{QStringLiteral("Restaurante"), QStringLiteral("Bar / Bebidas"),
                                  QStringLiteral("Tours & Lanchas"), QStringLiteral("Lavandería"),
                                  QStringLiteral("Otros Consumos")};
    return list;
}

double CreateFolioItemDialog::total() const
{
    return NumberText::read(m_price->text(), NumberText::usd()).value.value_or(0.0) * m_quantity->currentData().toInt();
}

void CreateFolioItemDialog::updateTotal()
{
    // An empty price is still being typed; a price that cannot be charged shows no total.
    const bool unusable = !m_price->text().trimmed().isEmpty() && !NumberText::read(m_price->text(), NumberText::usd()).ok();
    m_total->setText(unusable ? QStringLiteral("— (precio no válido)") : MoneyText::usd(total()));
}

QCoro::Task<void> CreateFolioItemDialog::save()
{
    if (m_busy)
        co_return;
    const bool described = !m_description->text().trimmed().isEmpty();
    const NumberText::Reading reading = NumberText::read(m_price->text(), NumberText::usd());
    const double price = reading.value.value_or(0.0);
    // Above the ceiling the field says so; anything else unusable is "Precio inválido".
    const std::optional<double> typed = NumberText::parse(m_price->text());
    // A price that rounds to no cent is no charge, as 0 is not (the store's own rule).
    const bool chargeable = reading.ok() && Money::isPositiveCents(price);
    const QString priceProblem = chargeable ? QString()
                                 : typed && *typed > NumberText::maxUsd ? reading.message
                                                                        : QStringLiteral("Precio inválido");
    FrontDeskForm::setError(m_descriptionError, described ? QString() : QStringLiteral("Requerido"));
    FrontDeskForm::setError(m_priceError, priceProblem);
    if (!described || !chargeable)
        co_return;

    m_busy = true;
    BusyGuard guard{m_save, m_cancel};
    QPointer<CreateFolioItemDialog> self(this);
    try {
        auto task = m_store.addFolioItem(m_category->currentText(), m_description->text().trimmed(),
                                         m_quantity->currentData().toInt(), m_reservationId, price);
        co_await std::move(task);
    } catch (const std::exception& error) {
        if (self) {
            m_busy = false;
            MessageBar::showOnDialog(this, QStringLiteral("No se pudo cargar el consumo: ") + QString::fromUtf8(error.what()),
                             MessageBar::Tone::Error);
        }
        co_return;
    }
    if (!self || !self->isVisible())
        co_return;
    accept();
}
