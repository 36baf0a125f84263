#pragma once

#include "screens/DatabaseErrorView.h"
#include "screens/LoginScreen.h"
#include "screens/MainLayout.h"
#include "screens/Sections.h"

#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// What the main layout shows, read as an accessibility tool reads it: its pages, the sidebar's
// entries and the section in the content area are found by their object names and by what is
// shown, not through the layout's own state.
namespace LayoutProbe {

inline QString pageName(MainLayout::Page page)
{
    switch (page) {
    case MainLayout::Page::Loader:
        return QStringLiteral("loaderView");
    case MainLayout::Page::Login:
        return QStringLiteral("loginScreen");
    case MainLayout::Page::Work:
        return QStringLiteral("workPage");
    case MainLayout::Page::DatabaseError:
        return QStringLiteral("databaseErrorView");
    }
    return QString();
}

// The page's widget while the layout's stack shows it; null otherwise. A page the stack does not
// show is hidden, and so is one on its way out.
template <typename T = QWidget> T* shownPage(const MainLayout* layout, MainLayout::Page page)
{
    if (!layout)
        return nullptr;
    for (T* widget : layout->findChildren<T*>(pageName(page), Qt::FindDirectChildrenOnly)) {
        if (!widget->isHidden())
            return widget;
    }
    return nullptr;
}

inline bool onPage(const MainLayout* layout, MainLayout::Page page)
{
    return shownPage(layout, page) != nullptr;
}

inline LoginScreen* loginScreen(const MainLayout* layout)
{
    return shownPage<LoginScreen>(layout, MainLayout::Page::Login);
}

inline DatabaseErrorView* databaseErrorView(const MainLayout* layout)
{
    return shownPage<DatabaseErrorView>(layout, MainLayout::Page::DatabaseError);
}

// The view in the content area of the shown working page; null when there is none. Right after a
// full load it may still be hidden for an event while the page comes back.
inline QWidget* sectionView(const MainLayout* layout)
{
    QWidget* work = shownPage(layout, MainLayout::Page::Work);
    QWidget* content = work ? work->findChild<QWidget*>(QStringLiteral("contentArea")) : nullptr;
    if (!content || !content->layout())
        return nullptr;
    for (int at = 0; at < content->layout()->count(); ++at) {
        if (QWidget* view = content->layout()->itemAt(at)->widget())
            return view;
    }
    return nullptr;
}

// The object names of the sections' screens, in section order.
inline const QStringList& sectionScreenNames()
{
    static const QStringList names{
        QStringLiteral("dashboardScreen"),   QStringLiteral("timelineScreen"), QStringLiteral("reservationsScreen"),
        QStringLiteral("roomsScreen"),       QStringLiteral("guestsScreen"),   QStringLiteral("paymentsScreen"),
        QStringLiteral("reportsScreen"),     QStringLiteral("seasonsScreen"),  QStringLiteral("plansScreen"),
        QStringLiteral("rateTariffsScreen"), QStringLiteral("productsScreen"), QStringLiteral("suppliesScreen"),
        QStringLiteral("servicesScreen"),    QStringLiteral("staffScreen"),    QStringLiteral("positionsScreen"),
        QStringLiteral("usersScreen"),       QStringLiteral("rolesScreen"),    QStringLiteral("settingsScreen"),
    };
    return names;
}

// Index of the section whose view is shown; -1 when none is (the notice shown to a role without
// any section included).
inline int shownSection(const MainLayout* layout)
{
    QWidget* view = sectionView(layout);
    if (!view)
        return -1;
    // A section waiting for the history names itself in its description ("<title>: ...").
    if (view->objectName() == QLatin1String("historyLoading")) {
        for (const SectionInfo& section : Sections::all()) {
            if (view->accessibleDescription().startsWith(section.headerTitle + u':'))
                return section.index;
        }
        return -1;
    }
    return int(sectionScreenNames().indexOf(view->objectName()));
}

// Index of the sidebar entry ("nav<index>") drawn as the selected one; -1 when no entry, or more
// than one, is.
inline int selectedIndex(const MainLayout* layout)
{
    QWidget* work = shownPage(layout, MainLayout::Page::Work);
    if (!work)
        return -1;
    int selected = -1;
    for (QPushButton* entry : work->findChildren<QPushButton*>()) {
        if (entry->isHidden() || !entry->property("nav").toBool() || !entry->property("selected").toBool())
            continue;
        if (selected >= 0)
            return -1;
        bool number = false;
        selected = entry->objectName().mid(3).toInt(&number);
        if (!entry->objectName().startsWith(QLatin1String("nav")) || !number)
            return -1;
    }
    return selected;
}

} // namespace LayoutProbe
