#include "widgets/LaidOutText.h"

#include <QHash>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QTextLayout>

#include <memory>

namespace {

// The layout of one text in one font, as drawText makes it for a line that does not wrap.
struct Laid {
    QTextLayout layout;
    qreal height = 0;
    qreal width = 0;
    qreal advance = 0;

    Laid(const QString& text, const QFont& font, Qt::LayoutDirection direction) : layout(text, font)
    {
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0., 0.));
        layout.endLayout();
        height = line.ascent() + line.descent();
        width = line.naturalTextWidth();
        advance = line.horizontalAdvance();
    }
};

// A few screens of rows in every list; past that the kept ones are let go and kept afresh. Made
// once and never destroyed: a layout holds font engines, which must not outlive the application.
constexpr qsizetype kKept = 4000;

QHash<QString, std::shared_ptr<const Laid>>& layouts()
{
    static auto* kept = new QHash<QString, std::shared_ptr<const Laid>>;
    return *kept;
}

QHash<QString, qreal>& widths()
{
    static auto* kept = new QHash<QString, qreal>;
    return *kept;
}

QString keyOf(const QFont& font, int dpi, const QString& text)
{
    return font.key() + QLatin1Char('\x1f') + QString::number(dpi) + QLatin1Char('\x1f') + text;
}

// Whether drawText lays the text out as one plain left-to-right line, as Laid does.
bool plainLine(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'\x9c' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    }
    return !text.isRightToLeft();
}

} // namespace

namespace LaidOutText {

void draw(QPainter* painter, const QRect& box, int flags, const QString& text)
{
    const QFont& font = painter->font();
    if (text.isEmpty() || (flags & ~int(Qt::AlignmentFlag::AlignHorizontal_Mask | Qt::AlignVertical_Mask))
        || (flags & (Qt::AlignJustify | Qt::AlignAbsolute)) || painter->layoutDirection() != Qt::LeftToRight
        || font.underline() || font.strikeOut() || font.overline() || !plainLine(text)) {
        painter->drawText(box, flags, text);
        return;
    }
    const int dpi = painter->device() ? painter->device()->logicalDpiY() : 0;
    const QString key = keyOf(font, dpi, text);
    auto found = layouts().constFind(key);
    if (found == layouts().cend()) {
        if (layouts().size() >= kKept)
            layouts().clear();
        found = layouts().insert(key, std::make_shared<const Laid>(text, font, Qt::LeftToRight));
    }
    const Laid* laid = found->get();
    // Placed and clipped as drawText places and clips it.
    qreal yoff = 0;
    qreal xoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = box.height() - laid->height;
    else if (flags & Qt::AlignVCenter)
        yoff = (box.height() - laid->height) / 2;
    if (flags & Qt::AlignRight)
        xoff = box.width() - laid->width;
    else if (flags & Qt::AlignHCenter)
        xoff = (box.width() - laid->width) / 2;
    const bool clip = !QRectF(box).contains(QRectF(box.x() + xoff, box.y() + yoff, laid->width, laid->height));
    if (clip) {
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = box.width() - laid->advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (box.width() - laid->advance) / 2;
    laid->layout.lineAt(0).draw(painter, QPointF(box.x() + xoff, box.y() + yoff));
    if (clip)
        painter->restore();
}

qreal advance(const QFont& font, const QString& text)
{
    const QString key = keyOf(font, 0, text);
    const auto found = widths().constFind(key);
    if (found != widths().cend())
        return *found;
    if (widths().size() >= kKept)
        widths().clear();
    const qreal measured = QFontMetricsF(font).horizontalAdvance(text);
    widths().insert(key, measured);
    return measured;
}

QString elided(const QFont& font, const QString& text, int width)
{
    // elidedText() gives a text back whole when its width is within `width`.
    if (!text.contains(u'\x9c') && advance(font, text) <= width)
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace LaidOutText
