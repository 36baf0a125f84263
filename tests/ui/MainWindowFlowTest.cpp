/*
 * Drives the real main window through first run, sign-in, navigation, reloads, theme, update
 * offers and sign-out, and reads the outcome from the widgets. Tests that need a window build a
 * Shell, wait for the login page, and then sign in through the form or directly on the session.
 * Pages change from the event loop, so a test waits for a page before it touches that page's
 * widgets. Where the order of loading matters, a job on the database worker is held by a
 * semaphore, or the started work is drained before checking that nothing happened.
 */
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "core/theme/AppTheme.h"
#include "core/theme/ThemeManager.h"
#include "providers/TaveloProvider.h"
#include "screens/DashboardScreen.h"
#include "screens/GuestsScreen.h"
#include "screens/HistoryLoadingView.h"
#include "screens/LoginScreen.h"
#include "screens/MainLayout.h"
#include "screens/MainWindow.h"
#include "screens/ReservationsScreen.h"
#include "screens/SectionPlaceholder.h"
#include "screens/Sections.h"
#include "screens/cashier/PaymentsScreen.h"
#include "screens/masters/RateTariffsScreen.h"
#include "screens/masters/UserDialog.h"
#include "screens/masters/UsersScreen.h"
#include "support/LayoutProbe.h"
#include "support/TestAppServices.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"
#include "widgets/ElidedLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {
// Has to be the address of the fresh database's administrator: the first-run form fills it in, and
// other tests give the account of role admin a password and then sign in with this address.
const QString kAdminEmail = QStringLiteral("superadmin@tavelo.local");
// The tests give it to the cashier as well. It must keep to the eight-character minimum, or the
// first-run form refuses it.
const QString kAdminPassword = QStringLiteral("Brisolta#2026");

// The update check ends at once without a version, so nothing is offered, and both dialogs open
// nothing. The updateCheck test starts from these hooks and replaces the two that concern updates.
MainLayout::Hooks quietHooks()
{
    MainLayout::Hooks hooks;
    hooks.checkForUpdates = []() -> QCoro::Task<std::optional<AppVersionInfo>> { co_return std::nullopt; };
    hooks.showUpdateDialog = [](QWidget*, const AppVersionInfo&) {};
    hooks.openSupportDialog = [](QWidget*) {};
    return hooks;
}

// The real window on a fresh data folder, with the start-up timings cut short and nothing
// reaching out to the network.
class Shell {
public:
    // The members are built before this body runs, so the data folder is switched and its database
    // open when the settings are saved. They are saved before the window exists, so that its first
    // load already finds them.
    explicit Shell(MainLayout::Hooks hooks = quietHooks())
    {
        syncAwait(testDatabase().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("false")));
        syncAwait(testDatabase().saveSetting(QStringLiteral("rate_auto_sync"), QStringLiteral("0")));
        // A sign-out backup would still be copying when the data folder goes away.
        syncAwait(testDatabase().saveSetting(QStringLiteral("backup_on_logout"), QStringLiteral("0")));
        MainWindow::Options options;
        options.timings = StartupGate::Timings{0, 0, 0, 560};
        options.hooks = std::move(hooks);
        window = std::make_unique<MainWindow>(services, options);
        // The reload test needs the dashboard to be taller than this window; in a much taller one
        // there would be nothing to scroll.
        window->resize(1280, 800);
        // Many checks ask isVisible(), which is false for each widget of a window that is not
        // shown.
        window->show();
    }

    MainLayout* layout() const { return window->mainLayout(); }
    LoginScreen* login() const { return LayoutProbe::loginScreen(layout()); }
    TaveloProvider& provider() const { return window->provider(); }
    bool onPage(MainLayout::Page page) const { return LayoutProbe::onPage(layout(), page); }

    // The first user of that role in the store's list, or nothing when no such user is loaded.
    // Tests dereference the answer directly, so they wait for the login page first: the users have
    // been read by then.
    std::optional<UserModel> user(const QString& role) const
    {
        for (const UserModel& user : provider().session().users()) {
            if (user.role == role)
                return user;
        }
        return std::nullopt;
    }

    // Declared first, so destroyed last: the window and the services are gone when its destructor
    // drains the worker and leads XDG_DATA_HOME back to the previous folder.
    TestAppData data;
    // Before the window, which they outlive.
    AppServices services{testDatabase(), offlineAppOptions()};
    std::unique_ptr<MainWindow> window;
};

// The shown working page's parts, found by their object names as a user's tool finds them.
template <typename T = QWidget> T* part(const MainLayout* layout, const QString& name)
{
    // Looks at the layout's direct children and searches the first work page that is not hidden.
    // The answer is null when no work page is shown or when that page has no such part. The
    // helpers below dereference it, so call them after the wait for the Work page.
    for (QWidget* page : layout->findChildren<QWidget*>(QStringLiteral("workPage"), Qt::FindDirectChildrenOnly)) {
        // isHidden() asks about the page's own state, so the answer does not depend on whether the
        // window around it is on screen.
        if (!page->isHidden())
            return page->findChild<T*>(name);
    }
    return nullptr;
}

QPushButton* navButton(const MainLayout* layout, int index)
{
    // The button's object name carries the section index: 9 gives "nav9".
    return part<QPushButton>(layout, QStringLiteral("nav%1").arg(index));
}

// The sidebar's list in order: headings and item labels.
QStringList sidebarEntries(const MainLayout* layout)
{
    QStringList entries;
    // Without a navList the answer is an empty list, the same as for a list that holds no entry.
    auto* list = part(layout, QStringLiteral("navList"));
    for (int at = 0; list && at < list->layout()->count(); ++at) {
        // A spacer in the layout has no widget and is passed over. Headings are told from items by
        // being a QLabel; an item gives its name through the "label" property instead.
        QWidget* entry = list->layout()->itemAt(at)->widget();
        if (auto* heading = qobject_cast<QLabel*>(entry))
            entries << heading->text();
        else if (entry)
            entries << entry->property("label").toString();
    }
    return entries;
}

QString headerTitle(const MainLayout* layout)
{
    return part<ElidedLabel>(layout, QStringLiteral("headerTitle"))->text();
}

