#pragma once

#include "clients/AppVersionInfo.h"
#include "clients/ServiceTiming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppDatabase;

class QNetworkAccessManager;

// The update check against the vendor's cloud API, and the download of a release's installer
// package into the `updates` folder of the application data, verified against its detached
// Ed25519 signature before the system opens it.
class UpdateService : public QObject {
    Q_OBJECT
public:
    // Who the service trusts and asks. Left empty, each takes the program's own: the vendor's
    // package key, the desktop's opener, https only, the vendor's cloud base (used when the
    // setting `cloud_api_url` holds none).
    struct Options {
        QByteArray publicKey;
        std::function<bool(const QUrl&)> opener;
        // Plain http to a loopback address (a local peer) is also accepted.
        bool allowLoopbackHttp = false;
        QString cloudBase;
        // Scales the check's and download's time-outs and the pause before the installer.
        ServiceTiming timing{};
    };

    // Reads the setting `cloud_api_url` from `database`, which outlives the service.
    explicit UpdateService(AppDatabase& database, QObject* parent = nullptr);
    UpdateService(AppDatabase& database, Options options, QObject* parent = nullptr);

    static constexpr int checkTimeoutMs = 5'000;
    // A download that receives nothing for this long ends as failed.
    static constexpr int downloadStallMs = 60'000;
    static constexpr int launchDelayMs = 600;
    // The `download_urls` member that names the Linux package.
    static constexpr const char* packageMember = "linux_deb";

    static QString downloadsPageUrl();
    static QString changelogUrl();

    // The check's outcome with the reason of a failed check (no answer, bad answer).
    struct CheckOutcome {
        std::optional<AppVersionInfo> info;
        bool failed = false;
        QString error;
    };

    QCoro::Task<QString> versionCheckUrl();
    QCoro::Task<CheckOutcome> checkForUpdatesDetailed();
    // The release on offer, or none (also when the check failed). Never throws.
    QCoro::Task<std::optional<AppVersionInfo>> checkForUpdates();

    static QString getPlatformDownloadUrl(const AppVersionInfo& info);

    // fraction 0..1 and a status text; called on the event loop.
    using Progress = std::function<void(double fraction, const QString& status)>;
    // True when the package was stored, its signature verified and it was handed to the system
    // opener. Never throws; every failure is reported through `progress` first.
    QCoro::Task<bool> downloadAndLaunchUpdate(QString address, Progress progress);
    // Opens the vendor's changelog page; errors are ignored.
    QCoro::Task<void> launchChangelogUrl();

    // The name the package is stored under, or none when the address gives no usable name.
    static std::optional<QString> installerFileName(const QUrl& address);
    static QString progressText(qint64 received, qint64 total);
    static double progressFraction(qint64 received, qint64 total);
    // The detached signature file's content (64 raw bytes, or their Base64 text) checked
    // against the file at `path` with `publicKey` (32 bytes).
    static bool signatureMatches(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

private:
    bool openWithSystem(const QUrl& url);
    // Where the package of `url` is saved (the private updates folder), or none with `failure`
    // saying why (not https, no usable file name, no folder).
    std::optional<QString> downloadTarget(const QUrl& url, QString& failure) const;
    QByteArray packageKey() const;

    QNetworkAccessManager* m_network;
    AppDatabase& m_database;
    Options m_options;
};
