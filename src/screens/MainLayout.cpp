/*
 * Holds the main window's content: a stack that shows one of a loader, a login form, a
 * database-error page or the working page with its sidebar, header and current section. Store and
 * database signals lead to rebuild, which picks the page from the present state and not from which
 * signal came, so repeated calls are harmless. The working page is built once per signed-in user
 * and then refreshed in place, while sections are replaced as the user navigates. Navigation and
 * sign-out are coroutines that ask about unsaved work first and share one flag, so two such
 * questions cannot overlap. Because store notices can arrive while a page is being built or
 * dropped, members are cleared or set in a deliberate order and rechecked after each wait.
 */
#include "screens/MainLayout.h"

#include "clients/UpdateService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "core/theme/AppTheme.h"
#include "core/theme/Branding.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "models/Money.h"
#include "providers/TaveloProvider.h"
#include "providers/UserAccess.h"
#include "screens/AppServices.h"
#include "screens/DatabaseErrorView.h"
#include "screens/HistoryLoadingView.h"
#include "screens/LoaderView.h"
#include "screens/LoginScreen.h"
#include "screens/Sections.h"
#include "screens/support/SupportTicketsDialog.h"
#include "widgets/AskFirst.h"
#include "widgets/DialogHost.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FocusReveal.h"
#include "widgets/FormKeys.h"
#include "widgets/KeptThroughLoads.h"
#include "widgets/LaidOutText.h"
#include "widgets/LeaveGuard.h"
#include "widgets/UpdateAvailableDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {
// Also the starting point of the text widths worked out in refreshHeaderAndSidebar: a change to
// the sidebar's margins or icon sizes has to be carried over there.
constexpr int kSidebarWidth = 270;
constexpr int kHeaderHeight = 64;
// The property name in the header's tag is cut beyond this, so the rate and the buttons keep
// their room at the window's minimum width.
constexpr int kHeaderTagNameWidth = 180;
// Shown in the sidebar and the header's tag while the store has no property.
const QString kDefaultPropertyName = QStringLiteral("Tavelo Brisolta");

// The bracketed names (sidebarDivider, navHeading, nav, selected) are dynamic properties set in
// code, and the # names are object names: renaming one here or there silently loses the style. As
// a namespace-scope constant it is built during static initialisation, so ShellPalette::sheet may
// run before the QApplication exists.
const QString kSidebarStyle = ShellPalette::sheet(QStringLiteral(R"(
QFrame#sidebar { background-color: @panel; border: none; border-right: 1px solid @border; }
QLabel { color: @text; background: transparent; border: none; }
QLabel#brandName { font-size: 16px; font-weight: bold; }
QLabel#brandProperty { color: @accent; font-size: 12px; }
QFrame[sidebarDivider="true"] { background-color: @border; border: none; min-height: 1px; max-height: 1px; }
QScrollArea#navScroll, QWidget#navList { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }
QScrollBar::handle:vertical { background-color: @border; border-radius: 3px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QLabel[navHeading="true"] { color: @mutedText; font-size: 10px; font-weight: bold; }
QPushButton[nav="true"] { text-align: left; padding: 9px 12px; border: none; border-radius: 10px; color: @secondaryText;
                          background-color: transparent; font-size: 13px; font-weight: 500; }
QPushButton[nav="true"]:hover { background-color: @secondaryText/18; }
QPushButton[nav="true"]:focus { border: 1px solid @accent; outline: none; }
QPushButton[nav="true"][selected="true"] { background-color: @primary/30; color: @text;
                                           font-weight: bold; }
QPushButton#updateNotice { background-color: @notice/38; border: 1px solid @notice; border-radius: 12px;
                           padding: 0; }
QPushButton#updateNotice:hover { background-color: @notice/60; }
QLabel#updateNoticeTitle { color: @noticeText; font-size: 12px; font-weight: bold; }
QLabel#updateNoticeLine { color: @noticeText; font-size: 11px; }
QLabel#userAvatar { background-color: @primary/60; color: @accent; border-radius: 17px;
                    font-size: 14px; font-weight: bold; }
QLabel#userName { font-size: 12px; font-weight: bold; }
QLabel#userRole { color: @accent; font-size: 11px; }
QToolButton#logoutButton { border: none; background-color: transparent; border-radius: 8px; padding: 6px; }
QToolButton#logoutButton:hover { background-color: @rose/30; }
QToolButton#logoutButton:focus { border: 1px solid @accent; }
)"));

// The title has no rule here: buildHeader sets its font and colour on the label itself.
const QString kHeaderStyle = ShellPalette::sheet(QStringLiteral(R"(
QFrame#header { background-color: @panel; border: none; border-bottom: 1px solid @border; }
QLabel { color: @text; background: transparent; border: none; }
QFrame#headerTag { background-color: @primary/25; border: 1px solid @primary/70;
                   border-radius: 8px; }
QLabel#headerTagText { color: @accent; font-size: 11px; font-weight: bold; }
QFrame#rateBox { background-color: @background; border: 1px solid @border; border-radius: 10px; }
QLabel#rateText { font-size: 13px; font-weight: 600; }
QPushButton#supportButton { color: @text; background-color: transparent; border: 1px solid @border;
                            border-radius: 10px; padding: 7px 14px; font-size: 13px; }
QPushButton#supportButton:hover { background-color: @secondaryText/25; }
QPushButton#updateButton { color: white; background-color: @notice; border: none; border-radius: 10px;
                           padding: 7px 14px; font-size: 13px; font-weight: 600; }
QPushButton#updateButton:hover { background-color: @noticeHover; }
)"));

// The line gets its height of 1 px from the style sheet, which finds it by this property; outside
// the sidebar's sheet it would be a plain empty frame.
QFrame* sidebarDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setProperty("sidebarDivider", true);
    return divider;
}

// The name is what the style sheets select by. Plain text keeps a property or user name holding
// markup from being rendered as such, and letting the mouse through means a click on a label
// inside the update notice reaches the button beneath it.
QLabel* transparentLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Returns a copy of the pixmap drawn at the given opacity, from 0 to 1; the source is left as it
// is.
QPixmap faded(const QPixmap& source, qreal opacity)
{
    QPixmap result(source.size());
    // size() counts device pixels, so the ratio has to be copied before painting: at ratio 2 a 48
    // px pixmap is drawn as 24 logical px, and without this line the copy would be scaled wrongly.
    result.setDevicePixelRatio(source.devicePixelRatio());
    // A new QPixmap holds undefined pixels until it is filled.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, source);
    return result;
}

// Qt matches property selectors when a widget is polished, so after a property changes the style
// has to be taken off and put on again for the sheet to see the new value.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Trims the text and takes off one leading v of either case: " v2.4.0" gives "2.4.0", and "2.4.0"
// comes back unchanged. Used for display and for comparing with the installed version, so both see
// the same form.
QString withoutLeadingV(QString version)
{
    version = version.trimmed();
    if (version.startsWith(u'v') || version.startsWith(u'V'))
        version.remove(0, 1);
    return version;
}
} // namespace

// The first two hooks capture the service by reference, so it must outlive the hooks and the
// layout that holds them. openSupportDialog is left unset here, and the support button then opens
// SupportTicketsDialog itself.
MainLayout::Hooks MainLayout::Hooks::defaults(UpdateService& updates)
{
    Hooks hooks;
    hooks.checkForUpdates = [&updates] { return updates.checkForUpdates(); };
    hooks.showUpdateDialog = [&updates](QWidget* window, const AppVersionInfo& info) {
        UpdateAvailableDialog::show(window, info, updates);
    };
    hooks.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    hooks.quit = [] { QCoreApplication::quit(); };
    return hooks;
}

