#include "screens/cashier/PaymentDelegate.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/PaymentListModel.h"
#include "widgets/LaidOutText.h"

#include <QPainter>

PaymentDelegate::PaymentDelegate(QObject* parent)
    : RowButtonDelegate(QStringLiteral("Ver Detalle del Cobro (Doble Clic)"), Icons::Icon::Eye, parent)
{
}

QSize PaymentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    return QSize(option.rect.width(), kRowHeight);
}

void PaymentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const QColor text = option.palette.color(QPalette::Text);
    const QColor muted = option.palette.color(QPalette::PlaceholderText);
    paintFrame(painter, option);

    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);

    const QRect button = buttonRect(rect);

    // Amounts column.
    const int amountsWidth = 170;
    const QRect amounts(button.left() - 12 - amountsWidth, rect.top() + 8, amountsWidth, rect.height() - 16);
    painter->setFont(bold);
    painter->setPen(ShellPalette::emerald());
    LaidOutText::draw(painter, QRect(amounts.left(), amounts.top(), amounts.width(), 20), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(PaymentListModel::UsdRole).toString());
    painter->setFont(small);
    painter->setPen(text);
    LaidOutText::draw(painter, QRect(amounts.left(), amounts.top() + 20, amounts.width(), 18), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(PaymentListModel::VesRole).toString());
    painter->setPen(muted);
    LaidOutText::draw(painter, QRect(amounts.left(), amounts.top() + 38, amounts.width(), 18), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(PaymentListModel::RateRole).toString());

    // Date column.
    const int dateWidth = 120;
    const QRect date(rect.left() + 12, rect.top() + 8, dateWidth, rect.height() - 16);
    painter->setFont(bold);
    painter->setPen(text);
    LaidOutText::draw(painter, QRect(date.left(), date.top() + 8, date.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                      LaidOutText::elided(bold, index.data(PaymentListModel::DateRole).toString(),
                                             date.width()));
    painter->setFont(small);
    painter->setPen(muted);
    LaidOutText::draw(painter, QRect(date.left(), date.top() + 30, date.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("Recibo Caja"));

    // Method, reference and notes in the middle.
    const int middleLeft = date.right() + 12;
    const int middleWidth = std::max(0, amounts.left() - 12 - middleLeft);
    painter->setFont(bold);
    painter->setPen(text);
    LaidOutText::draw(painter, QRect(middleLeft, rect.top() + 8, middleWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                      LaidOutText::elided(bold, index.data(PaymentListModel::MethodRole).toString(), middleWidth));
    painter->setFont(small);
    painter->setPen(ShellPalette::sky());
    LaidOutText::draw(painter, QRect(middleLeft, rect.top() + 28, middleWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      LaidOutText::elided(small, index.data(PaymentListModel::ReferenceRole).toString(), middleWidth));
    painter->setPen(muted);
    LaidOutText::draw(painter, QRect(middleLeft, rect.top() + 46, middleWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      LaidOutText::elided(small, index.data(PaymentListModel::NotesRole).toString(), middleWidth));
    painter->restore();
}
