/*
 * Holds the application's light and dark colours and turns them into what Qt widgets understand: a
 * QPalette for what widgets paint themselves and a style sheet for the rest. Both are derived from
 * one ThemeData, so a palette and a sheet belong together only when made from the same theme.
 * Rules can name colours with an @, which sheet() looks up first in the theme and then in
 * ShellPalette. Widgets pick their look through dynamic properties such as `tone`, `pill` or
 * `variant`, which setRole() changes at run time.
 */
#include "core/theme/AppTheme.h"

#include "core/theme/ShellPalette.h"

#include <QHash>
#include <QStyle>
#include <QWidget>

namespace {
// Takes 0xRRGGBB. QColor::fromRgb ignores the alpha byte and makes the colour opaque, so a
// translucent one has to be built with QColor's four-part constructor.
QColor rgb(int value)
{
    return QColor::fromRgb(static_cast<QRgb>(value));
}

// Radii and text sizes are set neither here nor in makeDark(), so both themes share what ThemeData
// gives them. A colour added to ThemeData needs a value in both functions.
ThemeData makeLight()
{
    ThemeData t;
    t.dark = false;
    t.primary = rgb(0x10B981);
    t.onPrimary = Qt::white;
    t.secondary = rgb(0x34D399);
    t.onSecondary = Qt::white;
    t.error = rgb(0xF43F5E);
    t.onError = Qt::white;
    t.surface = Qt::white;
    t.onSurface = rgb(0x0F172A);
    t.background = Qt::white;
    t.onBackground = Qt::black;
    t.windowBackground = rgb(0xF8FAFC);
    t.cardColor = Qt::white;
    t.cardBorder = rgb(0xE2E8F0);
    t.fieldFill = rgb(0xF1F5F9);
    t.fieldOutline = rgb(0xCBD5E1);
    t.fieldFocusOutline = rgb(0x10B981);
    t.fieldLabel = rgb(0x475569);
    t.fieldHint = rgb(0x94A3B8);
    t.dialogColor = Qt::white;
    t.dialogBorder = rgb(0xE2E8F0);
    t.filledButton = rgb(0x10B981);
    t.filledButtonText = Qt::white;
    t.outlinedButtonText = rgb(0x0F172A);
    t.outlinedButtonBorder = rgb(0xCBD5E1);
    t.divider = rgb(0xE2E8F0);
    t.errorText = rgb(0xDC2626);
    t.warningText = rgb(0xB45309);
    t.successText = rgb(0x059669);
    t.infoText = rgb(0x2563EB);
    t.mutedText = rgb(0x64748B);
    t.danger = ShellPalette::rose();
    t.dangerHover = ShellPalette::roseHover();
    t.strongButton = ShellPalette::primaryHover();
    t.strongButtonHover = ShellPalette::primaryPressed();
    t.focusRing = rgb(0x2563EB);
    return t;
}

// Primary, secondary and error are the same as in the light theme. Cards and dialogs are lighter
// than the window background, and the state texts are lighter tones than their light-theme
// counterparts, so they stand out on dark surfaces.
ThemeData makeDark()
{
    ThemeData t;
    t.dark = true;
    t.primary = rgb(0x10B981);
    t.onPrimary = Qt::white;
    t.secondary = rgb(0x34D399);
    t.onSecondary = Qt::white;
    t.error = rgb(0xF43F5E);
    t.onError = Qt::white;
    t.surface = rgb(0x1E293B);
    t.onSurface = rgb(0xF8FAFC);
    t.background = rgb(0x121212);
    t.onBackground = Qt::white;
    t.windowBackground = rgb(0x0F172A);
    t.cardColor = rgb(0x1E293B);
    t.cardBorder = rgb(0x334155);
    // Alpha 80 of 255 lets about 69 % of what lies behind show through. Over the surface, red
    // comes to 30 + (51 - 30) * 80 / 255, about 36.6; the opaque base in palette() has 36, so the
    // two look alike and should change together.
    t.fieldFill = QColor(0x33, 0x41, 0x55, 80);
    t.fieldOutline = rgb(0x334155);
    t.fieldFocusOutline = rgb(0x10B981);
    t.fieldLabel = rgb(0x94A3B8);
    t.fieldHint = rgb(0x64748B);
    t.dialogColor = rgb(0x1E293B);
    t.dialogBorder = rgb(0x334155);
    t.filledButton = rgb(0x10B981);
    t.filledButtonText = Qt::white;
    t.outlinedButtonText = rgb(0xF8FAFC);
    t.outlinedButtonBorder = rgb(0x334155);
    t.divider = rgb(0x334155);
    t.errorText = rgb(0xF87171);
    t.warningText = rgb(0xFBBF24);
    t.successText = rgb(0x34D399);
    t.infoText = rgb(0x60A5FA);
    t.mutedText = rgb(0x94A3B8);
    t.danger = ShellPalette::rose();
    t.dangerHover = ShellPalette::roseHover();
    t.strongButton = ShellPalette::primaryHover();
    t.strongButtonHover = ShellPalette::primaryPressed();
    t.focusRing = rgb(0x93C5FD);
    return t;
}

// QColor::name() gives #rrggbb and drops the alpha, so a translucent colour, such as the dark
// theme's field fill, goes through ShellPalette::css() instead.
QString hex(const QColor& color)
{
    return color.alpha() == 255 ? color.name() : ShellPalette::css(color);
}

// The table maps names to members of ThemeData, not to colours, so one static table serves both
// themes. A theme name takes precedence over the same name in ShellPalette. A member missing from
// the table, such as `secondary`, isn't found in the theme and its name is passed on to
// ShellPalette.
QColor themeColor(const ThemeData& t, const QString& name)
{
    static const QHash<QString, QColor ThemeData::*> members{
        {QStringLiteral("primary"), &ThemeData::primary},
        {QStringLiteral("onPrimary"), &ThemeData::onPrimary},
        {QStringLiteral("error"), &ThemeData::error},
        {QStringLiteral("surface"), &ThemeData::surface},
        {QStringLiteral("onSurface"), &ThemeData::onSurface},
        {QStringLiteral("windowBackground"), &ThemeData::windowBackground},
        {QStringLiteral("cardColor"), &ThemeData::cardColor},
        {QStringLiteral("cardBorder"), &ThemeData::cardBorder},
        {QStringLiteral("fieldFill"), &ThemeData::fieldFill},
        {QStringLiteral("fieldOutline"), &ThemeData::fieldOutline},
        {QStringLiteral("fieldLabel"), &ThemeData::fieldLabel},
        {QStringLiteral("fieldHint"), &ThemeData::fieldHint},
        {QStringLiteral("dialogColor"), &ThemeData::dialogColor},
        {QStringLiteral("dialogBorder"), &ThemeData::dialogBorder},
        {QStringLiteral("divider"), &ThemeData::divider},
        {QStringLiteral("errorText"), &ThemeData::errorText},
        {QStringLiteral("warningText"), &ThemeData::warningText},
        {QStringLiteral("successText"), &ThemeData::successText},
        {QStringLiteral("infoText"), &ThemeData::infoText},
        {QStringLiteral("mutedText"), &ThemeData::mutedText},
        {QStringLiteral("danger"), &ThemeData::danger},
        {QStringLiteral("dangerHover"), &ThemeData::dangerHover},
        {QStringLiteral("strongButton"), &ThemeData::strongButton},
        {QStringLiteral("strongButtonHover"), &ThemeData::strongButtonHover},
        {QStringLiteral("outlinedButtonBorder"), &ThemeData::outlinedButtonBorder},
        {QStringLiteral("focusRing"), &ThemeData::focusRing},
    };
    const auto member = members.constFind(name);
    return member == members.constEnd() ? ShellPalette::named(name) : t.**member;
}

// The role rules of styleSheet(), in the names of sheet().
const QString kRoleRules = QStringLiteral(R"(
QLabel[tone="error"] { color: @errorText; }
QLabel[tone="warning"] { color: @warningText; }
QLabel[tone="success"] { color: @successText; }
QLabel[tone="info"] { color: @infoText; }
QLabel[tone="muted"] { color: @mutedText; }
QFrame[notice="error"], QLabel[notice="error"] { background-color: @danger/28; border: 1px solid @danger/140; border-radius: 10px; color: @errorText; }
QFrame[notice="warning"], QLabel[notice="warning"] { background-color: @amber/28; border: 1px solid @amber/140; border-radius: 10px; color: @warningText; }
QFrame[notice="success"], QLabel[notice="success"] { background-color: @emerald/28; border: 1px solid @emerald/140; border-radius: 10px; color: @successText; }
QFrame[notice="info"], QLabel[notice="info"] { background-color: @sky/28; border: 1px solid @sky/140; border-radius: 10px; color: @infoText; }
QFrame[notice="neutral"], QLabel[notice="neutral"] { border: 1px solid @cardBorder; border-radius: 10px; }
QLabel[pill="error"] { background-color: @danger/40; color: @errorText; border-radius: 8px; padding: 2px 8px; }
QLabel[pill="warning"] { background-color: @amber/40; color: @warningText; border-radius: 8px; padding: 2px 8px; }
QLabel[pill="success"] { background-color: @emerald/40; color: @successText; border-radius: 8px; padding: 2px 8px; }
QLabel[pill="info"] { background-color: @blue/40; color: @infoText; border-radius: 8px; padding: 2px 8px; }
QLabel[pill="neutral"] { background-color: @secondaryText/40; color: @mutedText; border-radius: 8px; padding: 2px 8px; }
QPushButton[variant="danger"] { color: white; background-color: @danger; border: none; font-weight: 600; }
QPushButton[variant="danger"]:hover { background-color: @dangerHover; }
QPushButton[variant="danger"]:disabled { color: rgba(255, 255, 255, 170); background-color: @danger/110; }
QPushButton[variant="dangerOutline"] { color: @danger; border-color: @danger; }
QPushButton[variant="dangerOutline"]:hover { background-color: @danger/25; }
QPushButton[variant="strong"] { color: white; background-color: @strongButton; border: none; font-weight: 600; }
QPushButton[variant="strong"]:hover { background-color: @strongButtonHover; }
QFrame[card="true"][selected="true"] { border: 2px solid @primary; }
QDialog QScrollArea, QDialog QScrollArea > QWidget > QWidget { background: transparent; }
QPushButton[chip="true"] { border: 1px solid @outlinedButtonBorder; border-radius: 13px; padding: 5px 10px; min-height: 16px; background-color: transparent; outline: none; }
QPushButton[chip="true"]:checked { color: white; background-color: @primary; border-color: @primary; font-weight: 600; }
QPushButton[chip="true"][chipTone="rose"]:checked { background-color: @rose; border-color: @rose; }
QPushButton[chip="true"][chipMuted="true"]:!checked { color: @mutedText; }
QPushButton[chip="true"][chipTone="amber"]:checked { background-color: @amber; border-color: @amber; }
QPushButton[chip="true"]:focus, QPushButton[chip="true"]:checked:focus { border: 2px solid @focusRing; padding: 4px 9px; }
QPushButton:focus { border-color: @focusRing; }
QPushButton[variant="filled"]:focus, QPushButton[variant="strong"]:focus, QPushButton[variant="danger"]:focus { outline: 2px solid @onPrimary; outline-radius: 6px; }
QToolButton[swatch="true"] { border: 2px solid transparent; outline: none; }
QToolButton[swatch="true"]:checked { border-color: @onSurface; }
QToolButton[swatch="true"]:focus { border-color: @focusRing; }
QToolButton[autoRaise="true"] { border: 1px solid transparent; border-radius: 8px; padding: 2px; outline: none; }
QToolButton[autoRaise="true"]:hover { background-color: @primary/20; }
QToolButton[autoRaise="true"]:focus { border-color: @focusRing; }
ClickableRow { border: 1px solid transparent; border-radius: 8px; }
ClickableRow:focus { border-color: @focusRing; }
)");
} // namespace

