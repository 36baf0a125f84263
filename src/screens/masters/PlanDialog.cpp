#include "screens/masters/PlanDialog.h"

#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "models/FormRules.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "models/Uuid.h"
#include "providers/CatalogueRules.h"
#include "providers/StoreCatalogues.h"
#include "widgets/FlowLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An empty quantity field means one.
NumberText::Range quantityRange()
{
    NumberText::Range range = NumberText::count();
    range.whenEmpty = 1.0;
    return range;
}
struct IconChoice {
    QString name;
    QString label;
    Icons::Icon icon;
};
const QList<IconChoice>& iconChoices()
{
    static const QList<IconChoice> choices = {
        {QStringLiteral("free_breakfast"), QStringLiteral("Desayuno"), Icons::Icon::FreeBreakfast},
        {QStringLiteral("restaurant"), QStringLiteral("Comida / Restaurante"), Icons::Icon::Restaurant},
        {QStringLiteral("hotel"), QStringLiteral("Hospedaje Solo"), Icons::Icon::Bed},
        {QStringLiteral("favorite"), QStringLiteral("Romance / Luna de Miel"), Icons::Icon::Favorite},
        {QStringLiteral("celebration"), QStringLiteral("Fiesta / Evento"), Icons::Icon::Celebration},
        {QStringLiteral("pool"), QStringLiteral("Piscina / Resort"), Icons::Icon::Pool},
        {QStringLiteral("beach_access"), QStringLiteral("Playa / Relax"), Icons::Icon::BeachAccess},
        {QStringLiteral("spa"), QStringLiteral("Spa / Bienestar"), Icons::Icon::Spa},
    };
    return choices;
}

struct ColorChoice {
    QString hex;
    QString name;
};
const QList<ColorChoice>& colorChoices()
{
    static const QList<ColorChoice> choices = {
        {QStringLiteral("#10B981"), QStringLiteral("Esmeralda")},
        {QStringLiteral("#3B82F6"), QStringLiteral("Azul Cielo")},
        {QStringLiteral("#F59E0B"), QStringLiteral("Ámbar Sol")},
        {QStringLiteral("#8B5CF6"), QStringLiteral("Violeta")},
        {QStringLiteral("#EC4899"), QStringLiteral("Rosa Romance")},
        {QStringLiteral("#06B6D4"), QStringLiteral("Turquesa")},
        {QStringLiteral("#F97316"), QStringLiteral("Naranja Coral")},
        {QStringLiteral("#64748B"), QStringLiteral("Pizarra Clásico")},
    };
    return choices;
}

// The stored frequency as the user reads it; an unknown key is shown as stored.
QString frequencyLabel(const QString& frequency)
{
    if (frequency == QLatin1String("daily_per_person"))
        return QStringLiteral("por persona al día");
    if (frequency == QLatin1String("per_stay"))
        return QStringLiteral("por estadía");
    return frequency;
}

QString itemLine(const PlanItemModel& item)
{
    return item.itemName + QStringLiteral(" (") + MoneyText::fixed(item.quantity, 0) + QLatin1Char(' ') +
           frequencyLabel(item.frequency) + QLatin1Char(')');
}
} // namespace

PlanDialog::PlanDialog(StoreCatalogues& catalogues, const std::optional<PlanModel>& plan, QWidget* parent)
    : CatalogueFormDialog(
          {plan ? QStringLiteral("Editar Plan de Hospedaje") : QStringLiteral("Nuevo Plan de Hospedaje"),
           plan ? QStringLiteral("Guardar Cambios") : QStringLiteral("Crear Plan"), 600, true, true},
          parent),
      m_catalogues(catalogues), m_original(plan)
{
    setObjectName(QStringLiteral("planDialog"));
    const QString code =
        plan ? plan->code
             : CatalogueRules::proposedCode(QStringLiteral("PLAN"), Clock::today().year(), catalogues.plans().size());
    m_code = addLineField(QStringLiteral("Código del Plan"), code, QStringLiteral("codeField"), true);
    m_name = addLineField(QStringLiteral("Nombre del Plan"), plan ? plan->name : QString(), QStringLiteral("nameField"),
                          true, QStringLiteral("ej. Plan Continental (CP)"));
    m_description = addLineField(QStringLiteral("Descripción / Qué incluye este plan"),
                                 plan ? plan->description : QString(), QStringLiteral("descriptionField"));

    addBasisChoice(plan);
    addPickers(plan);
    addItemsSection(plan);

    m_active = new QCheckBox(QStringLiteral("Plan Activo"), this);
    m_active->setObjectName(QStringLiteral("activeSwitch"));
    m_active->setChecked(plan ? plan->isActive : true);
    form()->addWidget(m_active);

    setGate([this] {
        const QString ownId = m_original ? m_original->id : QString();
        const std::optional<QString> code =
            CatalogueRules::planCodeRefusal(m_catalogues.plans(), m_code->text(), ownId);
        const std::optional<QString> name =
            CatalogueRules::planNameRefusal(m_catalogues.plans(), m_name->text(), ownId);
        setMessage(m_code, code.value_or(QString()));
        setMessage(m_name, name.value_or(QString()));
        return !code && !name;
    });
    setFailurePrefix(QStringLiteral("No se pudo guardar el plan: "));
    setSaveAction([this]() {
        const PlanModel built = buildPlan();
        return m_original ? m_catalogues.updatePlan(built) : m_catalogues.addPlan(built);
    });
}