// The steps end with rebuild because it already uses the stack, the loader and the warning label;
// the signals are connected before it so that no change is missed after the first choice of page.
MainLayout::MainLayout(TaveloProvider& provider, AppServices& services, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_services(services), m_hooks(std::move(hooks)),
      m_stack(new QStackedLayout), m_loader(new LoaderView(this))
{
    setObjectName(QStringLiteral("mainLayout"));
    FocusReveal::watch(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_stack, 1);
    // The loader stays in the stack for the layout's whole life, while the login, error and
    // working pages are added when needed and dropped again.
    m_stack->addWidget(m_loader);

    // The warning sits below the stack and not in a page, so it stays visible whichever page is
    // shown.
    m_credentialWarning = new QLabel(this);
    m_credentialWarning->setObjectName(QStringLiteral("credentialWarning"));
    m_credentialWarning->setWordWrap(true);
    m_credentialWarning->setTextFormat(Qt::PlainText);
    m_credentialWarning->setContentsMargins(16, 8, 16, 8);
    m_credentialWarning->setText(
        QStringLiteral("Las claves guardadas (correo, FTP, IA, token del bot) no se pueden leer ni guardar: el llavero "
                       "del sistema está bloqueado o no responde. Desbloquéelo con la aplicación «Contraseñas y "
                       "claves» (Seahorse) o cerrando e iniciando de nuevo la sesión del escritorio; las claves se "
                       "leerán otra vez en cuanto responda."));
    m_credentialWarning->setAccessibleName(QStringLiteral("Aviso del llavero del sistema"));
    m_credentialWarning->setStyleSheet(QStringLiteral("QLabel#credentialWarning { color: %1; background-color: %2; "
                                                      "border-top: 1px solid %3; font-size: 12px; }")
                                           .arg(ShellPalette::noticeText().name(), ShellPalette::panel().name(),
                                                ShellPalette::notice().name()));
    // Hidden until refreshCredentialWarning has asked the store, which rebuild does at the end of
    // this constructor.
    m_credentialWarning->hide();
    column->addWidget(m_credentialWarning);
    connect(&m_services.database().credentials(), &CredentialStore::availabilityChanged, this,
            &MainLayout::refreshCredentialWarning);

    // The receivers take no account of which signal fired: rebuild reads the whole state again, so
    // signals that come together or twice end in the same page.
    connect(&m_provider, &TaveloProvider::changed, this, &MainLayout::rebuild);
    connect(&m_provider, &TaveloProvider::signInReady, this, &MainLayout::rebuild);
    connect(&m_provider, &TaveloProvider::firstScreensReady, this, &MainLayout::rebuild);
    // A write that found the file replaced, removed or made read-only shows the database page at
    // once, whichever screen asked: the window would otherwise go on showing what is not stored.
    connect(&m_services.database().notices(), &DatabaseNotices::fileLost, this, &MainLayout::rebuild);
    // So does a file found damaged while running, with the choices the page offers at the start.
    connect(&m_services.database().notices(), &DatabaseNotices::damaged, this, &MainLayout::rebuild);
    rebuild();
}

// Runs on the store's own signal and at each rebuild, so the warning goes away by itself once the
// keyring answers.
void MainLayout::refreshCredentialWarning()
{
    m_credentialWarning->setVisible(!m_services.database().credentials().available());
}

// May run many times, as the window is hidden and shown again; the two members tested below keep
// the filter and the update check from being set up twice.
void MainLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window getting the keyboard back (a dialog closed) is watched for Qt's pick of a widget.
    if (window() != this && !m_watchedWindow) {
        // Skipped when the layout is itself the top-level window. The filter's work on activation
        // is in eventFilter.
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Once, after the first frame.
    if (!m_updateScheduled) {
        // Set before the timer is started, so a second show event in the same turn does not start
        // another check.
        m_updateScheduled = true;
        QTimer::singleShot(0, this, [this] { checkAutoUpdate(); });
    }
}

// Chooses the page in a fixed order: a load that still blocks, then a failure, then the login,
// then the working page. With a load running and canSignIn true, nobody signed in gives the login
// form; a user signed in gives the loader until firstScreensRead turns true, and the working page
// after that although the load goes on. May be entered again from within itself, through signals
// sent by widgets being built or hidden.
void MainLayout::rebuild()
{
    refreshCredentialWarning();
    // During a full load the login form shows as soon as what signing in needs is read; a user who
    // signs in meanwhile waits on the loader until what the first screens show is read, and the
    // sections that show the whole history wait for the rest on their own (showSection).
    if (m_provider.isLoading()
        && (!m_provider.canSignIn() || (m_provider.session().currentUser() && !m_provider.firstScreensRead())))
        showLoader();
    else if (m_services.database().openFailure() || m_provider.loadFailure())
        showDatabaseError();
    else if (!m_provider.session().currentUser())
        showLogin();
    else
        showWork();
}

// Makes the widget current even when the page kind is the same, because a working page built for
// another user is a new widget under the same Page value. pageChanged is sent only when the kind
// changes.
void MainLayout::setPage(Page page, QWidget* widget)
{
    m_stack->setCurrentWidget(widget);
    if (m_page == page)
        return;
    // Stored before the signal, so a receiver that asks for the page gets the new one.
    m_page = page;
    Q_EMIT pageChanged(page);
}

// Does nothing when there is no login screen, so the other pages can call it without a test.
void MainLayout::dropLogin()
{
    if (!m_login)
        return;
    m_stack->removeWidget(m_login);
    m_login->hide();
    // Deleted later and not at once, since a handler of the login screen may still be running when
    // a sign-in leads here.
    m_login->deleteLater();
    m_login = nullptr;
}

// Takes down the working page with its section and menu; a second call, or one from a nested
// rebuild, finds m_work empty and returns.
void MainLayout::dropWork()
{
    if (!m_work)
        return;
    // The members are cleared before the page is hidden: hiding takes the focus from a field of the
    // section, whose signals may reach the store and bring a rebuild back here.
    QWidget* work = m_work;
    QWidget* section = m_sectionView;
    m_work = nullptr;
    m_sectionView = nullptr;
    m_shownSection = -1;
    // A resume timer still pending then finds nothing to do.
    m_workResume = WorkResume::None;
    m_navButtons.clear();
    m_navEntries.clear();
    // An empty list differs from what showWork computes, which makes it build the menu again for
    // the next working page.
    m_navAllowed.clear();
    m_stack->removeWidget(work);
    if (section)
        section->hide();
    work->hide();
    // The sidebar, header and content area are children of this widget and go with it, so code
    // that touches them must test m_work first.
    work->deleteLater();
}

// The working page is kept, so showWork afterwards finds it, sees that it comes back from the
// loader and goes through the stepped resume.
void MainLayout::showLoader()
{
    // Switched before the login is dropped: taking the current widget out of a QStackedLayout
    // makes the layout pick another page on its own.
    setPage(Page::Loader, m_loader);
    dropLogin();
    // A full load may replace every list, so the section is built afresh afterwards, unless it
    // follows every list it shows in place (the dashboard): that one stays, hidden, and is brought
    // up to date by the load's notices. The working page around it (sidebar, header) stays and is
    // refreshed: building it again after every load held the window for as long as the section.
    if (auto* kept = dynamic_cast<KeptThroughLoads*>(m_sectionView.data()))
        kept->startOver();
    else
        dropSection();
    // A load that begins while the last return is still half done makes the steps start over when
    // it ends.
    m_workResume = WorkResume::None;
    // The database-error page stays (hidden) through a retry's load, with its state.
}

// Dropped once a login or working page can be shown, which means the file was opened and read.
void MainLayout::dropDatabaseError()
{
    if (!m_databaseError)
        return;
    // Forgotten together with the view, so that a later failure is compared with nothing shown.
    m_shownFailure = DatabaseOpenFailure();
    m_stack->removeWidget(m_databaseError);
    m_databaseError->hide();
    m_databaseError->deleteLater();
    m_databaseError = nullptr;
}

// Reached for a file that could not be opened and for a load that failed. It runs again at each
// rebuild while the failure lasts, and the existing view is then reused.
void MainLayout::showDatabaseError()
{
    // Nobody signs in on a file that could not be opened: its users were never read.
    dropLogin();
    dropWork();
    if (!m_databaseError) {
        DatabaseErrorView::Hooks hooks;
        hooks.openFolder = m_hooks.openFolder;
        hooks.quit = m_hooks.quit;
        hooks.beforeRetry = m_hooks.beforeRetry;
        m_databaseError = new DatabaseErrorView(m_provider, m_services.database(), hooks, this);
        m_stack->addWidget(m_databaseError);
    }
    // The failure to open goes first; the load's failure is used only when the file did open.
    std::optional<DatabaseOpenFailure> failure = m_services.database().openFailure();
    if (!failure)
        failure = m_provider.loadFailure();
    if (failure && (failure->reason != m_shownFailure.reason || failure->path != m_shownFailure.path ||
                    m_databaseError->fileLabel()->text().isEmpty())) {
        // Passed on only when the reason or the path differs from what is shown, so a rebuild for
        // another cause leaves the view's state alone. The test for an empty file label covers a
        // view just built, whose failure could otherwise equal the default m_shownFailure and
        // never be set.
        m_shownFailure = *failure;
        m_databaseError->setFailure(*failure);
    }
    setPage(Page::DatabaseError, m_databaseError);
}

// Also ends what is left of a session: dialogs close first, deepest first, then the working page
// goes, then the form appears.
void MainLayout::showLogin()
{
    // However the session ended, nothing it opened stays over the login screen (its writes are
    // refused by the store anyway).
    if (m_work) {
        // Closed without asking, since the session is already over; signOut asks before it ends
        // the session.
        for (QDialog* dialog : sessionDialogs())
            dialog->done(QDialog::Rejected);
    }
    dropWork();
    dropDatabaseError();
    if (!m_login) {
        m_login = new LoginScreen(m_provider, this);
        m_stack->addWidget(m_login);
    } else {
        // A store change while the form is on screen updates it in place; a new form would lose
        // what is being typed.
        m_login->refresh();
    }
    setPage(Page::Login, m_login);
}

// Needs a signed-in user, whose id is read without a test: rebuild checks for one before calling.
// Brings the page, the menu, the selection and the section up to date, building only what is
// absent or no longer fits. Apart from the first build for a user and the return from a load, it
// mostly refreshes.
void MainLayout::showWork()
{
    dropLogin();
    dropDatabaseError();
    // Copied, because the comparison and the assignment below come around dropWork, which can send
    // signals that reach the store.
    const QString userId = m_provider.session().currentUser()->id;
    if (m_work && userId != m_shownUserId)
        dropWork();
    m_shownUserId = userId;
    // Read after the drop above, so a change of user counts as a fresh page as well.
    const bool fresh = !m_work;
    if (!m_work) {
        buildWork();
        m_stack->addWidget(m_work);
    }

    // One flag for each key, in the order of permissionKeys; buildNavigation looks the rights up
    // by that same order.
    QList<bool> allowed;
    for (const QString& key : Sections::permissionKeys())
        allowed << m_provider.session().hasPermission(key);
    if (allowed != m_navAllowed)
        buildNavigation(allowed);

    const auto allows = [this](const QString& permission) { return m_provider.session().hasPermission(permission); };
    // Stays at -1 when the user may open no section, and showSection then puts up a notice.
    // m_selectedIndex is left as it was in that case, so Sections::at can still be called with it.
    int target = -1;
    if (allows(Sections::at(m_selectedIndex).permission)) {
        target = m_selectedIndex;
    } else {
        // The chosen section may have been withdrawn by a change of role or user; the first
        // permitted one takes its place and becomes the selection.
        target = Sections::firstAllowed(allows);
        if (target >= 0)
            m_selectedIndex = target;
    }
    // Both follow the choice above, since they read m_selectedIndex for the highlighted entry and
    // the header's title.
    refreshSelectionStyles();
    refreshHeaderAndSidebar();

    // Back from a full load, the page is finished over four events: the sidebar and header above,
    // then the section built (hidden), then the page shown without the section, then the section,
    // so that none of them holds the window long. The window's first paint after the loader is
    // then the sidebar and header alone, and the section's own paint comes with the next event.
    if (!fresh && m_page == Page::Loader && target >= 0) {
        // Each pass through showWork does one step and returns, so a store notice in between
        // simply moves the work on by a step. After the third step m_page is Work, the outer
        // condition no longer holds, and the next pass falls through to the normal path, which
        // reveals the section.
        if (m_workResume == WorkResume::None) {
            m_workResume = WorkResume::BuildSection;
            resumeWorkLater();
            return;
        }
        if (m_workResume == WorkResume::BuildSection) {
            // Built while the loader is still in front; the false keeps the section from being
            // shown yet.
            showSection(target, false);
            m_workResume = WorkResume::ShowPage;
            resumeWorkLater();
            return;
        }
        if (m_workResume == WorkResume::ShowPage) {
            // A section kept through the load is hidden too; the next event shows it.
            if (m_sectionView)
                m_sectionView->hide();
            setPage(Page::Work, m_work);
            m_workResume = WorkResume::RevealSection;
            resumeWorkLater();
            return;
        }
    }
    // Ends the stepped return, and makes a timer left over from it do nothing.
    m_workResume = WorkResume::None;
    showSection(target);
    setPage(Page::Work, m_work);
    // After signing in (or a full load) the active item may lie below the fold of a short window.
    if (fresh)
        QTimer::singleShot(0, this, &MainLayout::revealSelectedNavItem);
}

// Runs one event after the page is set, when the layout has placed the buttons; by then the page
// may be gone, hence the tests.
void MainLayout::revealSelectedNavItem()
{
    if (!m_work || !m_navScroll)
        return;
    // value() gives null for an index outside the list, and the entry is null as well for a
    // section the user may not open.
    if (QPushButton* button = m_navButtons.value(m_selectedIndex))
        m_navScroll->ensureWidgetVisible(button, 0, 24);
}

// The common entry for the menu, its shortcuts and links inside sections. While another page is
// shown it only records the index, and the next showWork opens that section if the user's rights
// allow it. Indexes outside 0 to kCount - 1 are ignored.
void MainLayout::onNavigate(int index)
{
    if (index < 0 || index >= Sections::kCount)
        return;
    // A sidebar entry pressed past a modal dialog (through the accessibility bus) would switch the
    // section under the dialog: the dialogs close first, as the section's own edits are asked for.
    const bool guarded = dynamic_cast<LeaveGuard*>(m_sectionView.data()) || !sessionDialogs().isEmpty();
    // Asks only when something could be lost: a section that guards its edits, or an open dialog.
    // Choosing the section already shown asks nothing and ends in a refresh.
    if (guarded && index != m_shownSection && m_page == Page::Work) {
        navigateAfterAsking(index);
        return;
    }
    m_selectedIndex = index;
    if (m_page == Page::Work && m_work)
        showWork();
}

// Lists the visible dialogs that belong to this window, innermost first, so they can be closed in
// that order. DialogHost decides which main window a dialog belongs to, so dialogs of another
// window are left out.
QList<QDialog*> MainLayout::sessionDialogs() const
{
    QList<QDialog*> open;
    QWidget* own = window();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* candidate : windows) {
        auto* dialog = qobject_cast<QDialog*>(candidate);
        // The update offer belongs to the program, not to whoever is signed in.
        if (!dialog || !dialog->isVisible() || qobject_cast<UpdateAvailableDialog*>(dialog) || dialog == own)
            continue;
        if (DialogHost::mainWindow(dialog) == own)
            open << dialog;
    }
    // A dialog opened over another one closes before it.
    const auto depth = [](const QWidget* dialog) {
        // Counts the ancestors that lie inside a dialog. One opened from the main window gets 0;
        // one whose parent is a button directly in that dialog gets 2, for the button and for the
        // dialog. The figure is not the exact nesting, but an inner dialog's is greater than that
        // of the dialog it sits in, which is enough to sort by.
        int levels = 0;
        for (const QWidget* parent = dialog->parentWidget(); parent; parent = parent->parentWidget())
            levels += qobject_cast<const QDialog*>(parent->window()) ? 1 : 0;
        return levels;
    };
    // Stable, so dialogs of equal depth keep the order in which Qt lists them.
    std::stable_sort(open.begin(), open.end(), [&](const QDialog* a, const QDialog* b) { return depth(a) > depth(b); });
    return open;
}