QString labelText(const MainLayout* layout, const QString& name)
{
    return part<QLabel>(layout, name)->text();
}

QString labelTip(const MainLayout* layout, const QString& name)
{
    // The tool tip, not the text: the tests read the names of the user and of the property from
    // here.
    return part<QLabel>(layout, name)->toolTip();
}

// Headings and items of an administrator's sidebar, as the user reads them.
QStringList everySection()
{
    // Compared as a whole, so the order counts. Counting the items from 0 and leaving the headings
    // out gives the section indices used in the tests: Reservaciones is 2, Tarifario Dinámico 9,
    // Usuarios del Sistema 15 and Configuración & Divisas 17.
    return {
        QStringLiteral("OPERACIONES"),
        QStringLiteral("Panel Principal"),
        QStringLiteral("Rack / Timeline"),
        QStringLiteral("Reservaciones"),
        QStringLiteral("Habitaciones"),
        QStringLiteral("Huéspedes"),
        QStringLiteral("Caja & Cobros"),
        QStringLiteral("Reportes & Cierre"),
        QStringLiteral("TARIFAS & TEMPORADAS"),
        QStringLiteral("Temporadas"),
        QStringLiteral("Planes de Hospedaje"),
        QStringLiteral("Tarifario Dinámico"),
        QStringLiteral("INVENTARIO & CATÁLOGOS"),
        QStringLiteral("Productos en Venta"),
        QStringLiteral("Insumos Operativos"),
        QStringLiteral("Servicios Adicionales"),
        QStringLiteral("RECURSOS HUMANOS"),
        QStringLiteral("Personal / Staff"),
        QStringLiteral("Cargos & Puestos"),
        QStringLiteral("Usuarios del Sistema"),
        QStringLiteral("Roles & Permisos"),
        QStringLiteral("SISTEMA"),
        QStringLiteral("Configuración & Divisas"),
    };
}

void signIn(LoginScreen* login, const QString& identifier, const QString& password)
{
    // The identifier may be an e-mail address or, as the cashier test shows, a role key. The click
    // just starts the sign-in; the caller waits for the Work page or for the message.
    login->identifierField()->setText(identifier);
    login->passwordField()->setText(password);
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
}
} // namespace

// Each test that needs a window makes a Shell with a data folder of its own, so none builds on
// accounts, passwords or settings that another one stored.
class MainWindowFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordRules_data();
    void passwordRules();
    void firstRunThenAdministratorSeesEverything();
    void wrongPasswordKeepsTheScreen();
    void chipsOnlyFillTheIdentifier();
    void createdUserSignsInToTheRoleSections();
    void cashierSectionsAndFallbacks();
    void roleDecidesTheSections_data();
    void roleDecidesTheSections();
    void fullLoadRebuildsTheSection_data();
    void fullLoadRebuildsTheSection();
    void loginShowsWhileTheRestLoads();
    void windowOpensBeforeTheHistory_data();
    void windowOpensBeforeTheHistory();
    void titleFollowsTheProperty();
    void themeFollowsTheSetting();
    void updateCheck_data();
    void updateCheck();
    void signOutDropsTheSectionWhateverHasTheFocus();
    void signOutAsksForUnsavedTariffs();
};

void MainWindowFlowTest::passwordRules_data()
{
    // An empty problem means the pair is accepted. The other rows name the exact message, and so
    // also fix which rule speaks first when several are broken.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << ""
                           << ""
                           << "Requerido";
    QTest::newRow("seven characters") << "abc1234"
                                      << "abc1234"
                                      << "La contraseña debe tener al menos 8 caracteres.";
    // Seven characters but eleven bytes in UTF-8 (ñ and ú take two each, € three): the minimum
    // counts characters, and a count of bytes would accept this one.
    QTest::newRow("seven letters, more bytes") << "ñandú€1"
                                               << "ñandú€1"
                                               << "La contraseña debe tener al menos 8 caracteres.";
    // A confirmation left empty gets a message of its own, ahead of the one for two passwords that
    // differ.
    QTest::newRow("no confirmation") << "abcd1234"
                                     << ""
                                     << "Confirme la contraseña.";
    QTest::newRow("different") << "abcd1234"
                               << "abcd1235"
                               << "Las contraseñas no coinciden.";
    // Long enough as typed, yet refused with the length message and not with "Requerido": blanks
    // do not count towards the minimum, and the field is not treated as empty.
    QTest::newRow("eight spaces") << "        "
                                  << "        "
                                  << "La contraseña debe tener al menos 8 caracteres.";
    // Eleven characters as typed, seven without the blanks around them; the seven decide.
    QTest::newRow("seven characters between blanks") << "  abc1234  "
                                                     << "  abc1234  "
                                                     << "La contraseña debe tener al menos 8 caracteres.";
    // The shortest password that passes: exactly eight characters.
    QTest::newRow("eight characters") << "abcd1234"
                                      << "abcd1234"
                                      << "";
}

void MainWindowFlowTest::passwordRules()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, problem);
    // No problem comes back as an empty optional, which value_or turns into the empty text of the
    // accepted row.
    QCOMPARE(LoginScreen::passwordProblem(password, confirmation).value_or(QString()), problem);
}

