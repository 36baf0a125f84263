/*
 * Covers three parts of UpdateService: asking for the newest version, choosing an address and file
 * name, and downloading a signed package. Each test starts with its own data and a service from
 * options(); tests that need another timing or address rule replace m_updates. Downloads go
 * through download(), which collects the progress reports in order, so the last one tells how the
 * attempt ended. Packages are signed with m_key, whose public half the service knows, and an
 * opened package shows up in m_opened.
 */
#include "clients/ServiceTiming.h"
#include "clients/UpdateService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/AppPaths.h"

#include "DownloadPeer.h"
#include "fakes/FakeHttpServer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>

#include <sodium.h>

namespace {

// One call of the progress callback. The order in the list is the order of arrival.
struct Report {
    double fraction;
    QString text;
};

// A package signing key pair made for the tests.
struct TestKey {
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
    // Runs while the test object itself is being built, where no test function could be failed, so
    // a library that does not start ends the program. A later key, such as the stranger's, gets 1
    // from sodium_init(), which is no failure.
    TestKey()
    {
        if (sodium_init() < 0)
            qFatal("libsodium did not start");
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // Signs the whole message and returns the signature alone, as raw bytes; a test that wants the
    // text form encodes it itself.
    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// bounded(256) leaves out its upper limit, so each byte is between 0 and 255.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// The version check, the choice of the download address, and the streamed, signed package
// download against local peers.
class UpdateServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void check_data();
    void check();
    void checkTimesOut();
    void downloadAddress_data();
    void downloadAddress();
    void fileName_data();
    void fileName();
    void progressTexts_data();
    void progressTexts();
    void signedPackageIsOpened();
    void tamperedPackageIsRefused();
    void serverStatusIsReported();
    void unannouncedLengthReportsHalf();
    void stalledServerEndsDownload();
    void refusedAddressesSendNothing_data();
    void refusedAddressesSendNothing();

private:
    // Waits for the download to end, writes its outcome through result, which must not be null,
    // and returns the reports.
    QList<Report> download(const QUrl& url, bool* result);
    // The client under test: the test key, an opener that records, plain http to loopback as asked.
    UpdateService::Options options(bool loopbackHttp, ServiceTiming timing = ServiceTiming());

    // Made once with the test object and shared by the tests; options() hands its public half to
    // each service.
    TestKey m_key;
    QList<QUrl> m_opened;
    std::unique_ptr<TestAppData> m_data;
    std::unique_ptr<UpdateService> m_updates;
};

// The data comes first because the service is given the test database. Plain http to loopback is
// allowed by default, since the local peers use it.
void UpdateServiceTest::init()
{
    m_data = std::make_unique<TestAppData>();
    m_opened.clear();
    m_updates = std::make_unique<UpdateService>(testDatabase(), options(true));
}

UpdateService::Options UpdateServiceTest::options(bool loopbackHttp, ServiceTiming timing)
{
    UpdateService::Options options;
    options.publicKey = m_key.publicKey;
    // The opener captures this, so a service built from these options must not call it after the
    // test object is gone. It records the address and reports success.
    options.opener = [this](const QUrl& url) {
        m_opened.append(url);
        return true;
    };
    options.allowLoopbackHttp = loopbackHttp;
    options.cloudBase = OfflineServices::cloudBase();
    options.timing = timing;
    return options;
}

// The reverse of init(): the service goes before the data it works with.
void UpdateServiceTest::cleanup()
{
    m_updates.reset();
    m_data.reset();
}

QList<Report> UpdateServiceTest::download(const QUrl& url, bool* result)
{
    // Captured by reference in the callback, which holds because syncAwait() returns only after
    // the download has finished.
    QList<Report> reports;
    *result =
        syncAwait(m_updates->downloadAndLaunchUpdate(url.toString(), [&reports](double fraction, const QString& text) {
            reports.append({fraction, text});
        }));
    return reports;
}

// A check succeeds only with status 200 and the boolean true under "success"; the text "true" is a
// failure even with a version beside it. In these rows an answer is either an offer or a failure.
void UpdateServiceTest::check_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("failed");
    QTest::newRow("offer") << 200
                           << QByteArray(R"({"success":true,"latest_version":"1.3.0","latest_build":40,)"
                                         R"("download_urls":{"linux_deb":"https://x/v.deb"}})")
                           << true << false;
    QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","latest_version":"9"})") << false << true;
    QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})") << false << true;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << false << true;
    QTest::newRow("server error") << 500 << QByteArray(R"({"success":true})") << false << true;
}

