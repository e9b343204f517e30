#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vk
{
// The process-wide copy of the shared oversampling pair. Each field is atomic
// on its own; the pair is not read or written as one unit.
struct OsRack
{
    std::atomic<int> live { 0 };
    std::atomic<int> render { 0 };

    static OsRack& global() noexcept;
};

// Keeps OsRack in step with the per-user shared store: adopts what other
// processes publish by polling, and publishes this process's choices.
class OsGlobalLink : private juce::Timer
{
public:
    // The one link of the process, created by whichever thread asks first.
    // Creation allocates and locks: the audio thread never asks.
    static OsGlobalLink& instance();

    // Creates the link if it does not exist yet, so that it polls the shared
    // store from the first moment on.
    static void ensureCreated() { instance(); }

    // True when the serial, live and render values could all be read.
    static bool readShared (int& live, int& render, int& serial);

    // Publishes the pair, clamped, to every instance this user runs (creating
    // the link first if need be).
    static void publish (int live, int render);

    // Adopts a publication of another process, if there is a new one (creating
    // the link first if need be).
    static void poll();

    // Serial of the last publication adopted or made here (message thread).
    int getLastSerial() const noexcept { return lastSerial; }

    // Counts every adoption and publication in this process.
    std::atomic<int> changeCount { 0 };

private:
    struct Slot;
    class Release;

    OsGlobalLink();
    ~OsGlobalLink() override;

    void timerCallback() override;
    void adopt (int live, int render, int serial);

    int lastSerial = 0;

    JUCE_DECLARE_NON_COPYABLE (OsGlobalLink)
};
} // namespace vk
