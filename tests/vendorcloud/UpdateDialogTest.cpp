/*
 * Drives the update dialog and the manual check button with real clicks and key presses, while an
 * UpdateService talks to local servers. Before each test init() builds new test data and a new
 * service whose opener only records addresses in m_opened. The key pair is made once for the whole
 * class: the service gets the public half, and the tests sign packages with the secret half.
 * Dialog tests read the outcome from the view, the status text and named child widgets; check
 * tests read it from the message bar and the visible dialogs.
 */
#include "clients/ServiceTiming.h"
#include "clients/UpdateService.h"
#include "core/database/AppDatabase.h"
#include "screens/settings/ManualUpdateCheck.h"
#include "widgets/MessageBar.h"
#include "widgets/UpdateAvailableDialog.h"

#include "DownloadPeer.h"
#include "fakes/FakeHttpServer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <sodium.h>

namespace {

// A visible parent window for dialogs and buttons. As their QWidget parent it deletes whatever
// children are left when it goes out of scope, and its height of 800 is the limit that the long
// changelog is measured against.
struct Host {
    Host()
    {
        window.resize(1280, 800);
        window.show();
    }
    QWidget window;
};

// The dialog is looked up among the window's children after show(). The result is null if none is
// found, so callers check it before use; with several dialogs in one host it would be unclear
// which one is returned.
UpdateAvailableDialog* openDialog(Host& host, const AppVersionInfo& info, UpdateService& updates,
                                  UpdateAvailableDialog::Quit quit = {})
{
    UpdateAvailableDialog::show(&host.window, info, updates, std::move(quit));
    auto* dialog = host.window.findChild<UpdateAvailableDialog*>();
    return dialog;
}

// findChildren() also returns hidden widgets, so dialogs that exist but are not on screen are left
// out here.
QList<UpdateAvailableDialog*> openDialogs(QWidget& window)
{
    QList<UpdateAvailableDialog*> shown;
    for (auto* dialog : window.findChildren<UpdateAvailableDialog*>()) {
        if (dialog->isVisible())
            shown.append(dialog);
    }
    return shown;
}

} // namespace

// The update dialog's views and download, and the console's manual check.
class UpdateDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void versionLine_data();
    void versionLine();
    void longChangelogScrolls();
    void downloadOpensPackageThenOffersToQuit();
    void failedDownloadReturnsToIdle();
    void manualCheck_data();
    void manualCheck();
    void manualCheckRunsOnce();

private:
    // Sized in advance, because libsodium writes the keys through raw pointers and does not grow
    // the arrays.
    QByteArray m_publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray m_secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
    QList<QUrl> m_opened;
    std::unique_ptr<TestAppData> m_data;
    // Kept beside the service so that a test can copy the options and change a single one, as the
    // download test does with the timing.
    UpdateService::Options m_updateOptions;
    std::unique_ptr<UpdateService> m_updates;
};

void UpdateDialogTest::initTestCase()
{
    // sodium_init() returns 0 the first time and 1 if the library was already started; only a
    // negative value is a failure. It has to come before the key generation.
    QVERIFY(sodium_init() >= 0);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_publicKey.data()),
                        reinterpret_cast<unsigned char*>(m_secretKey.data()));
}

void UpdateDialogTest::init()
{
    // Created before the service, which is handed the test database at the end of this method.
    m_data = std::make_unique<TestAppData>();
    m_opened.clear();
    m_updateOptions = UpdateService::Options();
    m_updateOptions.publicKey = m_publicKey;
    // Returning true reports the package as opened, so the dialog can reach its finished view
    // without any installer being started.
    m_updateOptions.opener = [this](const QUrl& url) {
        m_opened.append(url);
        return true;
    };
    // The local peers speak plain http, which the service refuses without this option.
    m_updateOptions.allowLoopbackHttp = true;
    m_updateOptions.cloudBase = OfflineServices::cloudBase();
    m_updates = std::make_unique<UpdateService>(testDatabase(), m_updateOptions);
}

void UpdateDialogTest::cleanup()
{
    m_data.reset();
}

// The installed version is 1.2.6, build 36. Builds are shown only when the versions are equal and
// the new build is known; otherwise the release date stands in brackets, even for 1.3.0 with its
// build 40. The "v" is put in front of whatever was received, so "v1.3" reads "vv1.3", and an
// empty date leaves "()".
void UpdateDialogTest::versionLine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same version, newer build")
        << "1.2.6" << 37 << "2026-01-02" << "Versión instalada: v1.2.6 (Build 36) → Nueva: v1.2.6 (Build 37)";
    QTest::newRow("same version, no build") << "1.2.6" << 0 << "2026-01-02"
                                            << "Versión instalada: v1.2.6 → Nueva: v1.2.6 (2026-01-02)";
    QTest::newRow("newer version") << "1.3.0" << 40 << "2026-02-01"
                                   << "Versión instalada: v1.2.6 → Nueva: v1.3.0 (2026-02-01)";
    QTest::newRow("leading v shown as received, empty date") << "v1.3" << 0 << ""
                                                              << "Versión instalada: v1.2.6 → Nueva: vv1.3 ()";
}