// Closes the session's dialogs and answers true, or answers false and leaves them open when the
// user keeps the typed data. One question stands for the whole set, naming the first dialog found
// with edits; with none edited it asks nothing. The texts are taken by value because they must
// live on in the coroutine while it waits.
QCoro::Task<bool> MainLayout::closeSessionDialogs(QString question, QString proceed)
{
    // Guarded pointers: a dialog may be closed and destroyed while the question is on screen, and
    // is then skipped below.
    QList<QPointer<QDialog>> open;
    QPointer<QDialog> typed;
    for (QDialog* dialog : sessionDialogs()) {
        open << dialog;
        if (!typed && FormKeys::hasEdits(dialog))
            typed = dialog;
    }
    if (typed) {
        QPointer<MainLayout> self(this);
        AskFirst::Question ask = AskFirst::discardEdits(QStringLiteral("sessionDialogsConfirm"));
        ask.text = QStringLiteral("Hay datos escritos que no se han guardado en «") + typed->windowTitle() +
                   QStringLiteral("».");
        ask.detail = question;
        ask.proceed = proceed;
        auto asking = AskFirst::ask(typed, ask);
        const bool discard = co_await std::move(asking);
        // A false answer also covers a layout destroyed during the wait; the callers test their
        // own pointer before touching a member.
        if (!self || !discard)
            co_return false;
    }
    for (const QPointer<QDialog>& dialog : std::as_const(open)) {
        // done() and not reject(): a dialog that asks before it closes has been asked for here.
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
    co_return true;
}

// Asks first about the dialogs, then about the section's own edits, and changes section only if
// both agree. It continues after waits during which the session, the section or the layout itself
// may have gone, so each wait is followed by a test.
QCoro::Task<void> MainLayout::navigateAfterAsking(int index)
{
    // Shared with signOut: a second click while a question is open is ignored and not queued.
    if (m_askingToLeave)
        co_return;
    m_askingToLeave = true;
    QPointer<MainLayout> self(this);
    // Remembers which section was asked about, to notice below if another has taken its place.
    QPointer<QWidget> view(m_sectionView);
    auto closing = closeSessionDialogs(QStringLiteral("¿Desea cerrarlo, descartarlos y cambiar de sección?"),
                                       QStringLiteral("Descartar y Cambiar"));
    bool leave = co_await std::move(closing);
    // Returns without clearing the flag, because the flag was a member of the destroyed layout.
    if (!self)
        co_return;
    // The section is asked only when the dialogs were given up; one that is no LeaveGuard has
    // nothing to ask.
    if (auto* guard = dynamic_cast<LeaveGuard*>(m_sectionView.data()); leave && guard) {
        auto ask = guard->confirmLeave();
        leave = co_await std::move(ask);
        if (!self)
            co_return;
    }
    // Cleared on refusal as well as on agreement, or no later navigation or sign-out would get
    // past the first test.
    m_askingToLeave = false;
    // The sidebar may show the clicked entry as pressed: it goes back to the section kept.
    refreshSelectionStyles();
    // If the section was replaced or dropped during the wait, the answer was about something no
    // longer shown, and the navigation is given up.
    if (!leave || view != m_sectionView)
        co_return;
    // Goes straight to showWork: onNavigate would find the same guard and ask a second time.
    m_selectedIndex = index;
    if (m_page == Page::Work && m_work)
        showWork();
}

// Ends the session after the same two questions as a change of section. The page is not switched
// here; that is left to rebuild.
QCoro::Task<void> MainLayout::signOut()
{
    if (m_askingToLeave || m_page != Page::Work)
        co_return;
    m_askingToLeave = true;
    QPointer<MainLayout> self(this);
    // Every dialog of the session closes with it, asking first for typed data; then a section
    // holding unsaved work asks, as it does before another section replaces it.
    auto closing = closeSessionDialogs(QStringLiteral("¿Desea cerrarlo, descartarlos y cerrar la sesión?"),
                                       QStringLiteral("Descartar y Cerrar Sesión"));
    bool leave = co_await std::move(closing);
    if (!self)
        co_return;
    if (auto* guard = dynamic_cast<LeaveGuard*>(m_sectionView.data()); leave && guard) {
        auto ask = guard->confirmLeave();
        leave = co_await std::move(ask);
        if (!self)
            co_return;
    }
    // The session may have ended on its own during the questions, so the page is tested again
    // before logging out.
    m_askingToLeave = false;
    if (!leave || m_page != Page::Work)
        co_return;
    m_provider.session().logout();
}

// Goes through rebuild and not straight to showWork, so a new load, a failure or a lost session
// that came in between is seen first. The timer is tied to this object and does not fire after it
// is destroyed.
void MainLayout::resumeWorkLater()
{
    QTimer::singleShot(0, this, [this] {
        if (m_workResume != WorkResume::None)
            rebuild();
    });
}

// Takes the section out of the content area; with no section it just resets the members, so it can
// be called freely.
void MainLayout::dropSection()
{
    // Cleared first, for the same reason as in dropWork.
    QWidget* section = m_sectionView;
    m_sectionView = nullptr;
    m_shownSection = -1;
    m_sectionAwaitsHistory = false;
    // Hiding the widget that holds the focus would pass it along Qt's chain, which wraps around to
    // the sign-out button: it is taken away here and given to the next section once shown.
    if (QWidget* focus = QApplication::focusWidget(); section && focus && section->isAncestorOf(focus)) {
        // The debt is paid by giveOwedFocus when the next section is on screen, possibly several
        // events later after a load.
        m_focusOwed = true;
        focus->clearFocus();
    }
    if (section) {
        m_contentLayout->removeWidget(section);
        section->hide();
        section->deleteLater();
    }
}

// Puts the section for the index into the content area, or a notice for an index of -1; with
// visible false it is built but left hidden. Keeps the present section when the index is the same,
// which is the usual case as each store change passes here.
void MainLayout::showSection(int index, bool visible)
{
    // True once for a section whose place is held by the loading view: the index is unchanged, so
    // without this test the early return would keep the placeholder after the history had arrived.
    const bool historyArrived = m_sectionAwaitsHistory && !m_provider.isLoading();
    if (m_sectionView && m_shownSection == index && !historyArrived) {
        if (visible && m_sectionView->isHidden())
            m_sectionView->show();
        if (visible)
            giveOwedFocus();
        return;
    }
    dropSection();
    // dropSection has just set it to -1. It is stored already here so that the two early branches
    // below leave the right index behind.
    m_shownSection = index;
    if (index < 0) {
        // A role without any right would otherwise sign in to an empty window without a word.
        m_sectionView = buildNoSectionNotice();
        m_contentLayout->addWidget(m_sectionView);
        if (visible)
            m_sectionView->show();
        if (m_overlay)
            m_overlay->raise();
        return;
    }
    if (Sections::needsHistory(index) && m_provider.isLoading()) {
        // Takes no focus: the keyboard stays where it was (the sidebar's entry) when the section
        // replaces it.
        m_sectionView = new HistoryLoadingView(Sections::at(index).headerTitle, m_content);
        m_sectionAwaitsHistory = true;
        m_contentLayout->addWidget(m_sectionView);
        if (visible)
            m_sectionView->show();
        if (m_overlay)
            m_overlay->raise();
        return;
    }
    // The section may keep this function for later use, so it holds a guarded pointer and not the
    // bare this.
    QPointer<MainLayout> self(this);
    const auto navigate = [self](int target) {
        if (self)
            self->onNavigate(target);
    };
    // A screen may change what the store shows while it is built (the reservations directory
    // clears a search left from before), and the store's notice can rebuild this page before
    // createView returns: a section built by that nested call is dropped, so exactly one stays.
    QPointer<QWidget> view = Sections::createView(index, m_provider, m_services, navigate, m_content);
    // The nested rebuild may also have dropped the whole working page. The new view is a child of
    // the content area and goes with it, so there is nothing to add.
    if (!view || !m_work)
        return;
    if (m_sectionView)
        dropSection();
    // Set again because dropping a section built by the nested call resets the index.
    m_shownSection = index;
    m_sectionView = view.data();
    m_contentLayout->addWidget(m_sectionView);
    if (visible)
        m_sectionView->show();
    // A widget added later lies above its older siblings, so the version badge is brought back to
    // the front.
    if (m_overlay)
        m_overlay->raise();
    if (visible)
        giveOwedFocus();
}

// Keeps the debt while the page or the section is not on screen, since a hidden widget cannot take
// the keyboard; a later call pays it.
void MainLayout::giveOwedFocus()
{
    if (!m_focusOwed || m_page != Page::Work || !m_sectionView || !m_sectionView->isVisible())
        return;
    // Cleared before the focus moves, so signals sent by the move do not bring a second attempt.
    m_focusOwed = false;
    focusSection();
}

// Gives the keyboard to the first widget of the section that Tab could reach, or to the section's
// entry in the sidebar when there is none.
void MainLayout::focusSection()
{
    QWidget* section = m_sectionView;
    if (!section || !m_work)
        return;
    // The chain runs through the section's widgets in the order they were built (or set).
    QWidget* first = nullptr;
    // The focus chain is a ring through the whole window, so the loop ends when it comes back to
    // the section, and widgets outside the section are passed over.
    for (QWidget* candidate = section->nextInFocusChain(); candidate && candidate != section;
         candidate = candidate->nextInFocusChain()) {
        if (!section->isAncestorOf(candidate))
            continue;
        // Widgets with a focus proxy are skipped because the proxy is a stop of its own in the
        // chain.
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isVisibleTo(section) && candidate->isEnabled()
            && !candidate->focusProxy()) {
            first = candidate;
            break;
        }
    }
    // The index can be -1 for the notice without sections, and the entry itself may be null, which
    // the test below catches.
    if (!first && m_shownSection >= 0 && m_shownSection < m_navButtons.size())
        first = m_navButtons.at(m_shownSection);
    if (first && first->isVisible())
        first->setFocus(Qt::OtherFocusReason);
}

