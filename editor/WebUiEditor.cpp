#include "editor/WebUiEditor.h"

#include "plugin/PluginProcessor.h"

#include <BinaryData.h>

WebUiEditor::WebUiEditor (FerrotoneProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p),
      bridge (processorRef, makePage()),
      browser (makeOptions())
{
    addAndMakeVisible (browser);
    browser.setWantsKeyboardFocus (false);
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
        .withEventListener ("vkparam", [editor = this] (juce::var payload) { editor->bridge.handlePageEvent (payload); })
        .withEventListener ("vkgesture", [editor = this] (juce::var payload) { editor->bridge.handleGestureEvent (payload); })
        .withWinWebView2Options (background);
}

vk::PageBridge::Page WebUiEditor::makePage()
{
    return {
        [this] { browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot()); },
        [this] (const juce::String& script) { browser.evaluateJavascript (script); },
        [] (const juce::URL& url) { url.launchInDefaultBrowser(); },
        [] (const juce::File& file) { file.startAsProcess(); },
        [this] { return showing; }
    };
}

void WebUiEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

void WebUiEditor::timerCallback()
{
    followShowing();
    bridge.timerCallback();
}

// A host may hide or minimise the window and keep the editor: nothing tells
// the editor but asking. On Linux the web view is hidden with it, so that the
// engine stops drawing and the page learns it is hidden; elsewhere the system
// web view follows its window by itself (and a hidden browser component
// would unload the page).
void WebUiEditor::followShowing()
{
    const auto nowShowing = isShowing();

    if (nowShowing == showing)
        return;

    showing = nowShowing;

   #if JUCE_LINUX || JUCE_BSD
    browser.setVisible (showing);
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