void UpdateDialogTest::versionLine()
{
    QFETCH(QString, version);
    QFETCH(int, build);
    QFETCH(QString, date);
    QFETCH(QString, expected);
    AppVersionInfo info;
    info.latestVersion = version;
    info.latestBuild = build;
    info.releaseDate = date;
    QCOMPARE(UpdateAvailableDialog::versionLine(info), expected);
}

void UpdateDialogTest::longChangelogScrolls()
{
    Host host;
    AppVersionInfo info;
    info.latestVersion = QStringLiteral("1.3.0");
    // Twenty entries of repeated text are far more than the 180 pixels allowed below can show.
    for (int i = 0; i < 20; ++i)
        info.changelog << QStringLiteral("Cambio %1: ").arg(i) + QString(QStringLiteral("texto largo ")).repeated(12);
    auto* dialog = openDialog(host, info, *m_updates);
    QVERIFY(dialog);
    // Sizes are read only after the window is exposed, when the layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("changelogScroll"));
    QVERIFY(scroll);
    // The height limit is measured on the widget around the scroll area, not on the scroll area
    // itself.
    QVERIFY(scroll->parentWidget()->height() <= 180);
    // A maximum above zero means that the content is taller than the visible part, so there is
    // something to scroll.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Every entry has its own label: the list is scrolled, not shortened.
    QCOMPARE(dialog->findChildren<QLabel*>(QStringLiteral("changelogEntry")).size(), 20);
    QVERIFY(dialog->height() <= 800);
    dialog->reject();
}

// Runs two downloads in the same dialog. The first stalls and must lead back to the idle view, the
// second completes and offers to quit or to keep working.
void UpdateDialogTest::downloadOpensPackageThenOffersToQuit()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    const QByteArray package(200 * 1024, 'p');
    QByteArray signature(crypto_sign_BYTES, '\0');
    // A detached signature over the whole package, served below as raw bytes beside the package
    // under the added suffix .sig.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(package.constData()), package.size(),
                         reinterpret_cast<const unsigned char*>(m_secretKey.constData()));
    // Of the 200 KiB announced the peer sends 150 and then falls silent; -1 in the last field
    // means that the whole body is sent.
    peer.setRoute(QStringLiteral("/p.deb"), {200, package, true, 150 * 1024});
    peer.setRoute(QStringLiteral("/p.deb.sig"), {200, signature, true, -1});
    // This service is declared before the host, so the host and its dialog, which refers to the
    // service, are destroyed first.
    UpdateService::Options options = m_updateOptions;
    options.timing = ServiceTiming(0.02); // the stalled first attempt ends after 1.2 s
    UpdateService updates(testDatabase(), options);

    Host host;
    AppVersionInfo info;
    info.latestVersion = QStringLiteral("1.3.0");
    info.downloadUrls.insert(QStringLiteral("linux_deb"), peer.url(QStringLiteral("/p.deb")).toString());
    bool quit = false;
    // The callback sets a flag in place of ending the application, which would end the test run
    // too.
    auto* dialog = openDialog(host, info, updates, [&quit] { quit = true; });
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Becomes null once the dialog is deleted, which the end of the test waits for.
    QPointer<UpdateAvailableDialog> guard(dialog);
    auto* close = dialog->findChild<QToolButton*>(QStringLiteral("closeButton"));
    QVERIFY(close->isVisible());

    // First attempt: the server stalls; the dialog cannot be closed meanwhile.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
    // Read right after the click with no waiting in between: the view has to change within the
    // click itself.
    QCOMPARE(dialog->view(), UpdateAvailableDialog::View::Downloading);
    QCOMPARE(dialog->statusText(), QStringLiteral("Iniciando descarga de Velmora v1.3.0..."));
    QVERIFY(!close->isVisible());
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("downloadBar"));
    QCOMPARE(bar->maximum(), 0); // indeterminate until the first bytes
    // Both ways out are tried, the direct call and the Escape key, which QDialog turns into the
    // same call.
    dialog->reject();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    // The first bytes give the bar a real range. The progress of this attempt cannot pass 150 /
    // 200 = 0.75.
    QTRY_VERIFY(dialog->downloadProgress() > 0.0);
    QVERIFY(bar->maximum() > 0);
    QVERIFY(dialog->statusText().startsWith(QLatin1String("Descargando ")));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->view(), UpdateAvailableDialog::View::Idle, TestWaits::kCeilingMs);
    QVERIFY(dialog->statusText().startsWith(QStringLiteral("Error descargando actualización: ")));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("idleStatus"))->isVisible());

    // Second attempt: the whole package arrives and is opened.
    peer.setRoute(QStringLiteral("/p.deb"), {200, package, true, -1});
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->view(), UpdateAvailableDialog::View::Finished, TestWaits::kCeilingMs);
    // One address after two attempts, so the stalled download opened nothing.
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(dialog->statusText().contains(QStringLiteral("Paquete de instalación abierto")));
    QVERIFY(close->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("quitButton")), Qt::LeftButton);
    QVERIFY(quit);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("keepWorkingButton")), Qt::LeftButton);
    // Waited for, because the dialog need not be deleted yet when the click returns.
    QTRY_VERIFY(!guard);
}

