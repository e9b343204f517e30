#include "FuzzSupport.h"

#include "plugin/PluginProcessor.h"

namespace fuzz
{
namespace
{
class AssertionsAreFindings final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            fail (message.toRawUTF8());
    }
};
} // namespace

// libFuzzer leaves through exit() after the last input. The framework is
// then shut down by hand before the static objects go, with the logger
// dropped first: what the shutdown says is not a finding. One processor made
// here creates the process-wide objects (the link, the shutdown list) before
// the exit handler is registered, so that they are still alive when it runs.
void initialiseFramework()
{
    static auto* logger = new AssertionsAreFindings();
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::Logger::setCurrentLogger (logger);
    { FerrotoneProcessor createsTheProcessWideObjects; }

    std::atexit ([]
    {
        juce::Logger::setCurrentLogger (nullptr);
        delete framework;
    });
}

bool parametersAreInRange (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr)
            continue;

        const auto raw = ranged->convertFrom0to1 (ranged->getValue());
        const auto& range = ranged->getNormalisableRange();

        if (! std::isfinite (ranged->getValue()) || ! std::isfinite (raw) || raw < range.start || raw > range.end)
            return false;
    }

    return true;
}
} // namespace fuzz
