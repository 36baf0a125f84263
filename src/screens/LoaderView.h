#pragma once

#include <QWidget>

class QVariantAnimation;

// Shown while the store runs a full load: a spinner and one line of text on the shell background.
class LoaderView : public QWidget {
    Q_OBJECT
public:
    explicit LoaderView(QWidget* parent = nullptr);
    static QString text() { return QStringLiteral("Iniciando Tavelo PMS Desktop..."); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_spin;
};
