#include "screens/GuestRowDelegate.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/GuestTableModel.h"
#include "widgets/LaidOutText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>
#include <QtMath>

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

// The fonts, colours and painter one row is drawn with.
struct RowPen {
    QPainter* painter;
    QFont bold;
    QFont normal;
    QFont small;
    QFont italic;
    QColor text;
    QColor muted;
    qreal ratio;

    // Draws `value` elided into `box`; answers the width drawn.
    int drawText(const QRect& box, const QFont& font, const QColor& color, const QString& value) const
    {
        painter->setFont(font);
        painter->setPen(color);
        const QString shown = LaidOutText::elided(font, value, box.width());
        LaidOutText::draw(painter, box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        return qRound(LaidOutText::advance(font, shown));
    }

    // A tinted pill with an icon; answers its width (0 when too narrow to draw).
    int drawTag(int x, int y, int maxWidth, const QString& value, const QColor& color, Icons::Icon icon) const
    {
        const int width = qMin(maxWidth, qRound(LaidOutText::advance(small, value)) + 12 + 16);
        if (width < 24)
            return 0;
        const QRect pill(x, y, width, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ShellPalette::withAlpha(color, 38));
        painter->drawRoundedRect(pill, 8, 8);
        painter->drawPixmap(pill.left() + 5, pill.top() + 3, cachedIcon(icon, color, 12, ratio));
        drawText(pill.adjusted(20, 0, -6, 0), small, color, value);
        return width;
    }
};

RowPen rowPen(QPainter* painter, const QStyleOptionViewItem& option)
{
    RowPen pen{};
    pen.painter = painter;
    pen.text = option.palette.color(QPalette::Text);
    pen.muted = option.palette.color(QPalette::PlaceholderText);
    pen.ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    pen.bold = option.font;
    pen.normal = option.font;
    pen.small = option.font;
    pen.bold.setPixelSize(14);
    pen.bold.setBold(true);
    pen.normal.setPixelSize(12);
    pen.small.setPixelSize(11);
    pen.italic = pen.small;
    pen.italic.setItalic(true);
    return pen;
}

// Where the identity, contact and notes columns of a row sit.
struct Columns {
    int left;
    int identityWidth;
    int contactWidth;
    int notesX;
    int notesWidth;
    int top;
};

Columns columnsOf(const QRect& r, const QRect& avatar)
{
    Columns c{};
    c.left = avatar.right() + kGap;
    const int right = GuestRowDelegate::editButtonRect(r).left() - kGap;
    const int available = qMax(0, right - c.left);
    c.identityWidth = available * 36 / 100;
    c.contactWidth = available * 28 / 100;
    c.notesX = c.left + c.identityWidth + c.contactWidth + 2 * kGap;
    c.notesWidth = qMax(0, right - c.notesX);
    c.top = r.top() + 12;
    return c;
}

void paintBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    const QRect r = option.rect;
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QColor hover = ShellPalette::emerald();
        hover.setAlpha((option.state & QStyle::State_Selected) ? 38 : 18);
        painter->fillRect(r, hover);
    }
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
}

// The tinted disc with its icon, drawn once per colour and pixel ratio: filling a smooth circle is
// the dearest part of a row, and every row of a list shows one of two.
QPixmap cachedAvatar(const QColor& color, Icons::Icon icon, qreal ratio)
{
    const QString key = QStringLiteral("guestAvatar:%1:%2:%3").arg(int(icon)).arg(color.rgba()).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const int side = qCeil(kAvatar * ratio);
        pixmap = QPixmap(side, side);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ShellPalette::withAlpha(color, 40));
        painter.drawEllipse(QRect(0, 0, kAvatar, kAvatar));
        painter.drawPixmap(10, 10, cachedIcon(icon, color, 20, ratio));
        painter.end();
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QRect paintAvatar(const RowPen& pen, const QRect& r, bool vip)
{
    const QColor avatarColor = vip ? ShellPalette::amber() : ShellPalette::lightEmerald();
    const QRect avatar(r.left() + kPadding, r.top() + (r.height() - kAvatar) / 2, kAvatar, kAvatar);
    pen.painter->drawPixmap(avatar.topLeft(),
                            cachedAvatar(avatarColor, vip ? Icons::Icon::Star : Icons::Icon::Person, pen.ratio));
    return avatar;
}

