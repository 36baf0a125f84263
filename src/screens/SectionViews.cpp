#include "screens/SectionPlaceholder.h"
#include "screens/Sections.h"
#include "screens/cashier/PaymentsScreen.h"
#include "screens/cashier/ReportsScreen.h"

// Section screens are plugged in here as they are built; until then a section shows a plain
// placeholder carrying its header title.
QWidget* Sections::createView(int index, TaveloProvider& provider, const std::function<void(int)>& navigate,
                              QWidget* parent)
{
    Q_UNUSED(navigate);
    switch (index) {
    case 5:
        return new PaymentsScreen(provider, parent);
    case 6:
        return new ReportsScreen(provider, parent);
    default:
        break;
    }
    return new SectionPlaceholder(at(index).headerTitle, parent);
}