// The peer has no route for this package and answers 404. That yields a message of its own, naming
// the status, unlike the general download error of the stalled case.
void UpdateDialogTest::failedDownloadReturnsToIdle()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    Host host;
    AppVersionInfo info;
    info.latestVersion = QStringLiteral("1.3.0");
    info.downloadUrls.insert(QStringLiteral("linux_deb"), peer.url(QStringLiteral("/gone.deb")).toString());
    auto* dialog = openDialog(host, info, *m_updates);
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
    // The click has already moved the dialog to its downloading view, so this waits for the return
    // to idle and not for the state it began in.
    QTRY_COMPARE(dialog->view(), UpdateAvailableDialog::View::Idle);
    QCOMPARE(dialog->statusText(), QStringLiteral("Error: Servidor respondió con código 404"));
    QVERIFY(m_opened.isEmpty());
    QPointer<UpdateAvailableDialog> guard(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("laterButton")), Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

// Compared with the installed 1.2.6, build 36: a higher build of the same version opens the
// dialog, while an equal build or an older release only brings up the message that the system is
// up to date. A failed check has its own message and opens no dialog.
void UpdateDialogTest::manualCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("dialogOpens");
    QTest::addColumn<QString>("message");
    const QString current =
        QStringLiteral("¡Tu sistema está al día! Tienes instalada la versión más reciente (v1.2.6).");
    QTest::newRow("same build") << 200 << QByteArray(R"({"success":true,"latest_version":"1.2.6","latest_build":36})")
                                << false << current;
    QTest::newRow("newer build") << 200 << QByteArray(R"({"success":true,"latest_version":"1.2.6","latest_build":37})")
                                 << true << QString();
    QTest::newRow("older release") << 200 << QByteArray(R"({"success":true,"latest_version":"1.1.0"})") << false
                                   << current;
    QTest::newRow("check failed") << 500 << QByteArray("{}") << false
                                  << QStringLiteral("Error al verificar actualizaciones: el servidor respondió con código 500");
}

void UpdateDialogTest::manualCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, dialogOpens);
    QFETCH(QString, message);
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/version_check.php"), status, answer);
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));

    Host host;
    auto* button = new ManualUpdateCheck(*m_updates, &host.window);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    // The button marks itself as busy and disabled within the click, before any answer can have
    // arrived.
    QVERIFY(button->isChecking());
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY(!button->isChecking());
    QVERIFY(button->isEnabled());
    QCOMPARE(openDialogs(host.window).size(), dialogOpens ? 1 : 0);
    // The row that opens a dialog leaves the message empty, and the bar is then not looked at.
    if (!message.isEmpty())
        QCOMPARE(MessageBar::currentText(&host.window), message);
    for (auto* dialog : openDialogs(host.window))
        dialog->reject();
}

void UpdateDialogTest::manualCheckRunsOnce()
{
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    FakeHttpServer::Reply slow;
    slow.body = R"({"success":true,"latest_version":"1.2.6","latest_build":36})";
    // The delay leaves time for the three triggers below to fall into one running check.
    slow.delayMs = 300;
    vendor.setReply(QStringLiteral("/version_check.php"), slow);
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));
    Host host;
    QPointer<ManualUpdateCheck> button = new ManualUpdateCheck(*m_updates, &host.window);
    button->show();
    // Two direct calls and one click must together cause one request. The direct calls do not pass
    // through the disabled state of the button, so the check has to guard itself.
    button->manualCheckForUpdates();
    button->manualCheckForUpdates();
    QTest::mouseClick(button, Qt::LeftButton);
    // Makes sure that the request has reached the server before the button is deleted; otherwise
    // the test might only show that nothing was sent.
    QTRY_COMPARE(vendor.requestCount(QStringLiteral("/version_check.php")), 1);
    // Leaving the console while the check runs: nothing is shown when the answer arrives. A check
    // of its own, once the server has answered the first, comes back after that answer.
    delete button;
    QTRY_COMPARE(vendor.answeredCount(QStringLiteral("/version_check.php")), 1);
    static_cast<void>(syncAwait(m_updates->checkForUpdatesDetailed()));
    QVERIFY(MessageBar::currentText(&host.window).isEmpty());
}

TAVELO_TEST(UpdateDialogTest)
#include "UpdateDialogTest.moc"
