#include "widgets/BusyGuard.h"

namespace {
constexpr char kBusyProperty[] = "tavelo_busy";
}

BusyGuard::BusyGuard(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets) {
        if (!widget)
            continue;
        m_held.append({widget, !widget->testAttribute(Qt::WA_ForceDisabled)});
        widget->setProperty(kBusyProperty, true);
        widget->setEnabled(false);
    }
}

BusyGuard::~BusyGuard()
{
    for (const Held& held : std::as_const(m_held)) {
        if (!held.widget)
            continue;
        held.widget->setProperty(kBusyProperty, QVariant());
        if (held.wasEnabled)
            held.widget->setEnabled(true);
    }
}

bool BusyGuard::isBusy(const QWidget* widget)
{
    return widget && widget->property(kBusyProperty).toBool();
}
