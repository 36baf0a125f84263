#pragma once

// A section screen that shows only the store's lists and brings itself up to date in place when
// they change: the main layout keeps it, hidden behind the loader, through a full load instead of
// building it again afterwards.
class KeptThroughLoads {
public:
    virtual ~KeptThroughLoads() = default;
    // Called as a full load starts: what the user set in the screen (its scroll position) starts
    // over, as it does in a screen built afresh.
    virtual void startOver() = 0;
};
