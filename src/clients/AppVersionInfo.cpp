/*
 * Turns the JSON answer of a version check into a plain record and decides whether it announces a
 * newer release than the installed one. Parsing replaces a default only where a member can be
 * used, so a damaged answer still gives a complete record. The comparison works on numbers drawn
 * from the version texts, and the build number decides only between equal versions.
 */
#include "clients/AppVersionInfo.h"

#include <QStringList>

#include <array>
#include <climits>
#include <nlohmann/json.hpp>

namespace {

// A string gives its bare characters, where dump() would add quotes and escapes; any other kind
// gives its JSON text, so 3 becomes "3".
QString textOf(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The first run of decimal digits of each of the first three dot-separated parts; 0 where a
// part is missing, has no digits or does not fit.
std::array<qint64, 3> versionParts(QString version)
{
    version = version.trimmed();
    if (version.startsWith(QLatin1Char('v')) || version.startsWith(QLatin1Char('V')))
        version.remove(0, 1);
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList pieces = version.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        qsizetype start = 0;
        // Skips to the first digit, and the next loop stops after the run: "v1.10.3-rc2" gives 1,
        // 10 and 3.
        while (start < piece.size() && !(piece.at(start) >= QLatin1Char('0') && piece.at(start) <= QLatin1Char('9')))
            ++start;
        qsizetype end = start;
        while (end < piece.size() && piece.at(end) >= QLatin1Char('0') && piece.at(end) <= QLatin1Char('9'))
            ++end;
        bool ok = false;
        const qint64 number = piece.mid(start, end - start).toLongLong(&ok);
        parts[static_cast<size_t>(i)] = ok ? number : 0;
    }
    return parts;
}

} // namespace

AppVersionInfo AppVersionInfo::fromJson(const nlohmann::json& answer)
{
    AppVersionInfo info;
    if (!answer.is_object())
        return info;

    if (const auto it = answer.find("latest_version"); it != answer.end() && !it->is_null())
        info.latestVersion = textOf(*it);

    if (const auto it = answer.find("latest_build"); it != answer.end() && !it->is_null()) {
        if (it->is_number_integer()) {
            const auto whole = it->get<long long>();
            // A whole number beyond the range of int counts as 0 instead of being cut to fit.
            info.latestBuild = (whole >= INT_MIN && whole <= INT_MAX) ? static_cast<int>(whole) : 0;
        } else {
            bool ok = false;
            // The string "42" gives 42, but the fraction 12.0 becomes the text "12.0", which toInt
            // rejects, so it gives 0.
            const int parsed = textOf(*it).toInt(&ok);
            info.latestBuild = ok ? parsed : 0;
        }
    }

    if (const auto it = answer.find("release_date"); it != answer.end() && !it->is_null())
        info.releaseDate = textOf(*it);

    if (const auto it = answer.find("is_critical"); it != answer.end())
        info.isCritical = it->is_boolean() && it->get<bool>();

    if (const auto it = answer.find("changelog"); it != answer.end() && it->is_array()) {
        for (const auto& line : *it)
            info.changelog.append(textOf(line));
    }

    if (const auto it = answer.find("download_urls"); it != answer.end() && it->is_object()) {
        for (auto member = it->begin(); member != it->end(); ++member)
            info.downloadUrls.insert(QString::fromStdString(member.key()), textOf(member.value()));
    }
    return info;
}

bool AppVersionInfo::isNewerThan(std::optional<int> installedBuild) const
{
    const auto latest = versionParts(latestVersion);
    const auto installed = versionParts(installedVersion());
    // The first differing part decides, as numbers: 1.10.0 is above 1.2.6 because 10 > 2.
    for (size_t i = 0; i < 3; ++i) {
        if (latest[i] != installed[i])
            return latest[i] > installed[i];
    }
    return installedBuild.has_value() && *installedBuild > 0 && latestBuild > *installedBuild;
}
