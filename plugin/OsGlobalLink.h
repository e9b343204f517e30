#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vk
{
// The process-wide copy of the shared oversampling pair.
struct OsRack
{
    std::atomic<int> live { 0 };
    std::atomic<int> render { 0 };

    static OsRack& global() noexcept;
};

// Keeps OsRack in step with the per-user shared store.
class OsGlobalLink : private juce::Timer
{
public:
    static OsGlobalLink& instance();

    static bool readShared (int& live, int& render, int& serial);
    static void publish (int live, int render);
    static void poll();

    std::atomic<int> changeCount { 0 };

private:
    OsGlobalLink();
    void timerCallback() override;

    int lastSerial = 0;
};
} // namespace vk
