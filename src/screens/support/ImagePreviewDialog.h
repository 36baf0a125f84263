#pragma once

#include "clients/ServiceTiming.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QGraphicsPixmapItem;
class QGraphicsView;
class QLabel;
class QStackedWidget;

// One ticket image shown large on black, 20 px inside the main window: fitted whole at first,
// zoomed with the wheel (down to half the fitted size) and panned by dragging. A local file is
// decoded off the UI thread; a web image is fetched with the size cap of RemoteImageView.
class ImagePreviewDialog : public QDialog {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Broken };

    // `timing` scales the load of a web image.
    ImagePreviewDialog(const QString& image, bool local, ServiceTiming timing, QWidget* parent);
    static ImagePreviewDialog* open(QWidget* context, const QString& image, bool local,
                                    ServiceTiming timing = ServiceTiming());

    State state() const { return m_state; }
    double zoom() const { return m_zoom; }
    void zoomBy(double factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> loadImage(QString image, bool local, ServiceTiming timing);
    void applyZoom();

    State m_state = State::Loading;
    QStackedWidget* m_pages;
    QGraphicsView* m_view;
    QGraphicsPixmapItem* m_item = nullptr;
    double m_zoom = 1.0; // 1 = fitted
};
