#include "screens/rooms/RoomFormDialog.h"

#include "core/platform/LogCategories.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/Clock.h"
#include "models/NumberText.h"
#include "models/ValueDomains.h"
#include "providers/CatalogueRules.h"
#include "providers/TaveloProvider.h"
#include "screens/FrontDeskUi.h"
#include "screens/rooms/PhotoView.h"
#include "screens/rooms/RoomPhotoPicker.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using namespace FrontDeskUi;

constexpr int kThumbSize = 84;
// No room of an inn sleeps more.
constexpr double kMaxCapacity = 50.0;
const char* const kDefaultFloor = "Planta Principal";

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

QString RoomFormDialog::capacityError(const QString& text)
{
    NumberText::Range range = NumberText::count(kMaxCapacity);
    range.minimum = ValueDomains::ofColumn(ValueDomains::Column::RoomMaxCapacity).minimum;
    const NumberText::Reading reading = NumberText::read(text, range);
    if (reading.ok())
        return QString();
    const std::optional<double> typed = NumberText::parse(text);
    if (typed && *typed < range.minimum)
        return QStringLiteral("Mín. 1 persona");
    return reading.message;
}

RoomFormDialog::RoomFormDialog(TaveloProvider& store, std::optional<Room> room, QWidget* parent,
                               RoomPhotoPicker::Chooser choosePhotos)
    : RecordFormDialog(parent), m_store(store), m_room(std::move(room)), m_choosePhotos(std::move(choosePhotos)),
      m_types(store.roomTypes())
{
    const bool edit = isEdit();
    setObjectName(edit ? QStringLiteral("editRoomDialog") : QStringLiteral("addRoomDialog"));
    setWindowTitle(edit ? QStringLiteral("Editar Habitación") : QStringLiteral("Nueva Habitación"));
    setMinimumWidth(600);

    if (!m_types.isEmpty()) {
        m_selectedType = m_types.first();
        if (edit) {
            for (const RoomType& type : std::as_const(m_types)) {
                if (type.id == m_room->roomTypeId)
                    m_selectedType = type;
            }
        }
    }
    if (edit)
        m_photos = m_room->images;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addLayout(buildTitleRow(edit));
    buildNameFields(layout);
    buildTypeField(layout);
    buildSizeFields(layout);
    layout->addWidget(buildPhotoCard());
    layout->addLayout(buildButtons(edit ? QStringLiteral("Guardar Cambios") : QStringLiteral("Guardar Habitación"),
                                   [this] { save(); }));

    refreshPhotos();
}

void RoomFormDialog::buildNameFields(QVBoxLayout* layout)
{
    const bool edit = isEdit();
    m_number = new QLineEdit(edit ? m_room->roomNumber : QString(), this);
    m_number->setObjectName(QStringLiteral("numberField"));
    m_name = new QLineEdit(edit ? m_room->name : QString(), this);
    m_name->setObjectName(QStringLiteral("nameField"));
    if (!edit) {
        m_number->setPlaceholderText(QStringLiteral("ej. 301"));
        m_name->setPlaceholderText(QStringLiteral("ej. Vista al Valle"));
    }
    auto* names = new QHBoxLayout;
    names->addWidget(fieldBlock(edit ? QStringLiteral("Número / Código") : QStringLiteral("Número"), m_number,
                                &m_numberError));
    names->addWidget(fieldBlock(QStringLiteral("Nombre / Identificador"), m_name, &m_nameError), 2);
    layout->addLayout(names);
}

