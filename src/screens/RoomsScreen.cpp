#include "screens/RoomsScreen.h"

#include "core/platform/LogCategories.h"
#include "core/theme/ShellPalette.h"
#include "providers/StoreList.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskOpeners.h"
#include "screens/FrontDeskUi.h"
#include "screens/rooms/PhotoView.h"
#include "screens/rooms/RoomFormDialog.h"
#include "screens/rooms/RoomPhotosDialog.h"
#include "widgets/DeleteConfirmationDialog.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MenuButton.h"
#include "widgets/MessageBar.h"
#include "widgets/StatusBadge.h"
#include "widgets/StoredRecordAction.h"

#include <QDebug>
#include <QGridLayout>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using namespace FrontDeskUi;

constexpr int kColumns = 3;
constexpr int kPhotoHeight = 150;

QString photosOf(int count)
{
    return QString::number(count);
}

struct StatusChoice {
    const char* label;
    const char* status;
};
const StatusChoice kStatusMenu[] = {
    {"🟢 Marcar como Disponible", "available"},
    {"🟡 Enviar a Limpieza (Housekeeping)", "cleaning"},
    {"🔵 Marcar Ocupada", "occupied"},
    {"🔴 Mantenimiento", "maintenance"},
};
} // namespace

RoomsScreen::RoomsScreen(TaveloProvider& store, QWidget* parent)
    : RoomsScreen(store, RoomPhotoPicker::Chooser(), parent)
{
}

