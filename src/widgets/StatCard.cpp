#include "widgets/StatCard.h"

#include "core/theme/ShellPalette.h"
#include "widgets/ElidedLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The card's figure. It asks for the width of the whole figure and keeps it, up to a bound:
// a figure wider than that (bolívar sums at a high rate run long) would push the row past the
// window, so below its natural width it ends in an ellipsis and its tooltip shows it whole.
// Assistive technology reads the label's text, which is always the whole figure.
class FigureLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        QSize hint = sizeHint();
        hint.setWidth(std::min(hint.width(), kWidestKept));
        return hint;
    }

    bool isCut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
            if (isCut())
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QLabel::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (!isCut()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect();
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()),
                              foregroundRole());
    }

private:
    // About twenty digits in the card's type: room for a bolívar figure in the hundreds of billions,
    // while four cards still share a row of the window at 1280 pixels.
    static constexpr int kWidestKept = 340;
};

// A card reads as one group: its title as the name, the figure and the line under it as the
// description. The labels inside stay reachable as its children.
class StatCardAccessible : public QAccessibleWidget {
public:
    explicit StatCardAccessible(QWidget* card) : QAccessibleWidget(card, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto* card = static_cast<const StatCard*>(widget());
        if (kind == QAccessible::Name && card->accessibleName().isEmpty())
            return card->titleLabel()->text();
        if (kind == QAccessible::Description && card->accessibleDescription().isEmpty()) {
            QStringList parts;
            for (const QLabel* label : {card->valueLabel(), card->subtitleLabel()}) {
                if (!label->isHidden() && !label->text().trimmed().isEmpty())
                    parts << label->text().trimmed();
            }
            return parts.join(QStringLiteral(", "));
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* statCardAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("StatCard") && object && object->isWidgetType())
        return new StatCardAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// A text with colour emoji, shaped once and laid out over lines the way a word-wrapped label lays
// out its text. Shaping a colour emoji decodes its image again every time (the font engine keeps no
// advances for colour glyphs), so each emoji is shaped once per font and kept (see shapedEmoji());
// the pieces between the emoji are plain text and cheap to shape.
class EmojiText {
public:
    static bool hasEmoji(const QString& text)
    {
        for (const char32_t code : QStringView(text).toUcs4()) {
            if (isEmojiStart(code))
                return true;
        }
        return false;
    }

    EmojiText(const QString& text, const QFont& font) : m_text(text), m_font(font)
    {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype plainStart = 0;
        qreal x = 0;
        const auto addPlain = [&](qsizetype end) {
            if (end > plainStart) {
                m_pieces.append(shaped(text.mid(plainStart, end - plainStart), font));
                m_starts.append(plainStart);
                m_x.append(x);
                x += m_pieces.last()->advance;
            }
        };
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype next = graphemes.toNextBoundary();
            const qsizetype end = next < 0 ? text.size() : next;
            const QString cluster = text.mid(at, end - at);
            if (isEmojiStart(cluster.toUcs4().value(0)) || cluster.contains(QChar(0xFE0F))) {
                addPlain(at);
                m_pieces.append(shapedEmoji(cluster, font));
                m_starts.append(at);
                m_x.append(x);
                x += m_pieces.last()->advance;
                plainStart = end;
            }
            at = end;
        }
        addPlain(text.size());
        m_starts.append(text.size());
        m_x.append(x);
        // A line may start where the text may break (after spaces, after a hyphen, around an
        // emoji), as in a word-wrapped label.
        m_breaks.append(0);
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
        for (qsizetype at = lines.toNextBoundary(); at > 0 && at < text.size(); at = lines.toNextBoundary())
            m_breaks.append(at);
        m_breaks.append(text.size());
    }

    // What QFontMetrics::boundingRect() gives for the text in `rect` with `flags`.
    QRect boundingRect(const QRect& rect, int flags) const
    {
        const Lines lines = layout(rect.width());
        return placed(QRectF(rect), flags, lines).toAlignedRect();
    }

    // What QPainter::drawText() draws for the text in `rect` with `flags`.
    void draw(QPainter* painter, const QRect& rect, int flags) const
    {
        const Lines lines = layout(rect.width());
        const QRectF bounds = placed(QRectF(rect), flags, lines);
        const bool clip = !QRectF(rect).contains(bounds);
        if (clip) {
            painter->save();
            painter->setClipRect(rect, Qt::IntersectClip);
        }
        for (const Line& line : lines.lines) {
            qreal x = rect.x();
            if (flags & Qt::AlignRight)
                x = rect.right() + 1 - line.width;
            else if (flags & Qt::AlignHCenter)
                x += (rect.width() - line.width) / 2;
            const qreal baseline = bounds.y() + line.y + line.ascent;
            for (qsizetype i = 0; i + 1 < m_starts.size(); ++i) {
                const qsizetype from = std::max(m_starts.at(i), line.start);
                const qsizetype to = std::min(m_starts.at(i + 1), line.next);
                if (from >= to)
                    continue;
                const Shaped* piece = m_pieces.at(i).get();
                const qreal left = x + xAt(from) - xAt(line.start);
                if (from == m_starts.at(i) && to == m_starts.at(i + 1)) {
                    piece->layout.draw(painter, QPointF(left, baseline - piece->ascent));
                } else {
                    // A plain piece the line ends in: its part on this line.
                    const std::shared_ptr<const Shaped> part =
                        shaped(m_text.mid(from, to - from), m_font);
                    part->layout.draw(painter, QPointF(left, baseline - part->ascent));
                }
            }
        }
        if (clip)
            painter->restore();
    }

private:
    struct Shaped {
        QTextLayout layout;
        qreal advance = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };
    struct Line {
        qsizetype start = 0;
        qsizetype end = 0; // without the spaces it ends in
        qsizetype next = 0;
        qreal y = 0;
        qreal ascent = 0;
        qreal width = 0;
    };
    struct Lines {
        QList<Line> lines;
        qreal width = 0;
        qreal height = 0;
    };

    static bool isEmojiStart(char32_t code)
    {
        return (code >= 0x1F000 && code <= 0x1FAFF) || (code >= 0x2600 && code <= 0x27BF && code != 0x2022);
    }

    static std::shared_ptr<const Shaped> shaped(const QString& text, const QFont& font)
    {
        auto piece = std::make_shared<Shaped>();
        piece->layout.setText(text);
        piece->layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        piece->layout.setTextOption(option);
        piece->layout.beginLayout();
        QTextLine line = piece->layout.createLine();
        line.setPosition(QPointF());
        piece->layout.endLayout();
        piece->advance = line.horizontalAdvance();
        piece->ascent = line.ascent();
        piece->descent = line.descent();
        return piece;
    }

    // An emoji shaped once per font, kept for the life of the program (a handful of emoji in a
    // few sizes).
    static std::shared_ptr<const Shaped> shapedEmoji(const QString& emoji, const QFont& font)
    {
        static QHash<QString, std::shared_ptr<const Shaped>> kept;
        const QString key = font.key() + u'\n' + emoji;
        auto found = kept.constFind(key);
        if (found != kept.constEnd())
            return *found;
        if (kept.size() >= 64)
            kept.clear();
        return *kept.insert(key, shaped(emoji, font));
    }

    // The left edge of the character at `index`, from the start of the text (an index inside an
    // emoji is not asked for).
    qreal xAt(qsizetype index) const
    {
        const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), index);
        const qsizetype piece = std::distance(m_starts.cbegin(), after) - 1;
        if (piece < 0)
            return 0;
        if (piece >= m_pieces.size() || index == m_starts.at(piece))
            return m_x.at(piece);
        const QTextLine line = m_pieces.at(piece)->layout.lineAt(0);
        return m_x.at(piece) + line.cursorToX(int(index - m_starts.at(piece)));
    }

    // How far the glyph before `end` reaches past its advance (a negative right bearing), which a
    // line must have room for.
    qreal overhang(qsizetype end) const
    {
        if (end <= 0 || m_text.at(end - 1).isSurrogate())
            return 0;
        return std::max<qreal>(0, -QFontMetricsF(m_font).rightBearing(m_text.at(end - 1)));
    }

    qsizetype withoutTrailingSpaces(qsizetype from, qsizetype to) const
    {
        while (to > from && m_text.at(to - 1).isSpace())
            --to;
        return to;
    }

    // The lines at `width`: each takes the next word while it fits, the first word of a line
    // whatever its width.
    Lines layout(int width) const
    {
        Lines result;
        const QFontMetricsF metrics(m_font);
        const qreal leading = metrics.leading();
        qreal height = -leading;
        qsizetype word = 0; // the line's start in m_breaks
        qsizetype start = 0;
        while (start < m_text.size()) {
            Line line;
            line.start = start;
            qsizetype last = word;
            while (last + 1 < m_breaks.size()) {
                const qsizetype end = withoutTrailingSpaces(start, m_breaks.at(last + 1));
                if (last > word && xAt(end) - xAt(start) + overhang(end) > width)
                    break;
                ++last;
            }
            line.next = m_breaks.at(last);
            line.end = withoutTrailingSpaces(start, line.next);
            line.width = xAt(line.end) - xAt(start) + overhang(line.end);
            qreal ascent = 0;
            qreal descent = 0;
            for (qsizetype i = 0; i + 1 < m_starts.size(); ++i) {
                if (m_starts.at(i) < line.next && m_starts.at(i + 1) > start) {
                    ascent = std::max(ascent, m_pieces.at(i)->ascent);
                    descent = std::max(descent, m_pieces.at(i)->descent);
                }
            }
            height += leading;
            height = std::ceil(height);
            line.y = height;
            line.ascent = ascent;
            height += ascent + descent;
            result.width = std::max(result.width, line.width);
            result.lines.append(line);
            word = last;
            start = line.next;
        }
        result.height = std::max<qreal>(height, 0);
        return result;
    }

    static QRectF placed(const QRectF& rect, int flags, const Lines& lines)
    {
        qreal x = 0;
        qreal y = 0;
        if (flags & Qt::AlignBottom)
            y = rect.height() - lines.height;
        else if (flags & Qt::AlignVCenter)
            y = (rect.height() - lines.height) / 2;
        if (flags & Qt::AlignRight)
            x = rect.width() - lines.width;
        else if (flags & Qt::AlignHCenter)
            x = (rect.width() - lines.width) / 2;
        return QRectF(rect.x() + x, rect.y() + y, lines.width, lines.height);
    }

    QString m_text;
    QFont m_font;
    QList<std::shared_ptr<const Shaped>> m_pieces;
    QList<qsizetype> m_starts; // where each piece starts, and the end of the text
    QList<qreal> m_x;          // the left edge of each piece, and the text's width
    QList<qsizetype> m_breaks; // where a line may start (the first at 0), and the end of the text
};

