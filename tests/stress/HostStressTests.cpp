// Host-style stress: the lifecycles, rates, block sizes, layouts and
// oversampling choices a host and a plug-in validator put a processor through.
#include "stress/StressSupport.h"

#include <memory>
#include <mutex>
#include <vector>

using namespace stress;

namespace
{
// A prepared processor in the given mode, with the given layout.
std::unique_ptr<ObservedProcessor> makePrepared (double sampleRate, int blockSize, int numChannels, bool offline)
{
    auto processor = std::make_unique<ObservedProcessor>();
    // The layout comes before prepare, which sets the processor up for the channels it has at that
    // moment.
    EXPECT_TRUE (test::setLayout (*processor, numChannels));
    processor->setNonRealtime (offline);
    // Stores the values that getSampleRate and getBlockSize return later. Prepare receives them
    // only as arguments, so a host makes both calls.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Enough calls to carry the signal through the latency and a few tape-model
// chunks, without making the one-sample blocks of the sweep slow.
int callsFor (int blockSize) { return std::clamp (rounds (2048) / blockSize, 3, 64); }
} // namespace

TEST (HostStress, InstancesCreatedPreparedProcessedAndDestroyedInALoop)
{
    // Several instances live side by side, as in a session with the plug-in on
    // many tracks; each round replaces them all, in a different order.
    constexpr int kAlive = 4;

    for (int round = 0; round < rounds (12); ++round)
    {
        std::vector<std::unique_ptr<ObservedProcessor>> instances;

        for (int k = 0; k < kAlive; ++k)
        {
            // A running number over all rounds, from which the rate, block size, layout and mode
            // of every instance follow. A failure can therefore be repeated without a random seed.
            const auto n = round * kAlive + k;
            const auto rate = kSampleRates[(size_t) n % std::size (kSampleRates)];
            // The block size moves five places per instance and the rate only one, so the same
            // rate does not keep meeting the same size.
            const auto blockSize = kBlockSizes[(size_t) (n * 5 + 4) % std::size (kBlockSizes)];
            // Even numbers are mono and every third is offline: 0 is mono offline, 1 stereo real
            // time, 2 mono real time and 3 stereo offline. Each round of four thus covers all
            // combinations of layout and mode.
            instances.push_back (makePrepared (rate, blockSize, 1 + n % 2, n % 3 == 0));
        }

        // Processing starts only once all four are prepared, so an instance that disturbs the data
        // of another has a chance to show.
        for (int k = 0; k < kAlive; ++k)
        {
            auto& processor = *instances[(size_t) k];
            const auto rate = processor.getSampleRate();
            const auto blockSize = processor.getBlockSize();
            AudioReport report;
            // callsFor stays between 3 and 64 calls, so large blocks still cross several call
            // boundaries and tiny ones do not dominate the running time.
            processSignal (processor, processor.getTotalNumInputChannels(), rate, blockSize, callsFor (blockSize), report);

            const auto where = "round " + std::to_string (round) + ", instance " + std::to_string (k) + " at "
                             + std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blockSize);
            EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
            EXPECT_EQ (processor.guardTrips, 0) << where;
            // The expected latency depends on the rate alone, so the block size, layout and mode
            // must not influence it.
            EXPECT_EQ (processor.getLatencySamples(), documentedLatency (rate)) << where;
        }

        // Destroy from the middle outwards rather than in creation order.
        for (const auto index : { 1, 3, 0, 2 })
            instances[(size_t) index].reset();
    }
}

TEST (HostStress, EverySampleRateWithEveryBlockSizeInBothModes)
{
    for (const auto offline : { false, true })
        for (const auto rate : kSampleRates)
        {
            // One processor serves all block sizes of a rate and mode. Each prepare therefore has
            // to replace buffers sized for the previous block size, growing as well as shrinking.
            auto processor = makePrepared (rate, 512, 2, offline);

            for (const auto blockSize : kBlockSizes)
            {
                processor->setRateAndBufferSizeDetails (rate, blockSize);
                processor->prepareToPlay (rate, blockSize);
                // A new report for every block size, so that a failure names the combination that
                // caused it.
                AudioReport report;
                processSignal (*processor, 2, rate, blockSize, callsFor (blockSize), report);

                const auto where = std::string (offline ? "offline" : "real time") + " at " + std::to_string ((int) rate)
                                 + " Hz, blocks of " + std::to_string (blockSize);
                EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
                EXPECT_EQ (processor->guardTrips, 0) << where;
                EXPECT_EQ (processor->getLatencySamples(), documentedLatency (rate)) << where;
            }
        }
}

TEST (HostStress, BlockSizesThatChangeFromCallToCall)
{
    // Hosts that follow a loop point or automation split their blocks anywhere
    // up to the prepared size.
    constexpr int kPrepared = 512;
    // All sizes are at most the prepared 512. Full blocks sit next to single samples and odd
    // lengths, so one pass of 1950 samples ends at many different points of any internal chunk.
    const int sizes[] { 512, 1, 3, 7, 16, 511, 2, 64, 500, 13, 128, 129, 31, 33 };

    for (const auto rate : { 44100.0, 96000.0 })
        for (const auto channels : { 1, 2 })
        {
            auto processor = makePrepared (rate, kPrepared, channels, false);
            AudioReport report;
            // Runs on across calls and passes so that the test signal stays continuous: the blocks
            // start at 0, 512, 513, 516 and so on. Restarting it for each block would add jumps
            // that do not come from the processor.
            juce::int64 position = 0;

            for (int pass = 0; pass < rounds (8); ++pass)
                for (const auto size : sizes)
                {
                    // The buffer is created outside the checked call, so its memory is not charged
                    // to the processor.
                    juce::AudioBuffer<float> block (channels, size);
                    fillSignal (block, position, rate);
                    processChecked (*processor, block, report);
                    position += size;
                }

            const auto where = std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " channel(s)";
            EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
            EXPECT_EQ (processor->guardTrips, 0) << where;
        }
}

