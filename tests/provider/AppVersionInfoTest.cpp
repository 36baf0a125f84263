/*
 * Checks how a JSON update answer becomes an AppVersionInfo, and when that info counts as newer
 * than the installed app. One test parses literal answers with fromJson and compares the fields,
 * including the fallbacks for odd types. The other skips JSON: it sets version and build directly
 * from table rows and asks isNewerThan.
 */
#include "clients/AppVersionInfo.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <nlohmann/json.hpp>
#include <optional>

// Lets Qt Test carry the optional build through addColumn and QFETCH, which store values by
// metatype.
Q_DECLARE_METATYPE(std::optional<int>)

class AppVersionInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromAnswer();
    void newerThanInstalled_data();
    void newerThanInstalled();
};

void AppVersionInfoTest::fromAnswer()
{
    const auto answer = nlohmann::json::parse(R"({
        "success": true, "latest_version": "v1.3.0", "latest_build": "40", "release_date": null,
        "is_critical": "true", "changelog": ["Arreglos", 7],
        "download_urls": {"macos_dmg": "https://example.com/v.dmg", "landing_downloads": null}
    })");
    const AppVersionInfo info = AppVersionInfo::fromJson(answer);
    QCOMPARE(info.latestVersion, QStringLiteral("v1.3.0"));
    QCOMPARE(info.latestBuild, 40);
    QCOMPARE(info.releaseDate, QString());
    // The string "true" does not count as a boolean, whereas the string "40" above is accepted as
    // a build number.
    QCOMPARE(info.isCritical, false);
    QCOMPARE(info.changelog, (QList<QString>{QStringLiteral("Arreglos"), QStringLiteral("7")}));
    QCOMPARE(info.downloadUrls.value(QStringLiteral("macos_dmg")), QStringLiteral("https://example.com/v.dmg"));
    // A null URL is kept as the text "null", unlike the null release date, which gives an empty
    // string.
    QCOMPARE(info.downloadUrls.value(QStringLiteral("landing_downloads")), QStringLiteral("null"));

    const AppVersionInfo empty = AppVersionInfo::fromJson(nlohmann::json::parse(R"({"latest_build": 40.5})"));
    QCOMPARE(empty.latestVersion, QStringLiteral("1.0.0"));
    QCOMPARE(empty.latestBuild, 0);
    QVERIFY(empty.changelog.isEmpty());
    // The JSON number type matters, not its value: 37.0 is parsed as floating point, so it yields
    // 0 just as 40.5 does.
    QCOMPARE(AppVersionInfo::fromJson(nlohmann::json::parse(R"({"latest_build": 37.0})")).latestBuild, 0);
    QCOMPARE(AppVersionInfo::fromJson(nlohmann::json::parse(R"({"is_critical": true})")).isCritical, true);
    QCOMPARE(AppVersionInfo::fromJson(nlohmann::json::parse("[1]")).latestVersion, QStringLiteral("1.0.0"));
}

// Qt Test pairs this with newerThanInstalled by the _data suffix; column names and types must
// match the QFETCH calls there.
void AppVersionInfoTest::newerThanInstalled_data()
{
    QTest::addColumn<QString>("latestVersion");
    QTest::addColumn<int>("latestBuild");
    QTest::addColumn<std::optional<int>>("installedBuild");
    QTest::addColumn<bool>("expected");

    const std::optional<int> build36(36);
    QTest::newRow("1.3 with v") << "v1.3" << 0 << build36 << true;
    // Compared as text, "1.2.10" would sort before "1.2.6"; as numbers, 10 exceeds 6.
    QTest::newRow("1.2.10 is numeric") << "1.2.10" << 0 << build36 << true;
    QTest::newRow("older") << "1.2.5" << 99 << build36 << false;
    QTest::newRow("major older") << "0.9.9" << 99 << build36 << false;
    QTest::newRow("fourth part ignored, build decides") << "1.2.6.9" << 37 << build36 << true;
    QTest::newRow("same version, newer build") << "1.2.6" << 37 << build36 << true;
    QTest::newRow("same version, same build") << "1.2.6" << 36 << build36 << false;
    QTest::newRow("same version, no build") << "1.2.6" << 0 << build36 << false;
    // With equal versions, build 37 wins only against a known, nonzero installed build.
    QTest::newRow("installed build absent") << "1.2.6" << 37 << std::optional<int>() << false;
    QTest::newRow("installed build 0") << "1.2.6" << 37 << std::optional<int>(0) << false;
    QTest::newRow("blanks and capital V") << "  V1.2.7 " << 0 << build36 << true;
    QTest::newRow("digits inside parts") << "1.2beta.7rc" << 0 << build36 << true;
    QTest::newRow("garbage") << "nueva" << 99 << build36 << false;
    QTest::newRow("huge part") << "1.99999999999999999999.0" << 0 << build36 << false;
}

void AppVersionInfoTest::newerThanInstalled()
{
    QFETCH(QString, latestVersion);
    QFETCH(int, latestBuild);
    QFETCH(std::optional<int>, installedBuild);
    QFETCH(bool, expected);

    // The installed version is not an argument, so the rows rely on it being 1.2.6 and need
    // updating if it changes.
    AppVersionInfo info;
    info.latestVersion = latestVersion;
    info.latestBuild = latestBuild;
    QCOMPARE(info.isNewerThan(installedBuild), expected);
}

TAVELO_TEST(AppVersionInfoTest)
#include "AppVersionInfoTest.moc"