// Needs a signed-in user. Names the role in the text, so the user can tell an administrator which
// one to change.
QWidget* MainLayout::buildNoSectionNotice()
{
    auto* notice = new QWidget(m_content);
    notice->setObjectName(QStringLiteral("noSectionNotice"));
    auto* column = new QVBoxLayout(notice);
    column->setContentsMargins(48, 48, 48, 48);
    column->addStretch(1);
    auto* text = new QLabel(notice);
    text->setObjectName(QStringLiteral("noSectionText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    const UserModel& user = *m_provider.session().currentUser();
    const QString roleName = UserAccess::roleReadName(user, m_provider.session().rolePermissions());
    text->setText(QStringLiteral("Su usuario no tiene acceso a ninguna sección: el rol «") + roleName +
                  QStringLiteral("» no tiene permisos asignados.\nPida a un administrador que se los asigne en "
                                 "«Roles & Permisos»."));
    text->setAccessibleName(text->text());
    QFont font = text->font();
    font.setPixelSize(15);
    text->setFont(font);
    column->addWidget(text);
    column->addStretch(1);
    return notice;
}

// Builds the empty frame of the working page. The names, rate and title come from
// refreshHeaderAndSidebar, the menu from buildNavigation and the section from showSection, so a
// new page is complete only after showWork has run them.
void MainLayout::buildWork()
{
    const qreal ratio = devicePixelRatioF();
    auto* work = new QWidget(this);
    work->setObjectName(QStringLiteral("workPage"));
    m_work = work;
    auto* row = new QHBoxLayout(work);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar(work, ratio));

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(buildHeader(work, ratio));
    right->addWidget(buildContentArea(work, ratio), 1);
    row->addLayout(right, 1);
}

// Stacks brand, menu, update notice and user box. Only the menu has a stretch, so it takes the
// spare height and scrolls when the window is short, while the user box stays at the bottom.
QFrame* MainLayout::buildSidebar(QWidget* work, qreal ratio)
{
    auto* sidebar = new QFrame(work);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setStyleSheet(kSidebarStyle);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(14, 16, 14, 14);
    side->setSpacing(10);
    side->addLayout(buildBrand(sidebar, ratio));
    side->addWidget(sidebarDivider(sidebar));
    side->addWidget(buildNavScroll(sidebar), 1);
    side->addWidget(buildUpdateNotice(sidebar, ratio));
    side->addWidget(sidebarDivider(sidebar));
    side->addLayout(buildUserBox(sidebar));
    return sidebar;
}

// The widgets get the sidebar as parent directly, because the layout returned here belongs to no
// widget until the caller adds it.
QLayout* MainLayout::buildBrand(QFrame* sidebar, qreal ratio)
{
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new QLabel(sidebar);
    icon->setFixedSize(42, 42);
    icon->setPixmap(Branding::appIconPixmap(42, 10, ratio));
    auto* glow = new QGraphicsDropShadowEffect(icon);
    glow->setBlurRadius(20);
    glow->setOffset(0, 0);
    glow->setColor(ShellPalette::withAlpha(ShellPalette::primary(), 100));
    icon->setGraphicsEffect(glow);
    head->addWidget(icon);
    auto* brand = new QVBoxLayout;
    brand->setSpacing(1);
    brand->addWidget(transparentLabel(QStringLiteral("Velmora"), QStringLiteral("brandName"), sidebar));
    m_propertyName = transparentLabel(QString(), QStringLiteral("brandProperty"), sidebar);
    m_propertyName->setMinimumWidth(10);
    // Ignored, so a long name cannot push the sidebar's contents wider. The room left for it is
    // 270 less the two margins of 14, the icon's 42 and the gap of 12, which makes 188 px, the
    // width refreshHeaderAndSidebar cuts to.
    m_propertyName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    brand->addWidget(m_propertyName);
    head->addLayout(brand, 1);
    return head;
}

// Makes the scroll area with an empty list; buildNavigation fills it.
QScrollArea* MainLayout::buildNavScroll(QFrame* sidebar)
{
    auto* scroll = new QScrollArea(sidebar);
    m_navScroll = scroll;
    scroll->setObjectName(QStringLiteral("navScroll"));
    // The entries are the focus stops; the area is named for the reader.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Menú de secciones"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_nav = new QWidget(scroll);
    m_nav->setObjectName(QStringLiteral("navList"));
    m_navLayout = new QVBoxLayout(m_nav);
    m_navLayout->setContentsMargins(0, 0, 4, 0);
    m_navLayout->setSpacing(2);
    // The stretch stays last and holds the entries at the top; buildNavigation inserts in front of
    // it.
    m_navLayout->addStretch(1);
    scroll->setWidget(m_nav);
    return scroll;
}

// A button that carries its own layout of icon, two lines and arrow. It stays hidden until
// refreshUpdateWidgets has an update to offer.
QPushButton* MainLayout::buildUpdateNotice(QFrame* sidebar, qreal ratio)
{
    m_updateNotice = new QPushButton(sidebar);
    m_updateNotice->setObjectName(QStringLiteral("updateNotice"));
    m_updateNotice->setCursor(Qt::PointingHandCursor);
    // QPushButton takes its size hint from its own text and icon, which are empty here, and not
    // from the layout inside it, so the height has to be given.
    m_updateNotice->setMinimumHeight(56);
    auto* notice = new QHBoxLayout(m_updateNotice);
    notice->setContentsMargins(12, 8, 12, 8);
    notice->setSpacing(10);
    auto* noticeIcon = transparentLabel(QString(), QStringLiteral("updateNoticeIcon"), m_updateNotice);
    noticeIcon->setPixmap(Icons::pixmap(Icons::Icon::SystemUpdate, ShellPalette::noticeText(), 20, ratio));
    notice->addWidget(noticeIcon);
    auto* noticeText = new QVBoxLayout;
    noticeText->setSpacing(1);
    m_updateNoticeTitle = transparentLabel(QString(), QStringLiteral("updateNoticeTitle"), m_updateNotice);
    noticeText->addWidget(m_updateNoticeTitle);
    noticeText->addWidget(transparentLabel(QStringLiteral("Lista para instalar · Clic aquí"),
                                           QStringLiteral("updateNoticeLine"), m_updateNotice));
    notice->addLayout(noticeText, 1);
    auto* arrow = transparentLabel(QString(), QStringLiteral("updateNoticeArrow"), m_updateNotice);
    arrow->setPixmap(Icons::pixmap(Icons::Icon::ArrowForward, ShellPalette::noticeText(), 16, ratio));
    notice->addWidget(arrow);
    m_updateNotice->hide();
    connect(m_updateNotice, &QPushButton::clicked, this, &MainLayout::openUpdateDialog);
    return m_updateNotice;
}

QLayout* MainLayout::buildUserBox(QFrame* sidebar)
{
    auto* userBox = new QHBoxLayout;
    userBox->setSpacing(10);
    m_avatar = transparentLabel(QString(), QStringLiteral("userAvatar"), sidebar);
    // The style sheet's corner radius of 17 is half of this, which makes the avatar a circle;
    // change both together.
    m_avatar->setFixedSize(34, 34);
    m_avatar->setAlignment(Qt::AlignCenter);
    userBox->addWidget(m_avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(1);
    m_userName = transparentLabel(QString(), QStringLiteral("userName"), sidebar);
    m_userName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    who->addWidget(m_userName);
    m_userRole = transparentLabel(QString(), QStringLiteral("userRole"), sidebar);
    m_userRole->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    who->addWidget(m_userRole);
    userBox->addLayout(who, 1);
    m_logoutButton = new QToolButton(sidebar);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setToolTip(QStringLiteral("Cerrar Sesión"));
    m_logoutButton->setAccessibleName(QStringLiteral("Cerrar Sesión"));
    m_logoutButton->setIcon(Icons::icon(Icons::Icon::Logout, ShellPalette::rose()));
    m_logoutButton->setIconSize(QSize(20, 20));
    m_logoutButton->setCursor(Qt::PointingHandCursor);
    userBox->addWidget(m_logoutButton);
    connect(m_logoutButton, &QToolButton::clicked, this, [this] { signOut(); });
    // Tells focus the user gave to this button from focus Qt put there by itself. Reset with each
    // new button and kept by eventFilter.
    m_logoutChosen = false;
    m_logoutButton->installEventFilter(this);
    return userBox;
}

// Lays out title, tag, rate and buttons in one row. The stretch after the tag pushes the rate and
// the buttons to the right edge.
QFrame* MainLayout::buildHeader(QWidget* work, qreal ratio)
{
    auto* header = new QFrame(work);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(kHeaderHeight);
    header->setStyleSheet(kHeaderStyle);
    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(24, 0, 20, 0);
    bar->setSpacing(12);
    m_headerTitle = new ElidedLabel(QString(), 1, header);
    m_headerTitle->setObjectName(QStringLiteral("headerTitle"));
    m_headerTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = m_headerTitle->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    m_headerTitle->setFont(titleFont);
    m_headerTitle->setColor(ShellPalette::text());
    // Takes the width its text needs and elides only when the header has less room.
    m_headerTitle->setPreferredWidthLimit(QWIDGETSIZE_MAX);
    m_headerTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->addWidget(m_headerTitle, 0, Qt::AlignVCenter);
    bar->addWidget(buildHeaderTag(header, ratio), 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(buildRateBox(header, ratio), 0, Qt::AlignVCenter);
    addHeaderButtons(header, bar);
    return header;
}

QFrame* MainLayout::buildHeaderTag(QFrame* header, qreal ratio)
{
    auto* tag = new QFrame(header);
    tag->setObjectName(QStringLiteral("headerTag"));
    auto* tagRow = new QHBoxLayout(tag);
    tagRow->setContentsMargins(8, 4, 10, 4);
    tagRow->setSpacing(6);
    auto* hotel = new QLabel(tag);
    hotel->setPixmap(Icons::pixmap(Icons::Icon::Hotel, ShellPalette::accent(), 14, ratio));
    tagRow->addWidget(hotel);
    m_headerTag = transparentLabel(QString(), QStringLiteral("headerTagText"), tag);
    tagRow->addWidget(m_headerTag);
    return tag;
}

QFrame* MainLayout::buildRateBox(QFrame* header, qreal ratio)
{
    auto* rateBox = new QFrame(header);
    rateBox->setObjectName(QStringLiteral("rateBox"));
    auto* rateRow = new QHBoxLayout(rateBox);
    rateRow->setContentsMargins(10, 6, 12, 6);
    rateRow->setSpacing(8);
    auto* rateIcon = new QLabel(rateBox);
    rateIcon->setPixmap(Icons::pixmap(Icons::Icon::CurrencyExchange, ShellPalette::accent(), 18, ratio));
    rateRow->addWidget(rateIcon);
    m_rate = transparentLabel(QString(), QStringLiteral("rateText"), rateBox);
    rateRow->addWidget(m_rate);
    // Fixed in both directions, so in a narrow window it is the title that gives way and not the
    // rate.
    rateBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return rateBox;
}

// Adds the support button and the update button, which stays hidden until an update is known.
void MainLayout::addHeaderButtons(QFrame* header, QHBoxLayout* bar)
{
    m_supportButton = new QPushButton(QStringLiteral("Soporte"), header);
    m_supportButton->setObjectName(QStringLiteral("supportButton"));
    m_supportButton->setIcon(Icons::icon(Icons::Icon::SupportAgent, ShellPalette::text()));
    m_supportButton->setToolTip(QStringLiteral("Mesa de Ayuda & Tickets de Soporte"));
    m_supportButton->setCursor(Qt::PointingHandCursor);
    bar->addWidget(m_supportButton);
    // The hook replaces the dialog when one is set; otherwise the ordinary tickets dialog opens
    // over the window.
    connect(m_supportButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.openSupportDialog)
            m_hooks.openSupportDialog(window());
        else
            SupportTicketsDialog::open(window(), m_provider, m_services.tickets());
    });
    m_updateButton = new QPushButton(header);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setIcon(Icons::icon(Icons::Icon::SystemUpdate, Qt::white));
    m_updateButton->setCursor(Qt::PointingHandCursor);
    m_updateButton->hide();
    bar->addWidget(m_updateButton);
    connect(m_updateButton, &QPushButton::clicked, this, &MainLayout::openUpdateDialog);
}

// The content area, with the version pill and faint logo in its bottom-right corner.
QWidget* MainLayout::buildContentArea(QWidget* work, qreal ratio)
{
    m_content = new QWidget(work);
    m_content->setObjectName(QStringLiteral("contentArea"));
    m_content->setAutoFillBackground(true);
    m_content->setBackgroundRole(QPalette::Window);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // The badge is not in the layout, so eventFilter places it whenever the area is resized or
    // shown.
    m_content->installEventFilter(this);
    m_overlay = new QWidget(m_content);
    m_overlay->setObjectName(QStringLiteral("versionOverlay"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setStyleSheet(
        ShellPalette::sheet(QStringLiteral("QLabel#versionPill { color: @mutedText; background-color: @mutedText/28; "
                                           "border: 1px solid @mutedText/90; "
                                           "border-radius: 10px; padding: 2px 10px; font-size: 11px; }")));
    auto* overlayRow = new QHBoxLayout(m_overlay);
    overlayRow->setContentsMargins(0, 0, 0, 0);
    overlayRow->setSpacing(8);
    m_pill = transparentLabel(Branding::versionLabel(), QStringLiteral("versionPill"), m_overlay);
    overlayRow->addWidget(m_pill);
    auto* logo = new QLabel(m_overlay);
    // Faint on the dark theme; on the light background its white is drawn in the text colour.
    const bool dark = AppTheme::of(palette()).dark;
    logo->setPixmap(faded(Branding::logoPixmap(24, ratio, dark ? QColor() : palette().color(QPalette::WindowText)),
                          dark ? 0.22 : 0.6));
    overlayRow->addWidget(logo);
    // Sized here because the bottom margin below is taken from its height. That strip is 8 px
    // taller than the badge, and eventFilter sets the badge 4 px above the edge, leaving 4 px on
    // either side.
    m_overlay->adjustSize();
    // The badge sits in a strip of its own under the section, so it never covers a control.
    m_contentLayout->setContentsMargins(0, 0, 0, m_overlay->height() + 8);
    return m_content;
}

// Gives the shortcut of a section by its index, or an empty sequence if it has none: index 0 is at
// position 0 and gets Ctrl+1, index 17 is at position 8 and gets Ctrl+9, and index 8 is not
// listed. The list cannot grow beyond nine, because the key after Key_9 is no digit.
QKeySequence MainLayout::navShortcut(int index)
{
    // The operations in their order, the first catalogue and the settings: Ctrl+1 to Ctrl+9.
    static const QList<int> withKeys = {0, 1, 2, 3, 4, 5, 6, 7, 17};
    const int position = int(withKeys.indexOf(index));
    if (position < 0)
        return QKeySequence();
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + position)));
}