void MainWindowFlowTest::firstRunThenAdministratorSeesEverything()
{
    Shell shell;
    QCOMPARE(shell.window->windowTitle(), QStringLiteral("Velmora :: Tavelo Brisolta"));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    LoginScreen* login = shell.login();
    // The login page shows before it is known whether the administrator has a password, so the
    // form needs a wait of its own. A fresh folder has none, which brings the form up.
    QTRY_VERIFY(login->isFirstRunFormShown());
    // Holds both when the field itself is hidden and when a parent that contains it is.
    QVERIFY(login->passwordField()->isHidden() || !login->passwordField()->isVisible());

    // A refused password stores nothing.
    login->newPasswordField()->setText(QStringLiteral("corta"));
    // The same five characters in both fields: the passwords match, so the length rule alone is
    // broken and the second field shows no error.
    login->confirmPasswordField()->setText(QStringLiteral("corta"));
    QTest::mouseClick(login->createPasswordButton(), Qt::LeftButton);
    // Read right after the click, without a wait: the rules are checked before anything is sent to
    // the store.
    QVERIFY(login->newPasswordError()->isVisible());
    QCOMPARE(login->newPasswordError()->text(), QStringLiteral("La contraseña debe tener al menos 8 caracteres."));
    QVERIFY(!login->confirmPasswordError()->isVisible());
    QVERIFY(!syncAwait(shell.provider().session().hasAdministratorPassword()));

    login->newPasswordField()->setText(kAdminPassword);
    login->confirmPasswordField()->setText(kAdminPassword);
    QTest::mouseClick(login->createPasswordButton(), Qt::LeftButton);
    QTRY_VERIFY(!login->isFirstRunFormShown());
    // The new password does not stay in the form once it is stored, while the identifier is filled
    // in ready for the sign-in.
    QVERIFY(login->newPasswordField()->text().isEmpty());
    QCOMPARE(login->identifierField()->text(), kAdminEmail);
    QVERIFY(syncAwait(shell.provider().session().hasAdministratorPassword()));

    login->passwordField()->setText(kAdminPassword);
    QTest::mouseClick(login->submitButton(), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    MainLayout* layout = shell.layout();
    QCOMPARE(sidebarEntries(layout), everySection());
    QCOMPARE(labelTip(layout, QStringLiteral("headerTagText")), QStringLiteral("Velmora :: TAVELO BRISOLTA"));
    // The rate of a fresh database. Shell turned the automatic rate sync off and the clients point
    // at a closed port, so no other value can arrive from outside.
    QCOMPARE(labelText(layout, QStringLiteral("rateText")), QStringLiteral("Tasa: Bs. 42.50 / $"));
    // The rows of updateCheck_data are laid around this version and build, so a change here has to
    // be carried over there.
    QCOMPARE(labelText(layout, QStringLiteral("versionPill")), QStringLiteral("v1.2.6 (Build 36)"));
    QCOMPARE(labelTip(layout, QStringLiteral("userName")), QStringLiteral("SuperAdmin SaaS"));
    QCOMPARE(labelText(layout, QStringLiteral("userRole")), QStringLiteral("Administrador"));
    QCOMPARE(LayoutProbe::selectedIndex(layout), 0);

    // The index, the title and the view are read straight after each click, so a section must be
    // in place when the click returns. This pass also leaves the tariff section, and without edits
    // there it raises no question.
    for (const SectionInfo& section : Sections::all()) {
        QTest::mouseClick(navButton(layout, section.index), Qt::LeftButton);
        QCOMPARE(LayoutProbe::selectedIndex(layout), section.index);
        QCOMPARE(headerTitle(layout), section.headerTitle);
        QVERIFY(LayoutProbe::sectionView(layout));
        // Sections not built yet show their title on a placeholder.
        if (auto* view = qobject_cast<SectionPlaceholder*>(LayoutProbe::sectionView(layout)))
            QCOMPARE(view->title(), section.headerTitle);
    }

    QTest::mouseClick(part<QToolButton>(layout, QStringLiteral("logoutButton")), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QVERIFY(!shell.provider().session().currentUser());
    // The login screen is fetched again, since signing out may have brought a new one. Waiting for
    // its check to end gives the next line its meaning: until then, a first-run form that is not
    // shown might just be one not decided on yet.
    QTRY_VERIFY(shell.login()->administratorChecked());
    QVERIFY(!shell.login()->isFirstRunFormShown());
    QVERIFY(shell.login()->passwordField()->text().isEmpty());
}

void MainWindowFlowTest::wrongPasswordKeepsTheScreen()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // The password is stored past the first-run form, which the screen already shows. The refresh
    // makes it look again and change to the sign-in form.
    syncAwait(shell.provider().session().setUserPassword(shell.user(QStringLiteral("admin"))->id, kAdminPassword));
    shell.login()->refresh();
    QTRY_VERIFY(!shell.login()->isFirstRunFormShown());

    LoginScreen* login = shell.login();
    // The address is right apart from its capitals, so the wrong password is what gets this
    // attempt refused.
    signIn(login, kAdminEmail.toUpper(), QStringLiteral("otra-clave"));
    // The visible message marks the end of the attempt. Checked earlier, the login page would
    // still be there whatever the outcome.
    QTRY_VERIFY(login->messageLabel()->isVisible());
    QVERIFY(shell.onPage(MainLayout::Page::Login));
    QCOMPARE(login->identifierField()->text(), kAdminEmail.toUpper());
    // Both fields keep what was typed after a refusal, so the user corrects the password without
    // starting again.
    QCOMPARE(login->passwordField()->text(), QStringLiteral("otra-clave"));

    // The same e-mail in capitals signs in with the right password.
    login->passwordField()->setText(kAdminPassword);
    // The Return key in the password field has to submit as the button does.
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
}

void MainWindowFlowTest::chipsOnlyFillTheIdentifier()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // Two accounts get a password and the rest stay without one, which is what separates the
    // offered accounts from the others.
    syncAwait(shell.provider().session().setUserPassword(shell.user(QStringLiteral("admin"))->id, kAdminPassword));
    syncAwait(shell.provider().session().setUserPassword(shell.user(QStringLiteral("cashier"))->id, kAdminPassword));
    shell.login()->refresh();
    QTRY_VERIFY(!shell.login()->isFirstRunFormShown());
    LoginScreen* login = shell.login();

    // Only the accounts that can sign in (active, with a password) are offered.
    QVERIFY(shell.provider().session().users().size() > 2);
    // More than two users exist, so two chips here are a selection and not simply the whole list.
    const QList<QPushButton*> chips = login->chips();
    QCOMPARE(chips.size(), 2);
    QStringList labels;
    for (const QPushButton* chip : chips)
        labels << chip->property("label").toString();
    QVERIFY2(labels.contains(QStringLiteral("SuperAdmin (Administrador)")), qPrintable(labels.join(u'|')));
    QVERIFY(labels.contains(QStringLiteral("Miguel (Cajero)")));

    // The labels were collected in the order of the chips, so an index in one list fits the other.
    // The check above makes sure the label is found.
    QPushButton* cashier = chips.at(labels.indexOf(QStringLiteral("Miguel (Cajero)")));
    QTest::mouseClick(cashier, Qt::LeftButton);
    QCOMPARE(login->identifierField()->text(), shell.user(QStringLiteral("cashier"))->email);
    // Proves that nothing followed the click: a sign-in it might have started would have reached
    // its end by now. Without the drain the login page would still show, even with a sign-in on
    // its way.
    TestWaits::drainStartedWork();
    QVERIFY(shell.onPage(MainLayout::Page::Login));

    QCOMPARE(login->passwordField()->echoMode(), QLineEdit::Password);
    login->revealAction()->trigger();
    QCOMPARE(login->passwordField()->echoMode(), QLineEdit::Normal);
    login->revealAction()->trigger();
    QCOMPARE(login->passwordField()->echoMode(), QLineEdit::Password);
}

