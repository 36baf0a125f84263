#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <optional>

// The answer of the version check: which release is the latest and where to download it.
struct AppVersionInfo {
    QString latestVersion = QStringLiteral("1.0.0");
    int latestBuild = 0;
    QString releaseDate;
    bool isCritical = false;
    QList<QString> changelog;
    QMap<QString, QString> downloadUrls;

    // The installed release.
    static QString installedVersion() { return QStringLiteral("1.2.6"); }

    // Tolerant of every odd member: each field falls back to its default.
    static AppVersionInfo fromJson(const nlohmann::json& answer);

    // True when latestVersion is above the installed version, or equal to it while the
    // installed build is known (> 0) and below latestBuild. Never fails.
    bool isNewerThan(std::optional<int> installedBuild) const;
};
