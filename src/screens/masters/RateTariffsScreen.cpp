#include "screens/masters/RateTariffsScreen.h"

#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "models/Money.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "providers/CatalogueRules.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"
#include "widgets/DialogAwaiter.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

RateTariffsScreen::RateTariffsScreen(TaveloProvider& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("rateTariffsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Tarifario Cruzado Dinámico"), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleBlock->addWidget(title);
    QLabel* subtitle = CatalogueStyle::mutedLabel(
        QStringLiteral("Cruce de Temporadas × Planes de Hospedaje × Tipos de Habitación"), this);
    subtitle->setWordWrap(true);
    titleBlock->addWidget(subtitle);
    header->addLayout(titleBlock, 1);
    m_pendingBadge = CatalogueStyle::badge(QStringLiteral("⚠ Cambios pendientes"), ShellPalette::amber(), this);
    m_pendingBadge->setObjectName(QStringLiteral("pendingBadge"));
    m_pendingBadge->setAccessibleName(QStringLiteral("Cambios pendientes"));
    header->addWidget(m_pendingBadge, 0, Qt::AlignVCenter);
    m_saveButton = new QPushButton(Icons::icon(Icons::Icon::Save, Qt::white), QStringLiteral("Guardar Matriz"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setProperty("variant", QStringLiteral("filled"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveAllChanges(); });
    header->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto* seasonBar = new QFrame(this);
    seasonBar->setProperty("card", true);
    auto* barLayout = new QHBoxLayout(seasonBar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    auto* filterIcon = new QLabel(seasonBar);
    filterIcon->setPixmap(
        Icons::pixmap(Icons::Icon::FilterList, ShellPalette::secondaryText(), 18, devicePixelRatioF()));
    barLayout->addWidget(filterIcon);
    barLayout->addWidget(new QLabel(QStringLiteral("Temporada Activa:"), seasonBar));
    auto* chipsScroll = new QScrollArea(seasonBar);
    // The chips are the focus stops.
    chipsScroll->setFocusPolicy(Qt::NoFocus);
    chipsScroll->setAccessibleName(QStringLiteral("Temporadas"));
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setFixedHeight(52);
    m_chipsHost = new QWidget;
    m_chips = new QHBoxLayout(m_chipsHost);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    chipsScroll->setWidget(m_chipsHost);
    barLayout->addWidget(chipsScroll, 1);
    m_condition = CatalogueStyle::badge(QString(), ShellPalette::sky(), seasonBar);
    m_condition->setObjectName(QStringLiteral("conditionBadge"));
    barLayout->addWidget(m_condition);
    layout->addWidget(seasonBar);

    auto* panel = new QFrame(this);
    panel->setProperty("card", true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget(panel);
    m_emptyText = CatalogueStyle::mutedLabel(
        QStringLiteral("Se requieren Temporadas, Planes y Tipos de Habitación para generar el tarifario."), m_stack);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_stack->addWidget(m_emptyText);
    m_scroll = new QScrollArea(m_stack);
    // The price fields are the focus stops.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAccessibleName(QStringLiteral("Matriz de tarifas"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_stack->addWidget(m_scroll);
    panelLayout->addWidget(m_stack);
    layout->addWidget(panel, 1);

    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        static const QList<StoreList> shown = {StoreList::Seasons, StoreList::Plans, StoreList::RoomTypes,
                                               StoreList::RateTariffs, StoreList::Property};
        if (!shown.contains(which) || m_refreshPending)
            return;
        m_refreshPending = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshPending = false;
            refresh();
        });
    });
    refresh();
}

void RateTariffsScreen::refresh()
{
    const QList<SeasonModel>& seasons = m_store.catalogues().seasons();
    const bool known = std::any_of(seasons.cbegin(), seasons.cend(),
                                   [this](const SeasonModel& season) { return season.id == m_seasonId; });
    if (!known) {
        m_seasonId = seasons.isEmpty() ? QString() : seasons.first().id;
        m_hasChanges = false;
        m_edited.clear();
    }
    syncTexts();
    rebuildSeasonBar();
    rebuildMatrix();
    showState();
}

