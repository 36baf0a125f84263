#pragma once

// Every time-out and timer period of the network services goes through scaled(), so that tests
// can run the gateway, AI and listener timings in a fraction of their real length.
namespace ServiceTiming {

// Milliseconds times the current scale (1 in the program), at least 1.
int scaled(int milliseconds);
// Tests only: e.g. 0.01 turns a 20 s time-out into 200 ms. Values <= 0 restore 1.
void setScale(double factor);

} // namespace ServiceTiming
