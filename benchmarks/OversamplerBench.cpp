// The bank's oversampler against the framework's of the same design: one
// round trip (up, then down) of each per block, timed in turn so that both
// see the same machine state.
#include "BenchSignal.h"

#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

// Works for both oversampler types because it relies only on the two calls they share. Only those
// calls lie between the clock reads, so wrapping the buffer and refilling it are not charged.
template <typename Oversampler>
Clock::duration timeRoundTrip (Oversampler& oversampler, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    const auto began = Clock::now();
    oversampler.processSamplesUp (block);
    oversampler.processSamplesDown (block);
    const auto ended = Clock::now();
    // Makes the result count as used, so the optimiser cannot discard the processing that produced
    // it.
    benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    return ended - began;
}

void roundTrip (benchmark::State& state)
{
    constexpr int blockSize = 512, numChannels = 2;
    constexpr double sampleRate = 48000.0;
    const auto factorExponent = (int) state.range (0);

    vk::Oversampler ours (numChannels, factorExponent);
    ours.initProcessing (blockSize);
    auto framework = vk::os::makeReferenceOversampler (numChannels, factorExponent);
    framework->initProcessing ((size_t) blockSize);
    framework->reset();

    // Holds 64 blocks, 32768 samples or about 0.68 s, generated once before the loop.
    const auto source = bench::makeSignal (numChannels, sampleRate, blockSize * 64);
    juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
    Clock::duration oursTime {}, frameworkTime {};
    juce::int64 blocks = 0;

    for (auto _ : state)
    {
        // Cycles through the 64 blocks: block 65 gives 1 * 512 = 512, and the last start, 63 * 512
        // = 32256, still leaves a full block to copy.
        const auto start = (int) (blocks % 64) * blockSize;
        for (int c = 0; c < numChannels; ++c)
        {
            // Both buffers are refilled every time because the round trip writes its result back
            // into them.
            a.copyFrom (c, 0, source, c, start, blockSize);
            b.copyFrom (c, 0, source, c, start, blockSize);
        }

        const auto ourBlock = timeRoundTrip (ours, a);
        frameworkTime += timeRoundTrip (*framework, b);
        oursTime += ourBlock;
        // Only our own time drives the row's reported time and its minimum running time; the
        // framework's shows up in the counters alone.
        state.SetIterationTime (std::chrono::duration<double> (ourBlock).count());
        ++blocks;
    }

    // One block is 512 / 48000 s, about 10.67 ms of audio, so a round trip of 0.1067 ms would read
    // as 1 % of a core.
    const auto audioSeconds = (double) blocks * blockSize / sampleRate;
    const auto oursSeconds = std::chrono::duration<double> (oursTime).count();
    const auto frameworkSeconds = std::chrono::duration<double> (frameworkTime).count();
    state.counters["core%"] = 100.0 * oursSeconds / audioSeconds;
    state.counters["framework_core%"] = 100.0 * frameworkSeconds / audioSeconds;
    state.counters["speedup"] = frameworkSeconds / oursSeconds;
}
} // namespace

BENCHMARK (roundTrip)->Name ("Oversampler/48k/stereo/index")->DenseRange (1, 7)->UseManualTime()->MinTime (1.0);
