#include "editor/WebUiEditor.h"

#include "plugin/PluginProcessor.h"

#include <BinaryData.h>

WebUiEditor::WebUiEditor (FerrotoneProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p)
{
    openPage();
    setWantsKeyboardFocus (false);
    setSize (kWidth, kHeight);
    startTimer (kTimerIntervalMs);
}

WebUiEditor::~WebUiEditor()
{
    stopTimer();
}

juce::WebBrowserComponent::Options WebUiEditor::makeOptions()
{
    // The framework names the colour under the page after the Windows web
    // view; the Linux one (patched) takes the same.
    const auto background = juce::WebBrowserComponent::Options::WinWebView2 {}
                                .withBackgroundColour (juce::Colour (kBackgroundArgb));

    return juce::WebBrowserComponent::Options {}
        .withNativeIntegrationEnabled()
        .withResourceProvider (&WebUiEditor::provide)
        .withEventListener ("vkparam", [editor = this] (juce::var payload) { editor->bridge->handlePageEvent (payload); })
        .withEventListener ("vkgesture", [editor = this] (juce::var payload) { editor->bridge->handleGestureEvent (payload); })
        .withWinWebView2Options (background);
}

vk::PageBridge::Page WebUiEditor::makePage()
{
    return {
        [this] { browser->goToURL (juce::WebBrowserComponent::getResourceProviderRoot()); },
        [this] (const juce::String& script) { browser->evaluateJavascript (script); },
        [] (const juce::URL& url) { url.launchInDefaultBrowser(); },
        [] (const juce::File& file) { file.startAsProcess(); },
        [this] { return showing; }
    };
}

// The bridge first: the web view's event handler reaches it, and goes with
// the web view before it.
void WebUiEditor::openPage()
{
    bridge.emplace (processorRef, makePage());
    browser = std::make_unique<juce::WebBrowserComponent> (makeOptions());
    browser->setWantsKeyboardFocus (false);
    browser->setBounds (getLocalBounds());
    addAndMakeVisible (*browser);
}

void WebUiEditor::releasePage()
{
    browser = nullptr;
    bridge.reset();
}

int WebUiEditor::releaseAfterHiddenTicks()
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("FERROTONE_EDITOR_RELEASE_MS", {}).getIntValue();
    const auto ms = given > 0 ? given : kReleaseAfterHiddenMs;
    return std::max (1, ms / kTimerIntervalMs);
}

void WebUiEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
}

void WebUiEditor::timerCallback()
{
    followShowing();

    if (bridge.has_value())
        bridge->timerCallback();
}

// A host may hide or minimise the window and keep the editor: nothing tells
// the editor but asking. On Linux the web view is hidden with it, so that the
// engine stops drawing and the page learns it is hidden; elsewhere the system
// web view follows its window by itself (and a hidden browser component
// would unload the page). Hidden past the grace period, the page goes
// altogether, and the next showing opens a new one.
void WebUiEditor::followShowing()
{
    const auto nowShowing = isShowing();
    hiddenTicks = nowShowing ? 0 : hiddenTicks + 1;

    if (! nowShowing && browser != nullptr && hiddenTicks >= releaseTicks)
        releasePage();

    if (nowShowing && browser == nullptr)
        openPage();

    if (nowShowing == showing)
        return;

    showing = nowShowing;

   #if JUCE_LINUX || JUCE_BSD
    if (browser != nullptr)
        browser->setVisible (showing);
   #endif
}

std::optional<juce::WebBrowserComponent::Resource> WebUiEditor::provide (const juce::String& path)
{
    const auto last = path.fromLastOccurrenceOf ("/", false, false);

    if (path.isNotEmpty() && path != "/" && last.containsChar ('.'))
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::Ferrotone_embed_html);
    return juce::WebBrowserComponent::Resource { { bytes, bytes + BinaryData::Ferrotone_embed_htmlSize }, "text/html" };
}