void RateTariffsScreen::selectSeason(const QString& seasonId)
{
    if (seasonId == m_seasonId) {
        rebuildSeasonBar();
        return;
    }
    // Edits not saved are dropped with the season they were made in.
    m_seasonId = seasonId;
    m_hasChanges = false;
    m_edited.clear();
    refresh();
}

QCoro::Task<void> RateTariffsScreen::chooseSeason(QString seasonId)
{
    if (seasonId == m_seasonId || !m_hasChanges) {
        selectSeason(seasonId);
        co_return;
    }
    QPointer<RateTariffsScreen> self(this);
    const QString asked = m_seasonId;
    auto ask = confirmLeave();
    const bool leave = co_await std::move(ask);
    if (!self)
        co_return;
    // Kept (or another season shown meanwhile): the chips show the season on screen again.
    if (!leave || asked != m_seasonId) {
        rebuildSeasonBar();
        co_return;
    }
    selectSeason(seasonId);
}

void RateTariffsScreen::syncTexts()
{
    if (m_seasonId.isEmpty())
        return;
    for (const RoomType& roomType : m_store.roomTypes()) {
        for (const PlanModel& plan : m_store.catalogues().plans()) {
            const QString key = CatalogueRules::tariffCellKey(m_seasonId, plan.id, roomType.id);
            const QString stored = CatalogueRules::tariffCellText(
                CatalogueRules::storedTariff(m_store.catalogues().rateTariffs(), m_seasonId, plan.id, roomType.id));
            if (!m_texts.contains(key) || !m_hasChanges)
                m_texts.insert(key, stored);
        }
    }
}

