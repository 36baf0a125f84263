#include "core/database/AppDatabase.h"
#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "frontdesk/FrontDeskFixture.h"
#include "models/Uuid.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "screens/LoginScreen.h"
#include "screens/MainLayout.h"
#include "screens/MainWindow.h"
#include "screens/Sections.h"
#include "screens/frontdesk/CreateReservationDialog.h"
#include "screens/rooms/RoomFormDialog.h"
#include "screens/settings/AppearanceTab.h"
#include "support/FocusStops.h"
#include "support/LayoutProbe.h"
#include "support/TestAppServices.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using FrontDesk::quietHooks;

// The real window on a fresh data folder, signed in as `role`.
class Shell {
public:
    explicit Shell(const QString& role = QStringLiteral("admin"))
    {
        syncAwait(testDatabase().saveMultipleSettings({
            {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
            {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
            {QStringLiteral("backup_on_logout"), QStringLiteral("0")},
        }));
        MainWindow::Options options;
        options.timings = StartupGate::Timings{0, 0, 0, 560};
        options.hooks = quietHooks();
        window = std::make_unique<MainWindow>(services, options);
        window->resize(1280, 800);
        window->show();
        QTRY_VERIFY(onPage(MainLayout::Page::Login));
        if (!role.isEmpty())
            signIn(role);
    }

    void signIn(const QString& role)
    {
        for (const UserModel& user : provider().session().users()) {
            if (user.role == role) {
                provider().session().loginAs(user);
                break;
            }
        }
        QTRY_VERIFY(onPage(MainLayout::Page::Work));
    }

    MainLayout* layout() const { return window->mainLayout(); }
    TaveloProvider& provider() const { return window->provider(); }
    bool onPage(MainLayout::Page page) const { return LayoutProbe::onPage(layout(), page); }
    template <typename T = QWidget> T* find(const QString& name) const { return window->findChild<T*>(name); }

    TestAppData data;
    // Before the window, which they outlive.
    AppServices services{testDatabase(), offlineAppOptions()};
    std::unique_ptr<MainWindow> window;
};

// What a screen reader or switch user does: the control's own action through the accessibility
// interface, which a modal dialog does not hold back.
void accessibleAction(QWidget* widget, const QString& action)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(face);
    QVERIFY(face->actionInterface());
    QVERIFY2(face->actionInterface()->actionNames().contains(action), qPrintable(action));
    face->actionInterface()->doAction(action);
}

QMessageBox* question(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->objectName() == name)
            return box;
    }
    return nullptr;
}

QVariantMap row(const QString& sql, const QVariantList& binds)
{
    const QList<QVariantMap> rows =
        syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::select(db, sql, binds); }));
    return rows.value(0);
}

int visibleDialogs(const QString& name)
{
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        count += qobject_cast<QDialog*>(top) && top->isVisible() && top->objectName() == name ? 1 : 0;
    return count;
}

QString roomStatus(const QString& roomId)
{
    return row(QStringLiteral("SELECT status FROM rooms WHERE id = ?"), {roomId})
        .value(QStringLiteral("status"))
        .toString();
}

} // namespace

class SessionAndKeyboardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signOutClosesTheDialogsAskingForTypedData();
    void signedOutSessionWritesNothing();
    void sidebarEntryPastADialogClosesItFirst();
    void sidebarByKeyboard();
    void keyboardStaysInTheSection();
    void enterScrollsToTheField();
    void editActionOpensOneDialog();
    void checkableControlsFollowTheirState_data();
    void checkableControlsFollowTheirState();
    void roleWithoutSectionsIsTold();
    void everyStopOfEverySectionIsNamed();
    void everyStopOfTheLoginIsNamed();
};

