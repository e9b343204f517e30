#pragma once

#include "dsp/OversamplerDesign.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProcessorHelpers.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace stress
{
inline constexpr int kScaleDown = FERROTONE_UNDER_ASAN || FERROTONE_UNDER_TSAN ? 4 : 1;

// Rounds of a stress loop: fewer under a sanitizer, which runs every one
// several times slower.
constexpr int rounds (int normal) { return std::max (1, normal / kScaleDown); }

inline constexpr double kSampleRates[] { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };
inline constexpr int kBlockSizes[] { 1, 2, 3, 7, 16, 511, 512, 4096, 8192 };
using test::ObservedProcessor;

// The latency a host must see: the 128x oversampler's own latency (whole
// samples, at most 255) plus the wear delay line's base delay of 1 ms.
inline int documentedLatency (double sampleRate)
{
    static const int oversamplerLatency = []
    {
        auto largest = vk::os::makeReferenceOversampler (2, 7);
        largest->initProcessing (512);
        return std::min (255, (int) std::lround (largest->getLatencyInSamples()));
    }();

    return oversamplerLatency + std::max (4, (int) std::lround (0.001 * sampleRate));
}

// What the audio thread saw over many calls, counted on that thread.
struct AudioReport
{
    std::size_t calls = 0, allocations = 0, locks = 0, badSamples = 0;
    std::string firstBad;

    void inspect (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (const auto x = buffer.getSample (c, i); ! std::isfinite (x) || std::abs (x) > 1000.0f)
                    if (badSamples++ == 0)
                        firstBad = "call " + std::to_string (calls) + ", channel " + std::to_string (c)
                                 + ", sample " + std::to_string (i) + ": " + std::to_string (x);
    }

    bool isClean() const { return calls > 0 && allocations == 0 && locks == 0 && badSamples == 0; }

    std::string describe() const
    {
        return std::to_string (calls) + " calls, " + std::to_string (allocations) + " allocations, "
             + std::to_string (locks) + " locks, " + std::to_string (badSamples) + " bad samples"
             + (firstBad.empty() ? "" : " (first at " + firstBad + ")");
    }
};

// One processing call as a host makes it, with the allocation and lock
// counters open on the calling thread for exactly that call.
inline void processChecked (FerrotoneProcessor& processor, juce::AudioBuffer<float>& block, AudioReport& report)
{
    juce::MidiBuffer midi;
    {
        test::AllocationCounter allocations;
        test::LockCounter locks;
        processor.processBlock (block, midi);
        report.allocations += allocations.count();
        report.locks += locks.count();
    }
    ++report.calls;
    report.inspect (block);
}

// Fills a block with a two-tone signal that continues from `position`.
inline void fillSignal (juce::AudioBuffer<float>& block, juce::int64 position, double sampleRate, float amplitude = 0.5f)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / sampleRate;
            block.setSample (c, i, amplitude * (float) (0.7 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + c)
                                                        + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 3100.0 * t)));
        }
}

// Processes `count` calls of `blockSize` samples of the signal.
inline void processSignal (FerrotoneProcessor& processor, int numChannels, double sampleRate, int blockSize, int count,
                           AudioReport& report)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int k = 0; k < count; ++k)
    {
        fillSignal (block, (juce::int64) k * blockSize, sampleRate);
        processChecked (processor, block, report);
    }
}
} // namespace stress