void MainWindowFlowTest::createdUserSignsInToTheRoleSections()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    syncAwait(shell.provider().session().setUserPassword(shell.user(QStringLiteral("admin"))->id, kAdminPassword));
    shell.login()->refresh();
    signIn(shell.login(), kAdminEmail, kAdminPassword);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));

    // The administrator adds a receptionist with a password on the users screen.
    shell.layout()->onNavigate(15);
    // The cast gives null for a view of another class, so the next check also proves that index 15
    // led to the users screen.
    auto* screen = qobject_cast<UsersScreen*>(LayoutProbe::sectionView(shell.layout()));
    QVERIFY(screen);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    UserDialog* dialog = nullptr;
    // The dialog is looked for again on each try until it exists; the inner parentheses mark the
    // assignment as intended.
    QTRY_VERIFY((dialog = shell.window->findChild<UserDialog*>()));
    dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Rosa Marín"));
    dialog->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("rosa@brisolta.local"));
    // Picked by the role key stored with the entry, so the test does not depend on the wording or
    // the order of the list.
    dialog->roleField()->setCurrentIndex(dialog->roleField()->findData(QStringLiteral("reception")));
    dialog->passwordField()->setText(QStringLiteral("recepcion-2026"));
    dialog->confirmField()->setText(QStringLiteral("recepcion-2026"));
    // The dialog may delete itself on closing, which would leave the plain pointer dangling. The
    // QPointer turns null then, and the wait below accepts either end: deleted or hidden.
    QPointer<UserDialog> open(dialog);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    QTRY_VERIFY(!open || !open->isVisible());

    // Signed out, the new account signs in and sees only what reception holds.
    QTest::mouseClick(part<QToolButton>(shell.layout(), QStringLiteral("logoutButton")), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    signIn(shell.login(), QStringLiteral("rosa@brisolta.local"), QStringLiteral("recepcion-2026"));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QCOMPARE(labelTip(shell.layout(), QStringLiteral("userName")), QStringLiteral("Rosa Marín"));
    // A heading shows only with at least one item under it: reception holds the seven operations
    // sections, and the headings of the other four groups are absent.
    QCOMPARE(sidebarEntries(shell.layout()),
             (QStringList{QStringLiteral("OPERACIONES"), QStringLiteral("Panel Principal"),
                          QStringLiteral("Rack / Timeline"), QStringLiteral("Reservaciones"),
                          QStringLiteral("Habitaciones"), QStringLiteral("Huéspedes"), QStringLiteral("Caja & Cobros"),
                          QStringLiteral("Reportes & Cierre")}));
}

void MainWindowFlowTest::cashierSectionsAndFallbacks()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    const UserModel admin = *shell.user(QStringLiteral("admin"));
    // The cashier alone needs a password here. The administrator comes in through loginAs, which
    // asks for none.
    syncAwait(shell.provider().session().setUserPassword(shell.user(QStringLiteral("cashier"))->id, kAdminPassword));

    // An administrator leaves the layout on a catalogue section.
    shell.provider().session().loginAs(admin);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    // Leaves the selection on 9, a section the cashier's role lacks, to see that it is not carried
    // over to the next user.
    shell.layout()->onNavigate(9);
    QCOMPARE(headerTitle(shell.layout()), QStringLiteral("Tarifario Cruzado Dinámico"));
    // Called on the session itself, not through the button: the layout has to follow the session
    // and return to the login page by itself.
    shell.provider().session().logout();
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));

    // The cashier (found by its role key) lands on the first section its role holds.
    signIn(shell.login(), QStringLiteral("cashier"), kAdminPassword);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    MainLayout* layout = shell.layout();
    // The cashier's sections are 2, 4, 5 and 6. The 9 left by the administrator is none of them,
    // so the first one, 2, opens.
    QCOMPARE(LayoutProbe::selectedIndex(layout), 2);
    QCOMPARE(headerTitle(layout), QStringLiteral("Gestión de Reservaciones"));
    QCOMPARE(sidebarEntries(layout),
             (QStringList{QStringLiteral("OPERACIONES"), QStringLiteral("Reservaciones"), QStringLiteral("Huéspedes"),
                          QStringLiteral("Caja & Cobros"), QStringLiteral("Reportes & Cierre")}));

    // A link to a section the role lacks lands on the first one it holds.
    layout->onNavigate(5);
    // Section 5 is held, so the request is followed. Section 3 next is not, and the layout goes to
    // 2 rather than staying on 5.
    QCOMPARE(LayoutProbe::selectedIndex(layout), 5);
    layout->onNavigate(3);
    QCOMPARE(LayoutProbe::selectedIndex(layout), 2);
    QCOMPARE(LayoutProbe::shownSection(layout), 2);
}

void MainWindowFlowTest::roleDecidesTheSections_data()
{
    // The role as it stands in the user record, the section expected to open (-1 for none) and the
    // whole sidebar in order.
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("entries");
    // This role lacks the dashboard, so the start is the first section it holds, index 1, and not
    // 0.
    QTest::newRow("maintenance") << "maintenance" << 1
                                 << QStringList{
                                        "OPERACIONES",          "Rack / Timeline",      "Habitaciones",
                                        "Reportes & Cierre",    "TARIFAS & TEMPORADAS", "Temporadas",
                                        "Planes de Hospedaje",  "Tarifario Dinámico",   "INVENTARIO & CATÁLOGOS",
                                        "Productos en Venta",   "Insumos Operativos",   "Servicios Adicionales",
                                        "RECURSOS HUMANOS",     "Personal / Staff",     "Cargos & Puestos",
                                        "Usuarios del Sistema", "Roles & Permisos"};
    // The key is matched without regard to case or to blanks around it, and the Spanish name
    // counts as the administrator.
    QTest::newRow("administrador in any case") << "  ADMINISTRADOR " << 0 << everySection();
    // This role is not in a fresh database; the test inserts its permission row before signing in.
    QTest::newRow("settings only") << "night_audit" << 17 << QStringList{"SISTEMA", "Configuración & Divisas"};
    QTest::newRow("no permission row") << "ghost" << -1 << QStringList{};
}