// Built on the first call and kept for the rest of the program, so callers may hold on to the
// reference.
const ThemeData& AppTheme::lightTheme()
{
    static const ThemeData theme = makeLight();
    return theme;
}

const ThemeData& AppTheme::darkTheme()
{
    static const ThemeData theme = makeDark();
    return theme;
}

// Recognises a dark palette by its window being darker than its text. For the palettes made here
// the lightness is about 28 against 250 in the dark theme and the reverse in the light one; a tie
// counts as light. The answer is one of the two shared themes, even for a palette made elsewhere.
const ThemeData& AppTheme::of(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness() ? darkTheme()
                                                                                                        : lightTheme();
}

// Shifts an accent away from the theme's background so that it reads as text. QColor scales the
// brightness: 185 in #10B981 becomes 185 / 1.35 = 137 in the light theme and 185 * 1.3 = 240 in
// the dark one.
QColor AppTheme::accentText(const ThemeData& theme, const QColor& accent)
{
    return theme.dark ? accent.lighter(130) : accent.darker(135);
}

// Dark is the fallback: an empty or unknown mode gives true, and so does "Light", as the
// comparison is case-sensitive. `platformIsDark` counts only for "system".
bool AppTheme::isDarkMode(const QString& themeMode, bool platformIsDark)
{
    if (themeMode == QLatin1String("light"))
        return false;
    if (themeMode == QLatin1String("system"))
        return platformIsDark;
    return true;
}

