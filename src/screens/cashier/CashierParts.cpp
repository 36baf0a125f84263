/*
 * Builds the widgets that the cashier screens and dialogs share, and delays a tab's refresh while
 * that tab is hidden. The builders hand back the part the caller goes on to fill: scrollingPage
 * returns the layout of a page, cardRow and box add to such a layout, and clear empties one for
 * rebuilding. Text goes through plain, so labels have one format throughout. ShownRefresh works
 * apart from them: request runs the refresh at once or marks it as due, and the event filter
 * catches up when the tab is shown.
 */
#include "screens/cashier/CashierParts.h"

#include "core/theme/ShellPalette.h"
#include "widgets/StatCard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QDialog>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace CashierParts {

// Fixing the format stops Qt from detecting rich text: a name such as "<b>Ana</b>" appears with
// its tags instead of in bold.
QLabel* plain(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// Starts from the label's own font, so the family is kept; the pixel size replaces any point size.
void setBold(QLabel* label, int pixelSize)
{
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
}

QColor toneColor(CashRules::Tone tone)
{
    switch (tone) {
    case CashRules::Tone::Balanced:
        return ShellPalette::emerald();
    case CashRules::Tone::Surplus:
        return ShellPalette::sky();
    // Shortage leaves the switch and shares the final return, which also gives a value outside the
    // enum a colour.
    case CashRules::Tone::Shortage:
        break;
    }
    return ShellPalette::rose();
}

// The row comes back without a parent: the caller has to add it to a layout of the dialog. The
// labels and the button belong to the dialog from the start. A null icon leaves its place out.
QHBoxLayout* dialogTitleRow(QDialog* dialog, const QString& title, const QString& subtitle, QWidget* icon)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (icon)
        row->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plain(title, dialog, QStringLiteral("dialogTitle")));
    titles->addWidget(plain(subtitle, dialog, QStringLiteral("dialogSubtitle")));
    row->addLayout(titles, 1);
    // The drawn close icon: a glyph in a padded 32 px button is cut down to a stray stroke.
    auto* close = new QPushButton(Icons::icon(Icons::Icon::Close, ShellPalette::secondaryText()), QString(), dialog);
    close->setIconSize(QSize(18, 18));
    close->setStyleSheet(QStringLiteral("QPushButton { padding: 0; border: none; border-radius: 16px; }"));
    close->setObjectName(QStringLiteral("closeButton"));
    // Escape closes the dialog: keyboard focus starts in its content, not on this button.
    close->setFocusPolicy(Qt::NoFocus);
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setFlat(true);
    close->setFixedSize(32, 32);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return row;
}

// Installs the outer layout on the tab, which therefore must not have one yet. The returned layout
// is that of the inner page, so what callers add to it scrolls.
QVBoxLayout* scrollingPage(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(tab);
    // A report is read rather than filled in: the page stays a focus stop, so the arrow and page
    // keys scroll it, and is named for the reader.
    scroll->setAccessibleName(QStringLiteral("Contenido del reporte"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 12, 12, 12);
    layout->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return layout;
}

QList<StatCard*> cardRow(QVBoxLayout* page, const QList<std::pair<QString, Icons::Icon>>& cards, const QColor& accent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QList<StatCard*> result;
    // The accent leads, followed by three fixed colours. A fifth card is past the end of the list,
    // and value() falls back to the accent for it.
    const QList<QColor> colors = {accent, ShellPalette::sky(), ShellPalette::amber(), ShellPalette::violet()};
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // The two empty texts are left for the caller to fill. The returned list keeps the order
        // of the input, so result[i] belongs to cards[i].
        auto* card = new StatCard(cards[i].first, QString(), QString(), cards[i].second, colors.value(i, accent));
        row->addWidget(card, 1);
        result.append(card);
    }
    page->addLayout(row);
    return result;
}

// Returns an empty layout below the heading. Because it is separate from the frame's own layout,
// clear can empty it without removing the title or the caption.
QVBoxLayout* box(QVBoxLayout* page, const QString& title, const QString& caption)
{
    auto* frame = new QFrame;
    frame->setProperty("card", true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    auto* heading = plain(title, frame);
    setBold(heading, 15);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    if (!caption.isEmpty()) {
        auto* line = plain(caption, frame);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    auto* content = new QVBoxLayout;
    content->setSpacing(10);
    layout->addLayout(content);
    page->addWidget(frame);
    // The stretch takes the spare height of the page, so a short box is not pulled apart.
    page->addStretch(1);
    return content;
}

void clear(QVBoxLayout* layout)
{
    // takeAt hands over the item, and returns null once the layout is empty, which ends the loop.
    // The widget is deleted later rather than here, so a rebuild may start from a signal of one of
    // these widgets.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

QWidget* barRow(const QString& name, const QString& countText, double fraction, const QColor& color,
                const QString& objectName)
{
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* nameLabel = plain(name, row, QStringLiteral("barName"));
    QFont font = nameLabel->font();
    font.setBold(true);
    nameLabel->setFont(font);
    top->addWidget(nameLabel, 1);
    top->addWidget(plain(countText, row, QStringLiteral("barCount")));
    layout->addLayout(top);
    auto* bar = new QProgressBar(row);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setRange(0, 1000);
    // Maps 0 to 1 onto whole thousandths, rounded to the nearest: 0.3337 becomes 333.7, then 334.
    // The fraction must stay within that range, since a progress bar ignores a value outside its
    // limits.
    bar->setValue(int(fraction * 1000 + 0.5));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // The bar shows no text of its own, so name and count are repeated here for screen readers.
    bar->setAccessibleName(name);
    bar->setAccessibleDescription(countText);
    // Keeps the colour readable from the widget; the style sheet holds it only as text.
    bar->setProperty("barColor", color);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background-color: %1; }"
                                      "QProgressBar::chunk { border-radius: 4px; background-color: %2; }")
                           .arg(ShellPalette::css(ShellPalette::withAlpha(color, 40)), ShellPalette::css(color)));
    layout->addWidget(bar);
    return row;
}

// Being a child of the tab, the helper lives no longer than the tab it watches and calls back
// into.
ShownRefresh::ShownRefresh(QWidget* tab, std::function<void()> refresh)
    : QObject(tab), m_tab(tab), m_refresh(std::move(refresh))
{
    tab->installEventFilter(this);
}

// Any number of requests made while the tab is hidden leave one mark, and so cost one refresh when
// it is shown.
void ShownRefresh::request()
{
    // Hidden by its tab widget (another tab is current); a tab of a screen not yet shown is not.
    if (m_tab->isHidden()) {
        m_stale = true;
        return;
    }
    // Cleared before the refresh runs, so a mark set during the refresh is not lost.
    m_stale = false;
    m_refresh();
}

bool ShownRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // ShowToParent arrives when the tab itself is made visible within its parent, the counterpart
    // of the isHidden test in request. Without a mark, showing the tab costs nothing.
    if (watched == m_tab && event->type() == QEvent::ShowToParent && m_stale) {
        m_stale = false;
        m_refresh();
    }
    // The event is passed on, so the tab still handles being shown in its usual way.
    return QObject::eventFilter(watched, event);
}

} // namespace CashierParts