// A word-wrapped label that keeps its height per width for the text and font it has: a layout
// pass asks a label many times, and each answer lays the text out again. A text with colour emoji
// is laid out and drawn here from pieces shaped once (see EmojiText), as the label would.
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        if (!emojiText())
            return QLabel::sizeHint();
        if (!m_sizeHint.isValid())
            m_sizeHint = sizeForWidth(-1);
        return m_sizeHint;
    }

    QSize minimumSizeHint() const override
    {
        if (!emojiText())
            return QLabel::minimumSizeHint();
        if (!m_minimumSizeHint.isValid()) {
            const QSize hint = sizeHint();
            QSize smallest(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
            if (hint.height() < smallest.height())
                smallest.setHeight(hint.height());
            m_minimumSizeHint = smallest;
        }
        return m_minimumSizeHint;
    }

    int heightForWidth(int width) const override
    {
        const EmojiText* pieces = emojiText();
        for (const auto& [known, height] : std::as_const(m_heights)) {
            if (known == width)
                return height;
        }
        const int height = pieces ? sizeForWidth(width).height() : QLabel::heightForWidth(width);
        if (m_heights.size() == kKept)
            m_heights.removeFirst();
        m_heights.append({width, height});
        return height;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const EmojiText* pieces = emojiText();
        if (!pieces || !isEnabled()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        painter.setPen(palette().color(foregroundRole()));
        pieces->draw(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())));
    }