QPalette AppTheme::palette(const ThemeData& t)
{
    QPalette p;
    // Opaque fill for widgets that paint their base themselves; the translucent field fill of the
    // dark theme is drawn by the style sheet.
    const QColor base = t.dark ? QColor(0x24, 0x31, 0x45) : t.fieldFill;
    // All three groups get the normal colours first; the disabled texts are replaced after the
    // loop, which would overwrite them if they came earlier.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, t.windowBackground);
        p.setColor(group, QPalette::WindowText, t.onSurface);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, t.dark ? t.surface : t.windowBackground);
        p.setColor(group, QPalette::Text, t.onSurface);
        p.setColor(group, QPalette::Button, t.surface);
        p.setColor(group, QPalette::ButtonText, t.onSurface);
        p.setColor(group, QPalette::BrightText, t.onError);
        p.setColor(group, QPalette::Highlight, t.primary);
        p.setColor(group, QPalette::HighlightedText, t.onPrimary);
        p.setColor(group, QPalette::Link, t.primary);
        p.setColor(group, QPalette::LinkVisited, t.secondary);
        p.setColor(group, QPalette::ToolTipBase, t.surface);
        p.setColor(group, QPalette::ToolTipText, t.onSurface);
        p.setColor(group, QPalette::PlaceholderText, t.fieldHint);
        // The shades from here to Shadow are those that styles use for bevels and frames. In the
        // dark theme Light, Midlight and Mid are the same colour, which leaves such edges flat.
        p.setColor(group, QPalette::Light, t.dark ? t.outlinedButtonBorder : Qt::white);
        p.setColor(group, QPalette::Midlight, t.cardBorder);
        p.setColor(group, QPalette::Mid, t.outlinedButtonBorder);
        p.setColor(group, QPalette::Dark, t.dark ? t.background : t.fieldLabel);
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::Text, t.fieldHint);
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.fieldHint);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.fieldHint);
    return p;
}

