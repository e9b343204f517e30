// A second process for the shared-link tests. Usage:
//   ferrotone_link_peer <store folder> publish <live> <render>
//   ferrotone_link_peer <store folder> select
//   ferrotone_link_peer <store folder> create-concurrently <threads>
//   ferrotone_link_peer <store folder> stress <milliseconds>
// Results are printed as "key=value" lines.

#include "plugin/OsGlobalLink.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SharedPreferences.h"
#include "link/StressRule.h"

#include <chrono>
#include <iostream>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace
{
using vk::OsGlobalLink;
using vk::OsRack;

void printRack()
{
    // The link comes first because creating it is what takes the stored pair into the rack: in a
    // process that has not used the link yet, reading the rack before this call would print 0 and
    // 0.
    const auto& link = OsGlobalLink::instance();
    std::cout << "live=" << OsRack::global().live.load() << "\n"
              << "render=" << OsRack::global().render.load() << "\n"
              << "serial=" << link.getLastSerial() << "\n"
              << "changeCount=" << link.changeCount.load() << "\n";
}

int publish (int live, int render)
{
    OsGlobalLink::publish (live, render);
    printRack();
    return 0;
}

int processOneBlock (FerrotoneProcessor& processor, bool offline)
{
    // The mode is set before the block because the index is chosen while a block runs, from the
    // live value in real time and from the render value offline.
    processor.setNonRealtime (offline);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return processor.getOsIndex();
}

// What an instance that follows the shared choice selects right after the
// link was created in this process.
int select()
{
    FerrotoneProcessor processor;
    auto* global = processor.parameters.getParameter (vk::param::kOsGlobal);
    global->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (48000.0, 64);

    std::cout << "realtimeIndex=" << processOneBlock (processor, false) << "\n"
              << "offlineIndex=" << processOneBlock (processor, true) << "\n";
    printRack();
    return 0;
}

int createConcurrently (int numThreads)
{
    // The latch holds each thread until all have arrived, so that the first calls to instance()
    // overlap. Each thread writes its own element of `seen`, which needs no lock because it is
    // read only after the joins.
    std::latch start (numThreads);
    std::vector<const OsGlobalLink*> seen ((size_t) numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            start.arrive_and_wait();
            seen[(size_t) t] = &OsGlobalLink::instance();
        });

    for (auto& thread : threads)
        thread.join();

    std::cout << "distinctLinks=" << std::set<const OsGlobalLink*> (seen.begin(), seen.end()).size() << "\n";
    printRack();
    return 0;
}

int stress (int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    linktest::StressCounts counts;

    while (std::chrono::steady_clock::now() < deadline)
    {
        OsGlobalLink::poll();
        linktest::publishNext();
        counts.readOnce();
    }

    std::cout << "reads=" << counts.reads << "\nfailures=" << counts.failures
              << "\nmismatches=" << counts.mismatches << "\n";
    // A run without a single read counts as failed: with 0 milliseconds the loop body is not
    // entered, `reads` stays 0 and the exit code is 1.
    return counts.isClean() ? 0 : 1;
}

int run (const juce::StringArray& args)
{
    if (args.size() < 2 || ! juce::File::isAbsolutePath (args[0]))
        return 2;

    // Must come before any command runs, since the link reads the store when it is created.
    vk::prefs::setFolderForTesting (juce::File (args[0]));
    const auto& command = args[1];

    if (command == "publish" && args.size() == 4)
        return publish (args[2].getIntValue(), args[3].getIntValue());

    if (command == "select")
        return select();

    // Text that is not a number parses as 0, and the latch must not get a negative count; both
    // become one thread.
    if (command == "create-concurrently" && args.size() == 3)
        return createConcurrently (std::max (1, args[2].getIntValue()));

    if (command == "stress" && args.size() == 3)
        return stress (args[2].getIntValue());

    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    // Stays alive until run() has returned, so that processors are built and destroyed while JUCE
    // is initialised.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