// Per room or per person.
void PlanDialog::addBasisChoice(const std::optional<PlanModel>& plan)
{
    addHeading(QStringLiteral("Base de Tarificación"));
    auto* basis = new QButtonGroup(this);
    m_perRoom = new QRadioButton(QStringLiteral("Por Habitación / Noche"));
    m_perRoom->setObjectName(QStringLiteral("perRoomRadio"));
    m_perPerson = new QRadioButton(QStringLiteral("Por Persona / Noche"));
    m_perPerson->setObjectName(QStringLiteral("perPersonRadio"));
    basis->addButton(m_perRoom);
    basis->addButton(m_perPerson);
    auto* basisRow = new QHBoxLayout;
    basisRow->addWidget(CatalogueStyle::radioChoice(m_perRoom, QStringLiteral("Tarifa fija para la habitación"), this),
                        1);
    basisRow->addWidget(
        CatalogueStyle::radioChoice(m_perPerson, QStringLiteral("Multiplica según número de huéspedes"), this), 1);
    form()->addLayout(basisRow);
    (plan && plan->pricingBasis == QLatin1String("per_person") ? m_perPerson : m_perRoom)->setChecked(true);
}

// Icon and colour pickers; a stored value outside the tables highlights nothing and is kept.
void PlanDialog::addPickers(const std::optional<PlanModel>& plan)
{
    addHeading(QStringLiteral("Señalización Visual en Rack / Calendario"));
    m_icon = plan ? plan->iconName : QStringLiteral("free_breakfast");
    m_color = plan ? plan->colorHex : QStringLiteral("#10B981");
    auto* pickers = new QHBoxLayout;
    pickers->addLayout(buildIconPicker(), 1);
    pickers->addLayout(buildColorPicker(), 1);
    form()->addLayout(pickers);
    showPicks();
}

QVBoxLayout* PlanDialog::buildIconPicker()
{
    auto* iconColumn = new QVBoxLayout;
    iconColumn->addWidget(new QLabel(QStringLiteral("Icono representativo:"), this));
    auto* iconGrid = new QGridLayout;
    iconGrid->setSpacing(6);
    for (const IconChoice& choice : iconChoices()) {
        QToolButton* tile = CatalogueStyle::iconButton(choice.icon, ShellPalette::secondaryText(), choice.label, this);
        tile->setObjectName(QStringLiteral("icon_") + choice.name);
        tile->setCheckable(true);
        tile->setFixedSize(38, 38);
        const QString name = choice.name;
        connect(tile, &QToolButton::clicked, this, [this, name] {
            m_icon = name;
            showPicks();
        });
        iconGrid->addWidget(tile, int(m_iconTiles.size()) / 4, int(m_iconTiles.size()) % 4);
        m_iconTiles.append(tile);
    }
    iconColumn->addLayout(iconGrid);
    return iconColumn;
}

QVBoxLayout* PlanDialog::buildColorPicker()
{
    auto* colorColumn = new QVBoxLayout;
    colorColumn->addWidget(new QLabel(QStringLiteral("Color de distinción:"), this));
    auto* colorGrid = new QGridLayout;
    colorGrid->setSpacing(6);
    for (const ColorChoice& choice : colorChoices()) {
        auto* dot = new QToolButton(this);
        dot->setObjectName(QStringLiteral("color_") + choice.hex.mid(1));
        dot->setToolTip(choice.name);
        dot->setAccessibleName(choice.name);
        dot->setCheckable(true);
        dot->setFixedSize(30, 30);
        dot->setIconSize(QSize(16, 16));
        // The colour is the stored choice; the theme draws the ring that marks the pick and the focus.
        dot->setProperty("swatch", true);
        dot->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border-radius: 15px; }").arg(choice.hex));
        const QString hex = choice.hex;
        connect(dot, &QToolButton::clicked, this, [this, hex] {
            m_color = hex;
            showPicks();
        });
        colorGrid->addWidget(dot, int(m_colorDots.size()) / 4, int(m_colorDots.size()) % 4);
        m_colorDots.append(dot);
    }
    colorColumn->addLayout(colorGrid);
    return colorColumn;
}

