#pragma once

#include <QObject>
#include <QString>

// Applies the light or dark theme to the whole application from the `theme_mode` setting and,
// in "system" mode, follows the platform's appearance while the program runs.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    explicit ThemeManager(QObject* parent = nullptr);

    // Takes a new mode; applies the theme only when the resolved one changed (or on first use).
    void setMode(const QString& themeMode);
    QString mode() const { return m_mode; }
    bool isDark() const { return m_dark; }

    // Whether the platform's own palette is a dark one. Qt 6.4 has no colour-scheme query,
    // so this reads the palette the platform gives when the application sets none.
    static bool platformPrefersDark();

Q_SIGNALS:
    // Emitted just before a different theme is applied, so views can snapshot themselves.
    void aboutToChangeTheme();
    void themeApplied(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool dark);

    QString m_mode;
    bool m_dark = true;
    bool m_applied = false;
};