private:
    // The text's pieces when it has colour emoji and the label is laid out as a plain text label
    // (word-wrapped, left to right, no indent); null otherwise. Whatever was kept for another
    // text or font is forgotten.
    const EmojiText* emojiText() const
    {
        ensurePolished();
        if (text() != m_text || font() != m_font) {
            m_text = text();
            m_font = font();
            m_heights.clear();
            m_sizeHint = QSize();
            m_minimumSizeHint = QSize();
            const bool plainLayout = wordWrap() && textFormat() == Qt::PlainText && indent() <= 0
                                     && frameWidth() == 0 && layoutDirection() == Qt::LeftToRight
                                     && !m_text.isRightToLeft();
            m_pieces.reset(plainLayout && EmojiText::hasEmoji(m_text) ? new EmojiText(m_text, m_font) : nullptr);
        }
        return m_pieces.get();
    }

    // As the label sizes itself for a width, or for its preferred shape at -1.
    QSize sizeForWidth(int width) const
    {
        const QFontMetrics metrics = fontMetrics();
        const int extra = 2 * margin();
        const QMargins margins = contentsMargins();
        const bool tryWidth = width < 0;
        if (tryWidth)
            width = std::min(metrics.averageCharWidth() * 80, maximumSize().width());
        width -= extra + margins.left() + margins.right();
        // Measured as the label measures itself: without its vertical alignment.
        const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()) & ~Qt::AlignVertical_Mask);
        QRect bounds = m_pieces->boundingRect(QRect(0, 0, width, 2000), flags);
        if (tryWidth && bounds.height() < 4 * metrics.lineSpacing() && bounds.width() > width / 2)
            bounds = m_pieces->boundingRect(QRect(0, 0, width / 2, 2000), flags);
        if (tryWidth && bounds.height() < 2 * metrics.lineSpacing() && bounds.width() > width / 4)
            bounds = m_pieces->boundingRect(QRect(0, 0, width / 4, 2000), flags);
        return (QSize(bounds.width() + extra, bounds.height() + extra)
                + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
            .expandedTo(minimumSize());
    }

    static constexpr qsizetype kKept = 8;
    mutable QString m_text;
    mutable QFont m_font;
    mutable std::unique_ptr<EmojiText> m_pieces;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
    mutable QList<std::pair<int, int>> m_heights;
};
} // namespace

