#include "widgets/StatCard.h"

#include "core/theme/ShellPalette.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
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

    m_value = new QLabel(value, this);
    QFont valueFont = m_value->font();
    valueFont.setPixelSize(26);
    valueFont.setBold(true);
    m_value->setFont(valueFont);
    m_value->setTextFormat(Qt::PlainText);
    // The figure is never cut: the card grows to hold it.
    m_value->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_value->setMinimumWidth(m_value->sizeHint().width());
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
