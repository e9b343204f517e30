#pragma once

#include "editor/PageScripts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class FerrotoneProcessor;

namespace vk
{
// The editor's side of the page: turns the page's reports into parameter
// writes and actions, and on the editor's 33 ms timer loads the page and keeps
// it in step with the processor. It touches the web view and the desktop only
// through the functions in Page, so it works the same without either.
class PageBridge
{
public:
    struct Page
    {
        std::function<void()> navigate;                          // to the page's root address
        std::function<void (const juce::String&)> evaluate;     // a script, no result wanted
        std::function<void (const juce::URL&)> openInBrowser;
        std::function<void (const juce::File&)> openDocument;
        std::function<bool()> isShowing;                         // whether anyone can see the page
    };

    PageBridge (FerrotoneProcessor&, Page);
    ~PageBridge();

    // One "vkparam" event: {bind, value}.
    void handlePageEvent (const juce::var& payload);

    // One "vkgesture" event: {bind, begin}. The page brackets a user's change
    // of a control (a knob drag, a click) with a begin and an end, which
    // become the parameter's change gesture: hosts record a plug-in's own
    // changes in their touch and latch modes only inside one, and undo by it.
    // No gesture outlives the page: hiding it, loading it again and the
    // bridge's end close every one still open.
    void handleGestureEvent (const juce::var& payload);

    // One tick of the editor's timer.
    void timerCallback();

    // Takes the shared oversampling choice over when the link has moved (or
    // always, when forced) and "osGlobal" is on.
    void adoptGlobalOs (bool force);

    // Sends every parameter's current value to the page.
    void syncUiFromParams();

    void setFloat (juce::StringRef id, const juce::var& value);
    void setBool (juce::StringRef id, const juce::var& value);
    void setChoiceIdx (juce::StringRef id, int index);

    // The tick that starts the page load, and the last ticks of the windows
    // that send the integration scripts and the parameter snapshots.
    static constexpr int kNavigationTick = 15;
    static constexpr int kLastScriptTick = 59;
    static constexpr int kLastSnapshotTick = 30;

    // How long after a snapshot the page's report of one of its values is
    // taken for an echo of it (about a second).
    static constexpr int kEchoTicks = 30;

    // How often, past the opening windows, an unchanged meter reading is
    // sent again (once a second).
    static constexpr int kMeterRefreshTicks = 30;

private:
    void setOsChoice (juce::StringRef id, int index);
    void beginGesture (size_t slot);
    void endGesture (size_t slot);
    void endOpenGestures();
    void adoptChoice (juce::StringRef id, int index);
    void openManual();
    void sendMeters (int tick);
    void followHost();
    void followVisibility (int tick);
    void writeNormalised (juce::RangedAudioParameter&, float normalised);
    bool isEchoOfARecentSnapshot (const juce::RangedAudioParameter&, float normalised, int slot) const;
    float rawValue (juce::StringRef id) const;

    FerrotoneProcessor& processorRef;
    Page page;

    int ticks = 0;
    int lastOsChangeCount = -1;
    bool pageLoaded = false;

    // Whether the page has answered a snapshot: it has mounted and shows the
    // values.
    bool pageShowsValues = false;

    // Whether the page was last told it can be seen; while it cannot, neither
    // meters nor snapshots are sent.
    bool pageShowing = true;

    // What the page shows as far as this side knows: the values of the last
    // snapshot, with the page's own reports written over them.
    page::ParamValues shown {};

    // For each parameter, the last two different values snapshots carried and
    // the tick each was last sent at: the page may still echo them.
    struct Pushed { float value; int tick; };
    std::array<std::array<Pushed, 2>, std::tuple_size_v<page::ParamValues>> recentlyPushed {};
    bool applyingPageReport = false;

    // The parameters whose change gesture the page has begun and not ended.
    std::array<bool, std::tuple_size_v<page::ParamValues>> gestureOpen {};

    // The last meter reading sent and its tick; the change in VU that is
    // sent at once, and how often an unchanged reading goes again.
    page::VuReading lastMeter {};
    int lastMeterTick = 0;
    static constexpr float kMeterStep = 0.15f;

    JUCE_DECLARE_NON_COPYABLE (PageBridge)
};
} // namespace vk
