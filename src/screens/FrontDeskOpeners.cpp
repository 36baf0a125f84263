#include "screens/FrontDeskOpeners.h"

#include "screens/frontdesk/BlockRoomDatesDialog.h"
#include "screens/frontdesk/CreateReservationDialog.h"
#include "screens/frontdesk/ReservationDetailDialog.h"

namespace FrontDeskOpeners {

void createReservation(QWidget* from, TaveloProvider& store, const std::optional<Room>& room)
{
    CreateReservationDialog::open(store, from, room);
}

void reservationDetail(QWidget* from, TaveloProvider& store, const Reservation& reservation)
{
    ReservationDetailDialog::open(store, from, reservation);
}

void blockRoomDates(QWidget* from, TaveloProvider& store)
{
    BlockRoomDatesDialog::open(store, from);
}

} // namespace FrontDeskOpeners