RoomsScreen::RoomsScreen(TaveloProvider& store, RoomPhotoPicker::Chooser choosePhotos, QWidget* parent)
    : QWidget(parent), m_store(store), m_choosePhotos(std::move(choosePhotos))
{
    setObjectName(QStringLiteral("roomsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title(QStringLiteral("Catálogo & Operaciones de Habitaciones"), this));
    texts->addWidget(subtitle(QStringLiteral("Controla inventario, housekeeping (limpieza) y disponibilidad"), this));
    header->addLayout(texts, 1);
    auto* add = filledButton(QStringLiteral("Nueva Habitación"), Icons::Icon::Add, this);
    add->setObjectName(QStringLiteral("newRoomButton"));
    connect(add, &QPushButton::clicked, this, [this] { RoomFormDialog::openAdd(this, m_store, m_choosePhotos); });
    header->addWidget(add, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Whatever checks a chip (a click, the keyboard, assistive technology) applies its filter;
    // the group keeps exactly one chip checked.
    auto* chipGroup = new QButtonGroup(this);
    chipGroup->setExclusive(true);
    for (const char* value : {"all", "available", "occupied", "cleaning", "maintenance"}) {
        const QString status = QString::fromLatin1(value);
        auto* button = chip(QString(), status == m_filter, this);
        button->setObjectName(QStringLiteral("chip_") + status);
        chipGroup->addButton(button);
        connect(button, &QPushButton::toggled, this, [this, status](bool checked) {
            if (checked && status != m_filter)
                setFilter(status);
        });
        chips->addWidget(button);
        m_chips.append({status, button});
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto* bodyHolder = new QWidget(this);
    m_body = new QStackedLayout(bodyHolder);
    m_scroll = new QScrollArea(bodyHolder);
    m_scroll->setObjectName(QStringLiteral("roomGrid"));
    // The cards' buttons are the focus stops; the area is named for the reader.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAccessibleName(QStringLiteral("Habitaciones"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_scroll);
    m_empty = subtitle(QStringLiteral("No hay habitaciones en este estado"), bodyHolder, 14);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    layout->addWidget(bodyHolder, 1);

    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Rooms)
            m_dirty = true;
    });
    connect(&m_store, &TaveloProvider::changed, this, [this] {
        if (m_dirty)
            rebuild();
    });
    rebuild();
}

std::function<const QList<Room>&()> RoomsScreen::storedRooms() const
{
    return [this]() -> const QList<Room>& { return m_store.rooms(); };
}

void RoomsScreen::setFilter(const QString& status)
{
    m_filter = status;
    rebuild();
}

void RoomsScreen::rebuild()
{
    m_dirty = false;
    const QList<Room>& rooms = m_store.rooms();
    const QMap<QString, QString> labels = {
        {QStringLiteral("all"), QStringLiteral("Todas (%1)").arg(rooms.size())},
        {QStringLiteral("available"), QStringLiteral("Disponibles (%1)").arg(m_store.figures().availableRooms())},
        {QStringLiteral("occupied"), QStringLiteral("Ocupadas (%1)").arg(m_store.figures().occupiedRooms())},
        {QStringLiteral("cleaning"), QStringLiteral("En Limpieza (%1)").arg(m_store.figures().cleaningRooms())},
        {QStringLiteral("maintenance"), QStringLiteral("Mantenimiento (%1)").arg(m_store.figures().maintenanceRooms())},
    };
    for (const auto& [value, button] : std::as_const(m_chips)) {
        setChipText(button, labels.value(value));
        button->setChecked(value == m_filter);
    }

    QList<Room> shown;
    for (const Room& room : rooms) {
        if (m_filter == QLatin1String("all") || room.status == m_filter)
            shown << room;
    }
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Built inside the viewport it is shown in: reparented there afterwards, every card of it
    // would be styled anew.
    auto* grid = new QWidget(m_scroll->viewport());
    grid->setObjectName(QStringLiteral("roomCards"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (int i = 0; i < shown.size(); ++i)
        layout->addWidget(buildCard(shown.at(i), grid), i / kColumns, i % kColumns, Qt::AlignTop);
    for (int column = 0; column < kColumns; ++column)
        layout->setColumnStretch(column, 1);
    layout->setRowStretch(int((shown.size() + kColumns - 1) / kColumns), 1);
    m_scroll->setWidget(grid);
    m_body->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_scroll);
    QPointer<QScrollArea> scroll(m_scroll);
    QTimer::singleShot(0, m_scroll, [scroll, scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

QWidget* RoomsScreen::buildPhotoArea(const Room& room, QWidget* parent)
{
    const int count = int(room.images.size());
    if (count == 0) {
        auto* upload = new QPushButton(Icons::icon(Icons::Icon::AddPhoto, muted(parent)),
                                       QStringLiteral("+ Subir Fotos"), parent);
        upload->setObjectName(QStringLiteral("uploadStrip"));
        upload->setFlat(true);
        upload->setCursor(Qt::PointingHandCursor);
        upload->setStyleSheet(QStringLiteral("QPushButton { border: 1px dashed %1; border-radius: 10px; "
                                             "padding: 8px; }")
                                  .arg(ShellPalette::css(muted(parent))));
        connect(upload, &QPushButton::clicked, this,
                onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                    RoomPhotosDialog::openFor(this, m_store, current, m_choosePhotos);
                }));
        return upload;
    }
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("photoArea"));
    holder->setFixedHeight(kPhotoHeight);
    auto* stack = new QGridLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* photo = new PhotoView(room.images.first(), PhotoView::Mode::Crop, QSize(360, kPhotoHeight), holder);
    photo->setObjectName(QStringLiteral("coverPhoto"));
    photo->setCursor(Qt::PointingHandCursor);
    connect(photo, &PhotoView::clicked, this, onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                RoomPhotosDialog::openFor(this, m_store, current, m_choosePhotos);
            }));
    stack->addWidget(photo, 0, 0);
    auto* badge = new QPushButton(Icons::icon(Icons::Icon::Camera, Qt::white), photosOf(count), holder);
    badge->setObjectName(QStringLiteral("photoCountBadge"));
    badge->setAccessibleName(QString::number(count) + QStringLiteral(" fotos registradas"));
    badge->setCursor(Qt::PointingHandCursor);
    badge->setStyleSheet(ShellPalette::sheet(QStringLiteral("QPushButton { background-color: @scrim/160; color: white; "
                                                            "border: none; border-radius: 10px; padding: 3px 8px; "
                                                            "font-size: 11px; }")));
    connect(badge, &QPushButton::clicked, this,
            onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                RoomPhotosDialog::openFor(this, m_store, current, m_choosePhotos);
            }));
    stack->addWidget(badge, 0, 0, Qt::AlignTop | Qt::AlignRight);
    return holder;
}

