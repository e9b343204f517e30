#pragma once

// A GoogleTest program whose tests drive the GUI (see MessageThread.h).
#include "support/MessageThread.h"

#include <gtest/gtest.h>

namespace guitest
{
// Turns every JUCE assertion of this program into a test failure.
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

// Listing the tests needs no display; `instead`, when given, runs in place
// of the tests (a child process the tests start, say).
inline int main (int argc, char* argv[], std::function<int()> instead = nullptr)
{
    if (isWebChildStart (argc, argv))
        return runApplication (argc, argv, nullptr);

    testing::InitGoogleTest (&argc, argv);

    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    return runApplication (argc, argv, instead != nullptr ? instead : [] {
        AssertionsFailTests logger;
        juce::Logger::setCurrentLogger (&logger);
        const auto result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger (nullptr);
        return result;
    });
}
} // namespace guitest
