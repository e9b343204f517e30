#pragma once

// Runs a GoogleTest program inside a JUCE application: the tests run on their
// own thread and wait, while the application's loop owns the message thread,
// where everything that touches components runs.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace guitest
{
using namespace std::chrono_literals;

template <typename Fn>
auto onMessageThread (Fn&& fn)
{
    using Result = decltype (fn());
    auto task = std::make_shared<std::packaged_task<Result()>> (std::forward<Fn> (fn));
    auto result = task->get_future();
    juce::MessageManager::callAsync ([task] { (*task)(); });
    return result.get();
}

inline bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (20ms);
    }

    return condition();
}

// Turns every JUCE assertion of this program into a test failure.
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

class Application final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "gui tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // A program may take over the application for a mode of its own (a child
    // process the tests start, say) by setting this before the loop starts.
    static inline std::function<void()> alternativeRun;

    void initialise (const juce::String&) override
    {
        juce::Logger::setCurrentLogger (&logger);
        runner = std::thread ([this]
        {
            const auto result = alternativeRun != nullptr ? (alternativeRun(), 0) : RUN_ALL_TESTS();
            juce::MessageManager::callAsync ([this, result]
            {
                setApplicationReturnValue (result);
                quit();
            });
        });
    }

    void shutdown() override
    {
        runner.join();
        juce::Logger::setCurrentLogger (nullptr);
    }

private:
    AssertionsFailTests logger;
    std::thread runner;
};

inline juce::JUCEApplicationBase* createApplication() { return new Application(); }

// The program's main: the web view's child process starts as this program
// with a flag of its own, which JUCE's main handles; listing the tests needs
// no display.
inline int main (int argc, char* argv[])
{
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);

    testing::InitGoogleTest (&argc, argv);

    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
} // namespace guitest
