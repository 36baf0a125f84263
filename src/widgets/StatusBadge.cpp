#include "widgets/StatusBadge.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {
constexpr int kPaddingX = 9;
constexpr int kPaddingY = 4;
constexpr int kIconSize = 13;
constexpr int kGap = 5;

QColor tint(int rgb, int alpha)
{
    QColor color = QColor::fromRgb(static_cast<QRgb>(rgb));
    color.setAlpha(alpha);
    return color;
}

QColor solid(int rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}
} // namespace

QFont StatusBadge::badgeFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

StatusBadge::StatusBadge(const QString& status, bool isReservation, QWidget* parent)
    : QWidget(parent), m_status(status), m_isReservation(isReservation), m_look(lookFor(status, isReservation))
{
    setFont(badgeFont(font()));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(m_look.label);
}

StatusBadge::Look StatusBadge::lookFor(const QString& status, bool isReservation)
{
    using Icons::Icon;
    if (isReservation) {
        if (status == QLatin1String("pre_reservation"))
            return {QStringLiteral("Pre-Reserva"), Icon::Hourglass, tint(0xF59E0B, 40), solid(0xF59E0B)};
        if (status == QLatin1String("blocked"))
            return {QStringLiteral("Bloqueada"), Icon::LockClock, tint(0xF43F5E, 45), solid(0xF43F5E)};
        if (status == QLatin1String("confirmed"))
            return {QStringLiteral("Confirmada"), Icon::CalendarCheck, tint(0x6366F1, 40), solid(0x818CF8)};
        if (status == QLatin1String("checked_in"))
            return {QStringLiteral("En Casa (Huésped)"), Icon::Bed, tint(0x0EA5E9, 40), solid(0x38BDF8)};
        if (status == QLatin1String("checked_out"))
            return {QStringLiteral("Completada"), Icon::DoneAll, tint(0x334155, 60), solid(0x94A3B8)};
        if (status == QLatin1String("cancelled"))
            return {QStringLiteral("Cancelada"), Icon::Cancel, tint(0xF43F5E, 40), solid(0xFB7185)};
    } else {
        if (status == QLatin1String("available"))
            return {QStringLiteral("Disponible"), Icon::CheckCircle, tint(0x10B981, 40), solid(0x34D399)};
        if (status == QLatin1String("occupied"))
            return {QStringLiteral("Ocupada"), Icon::Person, tint(0x0EA5E9, 40), solid(0x38BDF8)};
        if (status == QLatin1String("cleaning"))
            return {QStringLiteral("Limpieza"), Icon::Cleaning, tint(0xF59E0B, 40), solid(0xFBBF24)};
        if (status == QLatin1String("maintenance"))
            return {QStringLiteral("Mantenimiento"), Icon::Wrench, tint(0xF43F5E, 40), solid(0xFB7185)};
    }
    return {status, Icon::Info, solid(0x334155), solid(0xF8FAFC)};
}

int StatusBadge::labelWidthFor(int totalWidth) const
{
    return qMax(0, totalWidth - 2 * kPaddingX - kIconSize - kGap);
}

QString StatusBadge::displayedLabel() const
{
    return fontMetrics().elidedText(m_look.label, Qt::ElideRight, labelWidthFor(width()));
}

QSize StatusBadge::sizeHint() const
{
    return pillSize(m_look, font());
}

QSize StatusBadge::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int height = qMax(kIconSize, metrics.height()) + 2 * kPaddingY;
    return QSize(2 * kPaddingX + kIconSize + kGap + metrics.horizontalAdvance(QStringLiteral("…")), height);
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPill(&painter, rect(), m_look, font());
}

QSize StatusBadge::pillSize(const Look& look, const QFont& font)
{
    const QFontMetrics metrics(font);
    const int height = qMax(kIconSize, metrics.height()) + 2 * kPaddingY;
    return QSize(2 * kPaddingX + kIconSize + kGap + metrics.horizontalAdvance(look.label) + 1, height);
}

void StatusBadge::paintPill(QPainter* painter, const QRect& rect, const Look& look, const QFont& font)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = pill.height() / 2;
    QColor border = look.foreground;
    border.setAlpha(80);
    painter->setPen(QPen(border, 1));
    painter->setBrush(look.background);
    painter->drawRoundedRect(pill, radius, radius);

    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("statusBadge:%1:%2:%3")
                            .arg(int(look.icon))
                            .arg(look.foreground.rgba())
                            .arg(ratio);
    QPixmap icon;
    if (!QPixmapCache::find(key, &icon)) {
        icon = Icons::pixmap(look.icon, look.foreground, kIconSize, ratio);
        QPixmapCache::insert(key, icon);
    }
    const int iconTop = rect.top() + (rect.height() - kIconSize) / 2;
    painter->drawPixmap(rect.left() + kPaddingX, iconTop, icon);
    painter->setPen(look.foreground);
    painter->setFont(font);
    const int labelWidth = qMax(0, rect.width() - 2 * kPaddingX - kIconSize - kGap);
    const QRect textRect(rect.left() + kPaddingX + kIconSize + kGap, rect.top(), labelWidth, rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(look.label, Qt::ElideRight, labelWidth));
    painter->restore();
}
