#pragma once

#include "plugin/OsGlobalLink.h"

namespace linktest
{
// Every publication of the stress test derives its pair from its serial, so a
// reader can tell a torn store from a whole one.
inline int livePart (int serial) { return ((serial % 5) + 5) % 5; }
inline int renderPart (int serial) { return ((serial % 8) + 8) % 8; }

inline bool isConsistent (int live, int render, int serial)
{
    return live == livePart (serial) && render == renderPart (serial);
}

inline void publishNext()
{
    const auto next = vk::OsGlobalLink::instance().getLastSerial() + 1;
    vk::OsGlobalLink::publish (livePart (next), renderPart (next));
}

struct StressCounts
{
    long reads = 0, failures = 0, mismatches = 0;

    void readOnce()
    {
        int live = 0, render = 0, serial = 0;
        ++reads;

        if (! vk::OsGlobalLink::readShared (live, render, serial))
            ++failures;
        else if (! isConsistent (live, render, serial))
            ++mismatches;
    }

    bool isClean() const { return reads > 0 && failures == 0 && mismatches == 0; }
};
} // namespace linktest
