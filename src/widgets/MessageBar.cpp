#include "widgets/MessageBar.h"

#include "core/theme/ShellPalette.h"
#include "widgets/DialogHost.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace MessageBar {

namespace {

constexpr int kMargin = 16;

int shownFor(const QString& text, int durationMs)
{
    if (durationMs != kReadingTime)
        return std::max(durationMs, 1);
    return std::clamp(4000 + 60 * int(text.size()), 6000, 15000);
}

// The bar reads as an alert: screen readers speak it when it appears, whatever has the focus.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QWidget* bar) : QAccessibleWidget(bar, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Name) {
            const auto* label = widget()->findChild<QLabel*>(QStringLiteral("messageBarText"));
            return label ? label->text() : QString();
        }
        return QAccessibleWidget::text(which);
    }
};

QAccessibleInterface* alertFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && className == QLatin1String("QFrame") && widget->objectName() == QLatin1String("messageBar"))
        return new AlertAccessible(widget);
    return nullptr;
}

QColor colorOf(Tone tone)
{
    switch (tone) {
    case Tone::Success:
        return ShellPalette::barSuccess();
    case Tone::Error:
        return ShellPalette::barError();
    case Tone::Info:
        return ShellPalette::barInfo();
    case Tone::Warning:
        return ShellPalette::barWarning();
    }
    return ShellPalette::barNeutral();
}

class Bar : public QFrame {
public:
    explicit Bar(QWidget* window) : QFrame(window)
    {
        static const bool factory = [] {
            QAccessible::installFactory(alertFactory);
            return true;
        }();
        Q_UNUSED(factory);
        setObjectName(QStringLiteral("messageBar"));
        setAccessibleName(QStringLiteral("Mensaje"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(18, 12, 18, 12);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("messageBarText"));
        m_label->setWordWrap(true);
        m_label->setTextFormat(Qt::PlainText);
        layout->addWidget(m_label, 1);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_label->clear();
            hide();
        });
        window->installEventFilter(this);
        hide();
    }

    void present(const QString& text, Tone tone, int durationMs)
    {
        const QColor color = colorOf(tone);
        setStyleSheet(QStringLiteral("QFrame#messageBar { background-color: %1; border-radius: 8px; }"
                                     "QLabel#messageBarText { color: white; font-size: 14px; background: transparent; }")
                          .arg(color.name()));
        m_label->setText(text);
        place();
        show();
        raise();
        m_timer.start(shownFor(text, durationMs));
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

    QString text() const { return m_timer.isActive() ? m_label->text() : QString(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
            place();
        if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
            QTimer::singleShot(0, this, [this] { raise(); });
        return QFrame::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QRect area = parentWidget()->rect();
        const int width = std::min(area.width() - 2 * kMargin, 760);
        m_label->setFixedWidth(std::max(width - 36, 40));
        adjustSize();
        const int height = sizeHint().height();
        setGeometry(area.left() + (area.width() - width) / 2, area.bottom() - kMargin - height, width, height);
    }

    QLabel* m_label;
    QTimer m_timer;
};

Bar* barOn(QWidget* host, bool create)
{
    if (!host)
        return nullptr;
    auto* bar = dynamic_cast<Bar*>(host->findChild<QFrame*>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly));
    if (!bar && create)
        bar = new Bar(host);
    return bar;
}

Bar* barOf(QWidget* anyWidgetInWindow, bool create)
{
    return barOn(DialogHost::mainWindow(anyWidgetInWindow), create);
}

} // namespace

void show(QWidget* anyWidgetInWindow, const QString& text, Tone tone, int durationMs)
{
    if (Bar* bar = barOf(anyWidgetInWindow, true))
        bar->present(text, tone, durationMs);
}

void showOnDialog(QDialog* dialog, const QString& text, Tone tone, int durationMs)
{
    if (Bar* bar = barOn(dialog, true))
        bar->present(text, tone, durationMs);
}

QString currentText(QWidget* anyWidgetInWindow)
{
    // A dialog's own bar first, while it shows a message; else the main window's.
    QWidget* window = anyWidgetInWindow ? anyWidgetInWindow->window() : nullptr;
    if (qobject_cast<QDialog*>(window)) {
        if (const Bar* own = barOn(window, false); own && !own->text().isEmpty())
            return own->text();
    }
    const Bar* bar = barOf(anyWidgetInWindow, false);
    return bar ? bar->text() : QString();
}

} // namespace MessageBar