void MainWindowFlowTest::roleDecidesTheSections()
{
    QFETCH(QString, role);
    QFETCH(int, start);
    QFETCH(QStringList, entries);
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    if (role == QLatin1String("night_audit")) {
        RolePermissionModel audit;
        audit.id = QStringLiteral("role-night-audit");
        audit.roleKey = role;
        audit.roleName = QStringLiteral("Auditoría Nocturna");
        // The eight rights named here and on the next line are switched off. What the model leaves
        // at its default still grants the settings, so 17 becomes the start.
        audit.canDashboard = audit.canTimeline = audit.canReservations = audit.canRooms = false;
        audit.canGuests = audit.canPayments = audit.canMasters = audit.canReports = false;
        audit.createdAt = audit.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
        // Written straight to the database, which the store does not notice; the full load after
        // it brings the new row in.
        syncAwait(testDatabase().run([&](QSqlDatabase& d) { return Queries::insertRolePermission(d, audit); }));
        syncAwait(shell.provider().loadAll());
    }
    // This user is never stored. The session takes the record as given, so the role reaches the
    // permission lookup exactly as the row spells it, blanks and capitals included.
    UserModel user;
    user.id = QStringLiteral("user-test");
    user.name = QStringLiteral("prueba Uno");
    user.email = QStringLiteral("prueba@example.com");
    user.role = role;
    shell.provider().session().loginAs(user);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    MainLayout* layout = shell.layout();
    QCOMPARE(sidebarEntries(layout), entries);
    QCOMPARE(LayoutProbe::shownSection(layout), start);
    // A role without any section is told why in the content area.
    QVERIFY(LayoutProbe::sectionView(layout) != nullptr);
    // A start of -1 names no section, so there is no title to look up and the header has to stay
    // empty.
    if (start >= 0)
        QCOMPARE(headerTitle(layout), Sections::at(start).headerTitle);
    else
        QVERIFY(headerTitle(layout).isEmpty());
    // The head and the user box stay.
    QCOMPARE(labelTip(layout, QStringLiteral("brandProperty")), QStringLiteral("Tavelo Brisolta"));
    QCOMPARE(labelTip(layout, QStringLiteral("userName")), QStringLiteral("prueba Uno"));
    // A user whose role opens nothing must still be able to sign out.
    QVERIFY(part<QToolButton>(layout, QStringLiteral("logoutButton"))->isVisible());
}

void MainWindowFlowTest::fullLoadRebuildsTheSection_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("kept");
    QTest::newRow("guests: built afresh") << 4 << false;
    // The dashboard follows every list it shows: it stays through the load and shows what it read.
    QTest::newRow("dashboard: kept, brought up to date") << 0 << true;
}

void MainWindowFlowTest::fullLoadRebuildsTheSection()
{
    QFETCH(int, section);
    QFETCH(bool, kept);
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    shell.provider().session().loginAs(*shell.user(QStringLiteral("admin")));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    shell.layout()->onNavigate(section);
    // A guarded pointer, since the load may delete the section: it turns null then and can be
    // checked without touching freed memory.
    QPointer<QWidget> before = LayoutProbe::sectionView(shell.layout());
    // Made after the navigation, so that it counts the page changes of the reload alone.
    QSignalSpy pages(shell.layout(), &MainLayout::pageChanged);
    // Changed behind the store's back: only the load brings it in.
    std::optional<Property> property =
        syncAwait(testDatabase().run([](QSqlDatabase& d) { return Queries::getProperty(d); }));
    QVERIFY(property);
    property->name = QStringLiteral("Posada Recargada");
    syncAwait(testDatabase().run([&](QSqlDatabase& d) { return Queries::updateProperty(d, *property); }));
    // Scrolled down: a section built afresh starts at the top, and so does one kept.
    QScrollBar* scroll = nullptr;
    if (kept) {
        auto* area = before->findChild<QScrollArea*>();
        QVERIFY(area);
        scroll = area->verticalScrollBar();
        // The scroll range appears once the content has been laid out; set before that, the value
        // would stay at 0.
        QTRY_VERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        // Whatever was still under way could move the view. Once it has ended, the position is
        // checked again, so that a 0 after the reload comes from the reload.
        TestWaits::drainStartedWork();
        QVERIFY(scroll->value() > 0);
    }

    // A QCoro task starts running when it is called, so the load has reached its first wait when
    // this returns. The loader is therefore expected on the next line without waiting.
    auto reload = shell.provider().loadAll();
    QVERIFY(shell.onPage(MainLayout::Page::Loader));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QCOMPARE(LayoutProbe::selectedIndex(shell.layout()), section);
    QVERIFY(LayoutProbe::sectionView(shell.layout()));
    if (kept) {
        // The very same widget, not a new one of its class. This also keeps the scroll bar found
        // above valid for the check further down.
        QCOMPARE(LayoutProbe::sectionView(shell.layout()), before.data());
        auto* title = LayoutProbe::sectionView(shell.layout())->findChild<QLabel*>(QStringLiteral("dashboardTitle"));
        QVERIFY(title);
        QTRY_VERIFY(title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Panel Operativo • Posada Recargada"));
        QCOMPARE(scroll->value(), 0);
    } else {
        // The old section is deleted from the event loop, possibly after the new one already
        // shows.
        QTRY_VERIFY(before.isNull());
    }
    QCOMPARE(labelTip(shell.layout(), QStringLiteral("brandProperty")), QStringLiteral("Posada Recargada"));
    // Exactly two changes: to the loader and back to the working page. A detour over the login
    // page would add to them.
    QCOMPARE(pages.size(), 2);
}

// A full load reads what signing in needs first: the login form shows while the rest is read, and
// a user who signs in meanwhile waits on the loader until every list is in.
void MainWindowFlowTest::loginShowsWhileTheRestLoads()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    TaveloProvider& store = shell.provider();
    // The start's own load may still be reading the stays behind the login form.
    QTRY_VERIFY(!store.isLoading());
    const qsizetype stays = store.reservations().size();
    QVERIFY(stays > 0);
    // The order matters: the second pass leaves the administrator signed in, and the first one
    // expects the login page both during the load and after it.
    for (const bool signInMeanwhile : {false, true}) {
        // The worker is held behind the sign-in read, so the rest of the load waits.
        QSemaphore release;
        // The load posts its sign-in read at once and the holding job is queued behind it. What
        // the load asks for after that read lines up behind the holding job until the semaphore is
        // released.
        auto reload = store.loadAll();
        auto hold = testDatabase().runRaw([&release] { release.tryAcquire(1, 20000); });
        // The state between the two halves of a load: signing in is possible already while the
        // load as a whole still runs.
        QTRY_VERIFY(store.canSignIn());
        QVERIFY(store.isLoading());
        QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
        QVERIFY(!store.session().users().isEmpty());
        QVERIFY(store.property().has_value());
        if (signInMeanwhile) {
            store.session().loginAs(*shell.user(QStringLiteral("admin")));
            QTRY_VERIFY(shell.onPage(MainLayout::Page::Loader));
        }
        release.release();
        QTRY_VERIFY(!store.isLoading());
        // The same number as before the reload: the list was neither left short nor filled twice.
        QCOMPARE(store.reservations().size(), stays);
        QTRY_VERIFY(shell.onPage(signInMeanwhile ? MainLayout::Page::Work : MainLayout::Page::Login));
    }
}