void UpdateServiceTest::check()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, offered);
    QFETCH(bool, failed);
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/api/version_check.php"), status, answer);
    // The two trailing slashes must be cut before the file name is added, otherwise the request
    // would miss the route /api/version_check.php.
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"),
                                         vendor.baseUrl().toString() + QStringLiteral("/api//")));
    const UpdateService::CheckOutcome outcome = syncAwait(m_updates->checkForUpdatesDetailed());
    QCOMPARE(outcome.info.has_value(), offered);
    QCOMPARE(outcome.failed, failed);
    // An error text is present exactly when the check failed.
    QCOMPARE(outcome.error.isEmpty(), !failed);
    // The plain variant returns only the optional offer, so a failed check looks the same to its
    // caller as no offer.
    const std::optional<AppVersionInfo> plain = syncAwait(m_updates->checkForUpdates());
    QCOMPARE(plain.has_value(), offered);
    // Only the first row reaches this part, hence the fixed build and address.
    if (offered) {
        QCOMPARE(plain->latestBuild, 40);
        QCOMPARE(UpdateService::getPlatformDownloadUrl(*plain), QStringLiteral("https://x/v.deb"));
    }
    const FakeHttpServer::Request request = vendor.requestsTo(QStringLiteral("/api/version_check.php")).first();
    // The check is a GET without a query string, so the address carries no parameters.
    QCOMPARE(request.method, QByteArray("GET"));
    QVERIFY(request.query.isEmpty());
}

void UpdateServiceTest::checkTimesOut()
{
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    FakeHttpServer::Reply never;
    never.hang = true;
    vendor.setReply(QStringLiteral("/version_check.php"), never);
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));
    m_updates = std::make_unique<UpdateService>(testDatabase(), options(true, ServiceTiming(0.04))); // 5 s: 200 ms
    const UpdateService::CheckOutcome outcome = syncAwait(m_updates->checkForUpdatesDetailed());
    QVERIFY(outcome.failed);
    QVERIFY(!outcome.info);
    // The message names the limit actually used: 5 s times 0.04 is 200 ms.
    QCOMPARE(outcome.error, QStringLiteral("tiempo de espera agotado (200 ms)"));
    // The timed-out check is not repeated.
    QCOMPARE(vendor.requestCount(QStringLiteral("/version_check.php")), 1);
}

// The Linux package comes first, then the landing page, and with neither the built-in downloads
// page. The macOS image is passed over even when it is listed.
void UpdateServiceTest::downloadAddress_data()
{
    QTest::addColumn<QVariantMap>("urls");
    QTest::addColumn<QString>("expected");
    QTest::newRow("package") << QVariantMap{{"linux_deb", "https://a/p.deb"}, {"landing_downloads", "https://a/d"},
                                            {"macos_dmg", "https://a/m.dmg"}}
                             << "https://a/p.deb";
    QTest::newRow("landing page") << QVariantMap{{"landing_downloads", "https://a/d"}, {"macos_dmg", "https://a/m.dmg"}}
                                  << "https://a/d";
    QTest::newRow("nothing") << QVariantMap{} << UpdateService::downloadsPageUrl();
}