QWidget* RoomsScreen::buildCard(const Room& room, QWidget* parent)
{
    auto* roomCard = card(parent);
    roomCard->setObjectName(QStringLiteral("roomCard"));
    roomCard->setProperty("roomNumber", room.roomNumber);
    auto* layout = new QVBoxLayout(roomCard);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(buildPhotoArea(room, roomCard));
    layout->addLayout(buildCardTitle(room, roomCard));
    layout->addLayout(buildCardType(room, roomCard));
    const QString description = room.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        auto* text = new ElidedLabel(description, 2, roomCard);
        text->setObjectName(QStringLiteral("roomDescription"));
        text->setColor(muted(roomCard));
        layout->addWidget(text);
    }
    layout->addWidget(divider(roomCard));
    layout->addLayout(buildCardActions(room, roomCard));
    return roomCard;
}

// Number, name and floor, the status badge and the options menu.
QHBoxLayout* RoomsScreen::buildCardTitle(const Room& room, QWidget* roomCard)
{
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(tag(room.roomNumber, ShellPalette::emerald(), roomCard), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new ElidedLabel(room.name, 1, roomCard);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    names->addWidget(name);
    auto* floor = new ElidedLabel(room.floor, 1, roomCard);
    floor->setColor(muted(roomCard));
    names->addWidget(floor);
    titleRow->addLayout(names, 1);
    titleRow->addWidget(new StatusBadge(room.status, false, roomCard), 0, Qt::AlignTop);
    titleRow->addWidget(buildRoomMenuButton(room, roomCard), 0, Qt::AlignTop);
    return titleRow;
}

// The options menu: photos, edit and delete.
QToolButton* RoomsScreen::buildRoomMenuButton(const Room& room, QWidget* roomCard)
{
    const int photoCount = int(room.images.size());
    auto* more = new MenuButton(roomCard);
    more->setObjectName(QStringLiteral("roomMenuButton"));
    more->setIcon(Icons::icon(Icons::Icon::MoreVert, muted(roomCard)));
    more->setAccessibleName(QStringLiteral("Opciones de la habitación ") + room.roomNumber);
    more->setToolTip(QStringLiteral("Opciones"));
    more->setAutoRaise(true);
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("roomMenu"));
    menu->addAction(Icons::icon(Icons::Icon::PhotoLibrary, muted(roomCard)),
                    QStringLiteral("Fotos (") + QString::number(photoCount) + QLatin1Char(')'), this,
                    onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                        RoomPhotosDialog::openFor(this, m_store, current, m_choosePhotos);
                    }));
    menu->addAction(Icons::icon(Icons::Icon::Edit, muted(roomCard)), QStringLiteral("Editar Habitación"), this,
                    onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                        RoomFormDialog::openEdit(this, m_store, current, m_choosePhotos);
                    }));
    menu->addAction(Icons::icon(Icons::Icon::Delete, ShellPalette::rose()), QStringLiteral("Eliminar Habitación"), this,
                    onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) { deleteRoom(current); }));
    more->setMenu(menu);
    return more;
}

QHBoxLayout* RoomsScreen::buildCardType(const Room& room, QWidget* roomCard)
{
    auto* typeRow = new QHBoxLayout;
    auto* type = new ElidedLabel(room.roomTypeName, 1, roomCard);
    type->setColor(muted(roomCard));
    typeRow->addWidget(type, 1);
    auto* capacity = tag(QStringLiteral("Máx. ") + QString::number(room.maxCapacity) + QStringLiteral(" p."),
                         ShellPalette::sky(), roomCard);
    capacity->setObjectName(QStringLiteral("capacityPill"));
    typeRow->addWidget(capacity);
    return typeRow;
}

