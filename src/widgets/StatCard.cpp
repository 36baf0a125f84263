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
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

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

// A word-wrapped label that keeps its height per width for the text and font it has: a layout
// pass asks a label many times, and each answer lays the text out again (a text with a colour
// emoji decodes its glyphs each time).
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (text() != m_text || font() != m_font) {
            m_text = text();
            m_font = font();
            m_heights.clear();
        }
        for (const auto& [known, height] : std::as_const(m_heights)) {
            if (known == width)
                return height;
        }
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() == kKept)
            m_heights.removeFirst();
        m_heights.append({width, height});
        return height;
    }

private:
    static constexpr qsizetype kKept = 8;
    mutable QString m_text;
    mutable QFont m_font;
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