void UpdateServiceTest::downloadAddress()
{
    QFETCH(QVariantMap, urls);
    QFETCH(QString, expected);
    AppVersionInfo info;
    for (auto it = urls.cbegin(); it != urls.cend(); ++it)
        info.downloadUrls.insert(it.key(), it.value().toString());
    QCOMPARE(UpdateService::getPlatformDownloadUrl(info), expected);
    QVERIFY(UpdateService::downloadsPageUrl().startsWith(QLatin1String("https://")));
    QVERIFY(UpdateService::downloadsPageUrl().endsWith(QLatin1String("/descargas/")));
}

// The name is the last part of the decoded path. It is refused if it is empty, a dot or two dots,
// or if it holds a backslash or a control character, since it later names a file in the updates
// folder.
void UpdateServiceTest::fileName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("plain") << "https://v.test/r/velmora_1.3.0_amd64.deb" << "velmora_1.3.0_amd64.deb";
    // The query is cut before the last slash is looked for; otherwise "token=1/2" would yield "2".
    QTest::newRow("query cut") << "https://v.test/r/p.deb?token=1/2" << "p.deb";
    QTest::newRow("trailing slash") << "https://v.test/r/" << "";
    QTest::newRow("no path") << "https://v.test" << "";
    // Refused only because decoding comes first: %2E%2E turns into two dots.
    QTest::newRow("dot dot") << "https://v.test/r/%2E%2E" << "";
    QTest::newRow("dot") << "https://v.test/r/." << "";
    QTest::newRow("backslash") << "https://v.test/r/a%5C..%5Cb.deb" << "";
    QTest::newRow("nul") << "https://v.test/r/a%00.deb" << "";
    QTest::newRow("line feed") << "https://v.test/r/a%0A.deb" << "";
    // %2F decodes to a slash, so the path ends in "../p.deb" and the part after the last slash,
    // "p.deb", is kept.
    QTest::newRow("encoded slash keeps the last part") << "https://v.test/r/..%2Fp.deb" << "p.deb";
}

void UpdateServiceTest::fileName()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // A refused name comes back as an empty optional, which is turned into the empty text of the
    // table.
    QCOMPARE(UpdateService::installerFileName(QUrl(address)).value_or(QString()), expected);
}

// One MB here is 1048576 bytes, so 1572864 is 1.5 MB and 3145728 is 3.0 MB.
void UpdateServiceTest::progressTexts_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << qint64(1572864) << qint64(3145728) << 0.5 << "Descargando 1.5 MB de 3.0 MB (50%)";
    // One byte short of 2 MB: the share is 66.67 percent and is cut to 66, while the size itself
    // is rounded to 2.0.
    QTest::newRow("percent cut, not rounded") << qint64(2097151) << qint64(3145728) << 2097151.0 / 3145728.0
                                              << "Descargando 2.0 MB de 3.0 MB (66%)";
    // A total of zero stands for an unknown length. The fraction then stays at 0.5 and the text
    // leaves out the total and the percentage.
    QTest::newRow("no length") << qint64(1572864) << qint64(0) << 0.5 << "Descargando 1.5 MB...";
    QTest::newRow("all") << qint64(3145728) << qint64(3145728) << 1.0 << "Descargando 3.0 MB de 3.0 MB (100%)";
}

void UpdateServiceTest::progressTexts()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(double, fraction);
    QFETCH(QString, text);
    QCOMPARE(UpdateService::progressFraction(received, total), fraction);
    QCOMPARE(UpdateService::progressText(received, total), text);
}

