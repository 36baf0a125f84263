#include "screens/GuestRowDelegate.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/GuestTableModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace {
constexpr int kPadding = 16;
constexpr int kAvatar = 40;
constexpr int kButton = 32;
constexpr int kGap = 14;

QPixmap cachedIcon(Icons::Icon icon, const QColor& color, int size, qreal ratio)
{
    const QString key = QStringLiteral("guestRow:%1:%2:%3:%4").arg(int(icon)).arg(color.rgba()).arg(size).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Icons::pixmap(icon, color, size, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}
} // namespace

QRect GuestRowDelegate::deleteButtonRect(const QRect& row)
{
    return QRect(row.right() - kPadding - kButton, row.top() + (row.height() - kButton) / 2, kButton, kButton);
}

QRect GuestRowDelegate::editButtonRect(const QRect& row)
{
    return deleteButtonRect(row).translated(-kButton - 6, 0);
}

QSize GuestRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    return QSize(option.rect.width(), kRowHeight);
}

bool GuestRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            if (editButtonRect(option.rect).contains(at)) {
                Q_EMIT editRequested(index);
                return true;
            }
            if (deleteButtonRect(option.rect).contains(at)) {
                Q_EMIT deleteRequested(index);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool GuestRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        if (editButtonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Editar Huésped"), view);
            return true;
        }
        if (deleteButtonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Eliminar Huésped"), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void GuestRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    using Model = GuestTableModel;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QPalette& palette = option.palette;
    const QColor textColor = palette.color(QPalette::Text);
    const QColor muted = palette.color(QPalette::PlaceholderText);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QColor hover = ShellPalette::emerald();
        hover.setAlpha((option.state & QStyle::State_Selected) ? 38 : 18);
        painter->fillRect(r, hover);
    }
    painter->setPen(palette.color(QPalette::Midlight));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    QFont bold = option.font;
    bold.setPixelSize(14);
    bold.setBold(true);
    QFont normal = option.font;
    normal.setPixelSize(12);
    QFont small = option.font;
    small.setPixelSize(11);
    QFont italic = small;
    italic.setItalic(true);

    const auto drawText = [&](const QRect& box, const QFont& font, const QColor& color, const QString& value) {
        painter->setFont(font);
        painter->setPen(color);
        const QString shown = QFontMetrics(font).elidedText(value, Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        return QFontMetrics(font).horizontalAdvance(shown);
    };
    const auto drawTag = [&](int x, int y, int maxWidth, const QString& value, const QColor& color,
                             Icons::Icon icon) {
        const QFontMetrics metrics(small);
        const int width = qMin(maxWidth, metrics.horizontalAdvance(value) + 12 + 16);
        if (width < 24)
            return 0;
        const QRect pill(x, y, width, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ShellPalette::withAlpha(color, 38));
        painter->drawRoundedRect(pill, 8, 8);
        painter->drawPixmap(pill.left() + 5, pill.top() + 3, cachedIcon(icon, color, 12, ratio));
        drawText(pill.adjusted(20, 0, -6, 0), small, color, value);
        return width;
    };

    // Avatar.
    const bool vip = index.data(Model::VipRole).toBool();
    const QColor avatarColor = vip ? ShellPalette::amber() : ShellPalette::lightEmerald();
    const QRect avatar(r.left() + kPadding, r.top() + (r.height() - kAvatar) / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ShellPalette::withAlpha(avatarColor, 40));
    painter->drawEllipse(avatar);
    painter->drawPixmap(avatar.left() + 10, avatar.top() + 10,
                        cachedIcon(vip ? Icons::Icon::Star : Icons::Icon::Person, avatarColor, 20, ratio));

    const int left = avatar.right() + kGap;
    const int right = editButtonRect(r).left() - kGap;
    const int available = qMax(0, right - left);
    const int identityWidth = available * 36 / 100;
    const int contactWidth = available * 28 / 100;
    const int notesX = left + identityWidth + contactWidth + 2 * kGap;
    const int notesWidth = qMax(0, right - notesX);
    const int top = r.top() + 12;

    // Identity.
    const int nameWidth = drawText(QRect(left, top, identityWidth - (vip ? 40 : 0), 22), bold, textColor,
                                   index.siblingAtColumn(Model::NameColumn).data().toString());
    if (vip) {
        const QRect vipTag(left + nameWidth + 6, top + 3, 32, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ShellPalette::withAlpha(ShellPalette::amber(), 45));
        painter->drawRoundedRect(vipTag, 6, 6);
        painter->setFont(small);
        painter->setPen(ShellPalette::amber());
        painter->drawText(vipTag, Qt::AlignCenter, QStringLiteral("VIP"));
    }
    drawText(QRect(left, top + 26, identityWidth, 18), small, muted, index.data(Model::DocumentLineRole).toString());

    // Contact.
    int contactX = left + identityWidth + kGap;
    int line = top;
    const auto contactLine = [&](Icons::Icon icon, const QString& value) {
        painter->drawPixmap(contactX, line + 2, cachedIcon(icon, muted, 13, ratio));
        drawText(QRect(contactX + 18, line, contactWidth - 18, 18), normal, textColor, value);
        line += 19;
    };
    contactLine(Icons::Icon::Phone, index.data(Model::PhoneRole).toString());
    const QString email = index.data(Model::EmailRole).toString();
    if (!email.isEmpty())
        contactLine(Icons::Icon::Mail, email);
    const QString birth = index.data(Model::BirthDateRole).toString();
    if (!birth.isEmpty())
        contactLine(Icons::Icon::Cake, birth);

    // Tags and notes. When the tags do not all fit, they share the room, each cut with an
    // ellipsis, so that none is left out.
    struct Tag {
        QString text;
        QColor color;
        Icons::Icon icon;
    };
    QList<Tag> tags;
    const QString diet = index.data(Model::DietTagRole).toString();
    if (!diet.isEmpty())
        tags.append({diet, ShellPalette::leafGreen(), Icons::Icon::Leaf});
    const QString allergy = index.data(Model::AllergyTagRole).toString();
    if (!allergy.isEmpty())
        tags.append({allergy, ShellPalette::rose(), Icons::Icon::Warning});
    const QString condition = index.data(Model::ConditionTagRole).toString();
    if (!condition.isEmpty())
        tags.append({condition, ShellPalette::sky(), Icons::Icon::Accessibility});
    if (!tags.isEmpty()) {
        const QFontMetrics tagMetrics(small);
        QList<int> widths;
        for (const Tag& tag : tags)
            widths.append(tagMetrics.horizontalAdvance(tag.text) + 12 + 16);
        int room = qMax(0, notesWidth - 6 * int(tags.size() - 1));
        // The narrow tags keep their width; the rest share what is left equally.
        QList<int> order(tags.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&widths](int a, int b) { return widths[a] < widths[b]; });
        for (qsizetype i = 0; i < order.size(); ++i) {
            const int share = room / int(order.size() - i);
            widths[order[i]] = qMin(widths[order[i]], share);
            room -= widths[order[i]];
        }
        int tagX = notesX;
        for (qsizetype i = 0; i < tags.size(); ++i)
            tagX += drawTag(tagX, top, widths[i], tags[i].text, tags[i].color, tags[i].icon) + 6;
    }
    // The notes on one line: line breaks become blanks.
    const QString notes = index.data(Model::NotesRole).toString().simplified();
    if (notes.isEmpty())
        drawText(QRect(notesX, top + 26, notesWidth, 18), small, muted, QStringLiteral("Sin notas adicionales"));
    else
        drawText(QRect(notesX, top + 26, notesWidth, 18), italic, textColor, notes);

    // Buttons.
    painter->drawPixmap(editButtonRect(r).adjusted(7, 7, -7, -7).topLeft(),
                        cachedIcon(Icons::Icon::Edit, ShellPalette::sky(), 18, ratio));
    painter->drawPixmap(deleteButtonRect(r).adjusted(7, 7, -7, -7).topLeft(),
                        cachedIcon(Icons::Icon::Delete, ShellPalette::rose(), 18, ratio));
    painter->restore();
}