// The room type chooser; with no types, a new room says it takes the default type.
void RoomFormDialog::buildTypeField(QVBoxLayout* layout)
{
    const bool edit = isEdit();
    if (!m_types.isEmpty()) {
        m_type = new QComboBox(this);
        m_type->setObjectName(QStringLiteral("typeField"));
        for (const RoomType& type : std::as_const(m_types)) {
            m_type->addItem(edit ? type.name + QStringLiteral(" (Cap. ") + QString::number(type.baseCapacity)
                                       + QLatin1Char('-') + QString::number(type.maxCapacity) + QLatin1Char(')')
                                 : type.name);
            if (m_selectedType && type.id == m_selectedType->id)
                m_type->setCurrentIndex(m_type->count() - 1);
        }
        connect(m_type, &QComboBox::activated, this, &RoomFormDialog::chooseType);
        layout->addWidget(fieldBlock(QStringLiteral("Tipo de Habitación"), m_type, nullptr));
    } else if (!edit) {
        auto* fixed = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(Icons::pixmap(Icons::Icon::Bed, muted(this), 18, devicePixelRatioF()));
        fixed->addWidget(icon);
        auto* label = text(QStringLiteral("Tipo: Estándar (Por Defecto)"), this);
        label->setObjectName(QStringLiteral("defaultTypeLine"));
        fixed->addWidget(label, 1);
        layout->addLayout(fixed);
    }
}

// Capacity, floor and description.
void RoomFormDialog::buildSizeFields(QVBoxLayout* layout)
{
    const bool edit = isEdit();
    QString capacity = QStringLiteral("2");
    if (edit)
        capacity = QString::number(m_room->maxCapacity);
    else if (m_selectedType)
        capacity = QString::number(m_selectedType->maxCapacity);
    m_capacity = new QLineEdit(capacity, this);
    m_capacity->setObjectName(QStringLiteral("capacityField"));
    m_capacity->setPlaceholderText(edit ? QStringLiteral("Número de personas") : QStringLiteral("Número de huéspedes"));
    m_capacity->setInputMethodHints(Qt::ImhDigitsOnly);
    m_capacity->addAction(Icons::icon(Icons::Icon::Group, muted(this)), QLineEdit::LeadingPosition);
    m_floor = new QLineEdit(edit ? m_room->floor : QString::fromUtf8(kDefaultFloor), this);
    m_floor->setObjectName(QStringLiteral("floorField"));
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(fieldBlock(QStringLiteral("Capacidad Máxima"), m_capacity, &m_capacityError));
    sizes->addWidget(fieldBlock(QStringLiteral("Ubicación / Piso"), m_floor, nullptr));
    layout->addLayout(sizes);

    m_description = new QPlainTextEdit(edit ? m_room->description.value_or(QString()) : QString(), this);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("ej. Cama King, aire acondicionado, balcón vista al mar..."));
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 24);
    layout->addWidget(fieldBlock(QStringLiteral("Descripción / Características (Opcional)"), m_description, nullptr));
}

// The photo card: heading with the count, the upload button and a strip of thumbnails.
QWidget* RoomFormDialog::buildPhotoCard()
{
    auto* photos = card(this);
    auto* photosLayout = new QVBoxLayout(photos);
    photosLayout->setContentsMargins(14, 12, 14, 12);
    auto* photoHeader = new QHBoxLayout;
    m_photoHeading = text(QString(), photos, {}, 13, true);
    m_photoHeading->setObjectName(QStringLiteral("photoHeading"));
    photoHeader->addWidget(m_photoHeading, 1);
    m_upload = outlinedButton(QStringLiteral("Subir Fotos"), Icons::Icon::AddPhoto, photos);
    m_upload->setObjectName(QStringLiteral("uploadPhotosButton"));
    connect(m_upload, &QPushButton::clicked, this, [this] { pickPhotos(); });
    photoHeader->addWidget(m_upload);
    photosLayout->addLayout(photoHeader);
    auto* scroll = new QScrollArea(photos);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kThumbSize + 20);
    m_photoArea = new QWidget(scroll);
    m_photoLayout = new QHBoxLayout(m_photoArea);
    m_photoLayout->setContentsMargins(0, 0, 0, 0);
    m_photoLayout->setSpacing(8);
    scroll->setWidget(m_photoArea);
    photosLayout->addWidget(scroll);
    return photos;
}

