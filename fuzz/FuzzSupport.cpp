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

void initialiseFramework()
{
    static juce::ScopedJuceInitialiser_GUI framework;
    static AssertionsAreFindings logger;
    juce::Logger::setCurrentLogger (&logger);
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
