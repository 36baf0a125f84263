#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// The complete description of one of the two themes that section screens and dialogs follow.
struct ThemeData {
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;
    QColor windowBackground;

    QColor cardColor;
    QColor cardBorder;
    int cardRadius = 16;

    QColor fieldFill;
    QColor fieldOutline;
    QColor fieldFocusOutline;
    int fieldRadius = 12;
    QColor fieldLabel;
    QColor fieldHint;
    int fieldTextSize = 13;

    QColor dialogColor;
    QColor dialogBorder;
    int dialogRadius = 20;
    int dialogElevation = 10;

    QColor filledButton;
    QColor filledButtonText;
    int buttonRadius = 12;
    int buttonTextSize = 14;

    QColor outlinedButtonText;
    QColor outlinedButtonBorder;

    QColor divider;
    int dividerThickness = 1;
    int dividerSpace = 24;
};

class AppTheme {
public:
    static const ThemeData& lightTheme();
    static const ThemeData& darkTheme();

    // The theme that a `theme_mode` value selects: "light" is light, "system" follows the
    // platform, anything else (missing and empty included) is dark.
    static bool isDarkMode(const QString& themeMode, bool platformIsDark);

    static QPalette palette(const ThemeData& theme);
    // Application-wide style sheet for the themed widgets. Cards are QFrames with the property
    // card=true, dividers QFrames with divider=true, filled buttons QPushButtons with
    // variant="filled"; every other push button is outlined.
    static QString styleSheet(const ThemeData& theme);
};
