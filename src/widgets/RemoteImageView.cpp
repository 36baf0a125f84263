#include "widgets/RemoteImageView.h"

#include "core/theme/Icons.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

constexpr int kLoadTimeoutMs = 20'000;

QNetworkAccessManager& network()
{
    static auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QImage decodeNow(const QByteArray& bytes, const QSize& box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && box.isValid() && !box.isEmpty()
        && (natural.width() > box.width() || natural.height() > box.height()))
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

RemoteImageView::RemoteImageView(const QUrl& url, Mode mode, const QSize& decodeSize, ServiceTiming timing,
                                 QWidget* parent)
    : QWidget(parent), m_mode(mode)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(url.fileName().isEmpty() ? QStringLiteral("Imagen adjunta") : url.fileName());
    setCursor(Qt::PointingHandCursor);
    fetch(url, decodeSize, timing);
}

QCoro::Task<QImage> RemoteImageView::decode(QByteArray bytes, QSize box)
{
    QFuture<QImage> running = QtConcurrent::run([bytes, box] { return decodeNow(bytes, box); });
    co_return co_await running;
}

QCoro::Task<QImage> RemoteImageView::load(QUrl url, QSize box, ServiceTiming timing)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        co_return QImage();
    QNetworkRequest request(url);
    request.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network().get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    QPointer<QNetworkReply> guard(reply.get());
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [guard, tooLarge](qint64 received, qint64 total) {
                         if ((received > maxBytes || total > maxBytes) && guard) {
                             *tooLarge = true;
                             guard->abort();
                         }
                     });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [guard] {
        if (guard)
            guard->abort();
    });
    limit.start(timing.scaled(kLoadTimeoutMs));
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    limit.stop();
    if (*tooLarge || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return QImage();
    const QByteArray bytes = reply->readAll();
    co_return co_await decode(bytes, box);
}

QCoro::Task<void> RemoteImageView::fetch(QUrl url, QSize box, ServiceTiming timing)
{
    QPointer<RemoteImageView> self(this);
    const QImage image = co_await load(url, box, timing);
    if (!self)
        co_return;
    m_image = image;
    m_state = image.isNull() ? State::Broken : State::Ready;
    update();
    Q_EMIT stateChanged(m_state);
}

void RemoteImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = rect();
    if (m_state == State::Ready) {
        const QSize shown = m_image.size().scaled(
            area.size(), m_mode == Mode::Crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), shown);
        target.moveCenter(area.center());
        painter.setClipRect(area);
        painter.drawImage(target, m_image);
        return;
    }
    painter.fillRect(area, palette().color(QPalette::AlternateBase));
    if (m_state == State::Broken) {
        const int side = std::min(area.width(), area.height()) / 2;
        const QPixmap icon = Icons::pixmap(Icons::Icon::BrokenImage, palette().color(QPalette::PlaceholderText),
                                           std::max(16, side), devicePixelRatioF());
        QRect target(QPoint(0, 0), QSize(std::max(16, side), std::max(16, side)));
        target.moveCenter(area.center());
        painter.drawPixmap(target, icon);
    }
}

void RemoteImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