// Moves the focus among the menu's buttons and wraps at the ends: with five entries, Up from the
// first goes to the fifth and Down from the fifth to the first. Answers false for other keys, so
// they go on to the button as usual.
bool MainLayout::moveNavFocus(QPushButton* from, int key)
{
    // Taken from the entries in display order without the headings; m_navButtons is indexed by
    // section and has gaps where a right is missing.
    QList<QPushButton*> buttons;
    for (QWidget* entry : std::as_const(m_navEntries)) {
        if (auto* button = qobject_cast<QPushButton*>(entry))
            buttons << button;
    }
    const int at = int(buttons.indexOf(from));
    if (at < 0 || buttons.isEmpty())
        return false;
    int to = at;
    if (key == Qt::Key_Up)
        to = at > 0 ? at - 1 : int(buttons.size()) - 1;
    else if (key == Qt::Key_Down)
        to = at + 1 < buttons.size() ? at + 1 : 0;
    else if (key == Qt::Key_Home)
        to = 0;
    else if (key == Qt::Key_End)
        to = int(buttons.size()) - 1;
    else
        return false;
    buttons.at(to)->setFocus(Qt::TabFocusReason);
    m_navScroll->ensureWidgetVisible(buttons.at(to), 0, 24);
    return true;
}

// Serves four kinds of watched object: the window, the sign-out button, the menu's entries and the
// content area. Only the keys handled for the menu are consumed; other events go on to their
// widget.
bool MainLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate) {
        // Back from a dialog whose opener is gone, Qt gives the keyboard to the window's first stop
        // (the sign-out button) or to nothing: the section shown takes it instead. Looked at once
        // Qt has made its choice.
        QTimer::singleShot(0, this, [this] {
            // Tested inside the timer, because the page or the active window may have changed
            // since the event.
            if (m_page != Page::Work || !m_work || !window()->isActiveWindow())
                return;
            QWidget* focus = QApplication::focusWidget();
            // Focus that the user put on the sign-out button is respected; focus that merely
            // landed there is moved to the section.
            if (!focus || (focus == m_logoutButton && !m_logoutChosen))
                focusSection();
        });
    }
    if (watched == m_logoutButton && m_logoutButton) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // These are the reasons that come from a user's own Tab, click or shortcut. Focus
            // given by Qt or by code has others and leaves the mark unset.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
                || reason == Qt::ShortcutFocusReason)
                m_logoutChosen = true;
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Leaving for another window or a popup keeps the mark, since the button gets the
            // keyboard back afterwards and the user's choice still counts.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_logoutChosen = false;
        }
    }
    if (auto* button = qobject_cast<QPushButton*>(watched); button && m_navEntries.contains(button)) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keys of the numeric pad, its Enter among them, carry KeypadModifier and count as
            // unmodified here; combinations with Ctrl, Shift or Alt are left alone.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    // Outside a dialog a QPushButton answers Space but not Enter, so Enter is
                    // turned into a click here.
                    button->click();
                    return true;
                }
                if (moveNavFocus(button, key->key()))
                    return true;
            }
        } else if (event->type() == QEvent::FocusIn && m_navScroll) {
            // Keeps an entry reached with Tab in view when the list is longer than the sidebar.
            m_navScroll->ensureWidgetVisible(button, 0, 24);
        }
    }
    if (watched == m_content && m_overlay && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        m_overlay->adjustSize();
        m_overlay->move(m_content->width() - m_overlay->width() - 16, m_content->height() - m_overlay->height() - 4);
        m_overlay->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole menu by one that fits the rights given, in the order of
// Sections::permissionKeys. Section indexes 0 to 6 are the operations, 7 to 16 the catalogues and
// 17 the settings; these numbers, like those in navShortcut, must follow the order of Sections.
void MainLayout::buildNavigation(const QList<bool>& allowed)
{
    for (QWidget* entry : std::as_const(m_navEntries)) {
        m_navLayout->removeWidget(entry);
        // Hidden at once, as the deletion waits for the event loop and the old entries would
        // otherwise show beside the new ones.
        entry->hide();
        entry->deleteLater();
    }
    m_navEntries.clear();
    // One place per section, null where the user has no entry, so that a section's index finds its
    // button directly.
    m_navButtons = QList<QPushButton*>(Sections::kCount, nullptr);
    m_navAllowed = allowed;

    // A key that is not in the list gives position -1, for which value() answers false: an unknown
    // right counts as not held.
    const auto holds = [&](const QString& key) { return allowed.value(Sections::permissionKeys().indexOf(key)); };
    // The place in the layout where the next entry goes; it grows with each insertion and so stays
    // in front of the closing stretch.
    int position = 0;
    const auto addHeading = [&](const QString& text) {
        auto* heading = new QLabel(text.toUpper(), m_nav);
        heading->setProperty("navHeading", true);
        // The first heading sits 4 px from the top; later ones take 14 px to set their group apart
        // from the one before.
        heading->setContentsMargins(12, position == 0 ? 4 : 14, 12, 6);
        QFont font = heading->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        heading->setFont(font);
        m_navLayout->insertWidget(position++, heading);
        m_navEntries << heading;
    };
    const auto addItem = [&](int index) {
        const SectionInfo& section = Sections::at(index);
        // A single & in a button's text marks a shortcut letter and is not drawn, so "Roles &
        // Permisos" is passed as "Roles && Permisos". The label property keeps the text as it was.
        auto* button = new QPushButton(QString(section.label).replace(u'&', QStringLiteral("&&")), m_nav);
        button->setProperty("label", section.label);
        button->setObjectName(QStringLiteral("nav%1").arg(index));
        button->setProperty("nav", true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(20, 20));
        // One Tab stop each; the arrows move between them (eventFilter).
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
        const QKeySequence keys = navShortcut(index);
        if (!keys.isEmpty()) {
            const QString keysText = keys.toString(QKeySequence::NativeText);
            button->setToolTip(section.label + QStringLiteral(" (") + keysText + QLatin1Char(')'));
            button->setAccessibleDescription(QStringLiteral("Atajo: ") + keysText);
            // A child of the button, so it goes when the menu is rebuilt, and a section without an
            // entry has no shortcut.
            auto* shortcut = new QShortcut(keys, button);
            connect(shortcut, &QShortcut::activated, this, [this, index] {
                // Noted before navigating, so that showSection can hand the keyboard to the new
                // section. The call after it pays the debt where navigation has not, as when the
                // loading view took the section's place.
                m_focusOwed = true;
                onNavigate(index);
                giveOwedFocus();
            });
        } else {
            button->setToolTip(section.label);
            button->setAccessibleDescription(QStringLiteral("Flechas arriba y abajo para moverse por el menú"));
        }
        connect(button, &QPushButton::clicked, this, [this, index] { onNavigate(index); });
        m_navLayout->insertWidget(position++, button);
        m_navEntries << button;
        m_navButtons[index] = button;
    };

    // Decides only whether the heading appears; the entries below go by the permission in
    // Sections. A new operation has to be added in both places, or its entry could be left out.
    const QStringList operationKeys = {QStringLiteral("dashboard"),    QStringLiteral("timeline"),
                                       QStringLiteral("reservations"), QStringLiteral("rooms"),
                                       QStringLiteral("guests"),       QStringLiteral("payments"),
                                       QStringLiteral("reports")};
    if (std::any_of(operationKeys.begin(), operationKeys.end(), holds)) {
        addHeading(QStringLiteral("OPERACIONES"));
        for (int index = 0; index <= 6; ++index) {
            if (holds(Sections::at(index).permission))
                addItem(index);
        }
    }
    // One right opens the whole range of catalogues, so the entries are not tested one by one.
    if (holds(QStringLiteral("masters"))) {
        QString group;
        for (int index = 7; index <= 16; ++index) {
            if (Sections::at(index).group != group) {
                // A heading is added where the group differs from that of the section before.
                // Groups A, A, B give two headings; a group split in the order would get its
                // heading twice.
                group = Sections::at(index).group;
                addHeading(group);
            }
            addItem(index);
        }
    }
    if (holds(QStringLiteral("settings"))) {
        addHeading(Sections::at(17).group);
        addItem(17);
    }
}

// Marks the entry of m_selectedIndex and unmarks the rest. A rebuilt menu has new buttons, so its
// list differs from the one remembered and is styled even when the index is the same.
void MainLayout::refreshSelectionStyles()
{
    // Every store change passes here: nothing to look at while the same entries show the same one.
    if (m_styledIndex == m_selectedIndex && m_styledButtons == m_navButtons)
        return;
    m_styledIndex = m_selectedIndex;
    m_styledButtons = m_navButtons;
    for (int index = 0; index < m_navButtons.size(); ++index) {
        QPushButton* button = m_navButtons[index];
        if (!button)
            continue;
        const bool selected = index == m_selectedIndex;
        // Every store change passes here: only a button whose selection turned is drawn anew.
        if (button->property("selected").toBool() != selected || !button->property("selected").isValid()) {
            // Also reached by a button not styled yet: its missing property reads as false, the
            // same as unselected, so without the isValid test it would be left without an icon.
            const Icons::Icon icon = Sections::at(index).icon;
            button->setIcon(selected ? Icons::icon(icon, ShellPalette::accent(), true)
                                     : Icons::icon(icon, ShellPalette::secondaryText(), false));
            // Set before the repolish, which is when the sheet's selected rule is matched again.
            button->setProperty("selected", selected);
            repolish(button);
        }
    }
}

// Fills in the texts that depend on the store. Needs the working page and a signed-in user, both
// of which showWork has made sure of.
void MainLayout::refreshHeaderAndSidebar()
{
    const std::optional<Property>& property = m_provider.property();
    const QString propertyName = property ? property->name : kDefaultPropertyName;
    const UserModel& user = *m_provider.session().currentUser();
    const QString tag = QStringLiteral("Velmora :: ") + (property ? property->name : kDefaultPropertyName).toUpper();
    // Every store change passes here: a name that fits is measured once (LaidOutText), not laid out
    // again at each change.
    const auto cut = [](QLabel* label, const QString& text, int width) {
        label->setText(LaidOutText::elided(label->font(), text, width));
        // The tooltip carries the full text, so a name that was cut can still be read.
        label->setToolTip(text);
    };
    // One line each, cut with an ellipsis.
    cut(m_propertyName, propertyName, kSidebarWidth - 14 * 2 - 42 - 12);
    // From 270 come off the margins of 28, the avatar's 34, two gaps of 10 and 36 allowed for the
    // sign-out button, which leaves 152 px for the name.
    cut(m_userName, user.name, kSidebarWidth - 14 * 2 - 34 - 10 - 36 - 10);
    cut(m_headerTag, tag, kHeaderTagNameWidth);

    // An empty name still gets a letter, so the circle is not blank.
    m_avatar->setText(user.name.isEmpty() ? QStringLiteral("U") : user.name.left(1).toUpper());
    m_userRole->setText(user.roleLabel());

    const SectionInfo& selected = Sections::at(m_selectedIndex);
    // Without the right to the selected section, which happens when the user may open none, the
    // title stays empty and names no section that is not shown.
    m_headerTitle->setText(m_provider.session().hasPermission(selected.permission) ? selected.headerTitle : QString());
    m_rate->setText(QStringLiteral("Tasa: Bs. ") + Money::format(m_provider.exchangeRate()) + QStringLiteral(" / $"));
    // A newly built page starts with both update buttons hidden, so an update found earlier has to
    // be put back on it.
    refreshUpdateWidgets();
}

// Sets the sidebar notice and the header button together from m_availableUpdate. Without a working
// page the widgets do not exist; the update stays stored and is shown when a page is built.
void MainLayout::refreshUpdateWidgets()
{
    if (!m_work)
        return;
    if (!m_availableUpdate) {
        m_updateNotice->hide();
        m_updateButton->hide();
        return;
    }
    // The answer may carry its own "v"; the texts add one.
    const QString version = withoutLeadingV(m_availableUpdate->latestVersion);
    m_updateNoticeTitle->setText(QStringLiteral("Actualización v") + version);
    m_updateNotice->setAccessibleName(QStringLiteral("Actualización v") + version +
                                      QStringLiteral(" lista para instalar"));
    m_updateNotice->show();
    m_updateButton->setText(QStringLiteral("Actualizar a v") + version);
    m_updateButton->setToolTip(QStringLiteral("Nueva versión v") + version +
                               QStringLiteral(" disponible. Clic para actualizar ahora."));
    m_updateButton->show();
}

// Serves both update buttons and the automatic check; without a known update or without a hook it
// does nothing.
void MainLayout::openUpdateDialog()
{
    if (m_availableUpdate && m_hooks.showUpdateDialog)
        m_hooks.showUpdateDialog(window(), *m_availableUpdate);
}

// Asks once in the layout's life whether there is a newer build, then shows the buttons and, if
// called for, the dialog. The layout may be destroyed while the answer is awaited, so from there
// on members are reached only through the guarded pointer.
QCoro::Task<void> MainLayout::checkAutoUpdate()
{
    if (m_updateChecked)
        co_return;
    // Set before the wait, so a second call during it returns at once; a failed check is not
    // repeated either.
    m_updateChecked = true;
    QPointer<MainLayout> self(this);
    // A copy in the coroutine, so the function being awaited does not vanish with the layout.
    const auto check = m_hooks.checkForUpdates;
    try {
        std::optional<AppVersionInfo> answer;
        if (check)
            answer = co_await check();
        // Goes by the build number and not by the version text, so a new build under the same
        // version still counts as an update.
        if (answer && answer->isNewerThan(TAVELO_BUILD_NUMBER) && self) {
            self->m_availableUpdate = *answer;
            self->refreshUpdateWidgets();
            // The dialog opens by itself only for a different version text or a critical update.
            // With 2.4.0 installed, a newer build answered as "v2.4.0" just shows the two buttons.
            if (withoutLeadingV(answer->latestVersion) != AppVersionInfo::installedVersion() || answer->isCritical)
                self->openUpdateDialog();
        }
    } catch (const std::exception& error) {
        // A failed check is logged and not shown to the user, who did not ask for it.
        qCWarning(lcUi()).noquote() << QStringLiteral("Auto-update check error: ") + QString::fromUtf8(error.what());
    }
    // Sent after a failure and when no hook is set as well, so a listener can rely on it as the
    // end of the check.
    if (self)
        Q_EMIT self->updateCheckFinished();
}
