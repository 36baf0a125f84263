#include "screens/rooms/PhotoView.h"

#include "core/theme/Icons.h"

#include <QCache>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QMutex g_cacheMutex;
QCache<QString, QImage>& cache()
{
    static QCache<QString, QImage> images(64 * 1024 * 1024);
    return images;
}

QString cacheKey(const QString& path, const QSize& box)
{
    const QFileInfo info(path);
    return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
           + QString::number(info.size()) + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x')
           + QString::number(box.height());
}
} // namespace

QImage PhotoView::decode(const QString& path, const QSize& box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && box.isValid() && !box.isEmpty()
        && (natural.width() > box.width() || natural.height() > box.height())) {
        // Scale so that the image still covers the box; the reader decodes JPEG at that size directly.
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}

PhotoView::PhotoView(const QString& path, Mode mode, const QSize& decodeSize, QWidget* parent)
    : QWidget(parent), m_path(path), m_mode(mode)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(24, 24);
    if (!QFileInfo(path).isFile()) {
        m_state = State::Missing;
        return;
    }
    const QSize box = decodeSize * devicePixelRatioF();
    const QString key = cacheKey(path, box);
    {
        QMutexLocker lock(&g_cacheMutex);
        if (QImage* cached = cache().object(key)) {
            setImage(*cached);
            return;
        }
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        if (!image.isNull()) {
            QMutexLocker lock(&g_cacheMutex);
            cache().insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
        }
        setImage(image);
    });
    watcher->setFuture(QtConcurrent::run([path, box] { return decode(path, box); }));
}

void PhotoView::setImage(const QImage& image)
{
    m_image = image;
    m_state = image.isNull() ? State::Broken : State::Ready;
    update();
    Q_EMIT stateChanged(m_state);
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void PhotoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    const QColor neutral = palette().color(QPalette::Midlight);
    const QColor iconColor = palette().color(QPalette::PlaceholderText);

    if (m_state == State::Ready) {
        if (m_mode == Mode::Crop) {
            const QSize scaled = m_image.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            const QRect source((scaled.width() - area.width()) / 2, (scaled.height() - area.height()) / 2,
                               area.width(), area.height());
            const double factor = double(m_image.width()) / qMax(1, scaled.width());
            painter.drawImage(area, m_image,
                              QRectF(source.x() * factor, source.y() * factor, source.width() * factor,
                                     source.height() * factor));
        } else {
            const QSize fitted = m_image.size().scaled(area.size(), Qt::KeepAspectRatio).boundedTo(
                m_image.size().scaled(area.size(), Qt::KeepAspectRatio));
            const QRect target(area.x() + (area.width() - fitted.width()) / 2,
                               area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            painter.drawImage(target, m_image);
        }
        return;
    }
    painter.fillRect(area, neutral);
    if (m_state == State::Loading || (m_state == State::Missing && m_plainWhenMissing))
        return;
    const int iconSize = qBound(16, qMin(area.width(), area.height()) / 3, 96);
    const Icons::Icon icon = m_state == State::Missing ? Icons::Icon::ImageMissing : Icons::Icon::BrokenImage;
    const QPixmap pixmap = Icons::pixmap(icon, iconColor, iconSize, devicePixelRatioF());
    const bool withText = m_state == State::Missing && !m_missingText.isEmpty();
    const int textHeight = withText ? fontMetrics().height() + 8 : 0;
    const int top = area.y() + (area.height() - iconSize - textHeight) / 2;
    painter.drawPixmap(area.x() + (area.width() - iconSize) / 2, top, pixmap);
    if (withText) {
        painter.setPen(iconColor);
        painter.drawText(QRect(area.x(), top + iconSize + 8, area.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                         m_missingText);
    }
}
