#include "screens/cashier/CashClosingDelegate.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/CashClosingListModel.h"

#include <QPainter>

namespace {
constexpr int kRowHeight = 64;
} // namespace

CashClosingDelegate::CashClosingDelegate(QObject* parent)
    : RowButtonDelegate(QStringLiteral("Ver Comprobante Oficial"), Icons::Icon::Eye, parent)
{
}

QSize CashClosingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    return QSize(option.rect.width(), kRowHeight);
}

void CashClosingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const bool balanced = index.data(CashClosingListModel::BalancedRole).toBool();
    const QColor stateColor = balanced ? ShellPalette::emerald() : ShellPalette::rose();
    const QColor text = option.palette.color(QPalette::Text);
    const QColor muted = option.palette.color(QPalette::PlaceholderText);

    paintFrame(painter, option);

    // Balance mark.
    painter->drawPixmap(QPoint(rect.left() + 10, rect.center().y() - 12),
                        cachedIcon(balanced ? Icons::Icon::CheckCircle : Icons::Icon::Info, stateColor, 24, ratio));
    const QRect button = buttonRect(rect);

    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    const int amountsRight = button.left() - 12;
    const QRect totalRect(amountsRight - 160, rect.top() + 10, 160, 22);
    const QRect differenceRect(amountsRight - 160, rect.top() + 32, 160, 20);
    painter->setFont(bold);
    painter->setPen(text);
    painter->drawText(totalRect, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(CashClosingListModel::TotalRole).toString());
    painter->setFont(small);
    painter->setPen(stateColor);
    painter->drawText(differenceRect, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(CashClosingListModel::DifferenceRole).toString());

    // Left side: code and shift chip over date and cashier.
    const int left = rect.left() + 44;
    const int textRight = totalRect.left() - 12;
    painter->setFont(bold);
    painter->setPen(text);
    const QString code = index.data(Qt::DisplayRole).toString();
    const int codeWidth = painter->fontMetrics().horizontalAdvance(code);
    painter->drawText(QRect(left, rect.top() + 10, codeWidth + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, code);
    painter->setFont(small);
    const QFontMetrics smallMetrics(small);
    const int chipLeft = left + codeWidth + 10;
    const int chipMax = std::max(0, textRight - chipLeft);
    const QString shift = smallMetrics.elidedText(index.data(CashClosingListModel::ShiftRole).toString(),
                                                  Qt::ElideRight, std::max(0, chipMax - 16));
    const QRect chip(chipLeft, rect.top() + 12, std::min(chipMax, smallMetrics.horizontalAdvance(shift) + 16), 18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ShellPalette::withAlpha(ShellPalette::violet(), 40));
    painter->drawRoundedRect(chip, 9, 9);
    painter->setPen(ShellPalette::violet());
    painter->drawText(chip, Qt::AlignCenter, shift);
    painter->setPen(muted);
    painter->drawText(QRect(left, rect.top() + 34, std::max(0, textRight - left), 18), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(index.data(CashClosingListModel::DetailRole).toString(), Qt::ElideRight,
                                              std::max(0, textRight - left)));
    painter->restore();
}
