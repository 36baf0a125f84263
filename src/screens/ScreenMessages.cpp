#include "screens/ScreenMessages.h"

#include "core/theme/ShellPalette.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace ScreenMessages {

namespace {
QLabel* barOf(QWidget* window, bool create)
{
    auto* bar = window->findChild<QLabel*>(QStringLiteral("screenMessageBar"), Qt::FindDirectChildrenOnly);
    if (!bar && create) {
        bar = new QLabel(window);
        bar->setObjectName(QStringLiteral("screenMessageBar"));
        bar->setWordWrap(true);
        bar->setTextFormat(Qt::PlainText);
        auto* timer = new QTimer(bar);
        timer->setObjectName(QStringLiteral("screenMessageTimer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, bar, [bar] {
            bar->clear();
            bar->hide();
        });
    }
    return bar;
}

QColor colourOf(Tone tone)
{
    switch (tone) {
    case Tone::Success:
        return ShellPalette::emerald();
    case Tone::Error:
        return ShellPalette::rose();
    case Tone::Info:
        return ShellPalette::sky();
    case Tone::Warning:
        return ShellPalette::amber();
    }
    return ShellPalette::emerald();
}
} // namespace

void show(QWidget* anyWidgetInWindow, const QString& text, Tone tone, int durationMs)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    QLabel* bar = barOf(window, true);
    bar->setText(text);
    bar->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: white; border-radius: 10px; "
                                      "padding: 10px 16px; font-weight: 600; }")
                           .arg(ShellPalette::css(colourOf(tone))));
    bar->setFixedWidth(qMax(200, qMin(window->width() - 40, 720)));
    bar->adjustSize();
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 20);
    bar->show();
    bar->raise();
    bar->findChild<QTimer*>(QStringLiteral("screenMessageTimer"))->start(durationMs);
}

QString currentText(QWidget* anyWidgetInWindow)
{
    if (!anyWidgetInWindow)
        return QString();
    QLabel* bar = barOf(anyWidgetInWindow->window(), false);
    return bar && bar->isVisible() ? bar->text() : QString();
}

} // namespace ScreenMessages
