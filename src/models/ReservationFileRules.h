#pragma once

#include "models/Reservation.h"
#include "models/Room.h"

#include <QList>
#include <QString>

// What the reservation file offers for a stay and how it writes its figures. Pure rules over the
// records, so the dialog keeps only the drawing and the store calls.
namespace ReservationFileRules {

// What the signed-in role may do in the file: charges, payments and receipts need `payments`;
// status changes, transfer, invoice, companions and vehicles need `reservations`.
struct Rights {
    bool payments = false;
    bool reservations = false;
};

enum class Action {
    Unblock,
    CancelPreReservation,
    ConfirmPreReservation,
    CheckIn,
    CheckOutWithBalance,
    CheckOut,
};

// A balance above one cent is open; at most one cent counts as settled.
bool isBalanceOpen(double balance);
// The status buttons of the right-hand group, in order ("Cerrar" comes after them always).
QList<Action> statusActions(const QString& status, double balance, const Rights& rights);
QString actionLabel(Action action);
// Only a stay that still holds or is about to hold its room moves.
bool transferOffered(const QString& status, const Rights& rights);
// A stay in the house or checked out, with something to bill.
bool invoiceOffered(const QString& status, double totalAmount, const Rights& rights);

// The stay's status as the desk reads it ("Confirmada", "En Casa (Huésped)"); an unknown key as is.
QString statusLabel(const QString& status);

// Rooms other than the stay's own that are available or being cleaned, in the list's order.
QList<Room> transferCandidates(const QList<Room>& rooms, const QString& currentRoomId);
// "Hab. 103 - Name (Type) · $60/noche (Disponible)", at the given nightly price.
// `perPerson`: the stay's plan prices each person, so the rate is a person's night.
QString transferEntry(const Room& room, double nightlyRate, bool perPerson = false);

// A field of a line, between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE: a name written
// right to left keeps its own direction without pulling its neighbours into it.
QString isolated(const QString& field);
// "Huésped: Name (phone) • Habitación 102", each field isolated.
QString guestLine(const Reservation& reservation);
// "2 Ad. " or "2 Ad. • 1 Niños".
QString occupants(int adults, int children);
// "$413.00 (Bs. 17552.50)" for the total and the amount paid.
QString amountWithBolivares(double usd, double rate);
// "$-5.00" when settled or overpaid; "$12.50 (Bs. 531.25)" while open.
QString balanceText(double balance, double rate);

} // namespace ReservationFileRules
