/*
 * Wires the top-level window: the store and the theme are created first, the gate last, and the
 * gate is handed two callbacks, one that loads the store and one that builds the main layout.
 * Changes in the store come back through refresh(), which updates title and theme. Closing can
 * take two passes: the first is refused while the session signs out, and the second goes through.
 */
#include "screens/MainWindow.h"

#include "bot/BotWiring.h"
#include "core/theme/ThemeManager.h"
#include "providers/TaveloProvider.h"
#include "screens/AppServices.h"
#include "widgets/CrossFade.h"
#include "widgets/DialogHost.h"

#include <QCloseEvent>

namespace {
constexpr int kThemeFadeMs = 200;

// Dark leaves the switch to share the final return, so a value outside the enumeration also gives
// "dark".
QString modeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Dark:
        break;
    }
    return QStringLiteral("dark");
}
} // namespace

MainWindow::MainWindow(AppServices& services, QWidget* parent) : MainWindow(services, Options{}, parent) {}

MainWindow::MainWindow(AppServices& services, Options options, QWidget* parent)
    : QMainWindow(parent), m_provider(new TaveloProvider(services.database(), services.storePeers(), this)),
      m_theme(new ThemeManager(this))
{
    // The bot answers beside the front desk, on the same store.
    new BotWiring(*m_provider, services.bot(), this);
    setObjectName(QStringLiteral("mainWindow"));
    resize(1280, 800);
    // The narrowest window in which the sidebar, the header's rate and its buttons (the update
    // button included) keep their full size; only the section title elides below its natural width.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    DialogHost::centreDialogsWhenShown(this);

    // Switching between light and dark cross-fades the window from its old look.
    connect(m_theme, &ThemeManager::aboutToChangeTheme, this,
            [this] { m_themeSnapshot = (isVisible() && centralWidget()) ? centralWidget()->grab() : QPixmap(); });
    // The snapshot is null when the window was hidden or had no central widget, so the theme set
    // while the constructor runs does not fade. Clearing it afterwards keeps an old picture from
    // being used for a later change.
    connect(m_theme, &ThemeManager::themeApplied, this, [this] {
        if (!m_themeSnapshot.isNull() && centralWidget())
            CrossFade::start(centralWidget(), m_themeSnapshot, nullptr, kThemeFadeMs);
        m_themeSnapshot = QPixmap();
    });

    TaveloProvider* provider = m_provider;
    auto load = options.load;
    // The callbacks hold their own copies of `load` and `hooks`, because `options` ends with the
    // constructor while the gate calls them later.
    StartupGate::Loader loader = [provider, load]() -> QCoro::Task<void> {
        return load ? load(*provider) : provider->loadUntilSignIn();
    };
    MainLayout::Hooks hooks = options.hooks ? *options.hooks : MainLayout::Hooks::defaults(services.updates());
    QPointer<MainWindow> self(this);
    AppServices* shared = &services;
    StartupGate::ViewFactory makeMain = [self, provider, shared, hooks](QWidget* parent) -> QWidget* {
        auto* layout = new MainLayout(*provider, *shared, hooks, parent);
        if (self)
            self->m_mainLayout = layout;
        return layout;
    };

    connect(m_provider, &TaveloProvider::changed, this, &MainWindow::refresh);
    connect(m_provider, &TaveloProvider::signInReady, this, &MainWindow::refresh);
    // Title and theme are set once here, before the gate exists, so the first views are built
    // under the right theme.
    refresh();
    m_gate = new StartupGate(std::move(loader), std::move(makeMain), options.timings, this);
    setCentralWidget(m_gate);
}

MainWindow::~MainWindow()
{
    // The views go first; then the store stops its timers and goes with the window's children.
    delete takeCentralWidget();
    // The views hold references to the store, so they are deleted before it is disposed. The store
    // object itself is a child and is freed later, by the base class destructor.
    m_provider->dispose();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closes at once after a finished sign-out, with nobody signed in, or with the sign-out backup
    // off.
    if (m_signedOut || !m_provider->session().currentUser() || !m_provider->backups().backupOnLogout()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // Further close requests during the sign-out are ignored too, but do not start a second one.
    if (!m_signingOut) {
        m_signingOut = true;
        signOutThenClose();
    }
}

QCoro::Task<void> MainWindow::signOutThenClose()
{
    // The window can be destroyed while the sign-out is awaited, so members are touched again only
    // after this check.
    QPointer<MainWindow> self(this);
    co_await m_provider->session().signOutForExit();
    if (!self)
        co_return;
    // Set before close(), which calls closeEvent() again: the flag lets that second pass through.
    m_signedOut = true;
    close();
}

QString MainWindow::titleFor(const TaveloProvider& provider)
{
    const std::optional<Property>& property = provider.property();
    return QStringLiteral("Velmora :: ") + (property ? property->name : QStringLiteral("Tavelo Brisolta"));
}

void MainWindow::refresh()
{
    // Runs on each store change and on sign-in, so both values are read afresh from the store.
    setWindowTitle(titleFor(*m_provider));
    m_theme->setMode(modeName(m_provider->settings().themeMode()));
}