void SessionAndKeyboardTest::signOutClosesTheDialogsAskingForTypedData()
{
    Shell shell;
    RoomFormDialog::openEdit(shell.window.get(), shell.provider(), shell.provider().rooms().first());
    QPointer<QDialog> room = shell.find<QDialog>(QStringLiteral("editRoomDialog"));
    QPointer<CreateReservationDialog> booking = CreateReservationDialog::open(shell.provider(), shell.window.get());
    QVERIFY(booking && room);
    QVERIFY(booking->isVisible());
    booking->findChild<QLineEdit*>(QStringLiteral("firstName"))->setText(QStringLiteral("Ana"));

    // Pressed past the modal dialogs: the typed guest is asked for; staying keeps everything.
    auto* logout = shell.find<QToolButton>(QStringLiteral("logoutButton"));
    accessibleAction(logout, QAccessibleActionInterface::pressAction());
    QMessageBox* ask = nullptr;
    QTRY_VERIFY((ask = question(QStringLiteral("sessionDialogsConfirm"))));
    QVERIFY(ask->text().contains(booking->windowTitle()));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("stayButton")), Qt::LeftButton);
    QTRY_VERIFY(!question(QStringLiteral("sessionDialogsConfirm")));
    TestWaits::drainStartedWork();
    QVERIFY(shell.onPage(MainLayout::Page::Work));
    QVERIFY(shell.provider().session().currentUser());
    QVERIFY(booking && booking->isVisible());
    QVERIFY(room && room->isVisible());

    // Discarding closes every dialog of the session, then signs out.
    accessibleAction(logout, QAccessibleActionInterface::pressAction());
    QTRY_VERIFY((ask = question(QStringLiteral("sessionDialogsConfirm"))));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("proceedButton")), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QVERIFY(!shell.provider().session().currentUser());
    QTRY_VERIFY(!booking);
    QTRY_VERIFY(!room);
}

void SessionAndKeyboardTest::signedOutSessionWritesNothing()
{
    Shell shell;
    TaveloProvider& store = shell.provider();
    const Room room = store.rooms().first();
    const QString before = roomStatus(room.id);
    const QString other =
        before == QLatin1String("cleaning") ? QStringLiteral("available") : QStringLiteral("cleaning");

    // A form without typed data closes with the session without a question.
    RoomFormDialog::openEdit(shell.window.get(), store, room);
    QPointer<QDialog> open = shell.find<QDialog>(QStringLiteral("editRoomDialog"));
    QVERIFY(open);
    accessibleAction(shell.find<QToolButton>(QStringLiteral("logoutButton")),
                     QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QVERIFY(!question(QStringLiteral("sessionDialogsConfirm")));
    QTRY_VERIFY(!open);

    // Whatever a widget of the ended session still asks, the store writes nothing of it.
    const QString refused =
        QStringLiteral("No se guardó: la sesión se cerró. Inicie sesión de nuevo para hacer cambios.");
    try {
        syncAwait(store.changeRoomStatus(room.id, other));
        QFAIL("a room status was written with nobody signed in");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), refused);
    }
    QCOMPARE(roomStatus(room.id), before);
    try {
        syncAwait(store.settings().setThemeMode(QStringLiteral("light")));
        QFAIL("a setting was written with nobody signed in");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), refused);
    }
    QVERIFY(!syncAwait(testDatabase().getSetting(QStringLiteral("theme_mode"))).value_or(QString()).contains(u"light"));

    // The bot's door writes with nobody at the desk, and reads go on.
    syncAwait(store.figures().recordWhatsappBotAttendance(QStringLiteral("Ana"), QStringLiteral("+584141112233")));
    QCOMPARE(row(QStringLiteral("SELECT COUNT(*) AS n FROM whatsapp_bot_interactions WHERE phone LIKE ?"),
                 {QStringLiteral("%4141112233")})
                 .value(QStringLiteral("n"))
                 .toInt(),
             1);

    // The next session writes again, on the same connection.
    shell.signIn(QStringLiteral("admin"));
    syncAwait(store.changeRoomStatus(room.id, other));
    QCOMPARE(roomStatus(room.id), other);
}

void SessionAndKeyboardTest::sidebarEntryPastADialogClosesItFirst()
{
    Shell shell;
    QPointer<CreateReservationDialog> booking = CreateReservationDialog::open(shell.provider(), shell.window.get());
    booking->findChild<QLineEdit*>(QStringLiteral("firstName"))->setText(QStringLiteral("Ana"));
    auto* rooms = shell.find<QPushButton>(QStringLiteral("nav3"));

    accessibleAction(rooms, QAccessibleActionInterface::pressAction());
    QMessageBox* ask = nullptr;
    QTRY_VERIFY((ask = question(QStringLiteral("sessionDialogsConfirm"))));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("stayButton")), Qt::LeftButton);
    TestWaits::drainStartedWork();
    QCOMPARE(LayoutProbe::selectedIndex(shell.layout()), 0);
    QVERIFY(booking && booking->isVisible());

    accessibleAction(rooms, QAccessibleActionInterface::pressAction());
    QTRY_VERIFY((ask = question(QStringLiteral("sessionDialogsConfirm"))));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("proceedButton")), Qt::LeftButton);
    QTRY_COMPARE(LayoutProbe::selectedIndex(shell.layout()), 3);
    QTRY_VERIFY(!booking);
}

