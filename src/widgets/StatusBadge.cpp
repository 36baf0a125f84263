/*
 * Turns a status word into a label, an icon and two colours, and paints them as a rounded pill.
 * lookFor() makes that choice; pillSize() and paintPill() then work from the resulting Look alone,
 * so the widget and code that paints without one get the same pill. The widget keeps its Look from
 * construction on and works it out again when its palette changes. On a raster device that is at
 * most shifted, the finished pill is kept in QPixmapCache under a key made of the values the
 * drawing depends on; elsewhere it is drawn directly.
 */
#include "widgets/StatusBadge.h"

#include "core/theme/AppTheme.h"
#include "core/theme/ShellPalette.h"
#include "models/ReservationFileRules.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>

namespace {
// Besides its label a pill is 2 * 9 + 13 + 5 = 36 pixels wide. labelWidthFor(), minimumSizeHint(),
// pillSize() and drawPill() each write out this sum, so a change to the layout has to reach all
// four.
constexpr int kPaddingX = 9;
constexpr int kPaddingY = 4;
constexpr int kIconSize = 13;
constexpr int kGap = 5;

// A pill tinted in `accent`; its label in `darkShade` on the dark theme and in a deeper shade of
// the accent on the light one.
StatusBadge::Look tinted(const QString& label, Icons::Icon icon, const QColor& accent, int alpha, const QColor& darkShade,
                         const ThemeData& theme)
{
    return {label, icon, ShellPalette::withAlpha(accent, alpha),
            theme.dark ? darkShade : AppTheme::accentText(theme, accent)};
}
} // namespace

