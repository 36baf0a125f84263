#pragma once

#include "models/Reservation.h"
#include "models/Room.h"

#include <optional>

class QWidget;
class TaveloProvider;

// Where the front-desk screens open the reservation dialogs: each opens modal over the main
// window and returns at once; nobody waits for the result (changes arrive through the store).
namespace FrontDeskOpeners {

void createReservation(QWidget* from, TaveloProvider& store, const std::optional<Room>& room = std::nullopt);
void reservationDetail(QWidget* from, TaveloProvider& store, const Reservation& reservation);
void blockRoomDates(QWidget* from, TaveloProvider& store);

} // namespace FrontDeskOpeners
