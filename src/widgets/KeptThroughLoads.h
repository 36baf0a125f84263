#pragma once

// A section screen that shows only the store's lists and brings itself up to date in place when
// they change (nothing typed into it, nothing of its own to lose): the main layout keeps it,
// hidden behind the loader, through a full load instead of building it again afterwards.
class KeptThroughLoads {
public:
    virtual ~KeptThroughLoads() = default;
};
