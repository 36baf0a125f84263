#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

// What the window shows while the first full load runs: the logo rising into place and a
// status line that changes on a timer (it does not follow the load).
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(int messageIntervalMs = 560, QWidget* parent = nullptr);

    static QStringList statusLines();
    int messageIndex() const { return m_messageIndex; }
    QString statusText() const { return statusLines().at(m_messageIndex); }
    int messageIntervalMs() const { return m_messageTimer.interval(); }

    // What the entrance (its progress 0..1) drives: the opacity of logo and status line, and how
    // far (px) the logo still sits below its place.
    qreal fade() const;
    qreal slide() const;

Q_SIGNALS:
    void messageIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advanceMessage();

    QTimer m_messageTimer;
    QVariantAnimation* m_controller;
    QVariantAnimation* m_lineFade;
    QVariantAnimation* m_progress;
    qreal m_entrance = 0.0;
    int m_messageIndex = 0;
    int m_previousIndex = 0;
    QPixmap m_logo;
    qreal m_logoRatio = 0.0;
};
