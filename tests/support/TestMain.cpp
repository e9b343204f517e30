/*
 * Runs the GoogleTest suite with JUCE initialised and its assertion messages routed to a logger
 * that fails the running test.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
// Turns every JUCE assertion into a test failure.
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    // The logger is a local and must be detached before it is destroyed.
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
