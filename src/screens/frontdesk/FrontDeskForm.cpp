/*
 * Supplies the small pieces that front desk forms are assembled from: a title row, captioned
 * fields, error lines, chips and dividers. The functions keep no state between calls. Widgets are
 * created under a parent that owns them, while the returned layouts have none yet, so the caller
 * must add them to a layout of its own.
 */
#include "screens/frontdesk/FrontDeskForm.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace FrontDeskForm {

QHBoxLayout* header(QDialog* dialog, const QString& title, const QString& subtitle, QLabel** subtitleLabel)
{
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = boldLabel(title, dialog, 1.3);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    auto* sub = new QLabel(subtitle, dialog);
    sub->setObjectName(QStringLiteral("dialogSubtitle"));
    sub->setWordWrap(true);
    // An empty subtitle takes no space. A caller that fills it later through subtitleLabel must
    // also make it visible.
    sub->setVisible(!subtitle.isEmpty());
    texts->addWidget(sub);
    if (subtitleLabel)
        *subtitleLabel = sub;
    row->addLayout(texts, 1);

    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(Icons::icon(Icons::Icon::Cancel, ShellPalette::secondaryText()));
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    close->setFocusPolicy(Qt::NoFocus);
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    // Rejecting gives the button the same result as Escape.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return row;
}

// The field needs its parent before this call, as the caption label is created under the same one.
// A null error simply leaves that line out.
QVBoxLayout* captioned(const QString& caption, QWidget* field, QLabel* error)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    // A name the caller set earlier is kept, so a more specific one must be given before this
    // call.
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(caption);
    if (error)
        column->addWidget(error);
    return column;
}

// Starts hidden, so it takes no room in the form until setError gives it a message.
QLabel* errorLine(QWidget* parent, const QString& objectName)
{
    auto* line = new QLabel(parent);
    line->setObjectName(objectName);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::rose().name()));
    line->setVisible(false);
    return line;
}

// One call both shows and clears: an empty message hides the line again.
void setError(QLabel* line, const QString& message)
{
    line->setText(message);
    line->setVisible(!message.isEmpty());
}

// A maxWidth of zero or less means no limit. The accessible name keeps the full text even when the
// visible one is shortened.
QLabel* chip(const QString& text, const QColor& color, QWidget* parent, int maxWidth)
{
    auto* label = new QLabel(parent);
    // HexArgb keeps the alpha in the colour's name; the default format would drop it and paint a
    // solid background.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 8px; padding: 2px 8px; }")
                             .arg(color.name(), ShellPalette::withAlpha(color, 40).name(QColor::HexArgb)));
    QString shown = text;
    if (maxWidth > 0) {
        label->setMaximumWidth(maxWidth);
        // The 20 pixels cover the 8 of padding on each side plus 4 to spare: with maxWidth 120,
        // the text is shortened to fit 100.
        shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, maxWidth - 20);
        label->setToolTip(text);
    }
    label->setText(shown);
    label->setAccessibleName(text);
    return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent, double scale)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// Text of nothing but spaces counts as absent, so a returned value is never empty: "  A1 " gives
// "A1", and "   " gives no value.
std::optional<QString> optionalText(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setFrameShape(QFrame::HLine);
    // Plain draws one flat line, without the raised or sunken edge of the other shadows.
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace FrontDeskForm
