#pragma once

#include "support/TestSupport.h"

namespace TestWaits {

// A positive marker for a check that something did not happen: the events posted so far have
// run, and so has the work they handed to the database worker and the answers it posted back,
// until two rounds in a row bring no answer and no queued call to anything but the drain itself.
// Each round waits for a no-op job behind every job posted before it. Timers and sockets are not
// covered: a test waiting on those needs a marker of its own.
void drainStartedWork();

} // namespace TestWaits
