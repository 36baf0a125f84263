#pragma once

#include <array>

// The store's lists, as named by its listChanged() notification. A screen follows only the lists
// it shows: a write replaces the lists it touched and announces each once, then changed().
enum class StoreList {
    Rooms,
    RoomTypes,
    Guests,
    Reservations,
    Payments,
    Users,
    Staff,
    Services,
    Supplies,
    Products,
    JobPositions,
    RolePermissions,
    Seasons,
    Plans,
    RateTariffs,
    CashClosings,
    Backups,
    Property,
    Figures,
    DirectoryReservations,
    DirectoryGuests,
    Settings
};

// Every list, in the order a complete load announces them.
inline constexpr std::array<StoreList, 22> kAllStoreLists{
    StoreList::Rooms,        StoreList::RoomTypes,       StoreList::Guests,      StoreList::Reservations,
    StoreList::Payments,     StoreList::Users,           StoreList::Staff,       StoreList::Services,
    StoreList::Supplies,     StoreList::Products,        StoreList::JobPositions, StoreList::RolePermissions,
    StoreList::Seasons,      StoreList::Plans,           StoreList::RateTariffs, StoreList::CashClosings,
    StoreList::Backups,      StoreList::Property,        StoreList::Figures,     StoreList::DirectoryReservations,
    StoreList::DirectoryGuests, StoreList::Settings};
