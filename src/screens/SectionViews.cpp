#include "screens/AppServices.h"
#include "screens/DashboardScreen.h"
#include "screens/GuestsScreen.h"
#include "screens/ReservationsScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SectionPlaceholder.h"
#include "screens/Sections.h"
#include "screens/cashier/PaymentsScreen.h"
#include "screens/cashier/ReportsScreen.h"
#include "screens/frontdesk/TimelineScreen.h"
#include "screens/masters/PlansScreen.h"
#include "screens/masters/PositionsScreen.h"
#include "screens/masters/ProductsScreen.h"
#include "screens/masters/RateTariffsScreen.h"
#include "screens/masters/RolesPermissionsScreen.h"
#include "screens/masters/SeasonsScreen.h"
#include "screens/masters/ServicesScreen.h"
#include "screens/masters/StaffScreen.h"
#include "screens/masters/SuppliesScreen.h"
#include "screens/masters/UsersScreen.h"
#include "screens/settings/SettingsScreen.h"

// Section screens are plugged in here as they are built; until then a section shows a plain
// placeholder carrying its header title.
QWidget* Sections::createView(int index, TaveloProvider& provider, AppServices& services,
                              const std::function<void(int)>& navigate, QWidget* parent)
{
    switch (index) {
    case 0:
        return new DashboardScreen(provider, navigate, parent);
    case 1:
        return new TimelineScreen(provider, parent);
    case 2:
        return new ReservationsScreen(provider, parent);
    case 3:
        return new RoomsScreen(provider, parent);
    case 4:
        return new GuestsScreen(provider, parent);
    case 5:
        return new PaymentsScreen(provider, parent);
    case 6:
        return new ReportsScreen(provider, parent);
    case 7:
        return new SeasonsScreen(provider, parent);
    case 8:
        return new PlansScreen(provider, parent);
    case 9:
        return new RateTariffsScreen(provider, parent);
    case 10:
        return new ProductsScreen(provider, parent);
    case 11:
        return new SuppliesScreen(provider, parent);
    case 12:
        return new ServicesScreen(provider, parent);
    case 13:
        return new StaffScreen(provider, parent);
    case 14:
        return new PositionsScreen(provider, parent);
    case 15:
        return new UsersScreen(provider, parent);
    case 16:
        return new RolesPermissionsScreen(provider, parent);
    case 17:
        return new SettingsScreen(provider, services.updates(), services.bot(), parent);
    default:
        break;
    }
    return new SectionPlaceholder(at(index).headerTitle, parent);
}