void RateTariffsScreen::rebuildSeasonBar()
{
    while (QLayoutItem* old = m_chips->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    const SeasonModel* selected = nullptr;
    for (const SeasonModel& season : m_store.catalogues().seasons()) {
        const bool range = season.type == QLatin1String("date_range");
        QPushButton* chip = CatalogueStyle::chip(season.name, CatalogueStyle::ChipTone::Primary, m_chipsHost);
        chip->setObjectName(QStringLiteral("seasonChip"));
        chip->setProperty("seasonId", season.id);
        chip->setIcon(
            Icons::icon(range ? Icons::Icon::DateRange : Icons::Icon::WeekCalendar, ShellPalette::secondaryText()));
        // The kept bold width leaves room for the label only: add the icon's.
        chip->setMinimumWidth(chip->minimumWidth() + chip->iconSize().width() + 6);
        chip->setChecked(season.id == m_seasonId);
        const QString id = season.id;
        // Whatever checks a chip selects its season; the selected one cannot be unchecked.
        connect(chip, &QPushButton::toggled, this, [this, chip, id](bool checked) {
            if (checked)
                chooseSeason(id);
            else if (id == m_seasonId)
                chip->setChecked(true);
        });
        m_chips->addWidget(chip);
        if (season.id == m_seasonId)
            selected = &season;
    }
    m_chips->addStretch(1);
    m_condition->setVisible(selected != nullptr);
    if (selected)
        m_condition->setText(selected->conditionSummary());
}

void RateTariffsScreen::rebuildMatrix()
{
    m_cellFields.clear();
    m_cellBolivars.clear();
    const QList<RoomType>& roomTypes = m_store.roomTypes();
    const QList<PlanModel>& plans = m_store.catalogues().plans();
    if (roomTypes.isEmpty() || plans.isEmpty() || m_seasonId.isEmpty()) {
        m_stack->setCurrentWidget(m_emptyText);
        return;
    }
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("matrix"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);

    auto* corner = new QLabel(QStringLiteral("Tipo de Habitación\n& Capacidad"), table);
    QFont bold = corner->font();
    bold.setBold(true);
    corner->setFont(bold);
    grid->addWidget(corner, 0, 0);
    for (int column = 0; column < plans.size(); ++column) {
        const PlanModel& plan = plans.at(column);
        auto* head = new QWidget(table);
        auto* headLayout = new QVBoxLayout(head);
        headLayout->setContentsMargins(0, 0, 0, 0);
        headLayout->setSpacing(2);
        auto* icon = new QLabel(head);
        icon->setPixmap(
            Icons::pixmap(CatalogueStyle::planIcon(plan.displayIcon()), plan.displayColor(), 20, devicePixelRatioF()));
        headLayout->addWidget(icon);
        auto* name = new QLabel(plan.name, head);
        name->setFont(bold);
        name->setWordWrap(true);
        headLayout->addWidget(name);
        auto* basis = new QLabel(plan.pricingBasis == QLatin1String("per_person")
                                     ? QStringLiteral("Tarifa por Persona / noche")
                                     : QStringLiteral("Tarifa por Habitación / noche"),
                                 head);
        basis->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(plan.displayColor().name()));
        headLayout->addWidget(basis);
        grid->addWidget(head, 0, column + 1, Qt::AlignBottom);
    }
    for (int row = 0; row < roomTypes.size(); ++row) {
        const RoomType& roomType = roomTypes.at(row);
        auto* type = new QWidget(table);
        auto* typeLayout = new QVBoxLayout(type);
        typeLayout->setContentsMargins(0, 0, 0, 0);
        auto* typeName = new QLabel(roomType.name, type);
        typeName->setFont(bold);
        typeLayout->addWidget(typeName);
        typeLayout->addWidget(CatalogueStyle::mutedLabel(
            QStringLiteral("Cap. %1 - %2 pers.").arg(roomType.baseCapacity).arg(roomType.maxCapacity), type));
        grid->addWidget(type, row + 1, 0);
        for (int column = 0; column < plans.size(); ++column) {
            const PlanModel& plan = plans.at(column);
            const QString key = CatalogueRules::tariffCellKey(m_seasonId, plan.id, roomType.id);
            auto* cell = new QWidget(table);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            cellLayout->setSpacing(2);
            auto* priceLine = new QHBoxLayout;
            priceLine->setSpacing(4);
            priceLine->addWidget(new QLabel(QStringLiteral("$"), cell));
            auto* field = new QLineEdit(m_texts.value(key), cell);
            field->setObjectName(QStringLiteral("cell:") + key);
            field->setAccessibleName(QStringLiteral("Tarifa ") + roomType.name + QStringLiteral(" – ") + plan.name);
            field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            field->setMinimumWidth(90);
            field->setReadOnly(m_isSaving);
            priceLine->addWidget(field, 1);
            cellLayout->addLayout(priceLine);
            QLabel* bolivars = CatalogueStyle::mutedLabel(bolivarsText(field->text()), cell);
            bolivars->setObjectName(QStringLiteral("bolivars:") + key);
            cellLayout->addWidget(bolivars);
            connect(field, &QLineEdit::textEdited, this, [this, key](const QString& text) { cellEdited(key, text); });
            m_cellFields.insert(key, field);
            m_cellBolivars.insert(key, bolivars);
            grid->addWidget(cell, row + 1, column + 1);
        }
    }
    grid->setRowStretch(int(roomTypes.size()) + 1, 1);
    grid->setColumnStretch(int(plans.size()) + 1, 1);
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(table);
    if (old)
        old->deleteLater();
    m_stack->setCurrentWidget(m_scroll);
}

void RateTariffsScreen::showState()
{
    m_pendingBadge->setVisible(m_hasChanges);
    m_saveButton->setEnabled(!m_isSaving);
    m_saveButton->setText(m_isSaving ? QStringLiteral("Guardando...") : QStringLiteral("Guardar Matriz"));
    for (QLineEdit* field : std::as_const(m_cellFields))
        field->setReadOnly(m_isSaving);
}

void RateTariffsScreen::cellEdited(const QString& key, const QString& text)
{
    // Only this cell's bolívar line follows the typing; the table is not rebuilt.
    m_texts.insert(key, text);
    m_edited.insert(key);
    if (QLabel* bolivars = m_cellBolivars.value(key))
        bolivars->setText(bolivarsText(text));
    if (!m_hasChanges) {
        m_hasChanges = true;
        showState();
    }
}

