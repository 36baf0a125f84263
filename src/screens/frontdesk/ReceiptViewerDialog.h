#pragma once

#include <QDialog>
#include <QImage>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

// Shows a stay's payment receipt as an image that fits the frame and can be zoomed (wheel or the
// buttons) and dragged around. A missing file or one that does not decode as an image shows a
// notice instead. Finishes Replace when the user asks for another file, otherwise rejected.
class ReceiptViewerDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { Replace = 2 };

    // `canReplace` offers "Reemplazar" (only to roles that may attach receipts).
    ReceiptViewerDialog(const QString& path, bool canReplace, QWidget* parent = nullptr);

    // The image as decoded (null when the file is missing or not an image) and the notice shown
    // in its place (empty when the image is shown).
    const QImage& image() const { return m_image; }
    QString notice() const;
    double zoom() const { return m_zoom; }
    void zoomBy(double factor);
    void fitToFrame();

    // Decodes through QImageReader only, with the image's own orientation; a very large image is
    // read scaled down so that its longer side stays within the limit.
    static QImage decode(const QString& path, int longestSide = 4096);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildImagePage(QWidget* stack);
    void showReceipt(const QString& path, QStackedWidget* stack, QWidget* imagePage);
    QHBoxLayout* buildButtons(bool canReplace);
    QImage m_image;
    QGraphicsView* m_view = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QLabel* m_notice = nullptr;
    double m_zoom = 1.0;
    bool m_fitted = true;
};