TEST (HostStress, MonoAndStereoAlternateBetweenPrepares)
{
    // The same processor lives through all rounds, so anything sized for one channel must be
    // rebuilt when the next prepare brings two.
    ObservedProcessor processor;
    const double rates[] { 48000, 44100, 96000, 22050 };

    for (int round = 0; round < rounds (8); ++round)
    {
        // Even rounds are mono and odd ones stereo, while the rate changes every round as well:
        // mono at 48000, stereo at 44100, mono at 96000, stereo at 22050, then from the start.
        const auto channels = round % 2 == 0 ? 1 : 2;
        const auto rate = rates[(size_t) round % std::size (rates)];
        EXPECT_TRUE (test::setLayout (processor, channels));
        processor.prepareToPlay (rate, 512);

        AudioReport report;
        processSignal (processor, channels, rate, 512, rounds (12), report);

        const auto where = "round " + std::to_string (round) + ", " + std::to_string (channels) + " channel(s) at "
                         + std::to_string ((int) rate) + " Hz";
        // processSignal is told the channel count directly, so this confirms that the processor
        // itself took on the layout.
        EXPECT_EQ (processor.getTotalNumInputChannels(), channels) << where;
        EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
        EXPECT_EQ (processor.getLatencySamples(), documentedLatency (rate)) << where;
    }

    EXPECT_EQ (processor.guardTrips, 0);
}

TEST (HostStress, EveryOversamplingIndexInBothModes)
{
    // highestIndex is inclusive: the live choice runs from 0 to 4 and the render choice from 0 to
    // 7. Both loops below depend on it.
    struct Mode { const char* name; bool offline; const char* parameter; int highestIndex; };
    const Mode modes[] { { "real time", false, vk::param::kOsLive, 4 }, { "offline", true, vk::param::kOsRender, 7 } };

    for (const auto& mode : modes)
        for (const auto rate : { 8000.0, 48000.0, 384000.0 })
        {
            // Worked out once per rate, since the reported latency has to be the same for every
            // oversampling index. Otherwise a switch during playback would shift the plug-in
            // against the other tracks.
            const auto latency = documentedLatency (rate);

            // Prepared with each index in force...
            for (int index = 0; index <= mode.highestIndex; ++index)
            {
                ObservedProcessor processor;
                // Set before prepare, so the index is in force from the first block and no switch
                // takes place in this part.
                test::setRaw (processor, mode.parameter, (float) index);
                processor.setNonRealtime (mode.offline);
                processor.prepareToPlay (rate, 512);

                AudioReport report;
                processSignal (processor, 2, rate, 512, rounds (8), report);

                const auto where = std::string (mode.name) + " at " + std::to_string ((int) rate) + " Hz, index "
                                 + std::to_string (index);
                // Confirms that the mode picked its own parameter. Without it, a processor that
                // ignored the setting could pass the remaining checks.
                EXPECT_EQ (processor.getOsIndex(), index) << where;
                EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
                EXPECT_EQ (processor.guardTrips, 0) << where;
                EXPECT_EQ (processor.getLatencySamples(), latency) << where;
            }

            // ...and switched between calls without a prepare, which must not
            // allocate either.
            auto processor = makePrepared (rate, 512, 2, mode.offline);
            AudioReport report;
            juce::AudioBuffer<float> block (2, 512);

            for (int call = 0; call < 3 * (mode.highestIndex + 1); ++call)
            {
                // Steps of three share no factor with 5 or 8, so every index is visited three
                // times and each call differs from the one before. Real time runs 0, 3, 1, 4, 2
                // and offline 0, 3, 6, 1, 4, 7, 2, 5.
                test::setRaw (*processor, mode.parameter, (float) ((call * 3) % (mode.highestIndex + 1)));
                // Widened before the multiplication, and advanced by one block per call, so the
                // signal itself has no break where the index changes.
                fillSignal (block, (juce::int64) call * 512, rate);
                processChecked (*processor, block, report);
            }

            const auto where = std::string (mode.name) + " at " + std::to_string ((int) rate) + " Hz, switching";
            EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
            EXPECT_EQ (processor->guardTrips, 0) << where;
            EXPECT_EQ (processor->getLatencySamples(), latency) << where;
        }
}

TEST (HostStress, CountersSeeAllocationsAndLocksOnTheirOwnThread)
{
    // The no-allocation and no-lock checks above are only as good as the
    // counters; make sure both notice what they are meant to.
    if (! test::AllocationCounter::isAvailable() || ! test::LockCounter::isAvailable())
        GTEST_SKIP() << "counting is unavailable under this sanitizer";

    std::mutex mutex;
    // Both counters start before the inner block and are read after it, so everything that happens
    // inside falls within their span.
    test::AllocationCounter allocations;
    test::LockCounter locks;
    {
        const std::lock_guard<std::mutex> held (mutex);
        // The second lock is of the framework's own kind, so the counter must notice both this and
        // the standard mutex.
        juce::CriticalSection section;
        const juce::ScopedLock alsoHeld (section);
        auto block = std::make_unique<float[]> (64);
        juce::ignoreUnused (block);
    }

    // Exactly two, one for each lock taken above. Allocations are only checked for a minimum, as
    // the library objects may use memory besides the array.
    EXPECT_EQ (locks.count(), 2u);
    EXPECT_GE (allocations.count(), 1u);
}
