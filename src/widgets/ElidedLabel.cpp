#include "widgets/ElidedLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {

// The label as a screen reader sees it: static text whose name and text are the whole text,
// not the elided lines that are painted.
class ElidedLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ElidedLabelAccessible(ElidedLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? fullText() : name;
        }
        if (kind == QAccessible::Value)
            return fullText();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface: read-only text without a caret or a selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString all = fullText();
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(fullText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    QString fullText() const { return static_cast<const ElidedLabel*>(object())->text(); }
};

QAccessibleInterface* elidedLabelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ElidedLabel") && object && object->isWidgetType())
        return new ElidedLabelAccessible(static_cast<ElidedLabel*>(object));
    return nullptr;
}

} // namespace

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxLines(qMax(1, maxLines))
{
    static const bool installed = [] {
        QAccessible::installFactory(elidedLabelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    dropLines();
    updateGeometry();
    update();
    refreshToolTip();
    if (QAccessible::isActive()) {
        QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
    }
}

bool ElidedLabel::isElided() const
{
    if (m_text.isEmpty())
        return false;
    // Lines may break inside a word: only a missing character means a cut text.
    const auto letters = [](const QString& text) {
        QString kept;
        kept.reserve(text.size());
        for (const QChar c : text) {
            if (!c.isSpace())
                kept += c;
        }
        return kept;
    };
    return letters(displayedLines().join(QString())) != letters(m_text);
}

void ElidedLabel::refreshToolTip()
{
    // Only the tooltip this label set itself is replaced; one given by its owner stays.
    if (!toolTip().isEmpty() && toolTip() != m_shownTip)
        return;
    m_shownTip = isElided() ? m_text : QString();
    setToolTip(m_shownTip);
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshToolTip();
}

void ElidedLabel::setMaxLines(int lines)
{
    m_maxLines = qMax(1, lines);
    dropLines();
    updateGeometry();
    update();
    refreshToolTip();
}

void ElidedLabel::setColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void ElidedLabel::setPreferredWidthLimit(int pixels)
{
    m_preferredWidthLimit = qMax(1, pixels);
    updateGeometry();
}

void ElidedLabel::dropLines()
{
    m_lines.clear();
}

QStringList ElidedLabel::linesFor(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    for (const auto& [known, kept] : std::as_const(m_lines)) {
        if (known == width)
            return kept;
    }
    constexpr qsizetype kKept = 8;
    if (m_lines.size() == kKept)
        m_lines.removeFirst();
    const QFontMetrics metrics(font());
    if (m_maxLines == 1) {
        lines << metrics.elidedText(m_text.simplified(), Qt::ElideRight, width);
        m_lines.append({width, lines});
        return lines;
    }
    QTextLayout layout(m_text, font());
    // A word longer than the line (a long product name without spaces, an address) is broken
    // inside: at a word boundary alone it would run past the edge, cut without an ellipsis.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        if (lines.size() == m_maxLines - 1 && end < m_text.size()) {
            const QString rest = m_text.mid(start).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    m_lines.append({width, lines});
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A pixel or two of room, so that rounding never breaks the natural line.
    const int natural = metrics.horizontalAdvance(m_text) + 2;
    const int width = qMin(natural, m_preferredWidthLimit);
    return QSize(width, heightForWidth(qMax(width, 1)));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")) * 2, metrics.height());
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const qsizetype lines = qMax<qsizetype>(1, linesFor(width).size());
    return int(lines) * metrics.lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        dropLines();
        updateGeometry();
        refreshToolTip();
    }
    QWidget::changeEvent(event);
}
