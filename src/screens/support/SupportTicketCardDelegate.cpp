#include "screens/support/SupportTicketCardDelegate.h"

#include "core/theme/Icons.h"
#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "providers/SupportTicketListModel.h"
#include "widgets/StatusBadge.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kCardHeight = 92;
constexpr int kGap = 8;
} // namespace

QColor SupportTicketCardDelegate::statusColor(const QString& status)
{
    if (status == QLatin1String("abierto"))
        return ShellPalette::noticeText();
    if (status == QLatin1String("en_progreso"))
        return ShellPalette::lightSky();
    if (status == QLatin1String("respondido"))
        return ShellPalette::lightViolet();
    if (status == QLatin1String("resuelto"))
        return ShellPalette::lightEmerald();
    return ShellPalette::secondaryText();
}

QColor SupportTicketCardDelegate::priorityColor(const QString& priority)
{
    const QString value = priority.toLower();
    if (value == QLatin1String("urgente"))
        return ShellPalette::rose();
    if (value == QLatin1String("alta"))
        return ShellPalette::orange();
    if (value == QLatin1String("media"))
        return ShellPalette::sky();
    return ShellPalette::mutedText();
}

QSize SupportTicketCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kCardHeight + kGap);
}

void SupportTicketCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(2, 0, -2, -kGap);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const ThemeData& theme = AppTheme::of(option.palette);
    painter->fillPath(path, hovered ? ShellPalette::withAlpha(theme.cardBorder, 90) : theme.cardColor);
    painter->setPen(QPen(focused ? ShellPalette::sky() : theme.cardBorder, 1));
    painter->drawPath(path);

    const QRect inner = card.adjusted(14, 10, -40, -10);
    QFont base = option.font;

    // First line: number, status, priority, date.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(base.pointSizeF());
    mono.setBold(true);
    const QString number = index.data(SupportTicketListModel::NumberRole).toString();
    painter->setFont(mono);
    painter->setPen(theme.onSurface);
    const QFontMetrics monoMetrics(mono);
    const int lineHeight = 22;
    QRect numberRect(inner.left(), inner.top(), monoMetrics.horizontalAdvance(number) + 4, lineHeight);
    painter->drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter, number);

    const QFont badgeFont = StatusBadge::badgeFont(base);
    int x = numberRect.right() + 8;
    const auto pill = [&](const QString& label, Icons::Icon icon, const QColor& color) {
        const StatusBadge::Look look{label, icon, ShellPalette::withAlpha(color, 38),
                                     theme.dark ? color : AppTheme::accentText(theme, color)};
        const QSize size = StatusBadge::pillSize(look, badgeFont);
        const QRect rect(x, inner.top() + (lineHeight - size.height()) / 2, size.width(), size.height());
        StatusBadge::paintPill(painter, rect, look, badgeFont);
        x = rect.right() + 6;
    };
    const QString status = index.data(SupportTicketListModel::StatusRole).toString();
    pill(index.data(SupportTicketListModel::StatusLabelRole).toString(), Icons::Icon::Info, statusColor(status));
    const QString priority = index.data(SupportTicketListModel::PriorityRole).toString();
    pill(priority, Icons::Icon::Warning, priorityColor(priority));

    painter->setFont(base);
    painter->setPen(theme.mutedText);
    painter->drawText(QRect(x, inner.top(), inner.right() - x + 30, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(SupportTicketListModel::DateRole).toString());

    // Second line: the subject.
    QFont bold = base;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(theme.onSurface);
    const QRect subjectRect(inner.left(), inner.top() + lineHeight + 2, inner.width() + 30, lineHeight);
    painter->drawText(subjectRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data(SupportTicketListModel::SubjectRole).toString(),
                                                    Qt::ElideRight, subjectRect.width()));

    // Third line: category and messages, and the new-answer mark.
    painter->setFont(base);
    const QFontMetrics metrics(base);
    const QRect detailRect(inner.left(), subjectRect.bottom() + 2, inner.width() + 30, lineHeight);
    const QString detail = index.data(SupportTicketListModel::DetailRole).toString();
    painter->setPen(theme.mutedText);
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter, detail);
    if (index.data(SupportTicketListModel::RespondedRole).toBool()) {
        const QRect rest = detailRect.adjusted(metrics.horizontalAdvance(detail), 0, 0, 0);
        painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" • "));
        painter->setPen(statusColor(QStringLiteral("respondido")));
        painter->drawText(rest.adjusted(metrics.horizontalAdvance(QStringLiteral(" • ")), 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("¡Nueva respuesta del equipo!"));
    }

    const QPixmap chevron = Icons::pixmap(Icons::Icon::ChevronRight, theme.mutedText, 20,
                                          painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(card.right() - 30, card.center().y() - 10, chevron);
    painter->restore();
}
