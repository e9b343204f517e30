#pragma once

#include "editor/PageBridge.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

class FerrotoneProcessor;

// The plug-in's window: one web view that shows the stored page, fed by the
// page bridge on a 33 ms timer. An editor nobody has seen for a while (a
// host that hides its window instead of closing it, a minimised window)
// lets its web view and the engine's processes go, and opens a fresh page
// when it shows again.
class WebUiEditor : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    explicit WebUiEditor (FerrotoneProcessor&);
    ~WebUiEditor() override;

    void resized() override;

    // The stored page for the root and for every path whose last segment has
    // no dot; nothing for file names.
    static std::optional<juce::WebBrowserComponent::Resource> provide (const juce::String& path);

    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 704;
    static constexpr int kTimerIntervalMs = 33;

    // The page's background, under it from the web view's first frame.
    static constexpr juce::uint32 kBackgroundArgb = 0xff1b1b1b;

    // How long a hidden editor keeps its page. The environment variable
    // FERROTONE_EDITOR_RELEASE_MS, read when an editor is built, sets
    // another time (the tests shorten it).
    static constexpr int kReleaseAfterHiddenMs = 10000;

private:
    void timerCallback() override;
    void followShowing();
    void openPage();
    void releasePage();
    static int releaseAfterHiddenTicks();
    juce::WebBrowserComponent::Options makeOptions();
    vk::PageBridge::Page makePage();

    FerrotoneProcessor& processorRef;
    const int releaseTicks = releaseAfterHiddenTicks();

    // The page and its bridge, while there is one: a new page starts a new
    // bridge, which loads and fills it as on a first opening.
    std::optional<vk::PageBridge> bridge;
    std::unique_ptr<juce::WebBrowserComponent> browser;
    bool showing = true;
    int hiddenTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebUiEditor)
};
