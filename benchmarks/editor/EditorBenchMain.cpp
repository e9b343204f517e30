// The editor's cost in a real web view: how long the page takes to come up
// (from the editor's construction and from the start of its navigation to
// the page's window.VK, median of 10 openings) and what an open, idle editor
// with running meters costs in CPU (this process, without its audio thread,
// plus the web view's processes, over 10 s, as a share of one core).
#include "editor/WebUiEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessageThread.h"
#include "support/PageEvaluation.h"
#include "support/WebChildren.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using guitest::onMessageThread;
using guitest::waitFor;
using guitest::evaluateInPage;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Window
{
    explicit Window (FerrotoneProcessor& processor)
    {
        onMessageThread ([&]
        {
            window = std::make_unique<juce::DocumentWindow> ("Ferrotone", juce::Colours::black, 0);
            window->setContentOwned (processor.createEditor(), true);
            window->setVisible (true);
            return 0;
        });
    }

    ~Window() { onMessageThread ([this] { window = nullptr; return 0; }); }

    juce::WebBrowserComponent& browser()
    {
        return *dynamic_cast<juce::WebBrowserComponent*> (window->getContentComponent()->getChildComponent (0));
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time (user + system) in seconds of a process or of one of its threads.
double cpuSeconds (const juce::String& statPath)
{
    const auto stat = juce::File (statPath).loadFileAsString().fromLastOccurrenceOf (")", false, false);
    const auto fields = juce::StringArray::fromTokens (stat, " ", {});
    // After the name: state is field 0, utime field 11, stime field 12.
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

// CPU seconds of this process without its audio thread, then of each web process.
std::vector<std::pair<juce::String, double>> cpuByProcess (int audioThread)
{
    std::vector<std::pair<juce::String, double>> cpu {
        { "host", cpuSeconds ("/proc/self/stat") - cpuSeconds ("/proc/self/task/" + juce::String (audioThread) + "/stat") }
    };

    for (const auto& child : webtest::webChildren())
        cpu.emplace_back (child.fromFirstOccurrenceOf ("/", true, false).fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (" ", false, false),
                          cpuSeconds ("/proc/" + child.upToFirstOccurrenceOf (" ", false, false) + "/stat"));

    return cpu;
}

void measureOpening (FerrotoneProcessor& processor)
{
    std::vector<double> fromConstruction, fromNavigation;

    for (int run = 0; run < 10; ++run)
    {
        const auto start = Clock::now();
        Window open (processor);

        if (! waitFor ([&] { return evaluateInPage (open.browser(), "typeof window.VK==='object'") == juce::var (true); }, 30s, 5ms))
        {
            std::cout << "the page did not come up\n";
            return;
        }

        fromConstruction.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        // The page's clock starts with its navigation.
        fromNavigation.push_back ((double) evaluateInPage (open.browser(), "performance.now()"));
    }

    std::cout << "construction to window.VK, median of 10: " << juce::roundToInt (median (fromConstruction)) << " ms\n"
              << "navigation to window.VK, median of 10:   " << juce::roundToInt (median (fromNavigation)) << " ms"
              << " (upper bound: read when first seen)\n";
}

void measureIdle (FerrotoneProcessor& processor)
{
    std::atomic<bool> stop { false };
    std::atomic<int> audioThread { 0 };

    // A sine at -18 dBFS through the processor in real time, so the meters move.
    std::thread audio ([&]
    {
        audioThread = (int) gettid();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (! stop)
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
                buffer.setSample (0, i, 0.125f * (float) std::sin (phase)), buffer.setSample (1, i, buffer.getSample (0, i));

            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (10667us);
        }
    });

    {
        Window open (processor);
        waitFor ([&] { return evaluateInPage (open.browser(), "typeof window.VK==='object'") == juce::var (true); }, 30s);
        std::this_thread::sleep_for (3s);   // past the opening windows

        const auto before = cpuByProcess (audioThread);
        std::this_thread::sleep_for (10s);
        const auto after = cpuByProcess (audioThread);

        double total = 0.0;
        juce::String parts;

        for (size_t i = 0; i < std::min (before.size(), after.size()); ++i)
        {
            const auto share = 100.0 * (after[i].second - before[i].second) / 10.0;
            total += share;
            parts << " " << after[i].first << " " << juce::String (share, 2) << " %;";
        }

        std::cout << "open idle editor with meters running, 10 s: " << juce::String (total, 2) << " % of one core ("
                  << parts.trimCharactersAtEnd (";").trim() << ")\n";
    }

    stop = true;
    audio.join();
}
} // namespace

int main (int argc, char* argv[])
{
    return guitest::runApplication (argc, argv, []
    {
        FerrotoneProcessor processor;
        onMessageThread ([&] { processor.prepareToPlay (48000.0, 512); return 0; });
        std::cout << "cpu: " << juce::SystemStats::getCpuModel() << ", " << juce::SystemStats::getNumCpus() << " cores\n";
        measureOpening (processor);
        measureIdle (processor);
        return 0;
    });
}