QString RateTariffsScreen::bolivarsText(const QString& text) const
{
    // A price that cannot be saved shows no bolívar figure rather than a reassuring one.
    const NumberText::Reading price = NumberText::read(text, NumberText::usd());
    if (!price.ok() && !text.trimmed().isEmpty())
        return QStringLiteral("Bs. —");
    return QStringLiteral("Bs. ") + CatalogueRules::tenthsText(Money::times(price.value.value_or(0.0), m_store.exchangeRate()));
}

QLineEdit* RateTariffsScreen::cellField(const QString& planId, const QString& roomTypeId) const
{
    return m_cellFields.value(CatalogueRules::tariffCellKey(m_seasonId, planId, roomTypeId));
}

QLabel* RateTariffsScreen::cellBolivars(const QString& planId, const QString& roomTypeId) const
{
    return m_cellBolivars.value(CatalogueRules::tariffCellKey(m_seasonId, planId, roomTypeId));
}

QCoro::Task<void> RateTariffsScreen::saveAllChanges()
{
    if (m_seasonId.isEmpty() || m_isSaving)
        co_return;
    const SeasonModel* season = nullptr;
    for (const SeasonModel& candidate : m_store.catalogues().seasons()) {
        if (candidate.id == m_seasonId)
            season = &candidate;
    }
    if (!season)
        co_return;
    const QString seasonName = season->name;
    const CatalogueRules::TariffSave save = CatalogueRules::buildTariffSave(
        *season, m_store.roomTypes(), m_store.catalogues().plans(), m_store.catalogues().rateTariffs(), m_texts, m_edited, Clock::nowIso());
    if (save.refusal) {
        MessageBar::show(this, *save.refusal, MessageBar::Tone::Error);
        co_return;
    }
    m_isSaving = true;
    showState();
    QPointer<RateTariffsScreen> self(this);
    std::optional<QString> failure;
    try {
        auto task = m_store.catalogues().bulkSaveTariffs(save.tariffs);
        co_await std::move(task);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_isSaving = false;
    if (failure) {
        showState();
        if (isVisible())
            MessageBar::show(this, QStringLiteral("Error al guardar tarifas: ") + *failure, MessageBar::Tone::Error);
        co_return;
    }
    m_hasChanges = false;
    m_edited.clear();
    refresh();
    if (isVisible()) {
        MessageBar::show(this,
                         QStringLiteral("Tarifario para \"%1\" guardado exitosamente (%2 tarifas actualizadas).")
                             .arg(seasonName)
                             .arg(save.tariffs.size()),
                         MessageBar::Tone::Success);
    }
}

QCoro::Task<bool> RateTariffsScreen::confirmLeave()
{
    if (!m_hasChanges)
        co_return true;
    auto* confirm = new QMessageBox(DialogHost::mainWindow(this));
    confirm->setObjectName(QStringLiteral("leaveTariffsConfirm"));
    confirm->setIcon(QMessageBox::Warning);
    confirm->setWindowTitle(QStringLiteral("Cambios pendientes"));
    confirm->setText(QStringLiteral("El tarifario tiene cambios sin guardar."));
    confirm->setInformativeText(QStringLiteral("¿Desea salir y descartar los cambios?"));
    QPushButton* stay = confirm->addButton(QStringLiteral("Seguir Editando"), QMessageBox::RejectRole);
    QPushButton* discard = confirm->addButton(QStringLiteral("Descartar Cambios"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardButton"));
    // Dropping the edits is the costly answer: Enter and Escape keep them.
    confirm->setDefaultButton(stay);
    confirm->setEscapeButton(stay);
    QPointer<QMessageBox> box(confirm);
    confirm->open();
    auto wait = DialogAwaiter::finished(confirm);
    co_await std::move(wait);
    const bool leave = box && box->clickedButton() == discard;
    if (box)
        box->deleteLater();
    co_return leave;
}