void SessionAndKeyboardTest::sidebarByKeyboard()
{
    Shell shell;
    shell.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
    auto* first = shell.find<QPushButton>(QStringLiteral("nav0"));
    auto* settings = shell.find<QPushButton>(QStringLiteral("nav17"));
    QVERIFY(first->focusPolicy() & Qt::TabFocus);

    // The arrows walk the entries, round the ends; Enter opens the one focused.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), shell.find<QWidget>(QStringLiteral("nav1")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), settings);
    QTest::keyClick(settings, Qt::Key_Return);
    QTRY_COMPARE(LayoutProbe::selectedIndex(shell.layout()), 17);
    // The entry focused at the foot of the list is scrolled into view.
    auto* scroll = shell.find<QScrollArea>(QStringLiteral("navScroll"));
    const QRect shown(settings->mapTo(scroll->viewport(), QPoint(0, 0)), settings->size());
    QVERIFY(scroll->viewport()->rect().contains(shown));

    // A shortcut from anywhere in the window, said in the tooltip and the description.
    auto* reservations = shell.find<QPushButton>(QStringLiteral("nav2"));
    const QString keys = QKeySequence(Qt::CTRL | Qt::Key_3).toString(QKeySequence::NativeText);
    QVERIFY2(reservations->toolTip().contains(keys), qPrintable(reservations->toolTip()));
    QCOMPARE(reservations->accessibleDescription(), QStringLiteral("Atajo: ") + keys);
    QTest::keyClick(shell.window.get(), Qt::Key_3, Qt::ControlModifier);
    QTRY_COMPARE(LayoutProbe::selectedIndex(shell.layout()), 2);
    QTest::keyClick(shell.window.get(), Qt::Key_9, Qt::ControlModifier);
    QTRY_COMPARE(LayoutProbe::selectedIndex(shell.layout()), 17);
}

// After a section shortcut and after a dialog closes, the keyboard is in the section shown (its
// first stop), or on its sidebar entry while it has none: never on the sign-out button, where a
// Space would end the session.
void SessionAndKeyboardTest::keyboardStaysInTheSection()
{
    Shell shell;
    QTRY_VERIFY(!shell.provider().isLoading());
    shell.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
    auto* logout = shell.find<QToolButton>(QStringLiteral("logoutButton"));
    const auto inSection = [&] {
        QWidget* focus = QApplication::focusWidget();
        QWidget* view = LayoutProbe::sectionView(shell.layout());
        const int shown = LayoutProbe::shownSection(shell.layout());
        return focus && view && focus != logout
               && (view->isAncestorOf(focus)
                   || focus == shell.find<QWidget>(QStringLiteral("nav%1").arg(shown)));
    };
    const auto where = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName()
                     : QStringLiteral("nothing");
    };

    // Ctrl+1 … Ctrl+9, each from the section the one before left the keyboard in.
    for (const Qt::Key key : {Qt::Key_3, Qt::Key_4, Qt::Key_1, Qt::Key_5, Qt::Key_2, Qt::Key_6, Qt::Key_7, Qt::Key_8,
                              Qt::Key_9, Qt::Key_1}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell.window.get(), key,
                        Qt::ControlModifier);
        QTRY_VERIFY2(inSection(), qPrintable(QStringLiteral("Ctrl+%1: %2").arg(key - Qt::Key_0).arg(where())));
    }
    QVERIFY(logout->focusPolicy() & Qt::TabFocus); // still a stop, reached on purpose only

    // A dialog closed with Escape while the window had no widget to give the keyboard back to.
    shell.layout()->onNavigate(2);
    QTRY_COMPARE(LayoutProbe::shownSection(shell.layout()), 2);
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    QPointer<CreateReservationDialog> booking = CreateReservationDialog::open(shell.provider(), shell.window.get());
    QVERIFY(booking);
    QTRY_VERIFY(booking->isVisible());
    booking->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(booking));
    QTest::keyClick(booking, Qt::Key_Escape);
    QTRY_VERIFY(!booking || !booking->isVisible());
    // The window manager hands the window the keyboard back (the offscreen platform does not).
    shell.window->activateWindow();
    QTRY_VERIFY2(inSection(), qPrintable(where()));

    // "Descartar Cambios" on typed data.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    booking = CreateReservationDialog::open(shell.provider(), shell.window.get());
    QTRY_VERIFY(booking->isVisible());
    booking->findChild<QLineEdit*>(QStringLiteral("firstName"))->setText(QStringLiteral("Ana"));
    booking->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(booking));
    QTest::keyClick(booking, Qt::Key_Escape);
    QMessageBox* ask = nullptr;
    QTRY_VERIFY((ask = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
    QCOMPARE(ask->windowTitle(), QStringLiteral("Cambios sin guardar"));
    // The question reads whole: no bare panel before its answers, no unnamed sign.
    QVERIFY2(FocusStops::namelessParts(ask).isEmpty(), qPrintable(FocusStops::namelessParts(ask).join(u'|')));
    QCOMPARE(FocusStops::unnamed(ask), QStringList());
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("proceedButton")), Qt::LeftButton);
    QTRY_VERIFY(!booking || !booking->isVisible());
    // The window manager hands the window the keyboard back (the offscreen platform does not).
    shell.window->activateWindow();
    QTRY_VERIFY2(inSection(), qPrintable(where()));
    QVERIFY(shell.provider().session().currentUser());
}

