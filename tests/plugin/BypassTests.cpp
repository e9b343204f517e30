/*
 * Checks two sides of switching a processor in and out of bypass: what comes out once processing
 * resumes, and that neither state nor the change between them allocates or locks. runToggled feeds
 * a signal block by block through the bypassed or the normal call, as its predicate decides, and
 * tail cuts off the start so that two runs can be compared from a chosen sample on. Resumption is
 * judged bit for bit against a second processor with the same settings that hears only what
 * follows the bypass.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProcessorHelpers.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Runs the blocks of `input` in turn, bypassed where `bypassed (block)` says.
template <typename IsBypassed>
juce::AudioBuffer<float> runToggled (FerrotoneProcessor& processor, const juce::AudioBuffer<float>& input,
                                     IsBypassed&& bypassed)
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < output.getNumSamples(); start += kBlock, ++block)
    {
        // Refers to the samples of `output` instead of copying them, so each call works in place.
        // The last piece may be shorter: 1200 samples would give 512, 512 and 176.
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        std::min (kBlock, output.getNumSamples() - start));

        if (bypassed (block))
            processor.processBlockBypassed (piece, midi);
        else
            processor.processBlock (piece, midi);
    }

    return output;
}

juce::AudioBuffer<float> tail (const juce::AudioBuffer<float>& buffer, int from)
{
    juce::AudioBuffer<float> result (buffer.getNumChannels(), buffer.getNumSamples() - from);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.copyFrom (c, 0, buffer, c, from, result.getNumSamples());

    return result;
}
} // namespace

// After a bypass the processed path starts again as if freshly prepared: once
// it has filled its latency and faded in, the output is exactly that of a new
// instance that first heard the signal at the moment bypass ended.
TEST (Bypass, ProcessingResumesFromACleanState)
{
    // Blocks 4 to 11 are bypassed, so processing resumes at sample 12 * 512 = 6144.
    constexpr int resumeBlock = 12;
    const auto input = test::sine (2, 24 * kBlock, 440.0, kRate, 0.8f);

    FerrotoneProcessor toggled, fresh;
    for (auto* processor : { &toggled, &fresh })
    {
        test::setRaw (*processor, vk::param::kWear, 60.0f);
        test::setRaw (*processor, vk::param::kDrive, 2.0f);
        processor->prepareToPlay (kRate, kBlock);
    }

    const auto output = runToggled (toggled, input, [] (int block) { return block >= 4 && block < resumeBlock; });

    // This instance has heard nothing before sample 6144, so any state the toggled one kept from
    // before the bypass would show as a difference.
    const auto afterResume = test::processInBlocks (fresh, tail (input, resumeBlock * kBlock), { kBlock });

    // The fade lasts 5 ms, which is 240 samples at 48000 Hz, and is counted on top of the latency.
    const auto settled = toggled.getLatencySamples() + (int) std::lround (0.005 * kRate);
    EXPECT_TRUE (test::sameBits (tail (tail (output, resumeBlock * kBlock), settled), tail (afterResume, settled)));
    // Guards the comparison above: from the very first sample the two must differ, because only
    // the toggled instance fades in from the dry signal.
    EXPECT_FALSE (test::sameBits (tail (output, resumeBlock * kBlock), afterResume)) << "the fade from the dry signal is missing";
}

TEST (Bypass, AllocatesAndLocksNothingWhileBypassedOrSwitching)
{
    if (! test::AllocationCounter::isAvailable() || ! test::LockCounter::isAvailable())
        GTEST_SKIP() << "the counters are unavailable under a sanitizer";

    for (const auto numChannels : { 1, 2 })
    {
        FerrotoneProcessor processor;
        ASSERT_TRUE (test::setLayout (processor, numChannels));
        processor.prepareToPlay (kRate, kBlock);

        auto block = test::sine (numChannels, kBlock, 300.0, kRate, 0.5f);
        juce::MidiBuffer midi;
        std::size_t allocations = 0, locks = 0;

        // On, fully off, back on with a fresh start, and switches mid-fade.
        for (const auto bypassed : { false, true, true, true, false, false, true, false, true, false, false })
        {
            // Both counters start right before the call and are read right after it, so building
            // and preparing the processor are not counted.
            test::AllocationCounter allocationCounter;
            test::LockCounter lockCounter;

            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            allocations += allocationCounter.count();
            locks += lockCounter.count();
        }

        EXPECT_EQ (allocations, 0u) << numChannels << " channel(s)";
        EXPECT_EQ (locks, 0u) << numChannels << " channel(s)";
    }
}
