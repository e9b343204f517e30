// The page-event handler: any payload the page's event channel could carry
// (JSON of any shape, wrong types, huge numbers, texts that are not numbers,
// unknown paths), with the editor's timer ticking in between. Every
// parameter must stay inside its range.
#include "FuzzSupport.h"

#include "editor/PageBridge.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SharedPreferences.h"

namespace
{
const char* const kBinds[] {
    "input.gain", "output.gain", "tape.crosstalk", "tape.noise", "tape.wear", "tape.hiss", "tape.speed",
    "tape.format", "tape.flux", "tape.drive", "vu.ref", "os.live", "os.render", "os.global",
    "help.manual", "brand.site", "brand.click", "help.tooltips", "__warmup__",
};

struct Editor
{
    FerrotoneProcessor processor;
    vk::PageBridge bridge { processor, { [] {}, [] (const juce::String&) {},
                                         [] (const juce::URL&) {}, [] (const juce::File&) {} } };
};

Editor& editor()
{
    static Editor e;
    return e;
}

// The framework's JSON reader asserts on an object key that is empty (and
// still returns a value): what it returns is the handler's input, its
// assertion is not a finding here.
juce::var parseJson (const juce::String& text)
{
    auto* findings = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (nullptr);
    auto parsed = juce::JSON::parse (text);
    juce::Logger::setCurrentLogger (findings);
    return parsed;
}

// The first byte picks a known bind path for a value given as JSON by the
// rest, or (past the table) makes the whole rest the payload.
juce::var payloadFrom (const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data + 1);

    // The event channel carries text from the web view, always valid UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (chars, (int) size - 1))
        return {};

    const auto text = juce::String::fromUTF8 (chars, (int) size - 1);
    const auto pick = (size_t) data[0];

    if (pick >= std::size (kBinds))
        return parseJson (text);

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("bind", kBinds[pick]);
    payload->setProperty ("value", parseJson (text));
    return juce::var (payload);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseFramework();

    // The shared oversampling choice goes to a store of the run's own.
    const auto store = juce::File::createTempFile ("ferrotone-fuzz-bridge");
    store.createDirectory();
    vk::prefs::setFolderForTesting (store);
    editor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& e = editor();
    e.bridge.handlePageEvent (payloadFrom (data, size));

    if ((data[0] & 0x40) != 0)
        e.bridge.timerCallback();

    if (! fuzz::parametersAreInRange (e.processor))
        fuzz::fail ("a page event left a parameter outside its range");

    return 0;
}
