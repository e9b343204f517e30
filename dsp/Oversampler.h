#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/kernels/Kernels.h"

#include <memory>
#include <vector>

namespace vk
{
// The bank's oversampler: a cascade of 2x half-band equiripple FIR stages of
// the framework's design (vk::os::stageDesign) with the framework's
// integer-latency fractional delay after the way down. Its output is that of
// juce::dsp::Oversampling<float> built by vk::os::makeReferenceOversampler, to the bit
// and sample for sample; it only gets there faster: each stage computes many
// outputs at once, one per vector lane, every lane doing the framework's
// sums in the framework's order, and keeps its history in a line that moves
// once per chunk instead of once per sample.
class Oversampler
{
public:
    Oversampler (int numChannels, int factorExponent);

    // Sizes everything for blocks of up to maxBlockSize host samples and
    // resets; the kernels of the active instruction-set level are chosen here.
    void initProcessing (int maxBlockSize);
    void reset() noexcept;

    // Up-samples the block; the result (with the input's channels, at most
    // the oversampler's) lives in the oversampler until the next call. Empty
    // before initProcessing.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // Down-samples what processSamplesUp returned (as processed since) into
    // `output`, which has the length of that call's input.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    float getLatencyInSamples() const noexcept { return latency + fractionalDelay; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    // The longest run a stage hands its kernel at once.
    static constexpr int kChunkLength = 256;

    struct Taps
    {
        std::vector<float> pairs;
        float centre = 0.0f;
        int order = 0;

        HalfBandTaps view() const noexcept { return { pairs.data(), (int) pairs.size(), centre }; }
        int historyLength() const noexcept { return 2 * (int) pairs.size() - 1; }
    };

    struct Stage
    {
        const Taps* up = nullptr;
        const Taps* down = nullptr;
        // Per channel, history then room for one chunk, in `state`.
        float* upLines = nullptr;
        float* downEvenLines = nullptr;
        float* downOddLines = nullptr;
        int upLineLength = 0, downEvenLength = 0, downOddLength = 0;
    };

    // The fractional delay's first-order allpass, one state per channel (in
    // `state`).
    struct Allpass
    {
        float alpha = 0.0f;
        float* lastInput = nullptr;
        float* lastOutput = nullptr;
    };

    struct StageTaps
    {
        Taps up, down;
    };

    // Every stage's design, made once per process: all oversamplers share it.
    static const std::vector<StageTaps>& designs();
    static Taps designTaps (float transitionWidth, float stopbandDb);
    void computeLatency();
    float* stageOutput (int stage, int channel) noexcept;
    void upStage (int stage, const float* input, int numInputs, int channel) noexcept;
    void downStage (int stage, const float* input, int numOutputs, float* output, int channel) noexcept;
    void applyFractionalDelay (juce::dsp::AudioBlock<float>& block) noexcept;

    int numChannels, numStages;
    int maxBlockSize = 0;
    bool ready = false;
    std::vector<Stage> stages;
    float latency = 0.0f, fractionalDelay = 0.0f;
    Allpass allpass;
    const Kernels* kernels = nullptr;

    // Everything reset clears, in one block.
    std::unique_ptr<float[]> state;
    size_t stateSize = 0;

    // Stage outputs alternate between two buffers so that the last stage's
    // (the work block) lands in the larger: `large` holds factor × block
    // samples per channel, `small` half that. Each stage writes before the
    // next reads, so a reset leaves them as they are.
    std::unique_ptr<float[]> large, small;
    std::vector<float*> workChannels;
};
} // namespace vk
