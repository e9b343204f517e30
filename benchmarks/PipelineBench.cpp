// The whole processBlock against the bare oversampler round trip of the same
// factor, timed block by block in turn so that both see the same machine state.
#include "BenchSignal.h"

#include "dsp/OversamplerDesign.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

// The defaults are the base case, and each row overrides at most one field. The registered names
// spell out "48k", "stereo" and "index2" by hand, so changing a default here would make them
// wrong.
struct PipelineSetup
{
    int osIndex = 2;
    double sampleRate = 48000.0;
    int numChannels = 2;
    float wear = 0.0f;
    bool changeEveryBlock = false;
};

// Indices above the live range are reached the way a host reaches them: by
// rendering offline with that render index.
void selectIndex (FerrotoneProcessor& processor, int osIndex)
{
    // Both the realtime flag and the choice of parameter follow from this one comparison, so the
    // index is always written to the parameter that matches the mode.
    const auto rendering = osIndex > vk::os::kMaxLiveIndex;
    processor.setNonRealtime (rendering);
    test::setRaw (processor, rendering ? vk::param::kOsRender : vk::param::kOsLive, (float) osIndex);
}

// Speed and flux in turn, a new value every block: the response glides and is
// rebuilt, the knee glides.
void changeParameters (FerrotoneProcessor& processor, juce::int64 block)
{
    // Blocks 0 to 7 set speed 0, flux 0, speed 1, flux 1, speed 2, flux 2, speed 3, flux 0. Speed
    // repeats after 8 blocks and flux after 6, so the whole pattern repeats after 24.
    if (block % 2 == 0)
        test::setRaw (processor, vk::param::kSpeed, (float) ((block / 2) % 4));
    else
        test::setRaw (processor, vk::param::kFlux, (float) ((block / 2) % 3));
}

// Four seconds of the test signal, handed out block by block in a loop. A block may have no more
// channels or samples than the source, as nothing here checks for that.
class Signal
{
public:
    Signal (int numChannels, double sampleRate)
        : source (bench::makeSignal (numChannels, sampleRate, (int) sampleRate * 4)) {}

    void copyNext (juce::AudioBuffer<float>& block)
    {
        // Wraps before a copy would run past the end, dropping any incomplete tail. At 48 kHz the
        // 192000 samples make exactly 375 blocks; at 44.1 kHz 344 blocks fit into 176400 and the
        // last 272 samples are never played.
        if (position + block.getNumSamples() > source.getNumSamples())
            position = 0;

        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, 0, source, c, position, block.getNumSamples());

        position += block.getNumSamples();
    }

private:
    juce::AudioBuffer<float> source;
    int position = 0;
};

void runPipeline (benchmark::State& state, const PipelineSetup& setup)
{
    constexpr int blockSize = 512;

    FerrotoneProcessor processor;
    // Layout, wear and index are all set before prepareToPlay, so the processor is prepared in the
    // configuration being measured and the loop does not start with a switch.
    test::setLayout (processor, setup.numChannels);
    test::setRaw (processor, vk::param::kWear, setup.wear);
    selectIndex (processor, setup.osIndex);
    processor.prepareToPlay (setup.sampleRate, blockSize);

    // Index 0 is held against the cheapest round trip there is, 2x.
    auto bare = vk::os::makeReferenceOversampler (setup.numChannels, std::max (setup.osIndex, 1));
    bare->initProcessing ((size_t) blockSize);
    bare->reset();

    Signal signal (setup.numChannels, setup.sampleRate);
    juce::AudioBuffer<float> block (setup.numChannels, blockSize), bareBlock (setup.numChannels, blockSize);
    juce::MidiBuffer midi;
    Clock::duration pipelineTime {}, bareTime {};
    juce::int64 blocks = 0;

    for (auto _ : state)
    {
        // The parameter is written outside the timed span; what is measured is the work that
        // processBlock does in response.
        if (setup.changeEveryBlock)
            changeParameters (processor, blocks);

        signal.copyNext (block);
        // The copy has to be taken before processBlock overwrites the block with its output.
        // Passing true lets the buffer keep its existing storage instead of reallocating.
        bareBlock.makeCopyOf (block, true);

        const auto began = Clock::now();
        processor.processBlock (block, midi);
        // One clock read ends the pipeline's span and starts the bare one, so the two spans adjoin
        // without a gap.
        const auto between = Clock::now();
        juce::dsp::AudioBlock<float> bareAudio (bareBlock);
        bare->processSamplesUp (bareAudio);
        bare->processSamplesDown (bareAudio);
        const auto ended = Clock::now();

        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        benchmark::DoNotOptimize (bareBlock.getReadPointer (0)[0]);
        pipelineTime += between - began;
        bareTime += ended - between;
        // The row's own time is processBlock alone; the bare round trip is only accumulated for
        // the counters.
        state.SetIterationTime (std::chrono::duration<double> (between - began).count());
        ++blocks;
    }

    // Checked once the loop is over, against the index the processor itself reports. A mismatch
    // marks the row as failed, so its figures cannot pass for those of another factor.
    if (processor.getOsIndex() != setup.osIndex)
        state.SkipWithError ("the processor did not run at the wanted oversampling index");

    const auto audioSeconds = (double) blocks * blockSize / setup.sampleRate;
    const auto pipelineSeconds = std::chrono::duration<double> (pipelineTime).count();
    const auto bareSeconds = std::chrono::duration<double> (bareTime).count();
    state.counters["core%"] = 100.0 * pipelineSeconds / audioSeconds;
    state.counters["bare_core%"] = 100.0 * bareSeconds / audioSeconds;
    // A ratio of totals, not a mean of per-block ratios, so one disturbed block carries only its
    // own share of the time.
    state.counters["ratio"] = pipelineSeconds / bareSeconds;
}