// The quick status menu, the photos button and, by status, book or mark as clean.
QHBoxLayout* RoomsScreen::buildCardActions(const Room& room, QWidget* roomCard)
{
    const int photoCount = int(room.images.size());
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    actions->addWidget(buildStatusMenuButton(room, roomCard));
    auto* photos = iconButton(photoCount > 0 ? Icons::Icon::PhotoLibrary : Icons::Icon::AddPhoto,
                              photoCount > 0 ? QString::number(photoCount) + QStringLiteral(" fotos registradas")
                                             : QStringLiteral("Subir fotos"),
                              roomCard);
    photos->setObjectName(QStringLiteral("photosButton"));
    connect(photos, &QPushButton::clicked, this,
            onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                RoomPhotosDialog::openFor(this, m_store, current, m_choosePhotos);
            }));
    actions->addWidget(photos);
    actions->addStretch(1);
    if (room.status == QLatin1String("available")) {
        auto* book = filledButton(QStringLiteral("Reservar"), Icons::Icon::Add, roomCard);
        book->setObjectName(QStringLiteral("bookButton"));
        connect(book, &QPushButton::clicked, this,
                onStoredRecord(this, storedRooms(), room.id, [this](const Room& current) {
                    FrontDeskOpeners::createReservation(this, m_store, current);
                }));
        actions->addWidget(book);
    } else if (room.status == QLatin1String("cleaning")) {
        auto* ready = outlinedButton(QStringLiteral("Lista / Limpia"), Icons::Icon::Check, roomCard,
                                     ShellPalette::emerald());
        ready->setObjectName(QStringLiteral("readyButton"));
        const QString id = room.id;
        connect(ready, &QPushButton::clicked, this, [this, id] { changeStatus(id, QStringLiteral("available")); });
        actions->addWidget(ready);
    }
    return actions;
}

QToolButton* RoomsScreen::buildStatusMenuButton(const Room& room, QWidget* roomCard)
{
    auto* status = new MenuButton(roomCard);
    status->setObjectName(QStringLiteral("statusMenuButton"));
    status->setText(QStringLiteral("Estado"));
    status->setToolTip(QStringLiteral("Cambiar estado rápido"));
    status->setAccessibleName(QStringLiteral("Estado"));
    status->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* statusMenu = new QMenu(status);
    statusMenu->setObjectName(QStringLiteral("statusMenu"));
    for (const StatusChoice& choice : kStatusMenu) {
        const QString value = QString::fromLatin1(choice.status);
        const QString id = room.id;
        statusMenu->addAction(QString::fromUtf8(choice.label), this, [this, id, value] { changeStatus(id, value); });
    }
    status->setMenu(statusMenu);
    return status;
}

QCoro::Task<void> RoomsScreen::changeStatus(QString roomId, QString status)
{
    QPointer<RoomsScreen> self(this);
    QString failure;
    try {
        co_await m_store.changeRoomStatus(roomId, status);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isEmpty())
        co_return;
    // The cards keep showing the stored state.
    qCWarning(lcUi()).noquote() << QStringLiteral("Error al cambiar estado de habitación: ") + failure;
    if (self)
        MessageBar::show(self, QStringLiteral("Error al cambiar estado de habitación: ") + failure,
                         MessageBar::Tone::Error, 6000);
}

QCoro::Task<void> RoomsScreen::deleteRoom(Room room)
{
    QPointer<RoomsScreen> self(this);
    const std::optional<bool> answer = co_await showConfirmDeleteDialog(
        this,
        QStringLiteral("Si la habitación tiene reservaciones registradas (activas o históricas), el sistema impedirá su "
                       "eliminación para evitar la pérdida de trazabilidad."),
        room.roomNumber + QStringLiteral(" (") + room.name + QLatin1Char(')'), QStringLiteral("Habitación"));
    if (!self || !answer.value_or(false))
        co_return;
    DeleteValidationResult result;
    try {
        result = co_await m_store.validateAndDeleteRoom(room);
    } catch (const std::exception& error) {
        const QString failure = QStringLiteral("Error al eliminar habitación: ") + QString::fromUtf8(error.what());
        qCWarning(lcUi()).noquote() << failure;
        // Nothing was deleted: told while the screen exists, shown or not.
        if (self)
            MessageBar::show(self, failure, MessageBar::Tone::Error, 6000);
        co_return;
    }
    if (!self || !isVisible())
        co_return;
    if (result.allowed) {
        MessageBar::show(this, QStringLiteral("Habitación \"") + room.roomNumber + QStringLiteral("\" eliminada correctamente."),
                         MessageBar::Tone::Success);
    } else {
        showDeleteBlockedDialog(this, QStringLiteral("Habitación"),
                                result.message.value_or(QStringLiteral("No se puede eliminar la habitación.")));
    }
}