void MainWindowFlowTest::windowOpensBeforeTheHistory_data()
{
    QTest::addColumn<bool>("reload");
    QTest::addColumn<int>("section");
    // Sections 2 and 5 show the whole history and should be replaced by the loading view
    // meanwhile. Section 0 does not need it, and the test expects the dashboard itself for such a
    // section.
    QTest::newRow("signing in, reservations directory") << false << 2;
    QTest::newRow("signing in, cash book") << false << 5;
    QTest::newRow("signing in, dashboard") << false << 0;
    QTest::newRow("reload, reservations directory") << true << 2;
    QTest::newRow("reload, dashboard") << true << 0;
}

// The working window shows once what the first screens need is read, while the rest of the
// history is held back on the worker; a section that shows the whole history says it is loading
// until then, and is built in its place once the load ends.
void MainWindowFlowTest::windowOpensBeforeTheHistory()
{
    QFETCH(bool, reload);
    QFETCH(int, section);
    Shell shell;
    TaveloProvider& store = shell.provider();
    // From the day's lists on, the worker waits for the test: the history's read queues behind.
    QSemaphore release;
    QFuture<void> hold;
    // Holds the worker on the first signal alone. The test releases the semaphore once, so a
    // second held job would sit out its limit of 30 seconds.
    const auto holdHistory = [&] {
        if (!hold.isValid())
            hold = testDatabase().runRaw([&release] { release.tryAcquire(1, 30000); });
    };
    // A failed check leaves the function at once. This then lets the held job go, before the Shell
    // made earlier is destroyed and its data folder waits for the worker. When the test runs to
    // its end the job has finished, and nothing is released.
    struct Releaser {
        QSemaphore& semaphore;
        const QFuture<void>& hold;
        ~Releaser()
        {
            if (hold.isValid() && !hold.isFinished())
                semaphore.release();
        }
    } releaser{release, hold};
    // Connected before the first wait, because the start's own load continues as soon as events
    // are processed. For a reload the connection comes later, so that the first load passes
    // unheld.
    if (!reload)
        connect(&store, &TaveloProvider::firstScreensReady, &store, holdHistory);

    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // Chosen while the login page still shows, so that the working page opens on this section and
    // not on the default one.
    shell.layout()->onNavigate(section);
    store.session().loginAs(*shell.user(QStringLiteral("admin")));
    if (reload) {
        QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
        QTRY_VERIFY(!store.isLoading());
        connect(&store, &TaveloProvider::firstScreensReady, &store, holdHistory);
        // The call itself switches to the loader, as the reload test checks, so the wait below
        // cannot be met by the working page of the first load.
        auto again = store.loadAll();
    }
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QTRY_VERIFY(LayoutProbe::sectionView(shell.layout()) && LayoutProbe::sectionView(shell.layout())->isVisible());
    // Together these two prove the order: the signal for the first screens has come and the
    // holding job was posted, yet the load is not over although the working page shows.
    QVERIFY(hold.isValid());
    QVERIFY(store.isLoading());
    QCOMPARE(LayoutProbe::selectedIndex(shell.layout()), section);
    QPointer<QWidget> shown = LayoutProbe::sectionView(shell.layout());
    if (Sections::needsHistory(section)) {
        auto* loading = qobject_cast<HistoryLoadingView*>(shown.data());
        QVERIFY(loading);
        QCOMPARE(loading->accessibleName(), QStringLiteral("Cargando historial…"));
        // The view is about to be replaced, so it takes no keyboard focus.
        QCOMPARE(loading->focusPolicy(), Qt::NoFocus);
    } else {
        QVERIFY(qobject_cast<DashboardScreen*>(shown.data()));
    }

    release.release();
    QTRY_VERIFY(!store.isLoading());
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QTRY_VERIFY(LayoutProbe::sectionView(shell.layout()) && LayoutProbe::sectionView(shell.layout())->isVisible());
    QWidget* view = LayoutProbe::sectionView(shell.layout());
    if (Sections::needsHistory(section)) {
        // The loading state is gone, not left behind the section.
        QTRY_VERIFY(shown.isNull());
        // Searches the whole layout, hidden children included, so a second loading view kept
        // anywhere in it would be found too.
        QVERIFY(shell.layout()->findChildren<HistoryLoadingView*>().isEmpty());
        if (section == 2)
            QVERIFY(qobject_cast<ReservationsScreen*>(view));
        else
            QVERIFY(qobject_cast<PaymentsScreen*>(view));
    } else {
        // The dashboard was shown before the history was in and stays the same widget once it is,
        // instead of being built twice.
        QCOMPARE(view, shown.data());
    }
    QCOMPARE(LayoutProbe::shownSection(shell.layout()), section);
}

