#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

// One room photo, decoded off the UI thread with QImageReader (never by an outside program) at
// about the size it is shown, and cached. Crop fills the widget; Fit shows the whole image. A
// missing file and an undecodable one each draw their own notice.
class PhotoView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Crop, Fit };
    enum class State { Loading, Ready, Missing, Broken };

    PhotoView(const QString& path, Mode mode, const QSize& decodeSize, QWidget* parent = nullptr);

    State state() const { return m_state; }
    const QString& path() const { return m_path; }
    // Missing files show this text under their icon (the gallery's "Archivo no disponible").
    void setMissingText(const QString& text) { m_missingText = text; }
    // Missing files draw only a plain light square (the gallery's thumbnail strip).
    void setPlainWhenMissing(bool plain) { m_plainWhenMissing = plain; }

    // Reads the image scaled to cover `box` (or its natural size when `box` is empty); a null
    // image when the file cannot be decoded. Blocking.
    static QImage decode(const QString& path, const QSize& box);

Q_SIGNALS:
    void clicked();
    void stateChanged(PhotoView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setImage(const QImage& image);

    QString m_path;
    Mode m_mode;
    State m_state = State::Loading;
    QImage m_image;
    QString m_missingText;
    bool m_plainWhenMissing = false;
};