QFont StatusBadge::badgeFont(const QFont& base)
{
    QFont font = base;
    // A size in pixels replaces whatever size `base` had; its family and other traits stay.
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

StatusBadge::StatusBadge(const QString& status, bool isReservation, QWidget* parent)
    : QWidget(parent), m_status(status), m_isReservation(isReservation),
      m_look(lookFor(status, isReservation, AppTheme::of(palette())))
{
    // sizeHint() and paintEvent() both use font(), so with the badge font set on the widget itself
    // the measured and the drawn label agree.
    setFont(badgeFont(font()));
    // The badge may shrink down to minimumSizeHint() but a layout does not stretch it beyond its
    // label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(m_look.label);
}

StatusBadge::Look StatusBadge::lookFor(const QString& status, bool isReservation)
{
    return lookFor(status, isReservation, AppTheme::of(QGuiApplication::palette()));
}

StatusBadge::Look StatusBadge::lookFor(const QString& status, bool isReservation, const ThemeData& theme)
{
    using Icons::Icon;
    namespace P = ShellPalette;
    // The two sets of words are kept apart: "blocked" with `isReservation` false matches nothing
    // below and ends in the slate pill.
    if (isReservation) {
        if (status == QLatin1String("pre_reservation"))
            return tinted(ReservationFileRules::statusLabel(status), Icon::Hourglass, P::amber(), 40, P::amber(), theme);
        if (status == QLatin1String("blocked"))
            return tinted(ReservationFileRules::statusLabel(status), Icon::LockClock, P::rose(), 45, P::rose(), theme);
        if (status == QLatin1String("confirmed"))
            return tinted(ReservationFileRules::statusLabel(status), Icon::CalendarCheck, P::indigo(), 40, P::lightIndigo(), theme);
        if (status == QLatin1String("checked_in"))
            return tinted(ReservationFileRules::statusLabel(status), Icon::Bed, P::sky(), 40, P::lightSky(), theme);
        // The one reservation status without an accent: a faint border colour behind muted text,
        // so it bypasses tinted().
        if (status == QLatin1String("checked_out"))
            return {ReservationFileRules::statusLabel(status), Icon::DoneAll, P::withAlpha(P::border(), 60),
                    theme.dark ? P::secondaryText() : theme.mutedText};
        if (status == QLatin1String("cancelled"))
            return tinted(ReservationFileRules::statusLabel(status), Icon::Cancel, P::rose(), 40, P::lightRose(), theme);
    } else {
        if (status == QLatin1String("available"))
            return tinted(QStringLiteral("Disponible"), Icon::CheckCircle, P::emerald(), 40, P::lightEmerald(), theme);
        if (status == QLatin1String("occupied"))
            return tinted(QStringLiteral("Ocupada"), Icon::Person, P::sky(), 40, P::lightSky(), theme);
        if (status == QLatin1String("cleaning"))
            return tinted(QStringLiteral("Limpieza"), Icon::Cleaning, P::amber(), 40, P::lightAmber(), theme);
        if (status == QLatin1String("maintenance"))
            return tinted(QStringLiteral("Mantenimiento"), Icon::Wrench, P::rose(), 40, P::lightRose(), theme);
    }
    // A solid slate pill with light text reads on both themes.
    return {status, Icon::Info, P::border(), P::text()};
}

int StatusBadge::labelWidthFor(int totalWidth) const
{
    // A width of 100 leaves 100 - 36 = 64 pixels for the label; a width under 36 leaves 0, never a
    // negative width.
    return qMax(0, totalWidth - 2 * kPaddingX - kIconSize - kGap);
}

QString StatusBadge::displayedLabel() const
{
    // Elides to the same width as drawPill() does for a pill as wide as the widget, so the two
    // must change together.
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
    // Room for the icon and a bare ellipsis, whatever the label.
    return QSize(2 * kPaddingX + kIconSize + kGap + metrics.horizontalAdvance(QStringLiteral("…")), height);
}

void StatusBadge::changeEvent(QEvent* event)
{
    // A theme switch reaches a shown badge as a new palette.
    if (event->type() == QEvent::PaletteChange) {
        // The theme decides colours only; the label stays the same, so neither the tooltip nor the
        // size needs an update.
        m_look = lookFor(m_status, m_isReservation, AppTheme::of(palette()));
        update();
    }
    QWidget::changeEvent(event);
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
    // A label 60 pixels wide gives 36 + 60 + 1 = 97. drawPill() then has 97 - 36 = 61 pixels for
    // it, so at its natural size the label is not cut.
    return QSize(2 * kPaddingX + kIconSize + kGap + metrics.horizontalAdvance(look.label) + 1, height);
}

namespace {
// Draws the pill into `rect` with `icon` already coloured.
void drawPill(QPainter* painter, const QRect& rect, const StatusBadge::Look& look, const QFont& font,
              const QPixmap& icon)
{
    // The painter may belong to a caller that goes on using it, so pen, brush, font and render
    // hint are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. Half a pixel of inset keeps the whole outline
    // inside `rect`, where it would otherwise be clipped at the edge of the cached pixmap.
    const QRectF pill = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes both ends full half circles.
    const qreal radius = pill.height() / 2;
    QColor border = look.foreground;
    border.setAlpha(80);
    painter->setPen(QPen(border, 1));
    painter->setBrush(look.background);
    painter->drawRoundedRect(pill, radius, radius);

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
} // namespace

void StatusBadge::paintPill(QPainter* painter, const QRect& rect, const Look& look, const QFont& font)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A list repaints a screenful of badges on every insert, and a rounded outline with its label
    // costs far more than a copy: on the screen a badge is drawn once per look and size and then
    // copied. Printers and scaled painters get it drawn.
    const bool copyable = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
                          painter->transform().type() <= QTransform::TxTranslate;
    // An empty rect must not go on to the cache: its pixmap would have no pixels, and no painter
    // can open on that.
    if (!copyable || rect.isEmpty()) {
        drawPill(painter, rect, look, font, Icons::pixmap(look.icon, look.foreground, kIconSize, ratio));
        return;
    }
    // The colours are in the key so that a theme switch finds no pill in the old ones, and the
    // ratio so that screens of different density do not share a copy. The position is left out,
    // since a copy can go anywhere. The label is joined on after the arg() calls, so a percent
    // sign in it is not taken for a placeholder.
    const QString key = QStringLiteral("statusPill:%1:%2:%3:%4:%5:%6:")
                            .arg(int(look.icon))
                            .arg(look.foreground.rgba())
                            .arg(look.background.rgba())
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(ratio) +
                        font.key() + QLatin1Char(':') + look.label;
    QPixmap pill;
    if (!QPixmapCache::find(key, &pill)) {
        // The size is in device pixels, rounded up so that no edge is lost: 97 x 22 at a ratio of
        // 1.25 is 121.25 x 27.5 and becomes 122 x 28.
        pill = QPixmap(QSize(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio)));
        // Set before painting starts, so that drawPill() can go on working in logical pixels.
        pill.setDevicePixelRatio(ratio);
        // A new pixmap holds undefined pixels, and the corners outside the pill are not painted
        // over.
        pill.fill(Qt::transparent);
        QPainter pillPainter(&pill);
        const QPixmap icon = Icons::pixmap(look.icon, look.foreground, kIconSize, ratio);
        drawPill(&pillPainter, QRect(QPoint(0, 0), rect.size()), look, font, icon);
        // The painter has to let go of the pixmap before the cache shares it.
        pillPainter.end();
        // Should the cache not take the pill, the local pixmap is still drawn below.
        QPixmapCache::insert(key, pill);
    }
    painter->drawPixmap(rect.topLeft(), pill);
}
