#include "screens/SectionPlaceholder.h"
#include "screens/Sections.h"
#include "screens/frontdesk/TimelineScreen.h"

// Section screens are plugged in here as they are built; until then a section shows a plain
// placeholder carrying its header title.
QWidget* Sections::createView(int index, TaveloProvider& provider, const std::function<void(int)>& navigate,
                              QWidget* parent)
{
    Q_UNUSED(navigate);
    switch (index) {
    case 1:
        return new TimelineScreen(provider, parent);
    default:
        break;
    }
    return new SectionPlaceholder(at(index).headerTitle, parent);
}
