#include "screens/SectionPlaceholder.h"
#include "screens/Sections.h"
#include "screens/settings/SettingsScreen.h"

// Section screens are plugged in here as they are built; until then a section shows a plain
// placeholder carrying its header title.
QWidget* Sections::createView(int index, TaveloProvider& provider, const std::function<void(int)>& navigate,
                              QWidget* parent)
{
    Q_UNUSED(navigate);
    switch (index) {
    case 17:
        return new SettingsScreen(provider, parent);
    default:
        return new SectionPlaceholder(at(index).headerTitle, parent);
    }
}
