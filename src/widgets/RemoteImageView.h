#pragma once

#include "clients/ServiceTiming.h"

#include <QImage>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

// An image from a web address (http or https only), fetched with a size cap and decoded off the
// UI thread with QImageReader. Crop fills the widget, Fit shows the whole image; while it loads
// a light placeholder shows, and a failed load draws the broken-image icon.
class RemoteImageView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Crop, Fit };
    enum class State { Loading, Ready, Broken };

    static constexpr qint64 maxBytes = 10 * 1024 * 1024;

    // `timing` scales the load's time-out.
    RemoteImageView(const QUrl& url, Mode mode, const QSize& decodeSize, ServiceTiming timing,
                    QWidget* parent = nullptr);

    State state() const { return m_state; }

    // The decoded image scaled to cover `box` (natural size for an empty box), or a null image
    // when the address is not http(s), the answer is not 200, is larger than the cap, or does
    // not decode. Never throws.
    static QCoro::Task<QImage> load(QUrl url, QSize box, ServiceTiming timing);
    // Decodes image bytes off the UI thread.
    static QCoro::Task<QImage> decode(QByteArray bytes, QSize box);

Q_SIGNALS:
    void clicked();
    void stateChanged(RemoteImageView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> fetch(QUrl url, QSize box, ServiceTiming timing);

    Mode m_mode;
    State m_state = State::Loading;
    QImage m_image;
};
