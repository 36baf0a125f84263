#include "screens/frontdesk/RoomTransferDialog.h"

#include "models/CalendarDays.h"
#include "models/ReservationFileRules.h"
#include "providers/BookingRules.h"
#include "providers/StayOverlap.h"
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

namespace {

// The rooms no other stay or block holds on the nights of this one (a stay that holds no room,
// cancelled or checked out, may go to any).
QList<Room> freeForStay(const TaveloProvider& store, const Reservation& stay)
{
    if (!StayOverlap::holdsRoom(stay))
        return store.rooms();
    const QSet<QString> held =
        BookingRules::heldRooms(store.reservations(), CalendarDays::fromStored(stay.checkInDate),
                                CalendarDays::fromStored(stay.checkOutDate), stay.id);
    QList<Room> free;
    for (const Room& room : store.rooms()) {
        if (!held.contains(room.id))
            free << room;
    }
    return free;
}

} // namespace

RoomTransferDialog::RoomTransferDialog(Reservation reservation, TaveloProvider& store, QWidget* parent)
    : QDialog(parent), m_reservation(std::move(reservation)), m_store(store),
      m_candidates(ReservationFileRules::transferCandidates(freeForStay(store, m_reservation), m_reservation.roomId))
{
    setObjectName(QStringLiteral("roomTransferDialog"));
    setWindowTitle(QStringLiteral("Transferir Ocupación & Cuenta"));
    setModal(true);
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addLayout(FrontDeskForm::header(this, QStringLiteral("Transferir Ocupación & Cuenta"),
                                            QStringLiteral("Cambio de habitación con transferencia íntegra del folio")));
    auto* current = new QLabel(QStringLiteral("Habitación Actual: Hab. ") + m_reservation.roomNumber, this);
    current->setObjectName(QStringLiteral("currentRoomLabel"));
    layout->addWidget(current);

    m_room = new QComboBox(this);
    m_room->setObjectName(QStringLiteral("roomField"));
    m_room->setPlaceholderText(QStringLiteral("Seleccione una habitación disponible"));
    // The price the stay would pay there: its plan and season in the tariff matrix, else the base;
    // a plan priced per person says so.
    const PlanModel* plan = nullptr;
    for (const PlanModel& candidate : store.catalogues().plans()) {
        if (m_reservation.planId && candidate.id == *m_reservation.planId)
            plan = &candidate;
    }
    const bool perPerson = BookingRules::perPerson(plan);
    for (const Room& room : std::as_const(m_candidates)) {
        const double rate = BookingRules::nightlyRate(room, store.roomTypes(), store.catalogues().rateTariffs(),
                                                      m_reservation.planId, m_reservation.seasonId);
        m_room->addItem(ReservationFileRules::transferEntry(room, rate, perPerson), room.id);
    }
    m_room->setCurrentIndex(-1);
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Seleccionar Nueva Habitación"), m_room));

    m_reason = new QLineEdit(QStringLiteral("Solicitud del huésped"), this);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Motivo del Cambio de Habitación"), m_reason));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm = new QPushButton(QStringLiteral("Confirmar Transferencia"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setProperty("variant", QStringLiteral("filled"));
    m_confirm->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_room, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_confirm->setEnabled(index >= 0 && !m_busy); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    FormKeys::install(this, m_confirm);
}

QCoro::Task<void> RoomTransferDialog::confirm()
{
    const int index = m_room->currentIndex();
    if (m_busy || index < 0)
        co_return;
    const Room target = m_candidates.at(index);
    m_busy = true;
    BusyGuard guard{m_confirm, m_cancel};
    QPointer<RoomTransferDialog> self(this);
    bool moved = false;
    try {
        auto task = m_store.transferReservationRoom(target.id, m_reason->text().trimmed(), m_reservation.id);
        moved = co_await std::move(task);
    } catch (const std::exception& error) {
        if (self)
            MessageBar::showOnDialog(this, QStringLiteral("No se pudo transferir: ") + QString::fromUtf8(error.what()),
                             MessageBar::Tone::Error);
    }
    if (!self || !self->isVisible())
        co_return;
    m_newRoomNumber = target.roomNumber;
    done(moved ? QDialog::Accepted : QDialog::Rejected);
}
