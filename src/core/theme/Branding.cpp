/*
 * Turns the two SVG resources into icons and pixmaps and builds the version text. Both pixmap
 * functions size their canvas in device pixels, paint on transparency and set the ratio last. An
 * image that can't be rendered leaves a transparent pixmap, while appIcon returns a null icon.
 */
#include "core/theme/Branding.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

QString Branding::appIconPath()
{
    return QStringLiteral(":/images/app_icon.svg");
}

QString Branding::logoPath()
{
    return QStringLiteral(":/images/velmora_logo.svg");
}

QIcon Branding::appIcon()
{
    QSvgRenderer renderer(appIconPath());
    // Tested here because appIconPixmap returns a transparent pixmap on failure, which would make
    // a blank icon look present.
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    // Corners are 22% of the size: 16 gives 3.52, rounded to 4, and 256 gives 56.
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512})
        icon.addPixmap(appIconPixmap(size, qRound(size * 0.22)));
    return icon;
}

QPixmap Branding::appIconPixmap(int size, int radius, qreal devicePixelRatio)
{
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(appIconPath());
    if (renderer.isValid()) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, pixels, pixels), radius * devicePixelRatio, radius * devicePixelRatio);
        painter.setClipPath(clip);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QPixmap Branding::logoPixmap(int height, qreal devicePixelRatio, const QColor& ink)
{
    QByteArray svg;
    if (QFile file(logoPath()); file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    // Recolours the SVG text before it is parsed; name() yields #rrggbb, so any alpha in the ink
    // is dropped.
    if (ink.isValid())
        svg.replace("#F8FAFC", ink.name().toLatin1());
    QSvgRenderer renderer(svg);
    // The 1 by 1 fallback avoids a division by zero below and yields a square.
    const QSizeF natural = renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF(1, 1);
    const int pixelHeight = qRound(height * devicePixelRatio);
    const int pixelWidth = qMax(1, qRound(pixelHeight * natural.width() / natural.height()));
    QPixmap result(pixelWidth, pixelHeight);
    result.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(0, 0, pixelWidth, pixelHeight));
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QString Branding::versionLabel()
{
    return QStringLiteral("v%1 (Build %2)").arg(QStringLiteral(TAVELO_VERSION)).arg(TAVELO_BUILD_NUMBER);
}
