#include "screens/SplashScreen.h"

#include "core/theme/Branding.h"
#include "core/theme/ShellPalette.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kEntranceMs = 700;
constexpr int kLineFadeMs = 280;
constexpr int kLogoHeight = 118;
constexpr qreal kSlideFrom = 14.0;
} // namespace

SplashScreen::SplashScreen(int messageIntervalMs, QWidget* parent)
    : QWidget(parent), m_controller(new QVariantAnimation(this)), m_lineFade(new QVariantAnimation(this)),
      m_progress(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("splashScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(kEntranceMs);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_entrance = value.toReal();
        update();
    });
    m_controller->start();

    m_lineFade->setStartValue(0.0);
    m_lineFade->setEndValue(1.0);
    m_lineFade->setDuration(kLineFadeMs);
    connect(m_lineFade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    m_progress->setStartValue(0.0);
    m_progress->setEndValue(1.0);
    m_progress->setDuration(1400);
    m_progress->setLoopCount(-1);
    connect(m_progress, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_progress->start();

    m_messageTimer.setInterval(messageIntervalMs);
    connect(&m_messageTimer, &QTimer::timeout, this, &SplashScreen::advanceMessage);
    m_messageTimer.start();
}

QStringList SplashScreen::statusLines()
{
    return {
        QStringLiteral("Iniciando Velmora…"),
        QStringLiteral("Abriendo la base de datos local…"),
        QStringLiteral("Cargando habitaciones y tarifas…"),
        QStringLiteral("Sincronizando la tasa de cambio…"),
        QStringLiteral("Preparando el panel de control…"),
    };
}

qreal SplashScreen::fade() const
{
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(m_entrance);
}

qreal SplashScreen::slide() const
{
    return kSlideFrom * (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_entrance));
}

void SplashScreen::advanceMessage()
{
    m_previousIndex = m_messageIndex;
    m_messageIndex = (m_messageIndex + 1) % int(statusLines().size());
    m_lineFade->stop();
    m_lineFade->start();
    update();
    Q_EMIT messageIndexChanged(m_messageIndex);
}

void SplashScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();

    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0.0, ShellPalette::splashStart());
    gradient.setColorAt(0.55, ShellPalette::background());
    gradient.setColorAt(1.0, ShellPalette::splashEnd());
    painter.fillRect(area, gradient);

    // Decorative circle, mostly inside the bottom-right corner.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ShellPalette::withAlpha(ShellPalette::primary(), 28));
    painter.drawEllipse(QPointF(area.right() - 60, area.bottom() - 40), 150, 150);

    const qreal ratio = devicePixelRatioF();
    if (m_logo.isNull() || !qFuzzyCompare(m_logoRatio, ratio)) {
        m_logo = Branding::logoPixmap(kLogoHeight, ratio);
        m_logoRatio = ratio;
    }
    const QSizeF logoSize = m_logo.deviceIndependentSize();
    const QPointF logoTopLeft(area.center().x() - logoSize.width() / 2,
                              area.center().y() - logoSize.height() / 2 + slide());
    painter.setOpacity(fade());
    painter.drawPixmap(logoTopLeft, m_logo);

    // Status line, cross-fading from the previous one.
    QFont lineFont = font();
    lineFont.setPixelSize(11);
    painter.setFont(lineFont);
    const QRectF lineRect(0, area.bottom() - 34 - 16, area.width(), 16);
    const qreal change = m_lineFade->state() == QAbstractAnimation::Running ? m_lineFade->currentValue().toReal() : 1.0;
    painter.setPen(ShellPalette::secondaryText());
    if (change < 1.0) {
        painter.setOpacity(fade() * (1.0 - change));
        painter.drawText(lineRect, Qt::AlignCenter, statusLines().at(m_previousIndex));
    }
    painter.setOpacity(fade() * change);
    painter.drawText(lineRect, Qt::AlignCenter, statusText());
    painter.setOpacity(1.0);

    QFont versionFont = font();
    versionFont.setPixelSize(10);
    painter.setFont(versionFont);
    painter.setPen(ShellPalette::withAlpha(ShellPalette::mutedText(), 200));
    painter.drawText(QRectF(16, area.bottom() - 14 - 12, area.width() / 2, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     Branding::versionLabel());

    // Indeterminate bar: a segment sweeping along the bottom edge on a transparent track.
    const qreal barHeight = 2.5;
    const qreal t = m_progress->currentValue().toReal();
    const qreal segment = area.width() * 0.3;
    const qreal x = -segment + (area.width() + segment) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ShellPalette::primary());
    painter.drawRect(QRectF(x, area.bottom() + 1 - barHeight, segment, barHeight));
}
