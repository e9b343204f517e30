#pragma once

// A GoogleTest program whose tests drive the GUI (see MessageThread.h).
#include "support/MessageThread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <execinfo.h>
#include <unistd.h>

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

// A crash in a GUI test often happens on another thread than the test's:
// print where, then die as before.
inline void printCrashSite (int signal)
{
    void* frames[64];
    const auto count = backtrace (frames, 64);
    backtrace_symbols_fd (frames, count, STDERR_FILENO);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// Listing the tests needs no display; `instead`, when given, runs in place
// of the tests (a child process the tests start, say).
inline int main (int argc, char* argv[], std::function<int()> instead = nullptr)
{
    if (isWebChildStart (argc, argv))
        return runApplication (argc, argv, nullptr);

    testing::InitGoogleTest (&argc, argv);
    std::signal (SIGSEGV, printCrashSite);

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
