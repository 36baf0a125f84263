#pragma once

#include <QString>
#include <QtGlobal>

class QFont;
class QPainter;
class QRect;

// One line of plain text drawn as QPainter::drawText(box, flags, text) draws it, pixel for pixel,
// from a layout kept per font and text. The list rows of the history repaint the same texts after
// each change (every row moves down one when a row comes on top, a search shows rows seen a
// keystroke before), and drawText lays every text out anew, which is most of a row's paint.
// UI thread only.
namespace LaidOutText {

// `flags` are alignment flags only; a text drawText would lay out otherwise (line breaks, tabs,
// length variants, right to left) and a font with lines through or under it go to drawText.
void draw(QPainter* painter, const QRect& box, int flags, const QString& text);

// QFontMetricsF(font).horizontalAdvance(text), measured once per font and text.
qreal advance(const QFont& font, const QString& text);

// `text` as QFontMetrics::elidedText(text, Qt::ElideRight, width) gives it; a text that fits is
// measured once per font.
QString elided(const QFont& font, const QString& text, int width);

} // namespace LaidOutText
