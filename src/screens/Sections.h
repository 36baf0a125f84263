#pragma once

#include "core/theme/Icons.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class AppServices;
class TaveloProvider;

// One entry of the main layout's sidebar.
struct SectionInfo {
    int index = 0;
    QString label;       // sidebar label
    QString group;       // sidebar heading
    QString permission;  // permission key that opens it
    QString headerTitle; // title in the header while it is shown
    Icons::Icon icon = Icons::Icon::Dashboard;
};

namespace Sections {

constexpr int kCount = 18;

// The 18 sections in index order.
const QList<SectionInfo>& all();
const SectionInfo& at(int index);

// The nine permission keys, in the order the layout asks for them.
const QStringList& permissionKeys();

// The section to fall back to: the first one allowed in the order 0, 1, 2, 3, 4, 5, 6, 7, 17
// (7 standing for every catalogue). -1 when nothing is allowed.
int firstAllowed(const std::function<bool(const QString& permission)>& allows);

// Whether the section shows the whole history (the rack, the reservations directory, the cash
// book, the reports): while a full load reads it, the section shows that it is loading instead.
bool needsHistory(int index);

// Builds the view of a section. `navigate` selects another section as a sidebar click does.
QWidget* createView(int index, TaveloProvider& provider, AppServices& services,
                    const std::function<void(int)>& navigate, QWidget* parent);

} // namespace Sections