void MainWindowFlowTest::titleFollowsTheProperty()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    const Property property = *shell.provider().property();
    // The update takes all the details together. The present values are copied, so that the name
    // is the one thing that changes.
    PropertyDetails details;
    details.name = QStringLiteral("Posada Las Tortugas");
    details.city = property.city;
    details.state = property.state;
    details.phone = property.phone;
    details.address = property.address;
    details.taxId = property.taxId;
    details.checkInTime = property.checkInTime;
    details.checkOutTime = property.checkOutTime;
    syncAwait(shell.provider().updatePropertyDetails(details));
    // Read without a wait and without a reload: the window title and the open login screen follow
    // the change as soon as the update is done.
    QCOMPARE(shell.window->windowTitle(), QStringLiteral("Velmora :: Posada Las Tortugas"));
    QCOMPARE(shell.login()->titleLabel()->text(), QStringLiteral("Posada Las Tortugas"));

    shell.provider().session().loginAs(*shell.user(QStringLiteral("admin")));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    // The header tag shows the name in capitals, while the sidebar keeps it as typed.
    QCOMPARE(labelTip(shell.layout(), QStringLiteral("headerTagText")),
             QStringLiteral("Velmora :: POSADA LAS TORTUGAS"));
    QCOMPARE(labelTip(shell.layout(), QStringLiteral("brandProperty")), QStringLiteral("Posada Las Tortugas"));
}

void MainWindowFlowTest::themeFollowsTheSetting()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // Dark is what a fresh folder starts with, before any mode has been stored.
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::darkTheme().windowBackground);
    shell.provider().session().loginAs(*shell.user(QStringLiteral("admin")));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));

    syncAwait(shell.provider().settings().setThemeMode(QStringLiteral("light")));
    // The palette is the new one at once; the overlay found next still covers it with the old look
    // and has to disappear by itself.
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::lightTheme().windowBackground);
    // The old look fades out over the new one.
    QVERIFY(shell.window->centralWidget()->findChild<QLabel*>(QStringLiteral("crossFadeOverlay")));
    QTRY_VERIFY(!shell.window->centralWidget()->findChild<QLabel*>(QStringLiteral("crossFadeOverlay")));

    syncAwait(shell.provider().settings().setThemeMode(QStringLiteral("system")));
    // Just the mode is compared here, because the colours then depend on the machine's own
    // setting.
    QCOMPARE(shell.window->themeManager()->mode(), QStringLiteral("system"));
    syncAwait(shell.provider().settings().setThemeMode(QStringLiteral("dark")));
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::darkTheme().windowBackground);
}

void MainWindowFlowTest::updateCheck_data()
{
    // The first four columns describe the answer of the check, the others what the window makes of
    // it. The rows are measured against version 1.2.6, build 36.
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("no answer") << false << "" << 0 << false << false << false << "" << "";
    // The version is equal, so the build decides: 40 is above 36. An offer like this shows its
    // buttons but opens no dialog.
    QTest::newRow("same version, newer build")
        << true << "1.2.6" << 40 << false << true << false << "Actualizar a v1.2.6"
        << "Nueva versión v1.2.6 disponible. Clic para actualizar ahora.";
    QTest::newRow("same version with v, newer build")
        << true << "v1.2.6" << 40 << false << true << false << "Actualizar a v1.2.6"
        << "Nueva versión v1.2.6 disponible. Clic para actualizar ahora.";
    // The same numbers as above; being critical is what adds the dialog.
    QTest::newRow("same version, critical") << true << "1.2.6" << 40 << true << true << true << "Actualizar a v1.2.6"
                                            << "Nueva versión v1.2.6 disponible. Clic para actualizar ahora.";
    // 1.3.0 is above 1.2.6, so build 0 does not matter, and the dialog opens without the answer
    // being critical. The text carries a single v whether the answer came with one or not.
    QTest::newRow("higher version with v") << true << "v1.3.0" << 0 << false << true << true << "Actualizar a v1.3.0"
                                           << "Nueva versión v1.3.0 disponible. Clic para actualizar ahora.";
    QTest::newRow("higher version with V") << true << "V1.3.0" << 0 << false << true << true << "Actualizar a v1.3.0"
                                           << "Nueva versión v1.3.0 disponible. Clic para actualizar ahora.";
    // The version is compared before the build: 1.2.5 is older, so neither build 99 nor the
    // critical mark leads to an offer.
    QTest::newRow("older version") << true << "1.2.5" << 99 << true << false << false << "" << "";
    QTest::newRow("same version, same build") << true << "1.2.6" << 36 << false << false << false << "" << "";
}

