#include "clients/ServiceTiming.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ServiceTiming {

namespace {
std::atomic<double>& scale()
{
    static std::atomic<double> value{1.0};
    return value;
}
} // namespace

int scaled(int milliseconds)
{
    return std::max(1, static_cast<int>(std::lround(milliseconds * scale().load())));
}

void setScale(double factor)
{
    scale().store(factor > 0 ? factor : 1.0);
}

} // namespace ServiceTiming
