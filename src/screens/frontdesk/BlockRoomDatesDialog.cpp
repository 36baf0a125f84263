#include "screens/frontdesk/BlockRoomDatesDialog.h"

#include "core/theme/Icons.h"
#include "models/CalendarDays.h"
#include "models/Clock.h"
#include "providers/TaveloProvider.h"
#include "widgets/BusyGuard.h"
#include "widgets/FormKeys.h"
#include "widgets/DatePickerField.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    field->setAccessibleName(QString(caption).remove(u'*').trimmed());
    return box;
}

} // namespace

BlockRoomDatesDialog::BlockRoomDatesDialog(TaveloProvider& provider, std::optional<Room> room,
                                           std::optional<QDate> start, QWidget* parent)
    : QDialog(parent), m_provider(provider)
{
    setObjectName(QStringLiteral("blockRoomDatesDialog"));
    setWindowTitle(QStringLiteral("Bloquear Habitación por Rango de Fechas"));
    const QDate today = Clock::today();
    m_start = start && start->isValid() ? *start : today;
    m_end = m_start.addDays(2);
    if (room)
        m_roomId = room->id;
    else if (!provider.rooms().isEmpty())
        m_roomId = provider.rooms().first().id;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(22, 18, 22, 18);
    root->setSpacing(12);
    addHeading(root);
    addRoomAndDates(root);
    addReasonAndErrors(root);
    root->addLayout(buildButtons());

    syncRooms();
    syncDates();
    connect(m_startField, &QDateEdit::dateChanged, this, &BlockRoomDatesDialog::onStartPicked);
    connect(m_endField, &QDateEdit::dateChanged, this, &BlockRoomDatesDialog::onEndPicked);
    connect(&provider, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Rooms)
            syncRooms();
    });
    resize(560, sizeHint().height());
}

// The title and what a block means.
void BlockRoomDatesDialog::addHeading(QVBoxLayout* root)
{
    auto* title = new QLabel(QStringLiteral("Bloquear Habitación por Rango de Fechas"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    title->setWordWrap(true);
    root->addWidget(title);
    auto* note = new QLabel(
        QStringLiteral("La habitación no podrá ser ofrecida por el Bot IA ni reservada en las fechas seleccionadas."),
        this);
    note->setWordWrap(true);
    root->addWidget(note);
}

// The room, the two dates and the length of the block.
void BlockRoomDatesDialog::addRoomAndDates(QVBoxLayout* root)
{
    m_roomCombo = new QComboBox(this);
    m_roomCombo->setObjectName(QStringLiteral("roomCombo"));
    root->addWidget(captioned(QStringLiteral("Habitación a Bloquear"), m_roomCombo, this));
    connect(m_roomCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_roomId = m_roomCombo->itemData(index).toString();
    });

    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    m_startField = new DatePickerField(this);
    m_startField->setObjectName(QStringLiteral("startField"));
    dates->addWidget(captioned(QStringLiteral("Desde (Inicio Bloqueo)"), m_startField, this), 1);
    m_endField = new DatePickerField(this);
    m_endField->setObjectName(QStringLiteral("endField"));
    dates->addWidget(captioned(QStringLiteral("Hasta (Fin Bloqueo)"), m_endField, this), 1);
    root->addLayout(dates);
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("durationLabel"));
    root->addWidget(m_duration);
}

// The required reason with its error line, and the line for a failed save.
void BlockRoomDatesDialog::addReasonAndErrors(QVBoxLayout* root)
{
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setTabChangesFocus(true);
    m_reason->setPlaceholderText(
        QStringLiteral("Ej. Mantenimiento preventivo de A/A, pintura de baño, uso familiar de propietarios..."));
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    m_reason->setFixedHeight(line * 3 + 2 * m_reason->frameWidth() + 12);
    root->addWidget(captioned(QStringLiteral("Motivo / Observación del Bloqueo *"), m_reason, this));
    m_reasonError = new QLabel(this);
    m_reasonError->setObjectName(QStringLiteral("reasonError"));
    m_reasonError->setProperty("tone", QStringLiteral("error"));
    m_reasonError->setStyleSheet(QStringLiteral("font-size: 12px;"));
    m_reasonError->hide();
    root->addWidget(m_reasonError);
    connect(m_reason, &QPlainTextEdit::textChanged, m_reasonError, &QWidget::hide);

    m_saveError = new QLabel(this);
    m_saveError->setObjectName(QStringLiteral("saveError"));
    m_saveError->setWordWrap(true);
    m_saveError->setTextFormat(Qt::PlainText);
    m_saveError->setProperty("tone", QStringLiteral("error"));
    m_saveError->hide();
    root->addWidget(m_saveError);
}