void RoomFormDialog::openAdd(QWidget* from, TaveloProvider& store, RoomPhotoPicker::Chooser choosePhotos)
{
    if (DialogHost::raiseOpenForm(from ? from->window() : nullptr))
        return;
    auto* dialog = new RoomFormDialog(store, std::nullopt, (from ? from->window() : nullptr), std::move(choosePhotos));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void RoomFormDialog::openEdit(QWidget* from, TaveloProvider& store, const Room& room,
                              RoomPhotoPicker::Chooser choosePhotos)
{
    if (DialogHost::raiseOpenForm(from ? from->window() : nullptr))
        return;
    auto* dialog = new RoomFormDialog(store, room, (from ? from->window() : nullptr), std::move(choosePhotos));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void RoomFormDialog::chooseType(int index)
{
    if (index < 0 || index >= m_types.size())
        return;
    m_selectedType = m_types.at(index);
    m_capacity->setText(QString::number(m_selectedType->maxCapacity));
}

void RoomFormDialog::refreshPhotos()
{
    m_photoHeading->setText(QStringLiteral("Fotos de la Habitación (") + QString::number(m_photos.size())
                            + QLatin1Char(')'));
    while (QLayoutItem* item = m_photoLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (m_photos.isEmpty()) {
        auto* hint = subtitle(QStringLiteral("Puedes subir una o varias fotos. Se usarán en PDF de cotizaciones y el "
                                             "bot de WhatsApp podrá enviarlas."),
                              m_photoArea, 12);
        hint->setObjectName(QStringLiteral("photoHint"));
        m_photoLayout->addWidget(hint, 1);
        return;
    }
    for (int i = 0; i < m_photos.size(); ++i) {
        auto* holder = new QWidget(m_photoArea);
        holder->setObjectName(QStringLiteral("photoThumb"));
        holder->setFixedSize(kThumbSize, kThumbSize);
        auto* view = new PhotoView(m_photos.at(i), PhotoView::Mode::Crop, QSize(kThumbSize, kThumbSize), holder);
        view->setGeometry(0, 0, kThumbSize, kThumbSize);
        auto* remove = new QPushButton(Icons::icon(Icons::Icon::Close, Qt::white), QString(), holder);
        remove->setObjectName(QStringLiteral("removePhoto"));
        remove->setAccessibleName(QStringLiteral("Quitar foto ") + QString::number(i + 1));
        remove->setToolTip(remove->accessibleName());
        remove->setFixedSize(20, 20);
        remove->setIconSize(QSize(12, 12));
        remove->setStyleSheet(ShellPalette::sheet(QStringLiteral("QPushButton { background-color: @scrim/170; "
                                                                 "border: none; border-radius: 10px; padding: 0; }")));
        remove->move(kThumbSize - 24, 4);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_photos.size()) {
                m_photos.removeAt(i);
                refreshPhotos();
            }
        });
        m_photoLayout->addWidget(holder);
    }
    m_photoLayout->addStretch(1);
}

bool RoomFormDialog::validate()
{
    const auto show = [](QLabel* label, const QString& message) {
        label->setText(message);
        label->setVisible(!message.isEmpty());
        return message.isEmpty();
    };
    const QString required = QStringLiteral("Requerido");
    QString numberProblem = m_number->text().trimmed().isEmpty() ? required : QString();
    if (numberProblem.isEmpty()) {
        const QString ownId = m_room ? m_room->id : QString();
        if (const Room* existing = CatalogueRules::roomWithNumber(m_store.rooms(), m_number->text(), ownId))
            numberProblem = CatalogueRules::duplicateRoomMessage(*existing);
    }
    bool ok = show(m_numberError, numberProblem);
    ok = show(m_nameError, m_name->text().trimmed().isEmpty() ? required : QString()) && ok;
    ok = show(m_capacityError, capacityError(m_capacity->text())) && ok;
    return ok;
}

