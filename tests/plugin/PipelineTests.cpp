#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"

namespace
{
constexpr double kRate = 48000.0;

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

// Parameter changes a host may send between two blocks.
const std::pair<const char*, float> automation[] {
    { "speed", 0.0f }, { "flux", 2.0f }, { "drive", 2.0f }, { "inputGain", 6.0f }, { "wear", 80.0f },
    { "hiss", 0.0f }, { "crosstalk", 10.0f }, { "noiseTrim", -6.0f }, { "outputGain", -3.0f }, { "format", 3.0f },
    { "speed", 3.0f }, { "hiss", 1.0f }, { "osLive", 0.0f }, { "osLive", 4.0f }, { "osLive", 1.0f },
};
} // namespace

TEST (BlockPipeline, AllocatesNothingWhileProcessing)
{
    if (! test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable under a sanitizer";

    for (const auto numChannels : { 1, 2 })
    {
        for (const auto nonRealtime : { false, true })
        {
            FerrotoneProcessor processor;
            test::setLayout (processor, numChannels);
            processor.setNonRealtime (nonRealtime);
            processor.prepareToPlay (kRate, 512);

            auto buffer = test::sine (numChannels, 512, 440.0, kRate, 0.5f);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;
            int step = 0;

            for (const auto blockSize : { 1, 7, 64, 512, 333, 16 })
            {
                for (const auto& [id, value] : automation)
                {
                    test::setRaw (processor, id, value);
                    test::setRaw (processor, "osRender", (float) (step++ % 8));

                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, 0, blockSize);
                    test::AllocationCounter counter;
                    processor.processBlock (block, midi);
                    allocations += counter.count();
                }
            }

            EXPECT_EQ (allocations, 0u) << numChannels << " channel(s), non-realtime " << nonRealtime;
        }
    }
}

TEST (BlockPipeline, OutputDoesNotDependOnHowTheHostSplitsBlocks)
{
    const auto input = test::sine (2, 8192, 330.0, kRate, 0.7f);

    const auto render = [&] (const std::vector<int>& blockSizes, int preparedSize)
    {
        FerrotoneProcessor processor;
        processor.prepareToPlay (kRate, preparedSize);
        return test::processInBlocks (processor, input, blockSizes);
    };

    const auto reference = render ({ 512 }, 512);
    EXPECT_TRUE (sameSamples (render ({ 1, 3, 100, 512, 7, 256, 31 }, 512), reference)) << "varying block sizes";

    // A block larger than the prepared size is processed in prepared-size pieces.
    EXPECT_TRUE (sameSamples (render ({ 4096 }, 512), reference)) << "oversized blocks";
}

TEST (BlockPipeline, EmptyBuffersChangeNothing)
{
    FerrotoneProcessor processor, untouched;
    processor.prepareToPlay (kRate, 512);
    untouched.prepareToPlay (kRate, 512);

    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    juce::MidiBuffer midi;
    processor.processBlock (noSamples, midi);
    processor.processBlock (noChannels, midi);

    const auto input = test::sine (2, 2048, 1000.0, kRate, 0.5f);
    EXPECT_TRUE (sameSamples (test::processInBlocks (processor, input, { 512 }),
                              test::processInBlocks (untouched, input, { 512 })));
}