void UpdateServiceTest::signedPackageIsOpened()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    const QByteArray package = randomBytes(700 * 1024);
    peer.setRoute(QStringLiteral("/r/velmora_1.3.0_amd64.deb"), {200, package, true, -1});
    // The signature is served as base64 with a line feed here and as raw bytes in other tests; the
    // service has to take both forms.
    peer.setRoute(QStringLiteral("/r/velmora_1.3.0_amd64.deb.sig"), {200, m_key.sign(package).toBase64() + "\n", true, -1});
    bool ok = false;
    const QList<Report> reports = download(peer.url(QStringLiteral("/r/velmora_1.3.0_amd64.deb")), &ok);
    QVERIFY(ok);
    QVERIFY(reports.size() >= 2);
    QCOMPARE(reports.last().fraction, 1.0);
    QCOMPARE(reports.last().text, QStringLiteral("¡Descarga completada! Iniciando instalador..."));
    // The last report announces completion, so the one before it belongs to the final bytes. 700
    // KiB are 0.68 MB, shown as 0.7.
    const Report& lastChunk = reports.at(reports.size() - 2);
    QCOMPARE(lastChunk.fraction, 1.0);
    QCOMPARE(lastChunk.text, QStringLiteral("Descargando 0.7 MB de 0.7 MB (100%)"));
    // The fraction must not fall during a download that succeeds, so that a progress bar does not
    // jump back.
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports.at(i).fraction >= reports.at(i - 1).fraction);

    // The package is stored under the name taken from its address, in the updates folder of the
    // app data.
    const QString stored = AppPaths::inAppData(QStringLiteral("updates/velmora_1.3.0_amd64.deb"));
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), package);
    // The opener is called once, with the stored file as a local address and not with the download
    // address.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(stored)});
}

// Three downloads must fail, each for a different reason: changed content, a foreign key and a
// missing signature. The opener must not be called in any of them.
void UpdateServiceTest::tamperedPackageIsRefused()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    const QByteArray package = randomBytes(64 * 1024);
    QByteArray tampered = package;
    // Flips a single bit. The signature served below is that of the unchanged package.
    tampered[100] = char(tampered[100] ^ 0x01);
    peer.setRoute(QStringLiteral("/p.deb"), {200, tampered, true, -1});
    peer.setRoute(QStringLiteral("/p.deb.sig"), {200, m_key.sign(package), true, -1});
    // Set to the opposite of what is expected, so that the check passes only if the download
    // really wrote its result.
    bool ok = true;
    const QList<Report> reports = download(peer.url(QStringLiteral("/p.deb")), &ok);
    QVERIFY(!ok);
    QCOMPARE(reports.last().fraction, 0.0);
    QVERIFY2(reports.last().text.startsWith(QStringLiteral("Error descargando actualización: ")),
             qPrintable(reports.last().text));
    QVERIFY(m_opened.isEmpty());
    // Signed by another key: refused as well.
    TestKey stranger;
    // The content is intact again, so only the key that signed it can be the reason for the
    // refusal.
    peer.setRoute(QStringLiteral("/p.deb"), {200, package, true, -1});
    peer.setRoute(QStringLiteral("/p.deb.sig"), {200, stranger.sign(package), true, -1});
    download(peer.url(QStringLiteral("/p.deb")), &ok);
    QVERIFY(!ok);
    // No signature at all.
    peer.setRoute(QStringLiteral("/p.deb.sig"), {404, {}, true, -1});
    // The route for the signature now answers 404, while the package itself still arrives whole.
    download(peer.url(QStringLiteral("/p.deb")), &ok);
    QVERIFY(!ok);
    QVERIFY(m_opened.isEmpty());
}

void UpdateServiceTest::serverStatusIsReported()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    bool ok = true;
    const QList<Report> reports = download(peer.url(QStringLiteral("/missing.deb")), &ok);
    QVERIFY(!ok);
    // A bad status ends the attempt before any progress is reported, so the error is the only
    // report, and no file is left under the package's name.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.last().fraction, 0.0);
    QCOMPARE(reports.last().text, QStringLiteral("Error: Servidor respondió con código 404"));
    QVERIFY(!QFile::exists(AppPaths::inAppData(QStringLiteral("updates/missing.deb"))));
}

