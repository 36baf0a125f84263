#include "screens/StartupGate.h"

#include "core/platform/LogCategories.h"
#include "core/platform/WindowChannel.h"
#include "screens/SplashScreen.h"
#include "widgets/CrossFade.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>

namespace {
// Coarse timers may fire a little early; the minimum times here are minimums.
QCoro::Task<void> waitAtLeast(qint64 ms)
{
    QElapsedTimer waited;
    waited.start();
    for (qint64 left = ms; left > 0; left = ms - waited.elapsed())
        co_await QCoro::sleepFor(std::chrono::milliseconds(left));
}
} // namespace

StartupGate::StartupGate(Loader load, ViewFactory makeMain, Timings timings, QWidget* parent)
    : QWidget(parent), m_load(std::move(load)), m_makeMain(std::move(makeMain)), m_timings(timings),
      m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("startupGate"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_splash = new SplashScreen(m_timings.splashMessageMs, this);
    m_stack->addWidget(m_splash);
    bootstrap();
}

SplashScreen* StartupGate::splash() const
{
    return m_splash;
}

QCoro::Task<void> StartupGate::bootstrap()
{
    QPointer<StartupGate> self(this);
    // Nothing of `this` is touched after a suspension unless `self` still holds it.
    const Loader load = m_load;
    const Timings timings = m_timings;
    QElapsedTimer started;
    started.start();

    try {
        if (load)
            co_await load();
    } catch (const std::exception& error) {
        qCWarning(lcUi()).noquote() << QStringLiteral("Error en _bootstrap loadAll: ") +
                                           QString::fromUtf8(error.what()) + u'\n';
    } catch (...) {
        qCWarning(lcUi()).noquote() << QStringLiteral("Error en _bootstrap loadAll: error desconocido\n");
    }

    co_await waitAtLeast(timings.minimumSplashMs - started.elapsed());

    // The host's answer does not matter; a host that fails must not keep the splash up forever.
    try {
        co_await WindowChannel::showMainWindow();
    } catch (const std::exception& error) {
        qCWarning(lcUi()).noquote() << QStringLiteral("WindowChannel showMainWindow error: ") +
                                           QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcUi()).noquote() << QStringLiteral("WindowChannel showMainWindow error");
    }

    co_await waitAtLeast(timings.afterHostMs);
    if (!self)
        co_return;
    self->open();
}

void StartupGate::open()
{
    if (m_ready)
        return;
    m_ready = true;
    const QPixmap outgoing = (m_splash && isVisible()) ? m_splash->grab() : QPixmap();
    m_main = m_makeMain ? m_makeMain(this) : new QWidget(this);
    m_stack->addWidget(m_main);
    m_stack->setCurrentWidget(m_main);
    if (m_splash) {
        m_stack->removeWidget(m_splash);
        m_splash->deleteLater();
    }
    if (!outgoing.isNull())
        CrossFade::start(this, outgoing, m_main, m_timings.crossFadeMs);
    Q_EMIT ready();
}