QCoro::Task<void> RoomFormDialog::pickPhotos()
{
    if (m_busy)
        co_return;
    QPointer<RoomFormDialog> self(this);
    const QStringList added = co_await RoomPhotoPicker::pickRoomImages(this, m_choosePhotos);
    if (!self || added.isEmpty())
        co_return;
    m_photos << added;
    refreshPhotos();
}

QCoro::Task<void> RoomFormDialog::save()
{
    if (m_busy || !validate())
        co_return;
    m_busy = true;
    BusyGuard guard{m_saveButton, m_cancelButton, m_upload};
    const QString description = m_description->toPlainText().trimmed();
    TypedRoom typed;
    typed.number = m_number->text().trimmed();
    typed.name = m_name->text().trimmed();
    typed.floor = m_floor->text().trimmed();
    typed.capacity = NumberText::parseInt(m_capacity->text());
    typed.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    if (isEdit())
        co_await saveChanges(typed);
    else
        co_await saveNew(typed);
}

QCoro::Task<void> RoomFormDialog::saveNew(TypedRoom typed)
{
    QPointer<RoomFormDialog> self(this);
    QPointer<QWidget> window(parentWidget());
    NewRoom room;
    room.roomNumber = typed.number;
    room.name = typed.name;
    if (m_selectedType) {
        room.roomTypeId = m_selectedType->id;
        room.roomTypeName = m_selectedType->name;
    } else if (!m_store.roomTypes().isEmpty()) {
        room.roomTypeId = m_store.roomTypes().first().id;
        room.roomTypeName = m_store.roomTypes().first().name;
    } else {
        room.roomTypeId = QStringLiteral("rt_estandar");
        room.roomTypeName = QStringLiteral("Estándar");
    }
    room.maxCapacity = typed.capacity.value_or(2);
    room.floor = typed.floor.isEmpty() ? QString::fromUtf8(kDefaultFloor) : typed.floor;
    room.description = typed.description;
    room.images = m_photos;
    QString failure;
    try {
        co_await m_store.addRoom(room);
    } catch (const std::exception& error) {
        failure = errorText(error);
        qCWarning(lcUi()).noquote() << QStringLiteral("Error al agregar habitación: ") + failure;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        MessageBar::showOnDialog(this, QStringLiteral("Error al crear habitación: ") + failure, MessageBar::Tone::Error);
        co_return;
    }
    if (!isVisible())
        co_return;
    accept();
    if (window) {
        MessageBar::show(window,
                         QStringLiteral("Habitación \"") + typed.number + QStringLiteral("\" creada con éxito."),
                         MessageBar::Tone::Success);
    }
}

QCoro::Task<void> RoomFormDialog::saveChanges(TypedRoom typed)
{
    QPointer<RoomFormDialog> self(this);
    QPointer<QWidget> window(parentWidget());
    Room room = *m_room;
    room.roomNumber = typed.number;
    room.name = typed.name;
    if (m_selectedType) {
        room.roomTypeId = m_selectedType->id;
        room.roomTypeName = m_selectedType->name;
    }
    room.pricePerNight = 0.0;
    room.maxCapacity = typed.capacity.value_or(room.maxCapacity);
    if (!typed.floor.isEmpty())
        room.floor = typed.floor;
    room.description = typed.description;
    room.images = m_photos;
    room.updatedAt = Clock::nowIso();
    room.isSynced = 0;
    QString failure;
    try {
        co_await m_store.updateRoom(room);
    } catch (const std::exception& error) {
        failure = errorText(error);
        qCWarning(lcUi()).noquote() << QStringLiteral("Error al actualizar habitación: ") + failure;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        MessageBar::showOnDialog(this, QStringLiteral("Error al actualizar: ") + failure, MessageBar::Tone::Error);
        co_return;
    }
    if (!isVisible())
        co_return;
    accept();
    if (window)
        MessageBar::show(window, QStringLiteral("Habitación \"") + typed.number + QStringLiteral("\" actualizada."),
                         MessageBar::Tone::Success);
}