// The name (with the VIP tag) over the document line.
void paintIdentity(const RowPen& pen, const Columns& c, const QModelIndex& index, bool vip)
{
    const int nameWidth = pen.drawText(QRect(c.left, c.top, c.identityWidth - (vip ? 40 : 0), 22), pen.bold, pen.text,
                                       index.siblingAtColumn(GuestTableModel::NameColumn).data().toString());
    if (vip) {
        const QRect vipTag(c.left + nameWidth + 6, c.top + 3, 32, 16);
        pen.painter->setPen(Qt::NoPen);
        pen.painter->setBrush(ShellPalette::withAlpha(ShellPalette::amber(), 45));
        pen.painter->drawRoundedRect(vipTag, 6, 6);
        pen.painter->setFont(pen.small);
        pen.painter->setPen(ShellPalette::amber());
        LaidOutText::draw(pen.painter, vipTag, Qt::AlignCenter, QStringLiteral("VIP"));
    }
    pen.drawText(QRect(c.left, c.top + 26, c.identityWidth, 18), pen.small, pen.muted,
                 index.data(GuestTableModel::DocumentLineRole).toString());
}

// Phone, then email and birth date when known, one line each.
void paintContact(const RowPen& pen, const Columns& c, const QModelIndex& index)
{
    const int contactX = c.left + c.identityWidth + kGap;
    int line = c.top;
    const auto contactLine = [&](Icons::Icon icon, const QString& value) {
        pen.painter->drawPixmap(contactX, line + 2, cachedIcon(icon, pen.muted, 13, pen.ratio));
        pen.drawText(QRect(contactX + 18, line, c.contactWidth - 18, 18), pen.normal, pen.text, value);
        line += 19;
    };
    contactLine(Icons::Icon::Phone, index.data(GuestTableModel::PhoneRole).toString());
    const QString email = index.data(GuestTableModel::EmailRole).toString();
    if (!email.isEmpty())
        contactLine(Icons::Icon::Mail, email);
    const QString birth = index.data(GuestTableModel::BirthDateRole).toString();
    if (!birth.isEmpty())
        contactLine(Icons::Icon::Cake, birth);
}

// The diet, allergy and condition tags. When they do not all fit, they share the room, each cut
// with an ellipsis, so that none is left out.
void paintTags(const RowPen& pen, const Columns& c, const QModelIndex& index)
{
    struct Tag {
        QString text;
        QColor color;
        Icons::Icon icon;
    };
    QList<Tag> tags;
    const QString diet = index.data(GuestTableModel::DietTagRole).toString();
    if (!diet.isEmpty())
        tags.append({diet, ShellPalette::leafGreen(), Icons::Icon::Leaf});
    const QString allergy = index.data(GuestTableModel::AllergyTagRole).toString();
    if (!allergy.isEmpty())
        tags.append({allergy, ShellPalette::rose(), Icons::Icon::Warning});
    const QString condition = index.data(GuestTableModel::ConditionTagRole).toString();
    if (!condition.isEmpty())
        tags.append({condition, ShellPalette::sky(), Icons::Icon::Accessibility});
    if (tags.isEmpty())
        return;
    QList<int> widths;
    for (const Tag& tag : tags)
        widths.append(qRound(LaidOutText::advance(pen.small, tag.text)) + 12 + 16);
    int room = qMax(0, c.notesWidth - 6 * int(tags.size() - 1));
    // The narrow tags keep their width; the rest share what is left equally.
    QList<int> order(tags.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&widths](int a, int b) { return widths[a] < widths[b]; });
    for (qsizetype i = 0; i < order.size(); ++i) {
        const int share = room / int(order.size() - i);
        widths[order[i]] = qMin(widths[order[i]], share);
        room -= widths[order[i]];
    }
    int tagX = c.notesX;
    for (qsizetype i = 0; i < tags.size(); ++i)
        tagX += pen.drawTag(tagX, c.top, widths[i], tags[i].text, tags[i].color, tags[i].icon) + 6;
}

// The notes on one line under the tags: line breaks become blanks.
void paintNotes(const RowPen& pen, const Columns& c, const QModelIndex& index)
{
    const QString notes = index.data(GuestTableModel::NotesRole).toString().simplified();
    const QRect box(c.notesX, c.top + 26, c.notesWidth, 18);
    if (notes.isEmpty())
        pen.drawText(box, pen.small, pen.muted, QStringLiteral("Sin notas adicionales"));
    else
        pen.drawText(box, pen.italic, pen.text, notes);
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
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    paintBackground(painter, option);
    const RowPen pen = rowPen(painter, option);
    const bool vip = index.data(GuestTableModel::VipRole).toBool();
    const QRect avatar = paintAvatar(pen, r, vip);
    const Columns columns = columnsOf(r, avatar);
    paintIdentity(pen, columns, index, vip);
    paintContact(pen, columns, index);
    paintTags(pen, columns, index);
    paintNotes(pen, columns, index);
    painter->drawPixmap(editButtonRect(r).adjusted(7, 7, -7, -7).topLeft(),
                        cachedIcon(Icons::Icon::Edit, ShellPalette::sky(), 18, pen.ratio));
    painter->drawPixmap(deleteButtonRect(r).adjusted(7, 7, -7, -7).topLeft(),
                        cachedIcon(Icons::Icon::Delete, ShellPalette::rose(), 18, pen.ratio));
    painter->restore();
}
