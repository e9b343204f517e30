#pragma once

// Programs that drive the GUI from a thread of their own: the work runs on a
// worker thread and waits, while JUCE's application loop owns the message
// thread, where everything that touches components runs.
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

// An object made and destroyed on the message thread, as a host makes and
// destroys a plug-in: a timer of its own then never fires into it while it
// is being destroyed on another thread.
template <typename T>
class MessageThreadOwned
{
public:
    MessageThreadOwned() : object (onMessageThread ([] { return std::make_unique<T>(); })) {}
    ~MessageThreadOwned() { onMessageThread ([this] { object = nullptr; return 0; }); }

    operator T&() { return *object; }
    T* operator->() { return object.get(); }

private:
    std::unique_ptr<T> object;
};

inline bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s,
                     std::chrono::milliseconds interval = 20ms)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (interval);
    }

    return condition();
}

// Runs `work` on a worker thread inside a JUCE application and quits with
// its result.
class Application final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "ferrotone gui program"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    static inline std::function<int()> work;

    void initialise (const juce::String&) override
    {
        runner = std::thread ([this]
        {
            const auto result = work();
            juce::MessageManager::callAsync ([this, result]
            {
                setApplicationReturnValue (result);
                quit();
            });
        });
    }

    void shutdown() override { runner.join(); }

private:
    std::thread runner;
};

inline bool isWebChildStart (int argc, char* argv[])
{
    return argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child";
}

// The web view's child process starts as this program with a flag of its
// own, which JUCE's main handles.
inline int runApplication (int argc, char* argv[], std::function<int()> workToRun)
{
    if (! isWebChildStart (argc, argv))
    {
        Application::work = std::move (workToRun);
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Application(); };
    }

    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
} // namespace guitest
