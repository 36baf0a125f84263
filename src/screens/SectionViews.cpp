#include "screens/DashboardScreen.h"
#include "screens/GuestsScreen.h"
#include "screens/ReservationsScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SectionPlaceholder.h"
#include "screens/Sections.h"

// Section screens are plugged in here as they are built; until then a section shows a plain
// placeholder carrying its header title.
QWidget* Sections::createView(int index, TaveloProvider& provider, const std::function<void(int)>& navigate,
                              QWidget* parent)
{
    switch (index) {
    case 0:
        return new DashboardScreen(provider, navigate, parent);
    case 2:
        return new ReservationsScreen(provider, parent);
    case 3:
        return new RoomsScreen(provider, parent);
    case 4:
        return new GuestsScreen(provider, parent);
    default:
        return new SectionPlaceholder(at(index).headerTitle, parent);
    }
}
