#pragma once

#include <QColor>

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

// The colour with the given alpha out of 255.
inline QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

} // namespace ShellPalette
