#include "screens/frontdesk/StayPartyTabs.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "screens/frontdesk/FrontDeskForm.h"
#include "widgets/FlowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---- Shared list --------------------------------------------------------------------------------

StayPartyList::StayPartyList(const QString& title, const QString& subtitle, const QString& addLabel,
                             const QString& emptyText, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    auto* head = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(FrontDeskForm::boldLabel(title, this));
    texts->addWidget(wrapped(subtitle, this));
    head->addLayout(texts, 1);
    m_add = new QPushButton(addLabel, this);
    m_add->setObjectName(QStringLiteral("addButton"));
    head->addWidget(m_add, 0, Qt::AlignTop);
    layout->addLayout(head);
    layout->addWidget(FrontDeskForm::divider(this));

    m_stack = new QStackedWidget(this);
    auto* empty = new QLabel(emptyText, m_stack);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    m_stack->addWidget(empty);
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->addStretch();
    scroll->setWidget(m_rowsHost);
    m_stack->addWidget(scroll);
    layout->addWidget(m_stack, 1);

    connect(m_add, &QPushButton::clicked, this, &StayPartyList::addRequested);
}

void StayPartyList::setEditable(bool editable)
{
    m_editable = editable;
    m_add->setVisible(editable);
    for (QPushButton* button : m_rowsHost->findChildren<QPushButton*>(QStringLiteral("deleteButton")))
        button->setVisible(editable);
}

QWidget* StayPartyList::rowsParent() const
{
    return m_rowsHost;
}

void StayPartyList::setRows(const QList<QWidget*>& rows)
{
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    int position = 0;
    for (QWidget* row : rows) {
        if (position > 0)
            m_rows->insertWidget(position++, FrontDeskForm::divider(m_rowsHost));
        m_rows->insertWidget(position++, row);
    }
    m_stack->setCurrentIndex(rows.isEmpty() ? 0 : 1);
}

QPushButton* StayPartyList::deleteButton(const QString& id, const QString& tooltip, const QString& accessibleName,
                                         QWidget* row)
{
    auto* button = new QPushButton(row);
    button->setObjectName(QStringLiteral("deleteButton"));
    button->setIcon(Icons::icon(Icons::Icon::Delete, ShellPalette::rose()));
    button->setToolTip(tooltip);
    button->setAccessibleName(accessibleName);
    button->setFlat(true);
    button->setVisible(m_editable);
    connect(button, &QPushButton::clicked, this, [this, id] { Q_EMIT deleteRequested(id); });
    return button;
}

// ---- Companions ---------------------------------------------------------------------------------

CompanionsTab::CompanionsTab(QWidget* parent)
    : StayPartyList(QStringLiteral("Acompañantes en la Habitación"),
                    QStringLiteral("Registro de personas que pernoctan junto al huésped principal"),
                    QStringLiteral("Agregar Acompañante"),
                    QStringLiteral("No se han registrado acompañantes para esta reservación"), parent)
{
    setObjectName(QStringLiteral("companionsTab"));
}

QString CompanionsTab::detailLine(const CompanionModel& companion)
{
    QString line = QStringLiteral("Doc: ") + companion.fullDoc() + QStringLiteral(" • Parentesco: ") +
                   companion.relationship + QStringLiteral(" • Grupo: ") + companion.ageGroup;
    if (companion.birthDate && !companion.birthDate->isEmpty())
        line += QStringLiteral(" • 🎂 Nac: ") + *companion.birthDate;
    if (companion.phone && !companion.phone->isEmpty())
        line += QStringLiteral(" • Tel: ") + *companion.phone;
    return line;
}

