/*
 * Checks three promises of processBlock: it allocates no memory, its output does not depend on
 * block boundaries, and empty buffers leave its state alone. The last two compare whole renders
 * bit for bit between separately built processors, so even a rounding difference fails.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"

namespace
{
constexpr double kRate = 48000.0;

// Parameter changes a host may send between two blocks.
const std::pair<const char*, float> automation[] {
    { vk::param::kSpeed, 0.0f }, { vk::param::kFlux, 2.0f }, { vk::param::kDrive, 2.0f }, { vk::param::kInputGain, 6.0f }, { vk::param::kWear, 80.0f },
    { vk::param::kHiss, 0.0f }, { vk::param::kCrosstalk, 10.0f }, { vk::param::kNoiseTrim, -6.0f }, { vk::param::kOutputGain, -3.0f }, { vk::param::kFormat, 3.0f },
    { vk::param::kSpeed, 3.0f }, { vk::param::kHiss, 1.0f }, { vk::param::kOsLive, 0.0f }, { vk::param::kOsLive, 4.0f }, { vk::param::kOsLive, 1.0f },
};
} // namespace

// Runs each channel count and mode through 6 block sizes times 15 parameter changes, 90 blocks in
// all, and adds up the allocations.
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

            // Each block is a view of the start of this buffer and is processed in place, so later
            // blocks take earlier output as their input.
            auto buffer = test::sine (numChannels, 512, 440.0, kRate, 0.5f);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;
            int step = 0;

            for (const auto blockSize : { 1, 7, 64, 512, 333, 16 })
            {
                for (const auto& [id, value] : automation)
                {
                    test::setRaw (processor, id, value);
                    // Steps through all eight render indices. Fifteen changes per block size is
                    // not a multiple of 8, so each size starts at another index (0, 7, 6, 5, 4, 3)
                    // and the pairings with the automation shift.
                    test::setRaw (processor, vk::param::kOsRender, (float) (step++ % 8));

                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, 0, blockSize);
                    // Created after the parameter changes and the block view, so that only
                    // processBlock runs before the count is read.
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

    // A fresh processor for each render, so the split is all that differs. Hiss stays at its
    // default, On, so the noise too must come out the same in each instance.
    const auto render = [&] (const std::vector<int>& blockSizes, int preparedSize)
    {
        FerrotoneProcessor processor;
        processor.prepareToPlay (kRate, preparedSize);
        return test::processInBlocks (processor, input, blockSizes);
    };

    const auto reference = render ({ 512 }, 512);
    EXPECT_TRUE (test::sameBits (render ({ 1, 3, 100, 512, 7, 256, 31 }, 512), reference)) << "varying block sizes";

    // A block larger than the prepared size is processed in prepared-size pieces.
    EXPECT_TRUE (test::sameBits (render ({ 4096 }, 512), reference)) << "oversized blocks";
}

// Feeds one of two identical processors both kinds of empty buffer, no samples and no channels,
// then requires the same output from both. A filter, delay or noise source that had moved on would
// show.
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
    EXPECT_TRUE (test::sameBits (test::processInBlocks (processor, input, { 512 }),
                              test::processInBlocks (untouched, input, { 512 })));
}
