#pragma once

#include "editor/PageBridge.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

class FerrotoneProcessor;

// The plug-in's window: one web view that shows the stored page, fed by the
// page bridge on a 33 ms timer.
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

private:
    void timerCallback() override;
    void followShowing();
    juce::WebBrowserComponent::Options makeOptions();
    vk::PageBridge::Page makePage();

    FerrotoneProcessor& processorRef;
    vk::PageBridge bridge;
    juce::WebBrowserComponent browser;
    bool showing = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebUiEditor)
};
