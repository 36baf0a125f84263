#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QVariant>

class QWidget;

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

    // Roles of the screens' own widgets (see AppTheme::styleSheet for the properties that pick
    // them). Texts get a shade readable on this theme's cards; accents keep their hue.
    QColor errorText;
    QColor warningText;
    QColor successText;
    QColor infoText;
    QColor mutedText;
    QColor danger;       // destructive actions
    QColor dangerHover;
    QColor strongButton; // the emphasised filled action of a screen
    QColor strongButtonHover;
    QColor focusRing; // where keyboard focus is, on outlined and filled controls alike
};

class AppTheme {
public:
    static const ThemeData& lightTheme();
    static const ThemeData& darkTheme();
    // The theme whose palette `palette` is (a widget's palette follows the theme in force).
    static const ThemeData& of(const QPalette& palette);
    // An accent colour as text or line drawn over its own light tint: a deeper shade on the light
    // theme, a lighter one on the dark, so that it stays readable on both.
    static QColor accentText(const ThemeData& theme, const QColor& accent);

    // The theme that a `theme_mode` value selects: "light" is light, "system" follows the
    // platform, anything else (missing and empty included) is dark.
    static bool isDarkMode(const QString& themeMode, bool platformIsDark);

    static QPalette palette(const ThemeData& theme);
    // Application-wide style sheet for the themed widgets. Cards are QFrames with the property
    // card=true (selected=true outlines one in the primary colour), dividers QFrames with
    // divider=true, filled buttons QPushButtons with variant="filled"; every other push button is
    // outlined. Roles by property:
    //   tone   on a label:          error, warning, success, info, muted (its text colour)
    //   notice on a frame or label: error, warning, success, info, neutral (a tinted, bordered box)
    //   pill   on a label:          error, warning, success, info, neutral (a small rounded tag)
    //   variant on a push button:   danger (filled), dangerOutline, strong (the emphasised action)
    //   chip on a checkable button: true (a rounded filter pill, filled in the primary colour when
    //                               checked; chipTone rose|amber fills it in that accent instead,
    //                               chipMuted=true mutes its label while unchecked)
    //   swatch on a tool button:    true (a colour to pick: ringed when checked)
    // Chips, swatches, icon buttons (auto-raised tool buttons) and outlined buttons show the focus
    // ring while they have the keyboard focus; filled, strong and danger buttons a light ring
    // around their label.
    static QString styleSheet(const ThemeData& theme);

    // A style sheet written with role names instead of colour literals, resolved for `theme`:
    // "@errorText", "@danger/30" (alpha out of 255), the theme's own colours ("@primary",
    // "@cardBorder", "@onSurface", "@fieldHint"...) and the shared accents of ShellPalette::sheet.
    static QString sheet(const ThemeData& theme, const QString& styleSheet);

    // Sets a role property on a widget that is already shown and restyles it.
    static void setRole(QWidget* widget, const char* property, const QVariant& value);
};
