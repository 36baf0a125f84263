#pragma once

#include <QColor>
#include <QString>

#include <functional>

// The fixed dark colours of the shell (splash, loader, login, sidebar and header), which do
// not follow the light/dark theme mode.
namespace ShellPalette {

inline QColor background()
{
    return QColor(0x0F, 0x17, 0x2A);
}
inline QColor panel()
{
    return QColor(0x1E, 0x29, 0x3B);
}
inline QColor border()
{
    return QColor(0x33, 0x41, 0x55);
}
inline QColor text()
{
    return QColor(0xF8, 0xFA, 0xFC);
}
inline QColor secondaryText()
{
    return QColor(0x94, 0xA3, 0xB8);
}
inline QColor mutedText()
{
    return QColor(0x64, 0x74, 0x8B);
}
inline QColor primary()
{
    return QColor(0x10, 0xB9, 0x81);
}
// A filled primary action under the pointer, or the emphasised variant of it.
inline QColor primaryHover()
{
    return QColor(0x05, 0x96, 0x69);
}
inline QColor primaryPressed()
{
    return QColor(0x04, 0x78, 0x57);
}
inline QColor accent()
{
    return QColor(0x34, 0xD3, 0x99);
}
inline QColor notice()
{
    return QColor(0xD9, 0x77, 0x06);
}
inline QColor noticeText()
{
    return QColor(0xFB, 0xBF, 0x24);
}
inline QColor noticeHover()
{
    return QColor(0xB4, 0x53, 0x09);
}
// Error messages on the dark shell.
inline QColor errorText()
{
    return QColor(0xFB, 0x71, 0x85);
}

// Status colours shared by the front-desk screens.
inline QColor emerald()
{
    return QColor(0x10, 0xB9, 0x81);
}
inline QColor lightEmerald()
{
    return QColor(0x34, 0xD3, 0x99);
}
inline QColor sky()
{
    return QColor(0x0E, 0xA5, 0xE9);
}
inline QColor amber()
{
    return QColor(0xF5, 0x9E, 0x0B);
}
inline QColor rose()
{
    return QColor(0xF4, 0x3F, 0x5E);
}
inline QColor violet()
{
    return QColor(0x8B, 0x5C, 0xF6);
}
// A confirmed stay without a plan colour of its own.
inline QColor indigo()
{
    return QColor(0x63, 0x66, 0xF1);
}
// A destructive action under the pointer.
inline QColor roseHover()
{
    return QColor(0xE1, 0x1D, 0x48);
}
// Information that is neither good nor bad news (an official source, a search tool).
inline QColor blue()
{
    return QColor(0x3B, 0x82, 0xF6);
}
// An idle or switched-off card's frame and icon.
inline QColor slate()
{
    return QColor(0x47, 0x55, 0x69);
}
// Lighter and extra accents of the help desk's ticket states and priorities.
inline QColor lightSky()
{
    return QColor(0x38, 0xBD, 0xF8);
}
inline QColor lightViolet()
{
    return QColor(0xA7, 0x8B, 0xFA);
}
inline QColor lightIndigo()
{
    return QColor(0x81, 0x8C, 0xF8);
}
inline QColor lightAmber()
{
    return noticeText();
}
inline QColor lightRose()
{
    return errorText();
}
inline QColor orange()
{
    return QColor(0xF9, 0x73, 0x16);
}
// The dietary-preference tag of a guest row.
inline QColor leafGreen()
{
    return QColor(0x4C, 0xAF, 0x50);
}

// The splash screen's gradient runs from the deepest shell colour through the background to a
// deep green.
inline QColor splashStart()
{
    return QColor(0x0B, 0x12, 0x20);
}
inline QColor splashEnd()
{
    return QColor(0x06, 0x4E, 0x3B);
}

// Black, laid with an alpha over photos (badges and buttons on a picture) and under the sign-in
// card as its shadow, whatever the theme: a photo is as light or dark in both.
inline QColor scrim()
{
    return QColor(0, 0, 0);
}

// Message bars: white text on a filled bar, the same in both themes.
inline QColor barSuccess()
{
    return primaryHover();
}
inline QColor barError()
{
    return QColor(0xDC, 0x26, 0x26);
}
inline QColor barInfo()
{
    return QColor(0x25, 0x63, 0xEB);
}
inline QColor barWarning()
{
    return notice();
}
inline QColor barNeutral()
{
    return border();
}

// The colour with the given alpha out of 255.
inline QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

// The colour of a token name ("panel", "rose", ...), invalid for an unknown name.
QColor named(const QString& token);

// A style sheet written with the palette's names instead of colour literals: "@panel" is the
// panel colour, "@rose/30" rose at alpha 30 (out of 255). Unknown names are left as written.
QString sheet(const QString& styleSheet);
// The same with another table of names (the themes' roles).
QString resolve(const QString& styleSheet, const std::function<QColor(const QString&)>& lookup);

} // namespace ShellPalette
