// Heap held by one prepared instance and by the oversampler bank, and the time
// prepareToPlay takes.
#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"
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

// The seven slots built as the processor builds them, and, for comparison,
// the framework's oversamplers of the same design.
template <typename MakeOne>
void bankHeap (benchmark::State& state, MakeOne&& makeOne)
{
    double held = 0.0;

    for (auto _ : state)
    {
        const auto before = liveHeapBytes();
        std::array<decltype (makeOne (1)), vk::os::kNumSlots> bank;

        for (int k = 1; k <= vk::os::kNumSlots; ++k)
            bank[(size_t) k - 1] = makeOne (k);

        held = liveHeapBytes() - before;
        benchmark::DoNotOptimize (bank.data());
    }

    state.counters["heap_MB"] = held / kMegabyte;
}

void oversamplerBankHeap (benchmark::State& state)
{
    bankHeap (state, [] (int k)
    {
        auto oversampler = std::make_unique<vk::Oversampler> (2, k);
        oversampler->initProcessing (512);
        return oversampler;
    });
}

void frameworkBankHeap (benchmark::State& state)
{
    bankHeap (state, [] (int k)
    {
        auto oversampler = vk::os::makeReferenceOversampler (2, k);
        oversampler->initProcessing (512);
        return oversampler;
    });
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
BENCHMARK (frameworkBankHeap)->Name ("Heap/frameworkOversamplerBank/48k/512/stereo")->Iterations (1);
BENCHMARK (prepareToPlay)->Name ("PrepareToPlay/48k/512")->Unit (benchmark::kMillisecond);