void SessionAndKeyboardTest::enterScrollsToTheField()
{
    Shell shell;
    CreateReservationDialog* dialog = CreateReservationDialog::open(shell.provider(), shell.window.get());
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("formScroll"));
    QVERIFY(scroll);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* notes = dialog->findChild<QWidget*>(QStringLiteral("notesField"));
    QVERIFY(notes);
    const auto seen = [&](QWidget* field) {
        const QRect rect(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
        return scroll->viewport()->rect().intersects(rect);
    };
    QVERIFY2(!seen(notes), "the form fits: nothing to scroll to");

    // Enter from the deposit down to the reference: each field the focus reaches is in view.
    // The reference is asked for once a deposit is typed.
    dialog->findChild<QLineEdit*>(QStringLiteral("depositField"))->setText(QStringLiteral("20"));
    auto* reference = dialog->findChild<QWidget*>(QStringLiteral("referenceField"));
    // The dialog may have lost its activation to the window under it meanwhile: the focus is
    // waited for, not assumed.
    dialog->activateWindow();
    dialog->findChild<QLineEdit*>(QStringLiteral("depositField"))->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QWidget*>(QStringLiteral("depositField")));
    for (int presses = 0; presses < 10 && QApplication::focusWidget() != reference; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && dialog->isAncestorOf(focus));
        QVERIFY2(seen(focus), qPrintable(focus->objectName()));
    }
    QCOMPARE(QApplication::focusWidget(), reference);
}

void SessionAndKeyboardTest::editActionOpensOneDialog()
{
    Shell shell;
    shell.layout()->onNavigate(3);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = shell.find<QMenu>(QStringLiteral("roomMenu"))));
    QAction* edit = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Editar Habitación"))
            edit = action;
    }
    QVERIFY(edit);
    edit->trigger();
    edit->trigger();
    QTRY_COMPARE(visibleDialogs(QStringLiteral("editRoomDialog")), 1);
    TestWaits::drainStartedWork();
    QCOMPARE(visibleDialogs(QStringLiteral("editRoomDialog")), 1);
}

void SessionAndKeyboardTest::checkableControlsFollowTheirState_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("theme card") << "themeCard_light"
                                << "theme_mode"
                                << "light";
    QTest::newRow("language") << "language_en"
                              << "language"
                              << "en";
    QTest::newRow("automatic rate") << "rateAutoSyncSwitch"
                                    << "rate_auto_sync"
                                    << "1";
}

