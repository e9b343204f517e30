#include "FuzzSupport.h"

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

// Both live until the process ends and are never destroyed: libFuzzer leaves
// through exit(), and a framework shut down by static destruction would log
// to a logger that is already gone.
void initialiseFramework()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* logger = new AssertionsAreFindings();
    juce::ignoreUnused (framework);
    juce::Logger::setCurrentLogger (logger);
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
