#include "screens/LoaderView.h"

#include "core/theme/ShellPalette.h"

#include <QPainter>
#include <QVariantAnimation>

LoaderView::LoaderView(QWidget* parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("loaderView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void LoaderView::showEvent(QShowEvent* event)
{
    m_spin->start();
    QWidget::showEvent(event);
}

void LoaderView::hideEvent(QHideEvent* event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

void LoaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ShellPalette::background());

    const QPointF centre(width() / 2.0, height() / 2.0 - 18);
    const QRectF ring(centre.x() - 18, centre.y() - 18, 36, 36);
    QPen pen(ShellPalette::primary(), 3.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const int start = -qRound(m_spin->currentValue().toReal() * 16);
    painter.drawArc(ring, start, 270 * 16);

    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(ShellPalette::secondaryText());
    painter.drawText(QRectF(0, ring.bottom() + 18, width(), 24), Qt::AlignHCenter | Qt::AlignTop, text());
}
