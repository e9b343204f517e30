// Heap held by one prepared instance and by the oversampler bank, and the time
// prepareToPlay takes.
#include "plugin/Oversampling.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>

namespace
{
// Bytes the allocator has handed out and not had back, mapped blocks included.
double liveHeapBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

constexpr double kMegabyte = 1024.0 * 1024.0;

void heapPerInstance (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    // The first instance creates the process-wide objects every later one shares.
    FerrotoneProcessor first;
    first.prepareToPlay (sampleRate, blockSize);

    double held = 0.0;

    for (auto _ : state)
    {
        const auto before = liveHeapBytes();
        auto processor = std::make_unique<FerrotoneProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        held = liveHeapBytes() - before;
        benchmark::DoNotOptimize (processor.get());
    }

    state.counters["heap_MB"] = held / kMegabyte;
}

void oversamplerBankHeap (benchmark::State& state)
{
    double held = 0.0;

    for (auto _ : state)
    {
        const auto before = liveHeapBytes();
        std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, vk::os::kNumSlots> bank;

        for (int k = 1; k <= vk::os::kNumSlots; ++k)
        {
            bank[(size_t) k - 1] = vk::os::makeOversampler (2, k);
            bank[(size_t) k - 1]->initProcessing (512);
        }

        held = liveHeapBytes() - before;
        benchmark::DoNotOptimize (bank.data());
    }

    state.counters["heap_MB"] = held / kMegabyte;
}

void prepareToPlay (benchmark::State& state)
{
    FerrotoneProcessor processor;

    for (auto _ : state)
        processor.prepareToPlay (48000.0, 512);
}
} // namespace

BENCHMARK (heapPerInstance)->Name ("Heap/instance")->Args ({ 48000, 512 })->Args ({ 192000, 4096 })->Iterations (1);
BENCHMARK (oversamplerBankHeap)->Name ("Heap/oversamplerBank/48k/512/stereo")->Iterations (1);
BENCHMARK (prepareToPlay)->Name ("PrepareToPlay/48k/512")->Unit (benchmark::kMillisecond);
