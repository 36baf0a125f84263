#pragma once

// How long the network services wait: every time-out and timer period of a service goes
// through scaled(). The program's scale is 1; a test hands its services a fraction, so that the
// gateway, AI and listener timings run in a fraction of their real length.
class ServiceTiming {
public:
    ServiceTiming() = default;
    // e.g. 0.01 turns a 20 s time-out into 200 ms. Values <= 0 mean 1.
    explicit ServiceTiming(double scale);

    double scale() const { return m_scale; }
    // Milliseconds times the scale, at least 1.
    int scaled(int milliseconds) const;

private:
    double m_scale = 1.0;
};
