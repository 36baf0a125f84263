#include "core/theme/AppTheme.h"
#include "core/theme/ThemeManager.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modeSelectsTheme_data();
    void modeSelectsTheme();
    void themesDifferWhereTheyShould();
    void managerAppliesOnlyChanges();
    void systemFollowsThePlatformPalette();
};

void ThemeTest::modeSelectsTheme_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << "light" << true << false;
    QTest::newRow("dark") << "dark" << false << true;
    QTest::newRow("missing") << QString() << false << true;
    QTest::newRow("empty") << "" << false << true;
    QTest::newRow("other word") << "sepia" << false << true;
    QTest::newRow("capitalised light is another word") << "Light" << false << true;
    QTest::newRow("system on a light platform") << "system" << false << false;
    QTest::newRow("system on a dark platform") << "system" << true << true;
}

void ThemeTest::modeSelectsTheme()
{
    QFETCH(QString, mode);
    QFETCH(bool, platformDark);
    QFETCH(bool, dark);
    QCOMPARE(AppTheme::isDarkMode(mode, platformDark), dark);
}

void ThemeTest::themesDifferWhereTheyShould()
{
    const ThemeData& light = AppTheme::lightTheme();
    const ThemeData& dark = AppTheme::darkTheme();
    QCOMPARE(light.primary, dark.primary);
    QCOMPARE(light.primary, QColor(0x10, 0xB9, 0x81));
    QCOMPARE(light.windowBackground, QColor(0xF8, 0xFA, 0xFC));
    QCOMPARE(dark.windowBackground, QColor(0x0F, 0x17, 0x2A));
    QCOMPARE(dark.fieldFill, QColor(0x33, 0x41, 0x55, 80));
    QCOMPARE(AppTheme::palette(dark).color(QPalette::Window), dark.windowBackground);
    QCOMPARE(AppTheme::palette(light).color(QPalette::Text), light.onSurface);
}

void ThemeTest::managerAppliesOnlyChanges()
{
    ThemeManager manager;
    QSignalSpy applied(&manager, &ThemeManager::themeApplied);
    QSignalSpy before(&manager, &ThemeManager::aboutToChangeTheme);
    manager.setMode(QStringLiteral("dark"));
    QCOMPARE(applied.size(), 1);
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::darkTheme().windowBackground);

    manager.setMode(QStringLiteral("anything"));
    QCOMPARE(applied.size(), 1);

    manager.setMode(QStringLiteral("light"));
    QCOMPARE(applied.size(), 2);
    QCOMPARE(before.size(), 1);
    QVERIFY(!manager.isDark());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::lightTheme().windowBackground);
    QVERIFY(qApp->styleSheet().contains(AppTheme::lightTheme().cardBorder.name(), Qt::CaseInsensitive));
}

void ThemeTest::systemFollowsThePlatformPalette()
{
    // The headless platform of the suite has Qt's own light palette: a known answer.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("needs the offscreen platform, whose palette is known to be light");
    ThemeManager manager;
    manager.setMode(QStringLiteral("dark"));
    // Reading the platform's palette leaves ours in place.
    QVERIFY(!ThemeManager::platformPrefersDark());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::darkTheme().windowBackground);

    manager.setMode(QStringLiteral("system"));
    QVERIFY(!manager.isDark());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::lightTheme().windowBackground);
}

TAVELO_TEST(ThemeTest)
#include "ThemeTest.moc"
