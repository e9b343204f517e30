#include "plugin/OsGlobalLink.h"

#include "dsp/OversamplerDesign.h"
#include "plugin/SharedPreferences.h"

#include <algorithm>
#include <mutex>
#include <type_traits>

namespace vk
{
namespace
{
constexpr const char* kSerialKey = "osGlobalSerial";
constexpr const char* kLiveKey = "osGlobalLive";
constexpr const char* kRenderKey = "osGlobalRender";

constexpr int kPollPeriodMs = 250;

// Serials are only compared for equality, so counting on past the largest int
// (which another process may have stored) wraps instead of overflowing.
int nextSerial (int serial) noexcept
{
    return (int) ((unsigned int) serial + 1u);
}
} // namespace

// A trivially destructible object with static storage is never destroyed, so
// the record stays readable by anything that runs during static destruction.
static_assert (std::is_trivially_destructible_v<OsRack>);

OsRack& OsRack::global() noexcept
{
    static OsRack rack;
    return rack;
}

//==============================================================================
// Where the one link lives. A timer that outlives the message manager trips
// the framework at exit, so the link is released when JUCE shuts down (in a
// plug-in: when the last instance has gone); the next first use, after JUCE has
// started again, creates it afresh. OsRack is not affected.
struct OsGlobalLink::Slot
{
    std::mutex creation;
    std::atomic<OsGlobalLink*> link { nullptr };

    ~Slot() { delete link.exchange (nullptr); }

    static Slot& get()
    {
        static Slot slot;
        return slot;
    }
};

class OsGlobalLink::Release final : private juce::DeletedAtShutdown
{
public:
    ~Release() override { delete Slot::get().link.exchange (nullptr); }
};

OsGlobalLink& OsGlobalLink::instance()
{
    auto& slot = Slot::get();

    if (auto* link = slot.link.load (std::memory_order_acquire))
        return *link;

    const std::scoped_lock guard (slot.creation);

    if (auto* link = slot.link.load (std::memory_order_acquire))
        return *link;

    auto* created = new OsGlobalLink();
    slot.link.store (created, std::memory_order_release);
    new Release();

    // Posted only once the link can be found: the call may run at once.
    juce::MessageManager::callAsync ([]
    {
        if (auto* link = Slot::get().link.load (std::memory_order_acquire))
            link->startTimer (kPollPeriodMs);
    });

    return *created;
}

OsGlobalLink::OsGlobalLink()
{
    int live = 0, render = 0, serial = 0;

    if (readShared (live, render, serial))
        adopt (live, render, serial);
}

OsGlobalLink::~OsGlobalLink()
{
    stopTimer();
}

//==============================================================================
bool OsGlobalLink::readShared (int& live, int& render, int& serial)
{
    prefs::synchronise();

    return prefs::readInt (kSerialKey, serial)
        && prefs::readInt (kLiveKey, live)
        && prefs::readInt (kRenderKey, render);
}

void OsGlobalLink::poll()
{
    auto& link = instance();
    int live = 0, render = 0, serial = 0;

    if (! readShared (live, render, serial) || serial == link.lastSerial)
        return;

    link.adopt (live, render, serial);
}

void OsGlobalLink::publish (int live, int render)
{
    auto& link = instance();
    live = std::clamp (live, 0, os::kMaxLiveIndex);
    render = std::clamp (render, 0, os::kMaxRenderIndex);

    auto& rack = OsRack::global();
    rack.live.store (live);
    rack.render.store (render);

    link.lastSerial = nextSerial (link.lastSerial);

    prefs::writeInt (kLiveKey, live);
    prefs::writeInt (kRenderKey, render);
    prefs::writeInt (kSerialKey, link.lastSerial);
    prefs::synchronise();

    ++link.changeCount;
}

// Values from other processes are taken as stored; selectOs clamps them.
void OsGlobalLink::adopt (int live, int render, int serial)
{
    lastSerial = serial;

    auto& rack = OsRack::global();
    rack.live.store (live);
    rack.render.store (render);

    ++changeCount;
}

void OsGlobalLink::timerCallback()
{
    poll();
}
} // namespace vk