// The services and products the plan includes, with the button that adds one.
void PlanDialog::addItemsSection(const std::optional<PlanModel>& plan)
{
    auto* itemsHeader = new QHBoxLayout;
    addHeading(QStringLiteral("Servicios o Productos Integrados en el Plan"), itemsHeader);
    auto* addExtra =
        new QPushButton(Icons::icon(Icons::Icon::Add, ShellPalette::emerald()), QStringLiteral("Agregar Extra"), this);
    addExtra->setObjectName(QStringLiteral("addExtraButton"));
    addExtra->setAutoDefault(false);
    connect(addExtra, &QPushButton::clicked, this, &PlanDialog::openItemDialog);
    itemsHeader->addWidget(addExtra, 0, Qt::AlignRight);
    form()->addLayout(itemsHeader);
    auto* itemsHost = new QWidget(this);
    m_itemLines = new QVBoxLayout(itemsHost);
    m_itemLines->setContentsMargins(0, 0, 0, 0);
    m_itemLines->setSpacing(4);
    form()->addWidget(itemsHost);
    if (plan)
        m_items = plan->items;
    showItems();
}

void PlanDialog::showPicks()
{
    for (int index = 0; index < m_iconTiles.size(); ++index) {
        const IconChoice& choice = iconChoices().at(index);
        const bool picked = choice.name == m_icon;
        QToolButton* tile = m_iconTiles.at(index);
        tile->setChecked(picked);
        tile->setIcon(Icons::icon(choice.icon, picked ? ShellPalette::emerald() : ShellPalette::secondaryText()));
        tile->setStyleSheet(picked ? QStringLiteral("QToolButton { background-color: %1; border: 1px solid %2; "
                                                    "border-radius: 8px; }")
                                         .arg(ShellPalette::css(ShellPalette::withAlpha(ShellPalette::emerald(), 40)),
                                              ShellPalette::css(ShellPalette::emerald()))
                                   : QString());
    }
    for (int index = 0; index < m_colorDots.size(); ++index) {
        const bool picked = colorChoices().at(index).hex.compare(m_color, Qt::CaseInsensitive) == 0;
        m_colorDots.at(index)->setChecked(picked);
        m_colorDots.at(index)->setIcon(picked ? Icons::icon(Icons::Icon::DoneAll, Qt::white) : QIcon());
    }
}

void PlanDialog::showItems()
{
    while (QLayoutItem* old = m_itemLines->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    if (m_items.isEmpty()) {
        QLabel* none =
            CatalogueStyle::mutedLabel(QStringLiteral("No hay productos ni servicios asociados a este plan."));
        none->setObjectName(QStringLiteral("noItemsText"));
        m_itemLines->addWidget(none);
        return;
    }
    for (int index = 0; index < m_items.size(); ++index) {
        const PlanItemModel& item = m_items.at(index);
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("itemLine"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        const bool product = item.itemType == QLatin1String("product");
        auto* icon = new QLabel(line);
        icon->setPixmap(Icons::pixmap(product ? Icons::Icon::ShoppingBag : Icons::Icon::RoomService,
                                      ShellPalette::sky(), 16, devicePixelRatioF()));
        layout->addWidget(icon);
        auto* text = new QLabel(itemLine(item), line);
        text->setObjectName(QStringLiteral("itemText"));
        layout->addWidget(text, 1);
        QToolButton* remove = CatalogueStyle::iconButton(Icons::Icon::Delete, ShellPalette::rose(),
                                                         QStringLiteral("Quitar ") + item.itemName, line);
        remove->setObjectName(QStringLiteral("removeItemButton"));
        const QString id = item.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            m_items.removeIf([&](const PlanItemModel& candidate) { return candidate.id == id; });
            showItems();
        });
        layout->addWidget(remove);
        m_itemLines->addWidget(line);
    }
}

void PlanDialog::addItem(const PlanItemModel& item)
{
    m_items.append(item);
    showItems();
}

void PlanDialog::openItemDialog()
{
    auto* dialog = new PlanItemDialog(m_catalogues, this);
    connect(dialog, &PlanItemDialog::itemChosen, this, &PlanDialog::addItem);
    present(dialog);
}