void UpdateServiceTest::unannouncedLengthReportsHalf()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    const QByteArray package = randomBytes(300 * 1024);
    // The false in the third field makes the peer send the body without announcing its length.
    peer.setRoute(QStringLiteral("/p.deb"), {200, package, false, -1});
    peer.setRoute(QStringLiteral("/p.deb.sig"), {200, m_key.sign(package), true, -1});
    bool ok = false;
    const QList<Report> reports = download(peer.url(QStringLiteral("/p.deb")), &ok);
    QVERIFY(ok);
    // Stops before the last report, which announces completion and has a different text.
    for (qsizetype i = 0; i + 1 < reports.size(); ++i) {
        QCOMPARE(reports.at(i).fraction, 0.5);
        QVERIFY2(reports.at(i).text.endsWith(QLatin1String(" MB...")), qPrintable(reports.at(i).text));
    }
    // 300 KiB are 0.29 MB, shown as 0.3.
    QCOMPARE(reports.at(reports.size() - 2).text, QStringLiteral("Descargando 0.3 MB..."));
}

void UpdateServiceTest::stalledServerEndsDownload()
{
    DownloadPeer peer;
    QVERIFY(peer.listen());
    const QByteArray package = randomBytes(256 * 1024);
    // The peer announces 256 KiB, sends 100 and then falls silent.
    peer.setRoute(QStringLiteral("/p.deb"), {200, package, true, 100 * 1024});
    // 60 s without bytes become 600 ms.
    m_updates = std::make_unique<UpdateService>(testDatabase(), options(true, ServiceTiming(0.01)));
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    const QList<Report> reports = download(peer.url(QStringLiteral("/p.deb")), &ok);
    QVERIFY(!ok);
    // Shows that the service waited for the silence to last and did not give up at once. The bound
    // lies below the 600 ms to allow for timer tolerance.
    QVERIFY(timer.elapsed() >= 500);
    QVERIFY(reports.size() >= 2); // some progress, then the failure
    QCOMPARE(reports.last().fraction, 0.0);
    QVERIFY2(reports.last().text.startsWith(QStringLiteral("Error descargando actualización: la descarga se detuvo")),
             qPrintable(reports.last().text));
    QVERIFY(m_opened.isEmpty());
}

// The first two addresses yield no usable file name. The third has a good name but uses plain http
// while the loopback exception is switched off.
void UpdateServiceTest::refusedAddressesSendNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loopbackHttp");
    QTest::newRow("empty name") << "/r/" << true;
    QTest::newRow("dot dot") << "/r/%2E%2E" << true;
    QTest::newRow("plain http") << "/p.deb" << false;
}

void UpdateServiceTest::refusedAddressesSendNothing()
{
    QFETCH(QString, path);
    QFETCH(bool, loopbackHttp);
    DownloadPeer peer;
    QVERIFY(peer.listen());
    peer.setRoute(QStringLiteral("/p.deb"), {200, "x", true, -1});
    m_updates = std::make_unique<UpdateService>(testDatabase(), options(loopbackHttp));
    bool ok = true;
    // The path is appended as text, so that %2E%2E reaches QUrl still encoded.
    const QList<Report> reports =
        download(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.url({}).port()) + path), &ok);
    QVERIFY(!ok);
    // The refusal is the only report: no progress comes before it.
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().text.startsWith(QStringLiteral("Error descargando actualización: ")),
             qPrintable(reports.first().text));
    // The started work has run, and a request of the test's own has been answered: one the
    // service had sent would have reached the peer before it.
    TestWaits::drainStartedWork();
    // The probe has its own route and comes last, so it can serve as the end mark of the peer's
    // request list.
    peer.setRoute(QStringLiteral("/probe"), {200, "ok", true, -1});
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> probe(network.get(QNetworkRequest(peer.url(QStringLiteral("/probe")))));
    QTRY_VERIFY(probe->isFinished());
    // The whole list is compared, so a request for the package or for its signature would make
    // this fail.
    QCOMPARE(peer.requested(), QStringList{QStringLiteral("/probe")});
}

TAVELO_TEST(UpdateServiceTest)
#include "UpdateServiceTest.moc"
