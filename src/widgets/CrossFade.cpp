#include "widgets/CrossFade.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>

QVariantAnimation* CrossFade::start(QWidget* container, const QPixmap& outgoing, QWidget* incoming, int durationMs)
{
    auto* overlay = new QLabel(container);
    overlay->setObjectName(QStringLiteral("crossFadeOverlay"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setScaledContents(true);
    overlay->setPixmap(outgoing);
    overlay->setGeometry(container->rect());
    auto* outgoingEffect = new QGraphicsOpacityEffect(overlay);
    outgoingEffect->setOpacity(1.0);
    overlay->setGraphicsEffect(outgoingEffect);
    overlay->show();
    overlay->raise();

    QPointer<QWidget> incomingView(incoming);
    QPointer<QGraphicsOpacityEffect> incomingEffect;
    if (incoming) {
        incomingEffect = new QGraphicsOpacityEffect(incoming);
        incomingEffect->setOpacity(0.0);
        incoming->setGraphicsEffect(incomingEffect);
    }

    auto* animation = new QVariantAnimation(overlay);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(qMax(0, durationMs));
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay,
                     [outgoingEffect, incomingEffect](const QVariant& value) {
                         const qreal t = value.toReal();
                         outgoingEffect->setOpacity(1.0 - QEasingCurve(QEasingCurve::InQuad).valueForProgress(t));
                         if (incomingEffect)
                             incomingEffect->setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t));
                     });
    QObject::connect(animation, &QVariantAnimation::finished, overlay, [overlay, incomingView, incomingEffect] {
        if (incomingView && incomingEffect && incomingView->graphicsEffect() == incomingEffect)
            incomingView->setGraphicsEffect(nullptr);
        overlay->deleteLater();
    });
    animation->start();
    return animation;
}