PlanModel PlanDialog::buildPlan() const
{
    PlanModel plan;
    if (m_original)
        plan = *m_original;
    RecordStamp::apply(plan, m_original);
    plan.name = m_name->text().trimmed();
    plan.code = m_code->text().trimmed();
    plan.description = m_description->text().trimmed();
    plan.pricingBasis = m_perPerson->isChecked() ? QStringLiteral("per_person") : QStringLiteral("per_room");
    plan.iconName = m_icon;
    plan.colorHex = m_color;
    plan.isActive = m_active->isChecked();
    plan.items.clear();
    for (const PlanItemModel& item : m_items)
        plan.items.append(item.copyWith(plan.id));
    return plan;
}

PlanItemDialog::PlanItemDialog(StoreCatalogues& catalogues, QWidget* parent)
    : CatalogueFormDialog({QStringLiteral("Agregar Servicio o Producto al Plan"), QStringLiteral("Agregar"), 440},
                          parent),
      m_catalogues(catalogues)
{
    setObjectName(QStringLiteral("planItemDialog"));
    auto* types = new QButtonGroup(this);
    m_service = new QRadioButton(QStringLiteral("Servicio"), this);
    m_service->setObjectName(QStringLiteral("serviceRadio"));
    m_product = new QRadioButton(QStringLiteral("Producto"), this);
    m_product->setObjectName(QStringLiteral("productRadio"));
    types->addButton(m_service);
    types->addButton(m_product);
    m_service->setChecked(true);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_service);
    typeRow->addWidget(m_product);
    typeRow->addStretch(1);
    form()->addLayout(typeRow);

    m_entry = new QComboBox(this);
    m_entry->setObjectName(QStringLiteral("entryField"));
    QWidget* entryBlock = addField(QStringLiteral("Seleccione Servicio"), m_entry);
    m_entryCaption = entryBlock->findChild<QLabel*>(QStringLiteral("fieldCaption"));
    auto* amounts = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    m_quantity = addLineField(QStringLiteral("Cantidad"), QStringLiteral("1"), QStringLiteral("quantityField"), false,
                              QString(), left);
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    checkNumber(m_quantity, quantityRange());
    m_unit = addLineField(QStringLiteral("Unidad / Frecuencia"), QStringLiteral("Por estancia"),
                          QStringLiteral("unitField"), false, QStringLiteral("ej. Por día, botella"), right);
    amounts->addLayout(left, 1);
    amounts->addLayout(right, 1);
    form()->addLayout(amounts);
    fillEntries();

    connect(m_service, &QRadioButton::toggled, this, [this] {
        fillEntries();
        m_unit->setText(m_service->isChecked() ? QStringLiteral("Por persona / día") : QStringLiteral("Unidad"));
    });

    setLocalAction([this] {
        if (m_entry->currentIndex() < 0)
            return false;
        const QString itemId = m_entry->currentData().toString();
        QString itemName;
        if (m_service->isChecked()) {
            for (const ServiceModel& service : m_catalogues.services()) {
                if (service.id == itemId) {
                    itemName = service.name;
                    break;
                }
            }
        } else {
            for (const ProductModel& product : m_catalogues.products()) {
                if (product.id == itemId) {
                    itemName = product.name;
                    break;
                }
            }
        }
        if (itemName.isEmpty())
            return false;
        PlanItemModel item;
        item.id = newUuid();
        item.itemType = m_service->isChecked() ? QStringLiteral("service") : QStringLiteral("product");
        item.itemId = itemId;
        item.itemName = itemName;
        item.quantity = NumberText::read(m_quantity->text(), quantityRange()).value.value_or(1.0);
        // New items count per person and day; the unit text has no column to go to.
        item.frequency = QStringLiteral("daily_per_person");
        item.includedCost = 0.0;
        item.createdAt = Clock::nowIso();
        Q_EMIT itemChosen(item);
        return true;
    });
}

void PlanItemDialog::fillEntries()
{
    m_entry->clear();
    if (m_service->isChecked()) {
        m_entryCaption->setText(QStringLiteral("Seleccione Servicio"));
        for (const ServiceModel& service : m_catalogues.services())
            m_entry->addItem(service.name, service.id);
    } else {
        m_entryCaption->setText(QStringLiteral("Seleccione Producto"));
        for (const ProductModel& product : m_catalogues.products())
            m_entry->addItem(product.name + QStringLiteral(" (") + product.unitMeasure + QLatin1Char(')'), product.id);
    }
    m_entry->setCurrentIndex(-1);
    m_entry->setAccessibleName(m_entryCaption->text());
}
