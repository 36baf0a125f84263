#include "core/theme/ThemeManager.h"

#include "core/theme/AppTheme.h"

#include <QApplication>
#include <QEvent>

ThemeManager::ThemeManager(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool ThemeManager::platformPrefersDark()
{
    const QPalette ours = QApplication::palette();
    // An empty palette resolves against the platform's; restore ours right after reading it.
    QApplication::setPalette(QPalette());
    const QPalette platform = QApplication::palette();
    QApplication::setPalette(ours);
    return platform.color(QPalette::Window).lightness() < platform.color(QPalette::WindowText).lightness();
}

void ThemeManager::setMode(const QString& themeMode)
{
    // The store notifies often; only a new mode is worth a look at the platform.
    if (m_applied && themeMode == m_mode)
        return;
    m_mode = themeMode;
    const bool dark = AppTheme::isDarkMode(themeMode, themeMode == QLatin1String("system") && platformPrefersDark());
    if (m_applied && dark == m_dark)
        return;
    apply(dark);
}

void ThemeManager::apply(bool dark)
{
    if (m_applied)
        Q_EMIT aboutToChangeTheme();
    m_dark = dark;
    m_applied = true;
    const ThemeData& theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    QApplication::setPalette(AppTheme::palette(theme));
    qApp->setStyleSheet(AppTheme::styleSheet(theme));
    Q_EMIT themeApplied(dark);
}

bool ThemeManager::eventFilter(QObject* watched, QEvent* event)
{
    // The platform announces an appearance change to every window; react once, at the application.
    if (event->type() == QEvent::ThemeChange && watched->isWidgetType() && m_mode == QLatin1String("system")) {
        const bool dark = platformPrefersDark();
        if (dark != m_dark)
            apply(dark);
    }
    return QObject::eventFilter(watched, event);
}