void CompanionsTab::setCompanions(const QList<CompanionModel>& companions)
{
    QList<QWidget*> rows;
    for (const CompanionModel& companion : companions) {
        auto* row = new QWidget(rowsParent());
        row->setObjectName(QStringLiteral("companionRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        const QString initial = companion.fullName.isEmpty() ? QStringLiteral("A") : companion.fullName.left(1).toUpper();
        auto* badge = new QLabel(initial, row);
        badge->setFixedSize(32, 32);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("QLabel { border-radius: 16px; background-color: %1; color: %2; }")
                                 .arg(ShellPalette::withAlpha(ShellPalette::sky(), 50).name(QColor::HexArgb),
                                      ShellPalette::sky().name()));
        badge->setAccessibleName(companion.fullName);
        layout->addWidget(badge, 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->addWidget(FrontDeskForm::boldLabel(companion.fullName, row));
        texts->addWidget(wrapped(detailLine(companion), row));
        auto* tags = new FlowLayout(nullptr, 6);
        const QString diet = companion.dietaryPreference.value_or(QString());
        if (!diet.isEmpty() && diet != QStringLiteral("Estándar"))
            tags->addWidget(FrontDeskForm::chip(QStringLiteral("🌱 ") + diet, ShellPalette::emerald(), row));
        if (companion.allergies && !companion.allergies->isEmpty())
            tags->addWidget(
                FrontDeskForm::chip(QStringLiteral("⚠️ Alergia: ") + *companion.allergies, ShellPalette::rose(), row));
        if (companion.specialConditions && !companion.specialConditions->isEmpty())
            tags->addWidget(FrontDeskForm::chip(QStringLiteral("♿ ") + *companion.specialConditions, ShellPalette::sky(), row));
        if (tags->count() > 0)
            texts->addLayout(tags);
        else
            delete tags;
        layout->addLayout(texts, 1);
        layout->addWidget(deleteButton(companion.id, QStringLiteral("Eliminar Acompañante"),
                                       QStringLiteral("Eliminar Acompañante ") + companion.fullName, row),
                          0, Qt::AlignTop);
        rows << row;
    }
    setRows(rows);
}

// ---- Vehicles -----------------------------------------------------------------------------------

VehiclesTab::VehiclesTab(QWidget* parent)
    : StayPartyList(QStringLiteral("Vehículos del Huésped & Estacionamiento"),
                    QStringLiteral("Control de vehículos aparcados en el estacionamiento de la tavelo"),
                    QStringLiteral("Registrar Vehículo"),
                    QStringLiteral("El huésped no tiene vehículos registrados en el estacionamiento"), parent)
{
    setObjectName(QStringLiteral("vehiclesTab"));
}

QString VehiclesTab::detailLine(const VehicleModel& vehicle)
{
    QString line = QStringLiteral("Placa: ") + vehicle.plate;
    if (vehicle.parkingSpot && !vehicle.parkingSpot->isEmpty())
        line += QStringLiteral(" • Puesto Estacionamiento: ") + *vehicle.parkingSpot;
    if (vehicle.notes && !vehicle.notes->isEmpty())
        line += QStringLiteral(" • ") + *vehicle.notes;
    return line;
}

void VehiclesTab::setVehicles(const QList<VehicleModel>& vehicles)
{
    QList<QWidget*> rows;
    for (const VehicleModel& vehicle : vehicles) {
        auto* row = new QWidget(rowsParent());
        row->setObjectName(QStringLiteral("vehicleRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        auto* texts = new QVBoxLayout;
        texts->addWidget(FrontDeskForm::boldLabel(vehicle.brand + QLatin1Char(' ') + vehicle.model + QStringLiteral(" (") +
                                       vehicle.color + QLatin1Char(')'),
                                   row));
        texts->addWidget(wrapped(detailLine(vehicle), row));
        layout->addLayout(texts, 1);
        layout->addWidget(deleteButton(vehicle.id, QStringLiteral("Eliminar Vehículo"),
                                       QStringLiteral("Eliminar Vehículo ") + vehicle.plate, row),
                          0, Qt::AlignTop);
        rows << row;
    }
    setRows(rows);
}
