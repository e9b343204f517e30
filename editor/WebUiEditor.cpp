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
    return juce::WebBrowserComponent::Options {}
        .withNativeIntegrationEnabled()
        .withResourceProvider (&WebUiEditor::provide)
        .withEventListener ("vkparam", [editor = this] (juce::var payload) { editor->bridge.handlePageEvent (payload); });
}

vk::PageBridge::Page WebUiEditor::makePage()
{
    return {
        [this] { browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot()); },
        [this] (const juce::String& script) { browser.evaluateJavascript (script); },
        [] (const juce::URL& url) { url.launchInDefaultBrowser(); },
        [] (const juce::File& file) { file.startAsProcess(); }
    };
}

void WebUiEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

void WebUiEditor::timerCallback()
{
    bridge.timerCallback();
}

std::optional<juce::WebBrowserComponent::Resource> WebUiEditor::provide (const juce::String& path)
{
    const auto last = path.fromLastOccurrenceOf ("/", false, false);

    if (path.isNotEmpty() && path != "/" && last.containsChar ('.'))
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::Ferrotone_embed_html);
    return juce::WebBrowserComponent::Resource { { bytes, bytes + BinaryData::Ferrotone_embed_htmlSize }, "text/html" };
}
