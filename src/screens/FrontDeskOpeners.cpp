#include "screens/FrontDeskOpeners.h"

#include "screens/frontdesk/BlockRoomDatesDialog.h"
#include "screens/frontdesk/CreateReservationDialog.h"
#include "screens/frontdesk/ReservationDetailDialog.h"
#include "widgets/DialogHost.h"

namespace {
// Each action opens one dialog however often it is invoked (assistive technology can press a
// button past a modal dialog): the one already open is raised instead.
bool raisedOpenForm(QWidget* from)
{
    return DialogHost::raiseOpenForm(DialogHost::mainWindow(from));
}
} // namespace

namespace FrontDeskOpeners {

void createReservation(QWidget* from, TaveloProvider& store, const std::optional<Room>& room)
{
    if (raisedOpenForm(from))
        return;
    CreateReservationDialog::open(store, from, room);
}

void reservationDetail(QWidget* from, TaveloProvider& store, const Reservation& reservation)
{
    if (raisedOpenForm(from))
        return;
    ReservationDetailDialog::open(store, from, reservation);
}

void blockRoomDates(QWidget* from, TaveloProvider& store)
{
    if (raisedOpenForm(from))
        return;
    BlockRoomDatesDialog::open(store, from);
}

} // namespace FrontDeskOpeners
