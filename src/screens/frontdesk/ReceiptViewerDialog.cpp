/*
 * Decodes a receipt once, while the dialog is being built, and shows either the picture or a
 * notice. The constructor creates the notice and the image page first, because showReceipt fills
 * one of them and picks which page is visible. From then on m_image being null means "notice
 * shown", and zooming and fitting do nothing in that state. While m_fitted is true the image is
 * fitted again on show and on resize; the first zoomBy ends that until fitToFrame is called again.
 */
#include "screens/frontdesk/ReceiptViewerDialog.h"

#include "screens/frontdesk/FrontDeskForm.h"

#include <QFileInfo>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Limits for zoomBy, as a factor where 1.0 is one image pixel per view unit. fitToFrame is not
// bound by them.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 20.0;

} // namespace

QImage ReceiptViewerDialog::decode(const QString& path, int longestSide)
{
    // The size is asked for before reading, so a large image can be scaled during decoding instead
    // of first filling memory at full size. With the default limit, 8000 x 6000 is read as 4096 x
    // 3072. A format that cannot tell its size in advance is read unscaled, and a failed read
    // returns a null image.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > longestSide)
        reader.setScaledSize(size.scaled(longestSide, longestSide, Qt::KeepAspectRatio));
    return reader.read();
}

ReceiptViewerDialog::ReceiptViewerDialog(const QString& path, bool canReplace, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("receiptViewerDialog"));
    setWindowTitle(QStringLiteral("Comprobante de Pago Digital"));
    setModal(true);
    setFixedWidth(580);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(FrontDeskForm::header(this, QStringLiteral("Comprobante de Pago Digital")));

    auto* frame = new QFrame(this);
    frame->setProperty("card", true);
    frame->setFixedHeight(380);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    auto* stack = new QStackedWidget(frame);
    frameLayout->addWidget(stack);

    m_notice = new QLabel(stack);
    m_notice->setObjectName(QStringLiteral("receiptNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    stack->addWidget(m_notice);

    QWidget* imagePage = buildImagePage(stack);
    stack->addWidget(imagePage);
    layout->addWidget(frame);
    // The file is looked at once, when the viewer opens.
    showReceipt(path, stack, imagePage);

    // Only the part after the last slash is shown: "/a/b/pago.png" gives "pago.png".
    auto* pathLabel = new QLabel(QStringLiteral("Ruta: ") + path.section(QLatin1Char('/'), -1), this);
    pathLabel->setObjectName(QStringLiteral("receiptPath"));
    pathLabel->setWordWrap(true);
    layout->addWidget(pathLabel);

    layout->addLayout(buildButtons(canReplace));
}

// The image in a view that pans by dragging, with the zoom buttons under it.
QWidget* ReceiptViewerDialog::buildImagePage(QWidget* stack)
{
    auto* imagePage = new QWidget(stack);
    auto* imageLayout = new QVBoxLayout(imagePage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, imagePage);
    m_view->setObjectName(QStringLiteral("receiptImage"));
    m_view->setAccessibleName(QStringLiteral("Imagen del comprobante"));
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform);
    // The filter sits on the viewport, not on the view, because that is where wheel and resize
    // events of a scroll area arrive.
    m_view->viewport()->installEventFilter(this);
    imageLayout->addWidget(m_view, 1);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addStretch();
    const auto zoomButton = [&](const QString& text, const QString& name, const QString& objectName) {
        auto* button = new QPushButton(text, imagePage);
        button->setObjectName(objectName);
        button->setAccessibleName(name);
        button->setToolTip(name);
        zoomRow->addWidget(button);
        return button;
    };
    QPushButton* zoomOut = zoomButton(QStringLiteral("−"), QStringLiteral("Alejar"), QStringLiteral("zoomOutButton"));
    QPushButton* fit = zoomButton(QStringLiteral("Ajustar"), QStringLiteral("Ajustar al marco"), QStringLiteral("fitButton"));
    QPushButton* zoomIn = zoomButton(QStringLiteral("+"), QStringLiteral("Acercar"), QStringLiteral("zoomInButton"));
    imageLayout->addLayout(zoomRow);
    // The two factors are reciprocal (1.25 x 0.8 = 1), so one step in and one step out return to
    // the same zoom unless a limit cut one short.
    connect(zoomIn, &QPushButton::clicked, this, [this] { zoomBy(1.25); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { zoomBy(0.8); });
    connect(fit, &QPushButton::clicked, this, &ReceiptViewerDialog::fitToFrame);
    return imagePage;
}

// The image, or the notice when the file is missing or cannot be read.
void ReceiptViewerDialog::showReceipt(const QString& path, QStackedWidget* stack, QWidget* imagePage)
{
    if (!QFileInfo(path).isFile()) {
        m_notice->setText(QStringLiteral("El archivo del comprobante no fue encontrado en el disco local."));
    } else {
        m_image = decode(path);
        if (m_image.isNull())
            m_notice->setText(QStringLiteral("No fue posible renderizar el comprobante (formato no soportado)"));
    }
    if (!m_image.isNull()) {
        m_scene->addPixmap(QPixmap::fromImage(m_image));
        // The scene is pinned to the image's bounds, which fitToFrame uses as the area to fit.
        m_scene->setSceneRect(m_image.rect());
        stack->setCurrentWidget(imagePage);
    } else {
        stack->setCurrentWidget(m_notice);
    }
}

QHBoxLayout* ReceiptViewerDialog::buildButtons(bool canReplace)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (canReplace) {
        auto* replace = new QPushButton(QStringLiteral("Reemplazar"), this);
        replace->setObjectName(QStringLiteral("replaceButton"));
        // Replace (2) differs from Rejected (0) and Accepted (1), so the opener has to read it
        // from the finished result; neither accepted nor rejected is emitted for it.
        connect(replace, &QPushButton::clicked, this, [this] { done(Replace); });
        buttons->addWidget(replace);
    }
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeViewerButton"));
    close->setProperty("variant", QStringLiteral("filled"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    return buttons;
}

QString ReceiptViewerDialog::notice() const
{
    return m_image.isNull() ? m_notice->text() : QString();
}

void ReceiptViewerDialog::zoomBy(double factor)
{
    if (m_image.isNull())
        return;
    // The view is scaled by the ratio to the clamped target, not by the raw factor, so m_zoom
    // stays equal to the view's real scale. At 19.0 a factor of 1.25 asks for 23.75, is cut to
    // 20.0, and the view is scaled by 20/19.
    const double next = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    m_view->scale(next / m_zoom, next / m_zoom);
    m_zoom = next;
    m_fitted = false;
}

void ReceiptViewerDialog::fitToFrame()
{
    if (m_image.isNull())
        return;
    m_view->resetTransform();
    m_view->fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
    // The scale is uniform and nothing is rotated, so m11 alone is the zoom that later zoomBy
    // calls build on.
    m_zoom = m_view->transform().m11();
    m_fitted = true;
}

bool ReceiptViewerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // Only the sign counts: one event is one 15 % step, whatever the size of the delta.
            // The event is consumed even at zero, or the view would scroll as well.
            const int steps = wheel->angleDelta().y();
            if (steps != 0)
                zoomBy(steps > 0 ? 1.15 : 1.0 / 1.15);
            return true;
        }
        if (event->type() == QEvent::Resize && m_fitted)
            fitToFrame();
    }
    return QDialog::eventFilter(watched, event);
}

void ReceiptViewerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The view has its laid-out size only once the dialog is shown, so the first fit happens here
    // and not in the constructor.
    if (m_fitted)
        fitToFrame();
}
