#include "clients/ServiceLog.h"
#include "core/database/AppDatabase.h"
#include "core/platform/AppPaths.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "core/platform/LogFile.h"
#include "core/platform/MemoryTuning.h"
#include "core/platform/SingleInstance.h"
#include "core/platform/TerminationSignals.h"
#include "core/theme/Branding.h"
#include "screens/AppServices.h"
#include "screens/HostWindowChannel.h"
#include "screens/MainWindow.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdio>
#include <functional>

namespace {
// Once armed, ends the event loop when the window is hidden (closed, or its deferred close done
// after the sign-out backup).
class WindowClosedQuits : public QObject {
public:
    explicit WindowClosedQuits(QWidget& window) : m_window(window) { window.installEventFilter(this); }
    void arm()
    {
        m_armed = true;
        if (!m_window.isVisible())
            QCoreApplication::quit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_armed && watched == &m_window && event->type() == QEvent::Hide)
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
    bool m_armed = false;
};

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepLargeBlocksInHeap();
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    // One Spanish locale for the whole program: the toolkit's own dialogs and calendars (print
    // and file dialogs, month and day names) speak Spanish like every text of the program. Money
    // and typed numbers keep their own fixed formats, which do not follow the locale.
    const QLocale spanish(QLocale::Spanish, QLocale::Venezuela);
    QLocale::setDefault(spanish);
    auto* toolkitTexts = new QTranslator(&app);
    if (toolkitTexts->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(toolkitTexts);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    // Without its image the program keeps the platform's default icon.
    const QIcon icon = Branding::appIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);

    // Warnings and above also go to the data folder's log, with every known secret masked.
    // A log that cannot be written is said on the console and in the window: the warnings would
    // otherwise be lost with nothing said anywhere.
    const QString logPath = AppPaths::inAppData(QStringLiteral("velmora.log"));
    QString logProblem;
    if (!AppPaths::ensureAppDataDir())
        logProblem = QStringLiteral("No se pudo crear la carpeta de datos %1; los avisos no se guardan en %2.")
                         .arg(AppPaths::appDataDir(), logPath);
    else if (!LogFile::install(logPath, &ServiceLog::masked))
        logProblem = QStringLiteral("No se puede escribir el registro %1 (%2); los avisos no se guardan en él.")
                         .arg(logPath, LogFile::openError());
    if (!logProblem.isEmpty())
        std::fprintf(stderr, "%s\n", logProblem.toLocal8Bit().constData());

    // One copy per data folder: a second start brings the running window forward and ends.
    SingleInstance instance(AppPaths::appDataDir());
    // The keyring's secrets and the one database of the program, handed to the services, the
    // store and the screens; they outlive them all, and the database closes its connection on
    // its own thread when main() ends.
    CredentialStore credentials;
    AppDatabase database(credentials);
    std::function<void()> beforeRetry;
    if (!instance.claim()) {
        if (!instance.lockUnavailable()) {
            // Said on the console and in the log: a start that ends without a window must say why.
            qCWarning(lcUi()).noquote() << instance.refusalText();
            return instance.handedOver() ? 0 : 1;
        }
        // Nothing can be written in the data folder: the window shows why instead of the
        // login, and "Reintentar" takes the lock once the folder can be written again.
        database.setOpenBlocked(
            DatabaseOpenFailure{DatabaseOpenReason::NoLock, AppPaths::appDataDir(), instance.lockErrorText()});
        beforeRetry = [&instance, &database] {
            if (instance.claim())
                database.setOpenBlocked(std::nullopt);
        };
    }

    // The clients of outside peers, made once and handed to the window's store, bot and screens.
    AppServices services(database);
    MainWindow::Options options;
    options.hooks = MainLayout::Hooks::defaults(services.updates());
    options.hooks->beforeRetry = std::move(beforeRetry);

    MainWindow window(services, options);
    // The channel is answered before the window is first shown.
    HostWindowChannel::install(&window);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    });
    // A log-out of the desktop, Ctrl-C or a closed terminal ends the program as closing the
    // window does: sign-out backup, tunnel client stopped, database closed. The program then
    // quits as soon as the window is closed, without waiting for "last window closed": during
    // start-up the splash asks the host to show the window again, which would keep it running.
    TerminationSignals termination;
    WindowClosedQuits quitter(window);
    QObject::connect(&termination, &TerminationSignals::requested, &window, [&window, &quitter] {
        quitter.arm();
        window.close();
    });
    centreOnScreen(window);
    window.show();
    window.raise();
    if (!logProblem.isEmpty())
        MessageBar::show(&window, logProblem, MessageBar::Tone::Error, 15000);
    window.activateWindow();
    return app.exec();
}
