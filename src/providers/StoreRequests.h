#pragma once

#include "models/CompanionModel.h"
#include "models/FolioItem.h"
#include "models/Guest.h"
#include "models/PlanModel.h"
#include "models/RateTariffModel.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/SeasonModel.h"
#include "models/VehicleModel.h"
#include "providers/BookingRules.h"
#include "providers/DeleteValidationResult.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What the callers hand to the store's create operations. Fields are named so that call sites read
// like the forms they come from; defaults are the usual values.

struct NewGuest {
    QString firstName;
    QString lastName;
    QString documentType = QStringLiteral("V");
    QString documentNumber;
    QString email;
    QString phone;
    std::optional<QString> allergies;
    std::optional<QString> dietaryPreference;
    std::optional<QString> specialConditions;
    std::optional<QString> birthDate;
    bool isVip = false;
    QString nationality = QStringLiteral("Venezolana");
    std::optional<QString> notes;
};

struct NewReservation {
    Guest guest;
    // A guest entered with the booking: written in the same transaction as the stay, so a
    // refused stay leaves no guest behind (`guest` is then not used).
    std::optional<NewGuest> newGuest;
    Room room;
    QDateTime checkIn;
    QDateTime checkOut;
    int adults = 0;
    int children = 0;
    double roomRate = 0.0; // US dollars a night
    std::optional<QString> planId;
    std::optional<QString> planName;
    std::optional<QString> seasonId;
    std::optional<QString> seasonName;
    std::optional<QString> notes;
    double initialPayment = 0.0; // deposit in US dollars
    QString initialStatus = QStringLiteral("confirmed");
    QString origin = QStringLiteral("puerta");
    QString paymentMethod = QStringLiteral("USD Efectivo");
    std::optional<QString> paymentReceiptPath;
    std::optional<QString> reference;
};

// A booking from outside (the bot, the local API), written in one transaction: the guest, one
// stay per entry of `stays`, their folio lines, deposits and companions. The room of each stay is
// chosen inside the transaction, and each stay is priced there from the catalogue for the room
// chosen; a room that no tariff or base price prices above 0 is never booked.
struct BookingStay {
    std::optional<Room> room; // the room asked for: that room or none
    QList<Room> candidates;   // otherwise the first of these free on the nights, in this order
    // This stay's adults (BookingRules::placeParty); none: the booking's adults when it is the
    // only stay, else one.
    std::optional<int> adults;
    int children = 0;
    std::optional<QString> notes;
    double initialPayment = 0.0; // capped at the stay's total; with `party`, the deposits of the
                                 // stays are shared again over the stays written
};

struct NewBooking {
    std::optional<Guest> guest; // a guest already stored, or
    std::optional<NewGuest> newGuest;
    QDate checkIn;
    QDate checkOut;
    // The adults of the whole party; each stay carries its own part of it.
    int adults = 0;
    QList<BookingStay> stays;
    // The whole party of a booking that names its rooms (the bot, the local API): placed inside
    // the write over the rooms named that can be booked then (BookingRules::placeParty), each
    // stay priced for its part; when a room drops out and the party does not fit the others,
    // nothing is stored. None: each stay keeps its own count.
    std::optional<BookingRules::RoomParty> party;
    // Names asked for that no room has: told with the rooms the write leaves out.
    QStringList unknownRooms;
    std::optional<PlanModel> plan;
    std::optional<SeasonModel> season;
    QList<RoomType> roomTypes;
    QList<RateTariffModel> tariffs;
    QString initialStatus = QStringLiteral("pre_reservation");
    QString origin = QStringLiteral("puerta");
    QString paymentMethod = QStringLiteral("USD Efectivo");
    std::optional<QString> paymentReceiptPath;
    std::optional<QString> reference;
    // The k-th stay written gets the k-th entry; an empty entry stops the handing out.
    QList<std::optional<CompanionModel>> companions;
};

// What a booking from outside stored: its stays, in the order asked, and the rooms named that it
// left out (none has the name, taken or not bookable on the nights, or unpriced).
struct BookedStays {
    QList<Reservation> stays;
    QList<BookingRules::RoomLeftOut> leftOut;
};

// A payment as the cashier's dialog computed it.
struct PaymentEntry {
    QString reservationId;
    QString method;
    QString currency = QStringLiteral("USD");
    double amountOriginal = 0.0;
    double amountUsd = 0.0;
    double exchangeRate = 1.0;
    std::optional<QString> reference;
    std::optional<QString> notes;
};


struct NewRoom {
    QString roomNumber;
    QString name;
    QString roomTypeId;
    QString roomTypeName;
    int maxCapacity = 2;
    QString floor;
    std::optional<QString> description;
    QStringList images;
};

struct NewService {
    QString name;
    QString category;
    std::optional<QString> description;
    QString pricingType;
    double costUsd = 0.0;
    double priceUsd = 0.0;
};

struct NewProduct {
    QString sku;
    QString name;
    QString category;
    QString unitMeasure;
    double currentStock = 0.0;
    double minStock = 0.0;
    double maxStock = 0.0;
    double costUsd = 0.0;
    double priceUsd = 0.0;
};

struct NewSupply {
    QString code;
    QString name;
    QString category;
    QString unitMeasure;
    double currentStock = 0.0;
    double minStock = 0.0;
    double maxStock = 0.0;
    double unitCostUsd = 0.0;
    QString storageLocation;
};

struct NewStaff {
    QString firstName;
    QString lastName;
    QString docType = QStringLiteral("V");
    QString docNumber;
    QString roleTitle;
    QString phone;
    QString hireDate;
    QString salaryType;
    double salaryAmount = 0.0;
    std::optional<QString> photoPath;
};