void MainWindowFlowTest::updateCheck()
{
    QFETCH(bool, answered);
    QFETCH(QString, version);
    QFETCH(int, build);
    QFETCH(bool, critical);
    QFETCH(bool, offered);
    QFETCH(bool, dialog);
    QFETCH(QString, buttonText);
    QFETCH(QString, tooltip);
    // Shared pointers, because the hooks copy what they capture: the copies held by the window and
    // the test must count in the same place.
    auto checks = std::make_shared<int>(0);
    auto dialogs = std::make_shared<QStringList>();
    // The answer comes once the test listens for the check's end (the layout is made by the
    // start-up gate, and checks right after its first frame).
    auto answerNow = std::make_shared<QPromise<void>>();
    answerNow->start();
    const QFuture<void> answer = answerNow->future();
    MainLayout::Hooks hooks = quietHooks();
    // After the wait this still reads captured values. They live in the lambda object and not in
    // the coroutine, so the hook has to stay alive until the answer has come.
    hooks.checkForUpdates = [=]() -> QCoro::Task<std::optional<AppVersionInfo>> {
        ++*checks;
        co_await answer;
        if (!answered)
            co_return std::nullopt;
        AppVersionInfo info;
        info.latestVersion = version;
        info.latestBuild = build;
        info.isCritical = critical;
        co_return info;
    };
    hooks.showUpdateDialog = [=](QWidget*, const AppVersionInfo& info) { *dialogs << info.latestVersion; };
    Shell shell(hooks);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // The check has begun and waits for the promise, so the spy connected next cannot miss its
    // end.
    QTRY_COMPARE(*checks, 1);
    QSignalSpy finished(shell.layout(), &MainLayout::updateCheckFinished);
    answerNow->finish();
    QVERIFY(finished.wait(TestWaits::kCeilingMs));
    // Gives a second report or a dialog that comes late the time to show up before they are
    // counted.
    TestWaits::drainStartedWork();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dialogs->size(), dialog ? 1 : 0);

    // Signed in, the offer shows in the sidebar and the header; the check does not run again.
    shell.provider().session().loginAs(*shell.user(QStringLiteral("admin")));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    MainLayout* layout = shell.layout();
    // The notice and the button exist in either case; without an offer they are merely not
    // visible.
    QCOMPARE(part<QPushButton>(layout, QStringLiteral("updateNotice"))->isVisible(), offered);
    QCOMPARE(part<QPushButton>(layout, QStringLiteral("updateButton"))->isVisible(), offered);
    if (offered) {
        QCOMPARE(part<QPushButton>(layout, QStringLiteral("updateButton"))->text(), buttonText);
        QCOMPARE(part<QPushButton>(layout, QStringLiteral("updateButton"))->toolTip(), tooltip);
        QTest::mouseClick(part<QPushButton>(layout, QStringLiteral("updateNotice")), Qt::LeftButton);
        // The click opens the dialog once more: a critical offer goes from one dialog to two, a
        // quiet one from none to one.
        QCOMPARE(dialogs->size(), (dialog ? 1 : 0) + 1);
    }
    shell.provider().session().logout();
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QCOMPARE(*checks, 1);
}

void MainWindowFlowTest::signOutDropsTheSectionWhateverHasTheFocus()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    const UserModel admin = *shell.user(QStringLiteral("admin"));
    shell.provider().session().loginAs(admin);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    // The directory is built once the start's load has read the whole history.
    QTRY_VERIFY(!shell.provider().isLoading());
    // setFocus() takes effect only in an active window, and the focus in the search box is the
    // point of this test.
    shell.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));

    // A search typed in the directory, the focus left in its box, then out and in again.
    shell.layout()->onNavigate(2);
    auto* search = LayoutProbe::sectionView(shell.layout())->findChild<QLineEdit*>(QStringLiteral("reservationSearch"));
    QVERIFY(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("RES-2026"));
    QTest::mouseClick(part<QToolButton>(shell.layout(), QStringLiteral("logoutButton")), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // Counted from the window, so a directory kept hidden anywhere inside it would count too.
    // Deletion comes later than the page change, hence the wait.
    QTRY_COMPARE(shell.window->findChildren<ReservationsScreen*>().size(), 0);
    shell.provider().session().loginAs(admin);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));

    // One directory, the shown one, with an empty box; none left once another section shows.
    QTRY_COMPARE(shell.window->findChildren<ReservationsScreen*>().size(), 1);
    auto* directory = qobject_cast<ReservationsScreen*>(LayoutProbe::sectionView(shell.layout()));
    QVERIFY(directory);
    QVERIFY(directory->findChild<QLineEdit*>(QStringLiteral("reservationSearch"))->text().isEmpty());
    // The focus goes into the box once more: changing the section, like signing out, must drop the
    // directory even while one of its fields has it.
    directory->findChild<QLineEdit*>(QStringLiteral("reservationSearch"))->setFocus();
    shell.layout()->onNavigate(4);
    QVERIFY(qobject_cast<GuestsScreen*>(LayoutProbe::sectionView(shell.layout())));
    QTRY_COMPARE(shell.window->findChildren<ReservationsScreen*>().size(), 0);
}

void MainWindowFlowTest::signOutAsksForUnsavedTariffs()
{
    Shell shell;
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    shell.provider().session().loginAs(*shell.user(QStringLiteral("admin")));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Work));
    shell.layout()->onNavigate(9);
    auto* tariffs = qobject_cast<RateTariffsScreen*>(LayoutProbe::sectionView(shell.layout()));
    QVERIFY(tariffs);
    // The cell where the first plan meets the first room type; any cell would do to create an
    // unsaved edit.
    QLineEdit* cell = tariffs->cellField(shell.provider().catalogues().plans().first().id,
                                         shell.provider().roomTypes().first().id);
    QVERIFY(cell);
    // Selected first, so that the typed 99 replaces the old rate instead of being added to it. The
    // keys also pass for a user's edit, which setText would not.
    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("99"));
    QVERIFY(tariffs->hasChanges());

    // Waits for the question and answers it. The escape button stands for staying, the discard
    // button for leaving without saving. A failed wait inside a lambda returns from the lambda
    // alone.
    const auto answer = [&](bool discard) {
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = shell.window->findChild<QMessageBox*>(QStringLiteral("leaveTariffsConfirm"))));
        if (discard)
            question->findChild<QPushButton*>(QStringLiteral("discardButton"))->click();
        else
            question->escapeButton()->click();
    };
    // Kept: still signed in, on the edits.
    QTest::mouseClick(part<QToolButton>(shell.layout(), QStringLiteral("logoutButton")), Qt::LeftButton);
    answer(false);
    // The first question has to be gone before the next click, or the second answer could find and
    // press the old one.
    QTRY_VERIFY(!shell.window->findChild<QMessageBox*>(QStringLiteral("leaveTariffsConfirm")));
    QVERIFY(shell.provider().session().currentUser());
    // The same screen as before with the typed 99 still in its cell: keeping the edits must not
    // rebuild the section.
    QCOMPARE(LayoutProbe::sectionView(shell.layout()), tariffs);
    QCOMPARE(cell->text(), QStringLiteral("99"));

    // Dropped: signed out.
    QTest::mouseClick(part<QToolButton>(shell.layout(), QStringLiteral("logoutButton")), Qt::LeftButton);
    answer(true);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QVERIFY(!shell.provider().session().currentUser());
}

TAVELO_TEST(MainWindowFlowTest)
#include "MainWindowFlowTest.moc"