// The peer runs in its own program (it needs the framework's LV2 hosting);
// its cost is a fraction of one core per second of audio.
constexpr auto kPeerUri = "http://calf.sourceforge.net/plugins/TapeSimulator";

// An empty problem means the fraction was read from the peer's output; otherwise the text says why
// there is none.
struct PeerCost
{
    double fraction = 0.0;
    juce::String problem;
};

PeerCost measurePeer()
{
    juce::ChildProcess peer;

    if (! peer.start (juce::StringArray { FERROTONE_PEER_BENCH, kPeerUri }))
        return { 0.0, "the peer benchmark program did not start" };

    // Reads until the peer closes its output, so this blocks for the peer's whole run.
    const auto output = peer.readAllProcessOutput().trim();

    if (! output.startsWith ("cost "))
        return { 0.0, "peer skipped (install calf-plugins for this row): " + output };

    // An output of "cost 0.03" yields 0.03. Text that is not a number yields 0, which peerRatio
    // turns down.
    return { output.fromFirstOccurrenceOf ("cost ", false, false).getDoubleValue(), {} };
}

void peerRatio (benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count; the
    // static runs the peer program just once for all of them.
    static const auto peer = measurePeer();

    // Written as a negated comparison so that NaN is rejected along with zero and negative values,
    // which keeps the division below meaningful.
    if (peer.problem.isNotEmpty() || ! (peer.fraction > 0.0))
    {
        state.SkipWithError (peer.problem.isNotEmpty() ? peer.problem.toRawUTF8() : "the peer reported no cost");
        // Once an error is set, this loop ends without running its body.
        for (auto _ : state) {}
        return;
    }

    runPipeline (state, {});
    state.counters["peer_core%"] = 100.0 * peer.fraction;
    // Must follow runPipeline, which fills in "core%". With 6 % for the pipeline and a peer
    // fraction of 0.03, the result is 6 / 3 = 2.
    state.counters["peer_ratio"] = state.counters["core%"] / (100.0 * peer.fraction);
}

void processBlockAtIndex (benchmark::State& state)
{
    runPipeline (state, { .osIndex = (int) state.range (0) });
}

void wear100 (benchmark::State& state)           { runPipeline (state, { .wear = 100.0f }); }
void changeEveryBlock (benchmark::State& state)  { runPipeline (state, { .changeEveryBlock = true }); }
void mono (benchmark::State& state)              { runPipeline (state, { .numChannels = 1 }); }
void rate44k1 (benchmark::State& state)          { runPipeline (state, { .sampleRate = 44100.0 }); }
void rate96k (benchmark::State& state)           { runPipeline (state, { .sampleRate = 96000.0 }); }
} // namespace

// Manual time is needed for the values given to SetIterationTime to count; otherwise the copies
// and the bare round trip would be included.
BENCHMARK (processBlockAtIndex)->Name ("ProcessBlock/48k/stereo/index")->DenseRange (0, 7)->UseManualTime()->MinTime (1.0);
BENCHMARK (wear100)->Name ("ProcessBlock/48k/stereo/index2/wear100")->UseManualTime()->MinTime (1.0);
BENCHMARK (changeEveryBlock)->Name ("ProcessBlock/48k/stereo/index2/changeEveryBlock")->UseManualTime()->MinTime (1.0);
BENCHMARK (mono)->Name ("ProcessBlock/48k/mono/index2")->UseManualTime()->MinTime (1.0);
BENCHMARK (rate44k1)->Name ("ProcessBlock/44k1/stereo/index2")->UseManualTime()->MinTime (1.0);
BENCHMARK (peerRatio)->Name ("Peer/48k/stereo/index2_vs_calfTapeSimulator")->UseManualTime()->MinTime (1.0);
BENCHMARK (rate96k)->Name ("ProcessBlock/96k/stereo/index2")->UseManualTime()->MinTime (1.0);
