/*
 * Scales waits to whole milliseconds: 25 at 0.01 rounds to 0 and becomes 1.
 */
#include "clients/ServiceTiming.h"

#include <algorithm>
#include <cmath>

ServiceTiming::ServiceTiming(double scale) : m_scale(scale > 0 ? scale : 1.0) {}

int ServiceTiming::scaled(int milliseconds) const
{
    return std::max(1, static_cast<int>(std::lround(milliseconds * m_scale)));
}