StatCard::StatCard(const QString& title, const QString& value, const QString& subtitle, Icons::Icon icon,
                   const QColor& accentColor, QWidget* parent)
    : QFrame(parent), m_accent(accentColor)
{
    static const bool installed = [] {
        QAccessible::installFactory(statCardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("statCard"));
    // A card of the theme (its colours come from the application's style sheet).
    setProperty("card", true);
    setStyleSheet(QStringLiteral("QFrame#statCard QLabel { background: transparent; border: none; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    m_title = new ElidedLabel(title, 2, this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setColor(ShellPalette::secondaryText());
    top->addWidget(m_title, 1, Qt::AlignTop);

    auto* iconBox = new QLabel(this);
    iconBox->setObjectName(QStringLiteral("statCardIcon"));
    iconBox->setFixedSize(38, 38);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setStyleSheet(QStringLiteral("QLabel#statCardIcon { background-color: %1; border-radius: 10px; }")
                               .arg(ShellPalette::css(ShellPalette::withAlpha(accentColor, 30))));
    iconBox->setPixmap(Icons::pixmap(icon, accentColor, 20, devicePixelRatioF()));
    top->addWidget(iconBox, 0, Qt::AlignTop);
    layout->addLayout(top);

    m_value = new FigureLabel(value, this);
    QFont valueFont = m_value->font();
    valueFont.setPixelSize(26);
    valueFont.setBold(true);
    m_value->setFont(valueFont);
    m_value->setTextFormat(Qt::PlainText);
    // The card grows to hold the figure, whatever value is set later (see FigureLabel).
    m_value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_value);

    m_subtitle = new WrappedLabel(subtitle, this);
    QFont subtitleFont = m_subtitle->font();
    subtitleFont.setPixelSize(11);
    m_subtitle->setFont(subtitleFont);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(
        QStringLiteral("color: %1;").arg(ShellPalette::css(ShellPalette::mutedText())));
    layout->addWidget(m_subtitle);
    layout->addStretch(1);
}