void SessionAndKeyboardTest::checkableControlsFollowTheirState()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    Shell shell;
    shell.layout()->onNavigate(17);
    AppearanceTab* tab = nullptr;
    QTRY_VERIFY((tab = shell.window->findChild<AppearanceTab*>()));
    auto* button = tab->findChild<QAbstractButton*>(control);
    QVERIFY(button);
    QVERIFY(!button->isChecked());
    const auto storedValue = [&] { return syncAwait(testDatabase().getSetting(key)).value_or(QString()); };

    // The reader's Toggle turns the control, and what it turned on is stored.
    accessibleAction(button, QAccessibleActionInterface::toggleAction());
    QTRY_COMPARE(storedValue(), stored);
    TestWaits::drainStartedWork();
    // A new theme may build the settings screen anew.
    QTRY_VERIFY((tab = shell.window->findChild<AppearanceTab*>()));
    button = tab->findChild<QAbstractButton*>(control);
    QVERIFY(button->isChecked());
    if (control == QLatin1String("themeCard_light"))
        QVERIFY(!tab->findChild<QAbstractButton*>(QStringLiteral("themeCard_dark"))->isChecked());
    if (control == QLatin1String("language_en"))
        QVERIFY(!tab->findChild<QAbstractButton*>(QStringLiteral("language_es"))->isChecked());
    if (control == QLatin1String("rateAutoSyncSwitch"))
        return;

    // A choice is not turned off, only another one on: the stored one stays checked.
    accessibleAction(button, QAccessibleActionInterface::toggleAction());
    TestWaits::drainStartedWork();
    QVERIFY(button->isChecked());
    QCOMPARE(storedValue(), stored);
}

void SessionAndKeyboardTest::roleWithoutSectionsIsTold()
{
    Shell shell{QString()};
    TaveloProvider& store = shell.provider();
    RolePermissionModel role = UserAccess::newRoleDefaults();
    role.id = newUuid();
    role.roleKey = QStringLiteral("auditor");
    role.roleName = QStringLiteral("Auditoría");
    for (const QString& permission : Sections::permissionKeys())
        UserAccess::setFlag(role, permission, false);
    shell.signIn(QStringLiteral("admin"));
    syncAwait(store.session().addRolePermission(role));
    syncAwait(store.session().addUser(QStringLiteral("audit@brisolta.local"), QStringLiteral("Inés"),
                                      QStringLiteral("auditor"), QStringLiteral("Brisolta#2026")));
    UserModel auditor;
    for (const UserModel& user : store.session().users()) {
        if (user.role == QLatin1String("auditor"))
            auditor = user;
    }
    store.session().logout();
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    store.session().loginAs(auditor);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));

    QLabel* notice = nullptr;
    QTRY_VERIFY((notice = shell.find<QLabel>(QStringLiteral("noSectionText"))));
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("«Auditoría»")), qPrintable(notice->text()));
    QVERIFY(notice->text().contains(QStringLiteral("Roles & Permisos")));
    auto* entry = shell.find<QPushButton>(QStringLiteral("nav0"));
    QVERIFY(!entry || !entry->isVisible());
}

TAVELO_TEST(SessionAndKeyboardTest)
#include "SessionAndKeyboardTest.moc"

// Every focus stop of every section says what it is: a screen-reader user never lands on a stop
// that reads as nothing (a scroll area around fields was one, and showed no focus either).
void SessionAndKeyboardTest::everyStopOfEverySectionIsNamed()
{
    Shell shell;
    // Every list read, so that what shows only with its rows (the rack's plan legend) is shown.
    QTRY_VERIFY(!shell.provider().isLoading());
    QStringList unnamed;
    for (const SectionInfo& section : Sections::all()) {
        shell.layout()->onNavigate(section.index);
        QTRY_COMPARE(LayoutProbe::shownSection(shell.layout()), section.index);
        QWidget* view = LayoutProbe::sectionView(shell.layout());
        QVERIFY(view);
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            // A widget that hands its focus on (a tab widget to its tab bar) is not a stop itself.
            if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus) ||
                widget->focusProxy())
                continue;
            if (FrontDesk::accessibleName(widget).trimmed().isEmpty())
                unnamed << section.label + QStringLiteral(": ") + QString::fromLatin1(widget->metaObject()->className()) +
                               QLatin1Char(' ') + widget->objectName();
        }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

// The sign-in page's fields and the area around them read as what they are.
void SessionAndKeyboardTest::everyStopOfTheLoginIsNamed()
{
    Shell shell{QString()};
    auto* login = shell.window->findChild<LoginScreen*>();
    QVERIFY(login);
    QTRY_VERIFY(login->isVisible());
    QCOMPARE(FocusStops::unnamed(login), QStringList());
}
