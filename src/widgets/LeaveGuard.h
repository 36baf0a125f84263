#pragma once

#include <qcoro/qcorotask.h>

// A section screen that holds work not yet saved: the main layout asks it before showing
// another section in its place.
class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;
    // True when the screen may be replaced now (nothing pending, or the user let it go).
    virtual QCoro::Task<bool> confirmLeave() = 0;
};
