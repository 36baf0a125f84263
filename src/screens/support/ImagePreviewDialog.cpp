#include "screens/support/ImagePreviewDialog.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "screens/rooms/PhotoView.h"
#include "widgets/DialogHost.h"
#include "widgets/RemoteImageView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 8.0;
const QSize kDecodeBox(4096, 4096);
} // namespace

ImagePreviewDialog* ImagePreviewDialog::open(QWidget* context, const QString& image, bool local, ServiceTiming timing)
{
    QWidget* window = DialogHost::mainWindow(context);
    auto* dialog = new ImagePreviewDialog(image, local, timing, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (window)
        dialog->setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(20, 20, -20, -20));
    dialog->QDialog::open();
    return dialog;
}

ImagePreviewDialog::ImagePreviewDialog(const QString& image, bool local, ServiceTiming timing, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_pages(new QStackedWidget(this)),
      m_view(new QGraphicsView(this))
{
    setObjectName(QStringLiteral("imagePreviewDialog"));
    setWindowTitle(QStringLiteral("Vista previa de la imagen"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#imagePreviewDialog, QGraphicsView { background: black; border: none; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* loading = new QWidget(m_pages);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(200);
    spinner->setAccessibleName(QStringLiteral("Cargando imagen"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(loading);

    m_view->setObjectName(QStringLiteral("previewView"));
    m_view->setAccessibleName(QStringLiteral("Imagen ampliada"));
    m_view->setScene(new QGraphicsScene(m_view));
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform);
    m_view->viewport()->installEventFilter(this);
    m_pages->addWidget(m_view);

    auto* broken = new QLabel(m_pages);
    broken->setObjectName(QStringLiteral("brokenImage"));
    broken->setAccessibleName(QStringLiteral("La imagen no se pudo cargar"));
    broken->setAlignment(Qt::AlignCenter);
    broken->setPixmap(Icons::pixmap(Icons::Icon::BrokenImage, ShellPalette::secondaryText(), 96, devicePixelRatioF()));
    m_pages->addWidget(broken);
    column->addWidget(m_pages);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closePreviewButton"));
    close->setIcon(Icons::icon(Icons::Icon::Close, Qt::white));
    close->setIconSize(QSize(28, 28));
    close->setAccessibleName(QStringLiteral("Cerrar vista previa"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    close->setStyleSheet(
        ShellPalette::sheet(QStringLiteral("QToolButton { background: @scrim/120; border-radius: 18px; }")));
    close->setFixedSize(40, 40);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    close->raise();

    loadImage(image, local, timing);
}

QCoro::Task<void> ImagePreviewDialog::loadImage(QString image, bool local, ServiceTiming timing)
{
    QPointer<ImagePreviewDialog> self(this);
    QImage decoded;
    if (local) {
        QFuture<QImage> running = QtConcurrent::run([image] { return PhotoView::decode(image, kDecodeBox); });
        decoded = co_await running;
    } else {
        decoded = co_await RemoteImageView::load(QUrl(image), kDecodeBox, timing);
    }
    if (!self)
        co_return;
    if (decoded.isNull()) {
        m_state = State::Broken;
        m_pages->setCurrentIndex(2);
        co_return;
    }
    m_item = m_view->scene()->addPixmap(QPixmap::fromImage(decoded));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    m_view->scene()->setSceneRect(m_item->boundingRect());
    m_state = State::Ready;
    m_pages->setCurrentIndex(1);
    m_zoom = 1.0;
    applyZoom();
}

void ImagePreviewDialog::applyZoom()
{
    if (!m_item)
        return;
    m_view->resetTransform();
    const QRectF bounds = m_item->boundingRect();
    const QSize area = m_view->viewport()->size();
    if (bounds.isEmpty() || area.isEmpty())
        return;
    const double fit = std::min(area.width() / bounds.width(), area.height() / bounds.height());
    m_view->scale(fit * m_zoom, fit * m_zoom);
}

void ImagePreviewDialog::zoomBy(double factor)
{
    m_zoom = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    applyZoom();
}

bool ImagePreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        zoomBy(wheel->angleDelta().y() > 0 ? 1.25 : 0.8);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ImagePreviewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (auto* close = findChild<QToolButton*>(QStringLiteral("closePreviewButton")))
        close->move(width() - close->width() - 12, 12);
    applyZoom();
}