// Joins the general widget rules with the role rules. A multi-argument arg() fills its
// placeholders in one pass, and each following arg() takes the lowest number left, so the order of
// the chained calls must follow the numbering. A number used twice, like %2 in the divider rule,
// is filled in both places at once.
QString AppTheme::styleSheet(const ThemeData& t)
{
    QString css;
    css += QStringLiteral("QDialog { background-color: %1; border: 1px solid %2; }\n")
               .arg(hex(t.dialogColor), hex(t.dialogBorder));
    css +=
        QStringLiteral("QFrame[card=\"true\"] { background-color: %1; border: 1px solid %2; border-radius: %3px; }\n")
            .arg(hex(t.cardColor), hex(t.cardBorder))
            .arg(t.cardRadius);
    css += QStringLiteral("QFrame[divider=\"true\"] { background-color: %1; border: none; min-height: %2px; "
                          "max-height: %2px; }\n")
               .arg(hex(t.divider))
               .arg(t.dividerThickness);
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, "
                                          "QDateEdit, QTimeEdit, QDateTimeEdit");
    css += QStringLiteral("%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: %5px; "
                          "padding: 6px 10px; font-size: %6px; selection-background-color: %7; }\n")
               .arg(fields, hex(t.fieldFill), hex(t.onSurface), hex(t.fieldOutline))
               .arg(t.fieldRadius)
               .arg(t.fieldTextSize)
               .arg(hex(t.primary));
    // The types are written out again because a :focus put after the `fields` list would apply
    // only to its last type, QDateTimeEdit.
    css += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, "
                          "QDoubleSpinBox:focus, QComboBox:focus, QDateEdit:focus, QTimeEdit:focus, "
                          "QDateTimeEdit:focus { border: 2px solid %1; }\n")
               .arg(hex(t.fieldFocusOutline));
    css += QStringLiteral("QLabel[fieldLabel=\"true\"] { color: %1; font-size: %2px; }\n")
               .arg(hex(t.fieldLabel))
               .arg(t.fieldTextSize);
    css += QStringLiteral("QPushButton { color: %1; background-color: transparent; border: 1px solid %2; "
                          "border-radius: %3px; padding: 8px 16px; }\n"
                          "QPushButton:hover { background-color: %4; }\n")
               .arg(hex(t.outlinedButtonText), hex(t.outlinedButtonBorder))
               .arg(t.buttonRadius)
               .arg(ShellPalette::css(ShellPalette::withAlpha(t.primary, 20)));
    // The disabled rule has to stay behind the filled one: both selectors are equally specific, so
    // the later one decides the text colour of a disabled filled button.
    css += QStringLiteral("QPushButton[variant=\"filled\"] { color: %1; background-color: %2; border: none; "
                          "font-size: %3px; font-weight: 600; }\n"
                          "QPushButton[variant=\"filled\"]:hover { background-color: %4; }\n"
                          "QPushButton:disabled { color: %5; border-color: %5; }\n")
               .arg(hex(t.filledButtonText), hex(t.filledButton))
               .arg(t.buttonTextSize)
               .arg(hex(t.filledButton.lighter(110)), hex(t.fieldHint));
    // Comes last so that roles win over equally specific rules above. Names the theme doesn't
    // list, such as @amber or @emerald, come from ShellPalette. On a focused chip the border grows
    // from 1 to 2 px while the padding drops from 5 and 10 to 4 and 9, which keeps its size.
    css += sheet(t, kRoleRules);
    return css;
}

// Lets other style sheets use the same @ names as the role rules, resolved for the given theme.
QString AppTheme::sheet(const ThemeData& theme, const QString& styleSheet)
{
    return ShellPalette::resolve(styleSheet, [&theme](const QString& name) { return themeColor(theme, name); });
}

// An unchanged value returns early and spares the widget a new polish, which makes repeated calls
// cheap. The selectors compare text, so a boolean true matches a rule written with "true".
// `widget` must not be null.
void AppTheme::setRole(QWidget* widget, const char* property, const QVariant& value)
{
    if (widget->property(property) == value)
        return;
    widget->setProperty(property, value);
    // Property selectors are matched when a widget is polished.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
