#pragma once

#include "core/platform/WindowChannel.h"

class QWidget;

// The host program's answer to the window channel. The handler holds the window weakly, so the
// channel never keeps it alive: "showMainWindow" brings it to the front and answers true, any
// other method is not implemented, and once the window is gone every call answers no value.
namespace HostWindowChannel {

WindowChannel::Handler makeHandler(QWidget* window);
// Registers makeHandler(window) on the channel.
void install(QWidget* window);

} // namespace HostWindowChannel