QHBoxLayout* BlockRoomDatesDialog::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(Icons::icon(Icons::Icon::Lock, Qt::white), QStringLiteral("Bloquear Fechas"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setProperty("variant", QStringLiteral("danger"));
    m_save->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 8px 14px; }"));
    buttons->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    FormKeys::install(this, m_save);
    return buttons;
}

BlockRoomDatesDialog* BlockRoomDatesDialog::open(TaveloProvider& provider, QWidget* from, std::optional<Room> room,
                                                 std::optional<QDate> start)
{
    auto* dialog = new BlockRoomDatesDialog(provider, std::move(room), start, DialogHost::mainWindow(from));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

std::optional<Room> BlockRoomDatesDialog::selectedRoom() const
{
    if (m_roomId) {
        for (const Room& room : m_provider.rooms()) {
            if (room.id == *m_roomId)
                return room;
        }
    }
    return std::nullopt;
}

void BlockRoomDatesDialog::syncRooms()
{
    const QSignalBlocker blocker(m_roomCombo);
    m_roomCombo->clear();
    for (const Room& room : m_provider.rooms())
        m_roomCombo->addItem(QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" - ") + room.name +
                                 QStringLiteral(" (") + room.roomTypeName + QLatin1Char(')'),
                             room.id);
    const int index = m_roomId ? m_roomCombo->findData(*m_roomId) : -1;
    if (index >= 0) {
        m_roomCombo->setCurrentIndex(index);
    } else if (m_roomCombo->count() > 0) {
        m_roomCombo->setCurrentIndex(0);
        m_roomId = m_roomCombo->itemData(0).toString();
    } else {
        m_roomId.reset();
    }
}

void BlockRoomDatesDialog::syncDates()
{
    const QDate today = Clock::today();
    // A rack cell far back in time opens the pickers on its own day.
    const QDate first = std::min(today.addDays(-30), m_start);
    const QDate last = std::max(today.addDays(730), m_end);
    const QSignalBlocker blockStart(m_startField);
    const QSignalBlocker blockEnd(m_endField);
    m_startField->setRange(first, last);
    m_startField->setOpeningDate(m_start);
    m_endField->setRange(first, last);
    m_endField->setOpeningDate(m_end);
    const int days = CalendarDays::nights(m_start, m_end);
    m_duration->setText(QStringLiteral("Duración del bloqueo: ") + QString::number(days) +
                        QStringLiteral(" día(s) / noche(s)"));
}

void BlockRoomDatesDialog::onStartPicked(const QDate& date)
{
    if (!date.isValid())
        return;
    m_start = date;
    if (m_end <= m_start)
        m_end = m_start.addDays(1);
    syncDates();
}

void BlockRoomDatesDialog::onEndPicked(const QDate& date)
{
    if (!date.isValid())
        return;
    m_end = date > m_start ? date : m_start.addDays(1);
    syncDates();
}

QCoro::Task<void> BlockRoomDatesDialog::save()
{
    if (BusyGuard::isBusy(m_save))
        co_return;
    m_saveError->hide();
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        m_reasonError->setText(QStringLiteral("Por favor ingresa el motivo u observación del bloqueo"));
        m_reasonError->show();
        co_return;
    }
    const std::optional<Room> room = selectedRoom();
    if (!room)
        co_return;

    BusyGuard guard{m_save, m_cancel};
    m_save->setIcon(Icons::icon(Icons::Icon::Hourglass, Qt::white));
    QPointer<BlockRoomDatesDialog> self(this);
    TaveloProvider& provider = m_provider;
    const QDate start = m_start;
    const QDate end = m_end;
    try {
        auto blocking = provider.createRoomBlock(*room, QDateTime(start, QTime(0, 0)), QDateTime(end, QTime(0, 0)),
                                                 reason);
        co_await std::move(blocking);
        if (!self || !self->isVisible())
            co_return;
        QWidget* host = DialogHost::mainWindow(this);
        accept();
        MessageBar::show(host,
                         QStringLiteral("Habitación ") + room->roomNumber + QStringLiteral(" bloqueada del ") +
                             CalendarDays::stored(start) + QStringLiteral(" al ") + CalendarDays::stored(end) +
                             QLatin1Char('.'),
                         MessageBar::Tone::Error, 4000);
    } catch (const std::exception& error) {
        if (self && self->isVisible()) {
            m_saveError->setText(QString::fromUtf8(error.what()));
            m_saveError->show();
        }
    }
    if (self)
        m_save->setIcon(Icons::icon(Icons::Icon::Lock, Qt::white));
}
