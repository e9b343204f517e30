// CPU stability: a block of digital silence that follows a loud passage must
// cost no more than a block of signal. Filter states and delay lines decay
// towards zero during the silence; without flush-to-zero they would pass
// through the denormal range and each block would get much slower.
// Each row runs exactly ten seconds of audio, one iteration per 512-sample
// block, at the oversampling index given as its argument.
#include "plugin/PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksInTenSeconds = (int) (10 * kRate / kBlock) + 1;

// Driven hard and without hiss, so that silence in is silence all the way.
std::unique_ptr<FerrotoneProcessor> makeLoudProcessor (int osIndex)
{
    auto processor = std::make_unique<FerrotoneProcessor>();
    processor->setNonRealtime (false);
    test::setRaw (*processor, vk::param::kOsLive, (float) osIndex);
    test::setRaw (*processor, vk::param::kHiss, 0.0f);
    test::setRaw (*processor, vk::param::kDrive, 2.0f);
    test::setRaw (*processor, vk::param::kInputGain, 12.0f);
    test::setRaw (*processor, vk::param::kWear, 60.0f);
    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

void fillLoud (juce::AudioBuffer<float>& block, juce::int64 position)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / kRate;
            block.setSample (c, i, (float) (0.6 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * t)
                                            + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * t + c)));
        }
}

void processLoudPassage (FerrotoneProcessor& processor, double seconds)
{
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < (juce::int64) (seconds * kRate); position += kBlock)
    {
        fillLoud (block, position);
        processor.processBlock (block, midi);
    }
}

void BM_BlockOfSignal (benchmark::State& state)
{
    auto processor = makeLoudProcessor ((int) state.range (0));
    processLoudPassage (*processor, 2.0);

    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        fillLoud (block, position);
        position += kBlock;
        state.ResumeTiming();

        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

void BM_BlockOfSilenceAfterLoudPassage (benchmark::State& state)
{
    auto processor = makeLoudProcessor ((int) state.range (0));
    processLoudPassage (*processor, 2.0);

    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        block.clear();
        state.ResumeTiming();

        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (BM_BlockOfSignal)->ArgName ("os")->Arg (0)->Arg (2)->Arg (4)
    ->Iterations (kBlocksInTenSeconds)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BlockOfSilenceAfterLoudPassage)->ArgName ("os")->Arg (0)->Arg (2)->Arg (4)
    ->Iterations (kBlocksInTenSeconds)->Unit (benchmark::kMicrosecond);
