#include "screens/FrontDeskOpeners.h"

#include "screens/PlaceholderDialog.h"

#include <QWidget>

namespace {
void openStandIn(QWidget* from, const QString& title)
{
    auto* dialog = new PlaceholderDialog(title, from ? from->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
} // namespace

namespace FrontDeskOpeners {

void createReservation(QWidget* from, TaveloProvider& store, const std::optional<Room>& room)
{
    Q_UNUSED(store);
    Q_UNUSED(room);
    openStandIn(from, QStringLiteral("Nueva Reservación"));
}

void reservationDetail(QWidget* from, TaveloProvider& store, const Reservation& reservation)
{
    Q_UNUSED(store);
    openStandIn(from, reservation.reservationCode);
}

void blockRoomDates(QWidget* from, TaveloProvider& store)
{
    Q_UNUSED(store);
    openStandIn(from, QStringLiteral("Bloquear Fechas"));
}

} // namespace FrontDeskOpeners
