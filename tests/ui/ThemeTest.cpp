#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "core/theme/ThemeManager.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesInStyleSheets();
    void rolesFollowTheTheme_data();
    void rolesFollowTheTheme();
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

void ThemeTest::namesInStyleSheets()
{
    const ThemeData& light = AppTheme::lightTheme();
    const ThemeData& dark = AppTheme::darkTheme();
    const QString written = QStringLiteral("a { color: @errorText; background: @danger/30; border-color: @rose; }"
                                           " b { color: @nothing; } #id { color: @cardBorder; }");
    QCOMPARE(AppTheme::sheet(light, written),
             QStringLiteral("a { color: #dc2626; background: rgba(244, 63, 94, 30); border-color: #f43f5e; }"
                            " b { color: @nothing; } #id { color: #e2e8f0; }"));
    QCOMPARE(AppTheme::sheet(dark, written),
             QStringLiteral("a { color: #f87171; background: rgba(244, 63, 94, 30); border-color: #f43f5e; }"
                            " b { color: @nothing; } #id { color: #334155; }"));
    // The shell's sheet knows the shell's and the shared accents' names only.
    QCOMPARE(ShellPalette::sheet(QStringLiteral("x { color: @panel; border: 1px solid @emerald/255; y: @errorText }")),
             QStringLiteral("x { color: #1e293b; border: 1px solid #10b981; y: #fb7185 }"));
    // The application's sheet carries no name left unresolved.
    for (const ThemeData* theme : {&light, &dark})
        QVERIFY(!AppTheme::styleSheet(*theme).contains(u'@'));
}

void ThemeTest::rolesFollowTheTheme_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    const ThemeData& l = AppTheme::lightTheme();
    const ThemeData& d = AppTheme::darkTheme();
    QTest::newRow("error text") << QByteArray("tone") << "error" << l.errorText << d.errorText;
    QTest::newRow("warning text") << QByteArray("tone") << "warning" << l.warningText << d.warningText;
    QTest::newRow("success text") << QByteArray("tone") << "success" << l.successText << d.successText;
    QTest::newRow("muted text") << QByteArray("tone") << "muted" << l.mutedText << d.mutedText;
    QTest::newRow("error notice") << QByteArray("notice") << "error" << l.errorText << d.errorText;
    QTest::newRow("info pill") << QByteArray("pill") << "info" << l.infoText << d.infoText;
}

void ThemeTest::rolesFollowTheTheme()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, value);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    // Shades readable on the theme: text roles differ between the two themes.
    QVERIFY(light != dark);
    ThemeManager manager;
    manager.setMode(QStringLiteral("light"));
    QLabel label(QStringLiteral("Texto"));
    label.setProperty(property.constData(), value);
    label.show();
    QCOMPARE(label.palette().color(QPalette::WindowText), light);
    // A theme switch restyles what is already shown.
    manager.setMode(QStringLiteral("dark"));
    QCOMPARE(label.palette().color(QPalette::WindowText), dark);
    // A role set later on a shown widget takes effect too.
    AppTheme::setRole(&label, property.constData(), QStringLiteral("success"));
    QCOMPARE(label.palette().color(QPalette::WindowText), AppTheme::darkTheme().successText);
}

TAVELO_TEST(ThemeTest)
#include "ThemeTest.moc"
