/*
 * Paints a whole reservation row from one index, with no child widgets. paint() reserves fixed
 * widths at both ends, halves what remains between guest and stay, and draws its text through a
 * cache of shortened strings. The chevron comes from the shared pixmap cache.
 */
#include "screens/ReservationRowDelegate.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/ReservationTableModel.h"
#include "widgets/LaidOutText.h"
#include "widgets/StatusBadge.h"

#include <QPainter>
#include <QPixmapCache>

namespace {
constexpr int kCodeWidth = 140;
constexpr int kAmountWidth = 170;
constexpr int kStatusWidth = 180;
constexpr int kChevronWidth = 28;
constexpr int kPadding = 16;
constexpr int kGap = 12;

QPixmap chevron(const QColor& color, qreal ratio)
{
    // Colour and pixel ratio are both in the key, so a theme change or a screen of another density
    // gets its own pixmap. The shared cache may drop entries, in which case the icon is simply
    // drawn again.
    const QString key = QStringLiteral("reservationRowChevron:%1:%2").arg(color.rgba()).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Icons::pixmap(Icons::Icon::ChevronRight, color, 18, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}
} // namespace

QSize ReservationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // The height ignores the content, in step with the uniform row height the list is given.
    return QSize(option.rect.width(), kRowHeight);
}

const QString& ReservationRowDelegate::elided(const QString& text, const QFont& font, int width) const
{
    // A few screens of rows; a long scroll through the history starts afresh now and then.
    constexpr qsizetype kKept = 4096;
    // The same text cut for another font or width is a separate entry, so resizing a column adds
    // entries rather than replacing them.
    ElideKey key{text, font, width};
    const auto found = m_elided.constFind(key);
    if (found != m_elided.cend())
        return found.value();
    // Emptied before the insertion, so the map never exceeds kKept entries and the new one
    // survives. The returned reference points into the map and holds only until the next call that
    // changes it, so callers use it at once.
    if (m_elided.size() >= kKept)
        m_elided.clear();
    const QString cut = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
    return m_elided.insert(std::move(key), cut).value();
}

void ReservationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    using Model = ReservationTableModel;
    painter->save();
    const QRect r = option.rect;
    const QPalette& palette = option.palette;
    const QColor textColor = palette.color(QPalette::Text);
    const QColor muted = palette.color(QPalette::PlaceholderText);

    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QColor hover = ShellPalette::emerald();
        // Selection wins over hover when both apply, with the stronger tint.
        hover.setAlpha((option.state & QStyle::State_Selected) ? 38 : 18);
        painter->fillRect(r, hover);
    }
    painter->setPen(palette.color(QPalette::Midlight));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    QFont bold = option.font;
    bold.setPixelSize(13);
    bold.setBold(true);
    QFont normal = option.font;
    normal.setPixelSize(13);
    QFont small = option.font;
    small.setPixelSize(11);

    // Two lines of 20 under a margin of 12 end at 52, which leaves 12 below in a row of 64.
    const int top = r.top() + 12;
    const int lineHeight = 20;
    int x = r.left() + kPadding;
    const auto text = [&](const QRect& box, const QFont& font, const QColor& color, const QString& value,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        painter->setFont(font);
        painter->setPen(color);
        LaidOutText::draw(painter, box, int(align), elided(value, font, box.width()));
    };

    // Code and room.
    text(QRect(x, top, kCodeWidth, lineHeight), bold, textColor, index.data(Qt::DisplayRole).toString());
    text(QRect(x, top + lineHeight, kCodeWidth, lineHeight), small, ShellPalette::lightEmerald(),
         index.data(Model::RoomRole).toString());
    x += kCodeWidth + kGap;

    // The right-hand columns are placed from the right edge inwards. In a row 1000 wide starting
    // at 0, x is 168, chevronX 955, statusX 763 and amountX 581, so guest and stay get (581 - 12 -
    // 168 - 12) / 2 = 194 each. A row too narrow for the fixed columns gives 0 instead of a
    // negative width.
    const int right = r.right() - kPadding;
    const int chevronX = right - kChevronWidth;
    const int statusX = chevronX - kGap - kStatusWidth;
    const int amountX = statusX - kGap - kAmountWidth;
    const int shared = qMax(0, (amountX - kGap - x - kGap) / 2);

    // Guest, contact and plan tag.
    const QModelIndex guestIndex = index.siblingAtColumn(Model::GuestColumn);
    text(QRect(x, top, shared, lineHeight), normal, textColor, guestIndex.data(Qt::DisplayRole).toString());
    const QString detail = index.data(Model::GuestDetailRole).toString();
    const QString plan = index.data(Model::PlanNameRole).toString();
    // The tag's share is set aside before the detail is cut: its text plus 16, at most half the
    // column, and a gap of 6. With 194 available and a plan text of 60, the tag takes 76 and the
    // detail keeps 112.
    int detailWidth = shared;
    if (!plan.isEmpty())
        detailWidth = qMax(0, shared - qMin(shared / 2, qRound(LaidOutText::advance(small, plan)) + 16) - 6);
    text(QRect(x, top + lineHeight, detailWidth, lineHeight), small, muted, detail);
    if (!plan.isEmpty()) {
        // The tag follows the detail's real width, so a short detail lets a long plan name pass
        // the half. With 194 available, a detail of 30 and a plan text of 150, the tag gets
        // min(158, 166) = 158.
        const int used = qMin(detailWidth, qRound(LaidOutText::advance(small, detail)));
        const int tagWidth = qMin(shared - used - 6, qRound(LaidOutText::advance(small, plan)) + 16);
        // The text is inset by 8 on each side, so a tag of 16 or less would have no room for it
        // and is left out.
        if (tagWidth > 16) {
            const QRect tag(x + used + 6, top + lineHeight + 2, tagWidth, lineHeight - 4);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ShellPalette::withAlpha(ShellPalette::amber(), 40));
            painter->drawRoundedRect(tag, 7, 7);
            text(tag.adjusted(8, 0, -8, 0), small, ShellPalette::amber(), plan);
        }
    }
    x += shared + kGap;

    // Stay.
    const QModelIndex stayIndex = index.siblingAtColumn(Model::StayColumn);
    text(QRect(x, top, shared, lineHeight), normal, textColor, stayIndex.data(Qt::DisplayRole).toString());
    text(QRect(x, top + lineHeight, shared, lineHeight), small, muted, index.data(Model::NightsRole).toString());

    // Money.
    const bool due = index.data(Model::BalanceDueRole).toBool();
    text(QRect(amountX, top, kAmountWidth, lineHeight), bold, textColor, index.data(Model::AmountLineRole).toString(),
         Qt::AlignRight | Qt::AlignVCenter);
    text(QRect(amountX, top + lineHeight, kAmountWidth, lineHeight), small,
         due ? ShellPalette::rose() : ShellPalette::lightEmerald(), index.data(Model::BalanceLineRole).toString(),
         Qt::AlignRight | Qt::AlignVCenter);

    // Status badge, then the chevron.
    const StatusBadge::Look look = StatusBadge::lookFor(index.data(Model::StatusRole).toString(), true);
    const QFont badgeFont = StatusBadge::badgeFont(option.font);
    // The badge is limited to its column and the row height, then centred in both directions: a
    // pill 100 wide starts 40 into the column of 180.
    const QSize pill = StatusBadge::pillSize(look, badgeFont).boundedTo(QSize(kStatusWidth, r.height()));
    StatusBadge::paintPill(painter, QRect(QPoint(statusX + (kStatusWidth - pill.width()) / 2,
                                                 r.top() + (r.height() - pill.height()) / 2),
                                          pill),
                           look, badgeFont);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The 18 here must match the size chevron() draws, or the icon sits off centre.
    painter->drawPixmap(chevronX + (kChevronWidth - 18) / 2, r.top() + (r.height() - 18) / 2, chevron(muted, ratio));
    // Also drops the antialiasing and brush set for a plan tag, so the next row's separator line
    // is drawn without them.
    painter->restore();
}
