/*
 * Raises audio to 2 to the power numStages times its rate and brings it back through a cascade of
 * half-band filters, each stage doubling or halving the rate. The constructor picks filter designs
 * and sums their delay; initProcessing must follow, since it allocates the memory and until then
 * processing does nothing. Going up, a stage reads the previous stage's output; the caller alters
 * the last stage's output in place, and the way down walks the same buffers in reverse. Filter
 * histories persist between calls, so blocks must arrive in order, with reset marking a break in
 * the signal.
 */
#include "dsp/Oversampler.h"

#include "dsp/OversamplerDesign.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk
{
Oversampler::Oversampler (int newNumChannels, int factorExponent)
    : numChannels (newNumChannels), numStages (factorExponent)
{
    jassert (numChannels > 0 && numStages > 0 && numStages <= os::kNumSlots);

    stages.resize ((size_t) numStages);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        // These pointers stay valid because the shared vector is const and lives until the process
        // ends.
        stages[s].up = &designs()[s].up;
        stages[s].down = &designs()[s].down;
    }

    // Only the filters' delay is known here; the fraction that makes it whole is added in
    // initProcessing, so the reported latency is final only after that.
    computeLatency();
}

const std::vector<Oversampler::StageTaps>& Oversampler::designs()
{
    // The first caller pays for designing the filters of all slots, whatever its own factor; the
    // language makes this initialisation safe across threads.
    static const auto all = []
    {
        std::vector<StageTaps> stageTaps;

        for (int s = 0; s < os::kNumSlots; ++s)
        {
            const auto design = os::stageDesign (s);
            stageTaps.push_back ({ designTaps (design.transitionUp, design.stopbandUp),
                                   designTaps (design.transitionDown, design.stopbandDown) });
        }

        return stageTaps;
    }();

    return all;
}

// The framework's design, kept as the pairs its stages sum: taps 0, 2, 4, ...
// of the first half and the centre tap. Its half-band filters have 4n + 3
// taps, so the centre sits at an odd index and the odd taps off the centre
// are never used.
Oversampler::Taps Oversampler::designTaps (float transitionWidth, float stopbandDb)
{
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* fir = coefficients->getRawCoefficients();
    const auto length = (int) coefficients->getFilterOrder() + 1;
    const auto half = length / 2;
    jassert (length % 4 == 3);

    Taps taps;
    taps.order = (int) coefficients->getFilterOrder();
    taps.centre = fir[half];

    // With length 7, half is 3: fir[0] and fir[2] become pairs and fir[3] the centre. Taps 4 and 6
    // mirror the first two, so they need no storage.
    for (int k = 0; k < half; k += 2)
        taps.pairs.push_back (fir[k]);

    return taps;
}

// Summed in single precision stage by stage, as the framework sums it, so the
// reported figure is the same float.
void Oversampler::computeLatency()
{
    latency = 0.0f;
    int order = 1;

    for (const auto& stage : stages)
    {
        order *= 2;
        // A symmetric FIR delays by half its order at its own rate, and dividing by that rate's
        // factor gives host samples. If two stages had order 6 in both directions, they would add
        // 12 * 0.5 / 2 = 3 and 12 * 0.5 / 4 = 1.5, together 4.5.
        latency += (float) (stage.up->order + stage.down->order) * 0.5f / (float) order;
    }
}

void Oversampler::initProcessing (int newMaxBlockSize)
{
    jassert (newMaxBlockSize > 0);
    maxBlockSize = newMaxBlockSize;
    kernels = &cpu::kernels();

    const auto channels = (size_t) numChannels;
    // Two floats per channel for the allpass; the loop adds the filter lines. This sum must match
    // what the take calls hand out, or they run past the allocation.
    stateSize = 2 * channels;

    for (auto& stage : stages)
    {
        stage.upLineLength = stage.up->historyLength() + kChunkLength;
        stage.downEvenLength = stage.down->historyLength() + kChunkLength;
        stage.downOddLength = (int) stage.down->pairs.size() + kChunkLength;
        stateSize += channels * (size_t) (stage.upLineLength + stage.downEvenLength + stage.downOddLength);
    }

    // Left uninitialised here; the reset at the end of this method zeroes it.
    state = std::make_unique_for_overwrite<float[]> (stateSize);
    auto* next = state.get();
    const auto take = [&] (int perChannel) { auto* taken = next; next += channels * (size_t) perChannel; return taken; };

    for (auto& stage : stages)
    {
        stage.upLines = take (stage.upLineLength);
        stage.downEvenLines = take (stage.downEvenLength);
        stage.downOddLines = take (stage.downOddLength);
    }

    allpass.lastInput = take (1);
    allpass.lastOutput = take (1);

    // Written once here, so that the audio thread takes no page faults when
    // it first runs this factor.
    const auto largeSize = channels * ((size_t) maxBlockSize << numStages);
    const auto smallSize = numStages > 1 ? largeSize / 2 : 0;
    large = std::make_unique_for_overwrite<float[]> (largeSize);
    small = std::make_unique_for_overwrite<float[]> (smallSize);
    std::memset (large.get(), 0, largeSize * sizeof (float));
    std::memset (small.get(), 0, smallSize * sizeof (float));

    // Filled only once both buffers and maxBlockSize are set, because stageOutput derives its
    // addresses from them.
    workChannels.resize (channels);
    for (int c = 0; c < numChannels; ++c)
        workChannels[(size_t) c] = stageOutput (numStages - 1, c);

    // The framework's fractional delay: whatever makes the latency whole, at
    // least 0.618 samples, through its Thiran delay line (which at these
    // delays is a first-order allpass on the current and the previous input).
    fractionalDelay = 1.0f - (latency - std::floor (latency));

    if (juce::approximatelyEqual (fractionalDelay, 1.0f))
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // A latency of 4.5 gives a fractional delay of 0.5, raised to 1.5 for a total of 6. The
    // fraction 0.5 is then lifted back to 1.5, so alpha is -0.5 / 2.5 = -0.2. A latency that is
    // already whole gives 0, and processSamplesDown skips the allpass.
    auto delayFraction = fractionalDelay - std::floor (fractionalDelay);
    if (delayFraction < 0.618f && fractionalDelay >= 1.0f)
        delayFraction += 1.0f;

    jassert (fractionalDelay <= 0.0f || delayFraction >= 0.618f);
    allpass.alpha = (1.0f - delayFraction) / (1.0f + delayFraction);

    ready = true;
    reset();
}

void Oversampler::reset() noexcept
{
    if (state != nullptr)
        std::memset (state.get(), 0, stateSize * sizeof (float));
}

// The last stage writes into `large`, the one before into `small`, and so on
// alternately.
float* Oversampler::stageOutput (int stage, int channel) noexcept
{
    // With three stages, stages 2 and 0 use the large buffer and stage 1 the small one, so no
    // stage reads and writes the same buffer. Channels sit a full maximum block apart, however
    // short the current block is.
    const auto inLarge = (numStages - 1 - stage) % 2 == 0;
    const auto shift = inLarge ? numStages : numStages - 1;
    auto* buffer = inLarge ? large.get() : small.get();
    return buffer + (size_t) channel * ((size_t) maxBlockSize << shift);
}

juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (! ready)
        return {};

    const auto numSamples = (int) input.getNumSamples();
    const auto inputChannels = std::min ((int) input.getNumChannels(), numChannels);
    // Longer blocks would run into the next channel's region, so callers must split them.
    jassert (numSamples <= maxBlockSize);

    for (int c = 0; c < inputChannels; ++c)
    {
        upStage (0, input.getChannelPointer ((size_t) c), numSamples, c);

        for (int s = 1; s < numStages; ++s)
            upStage (s, stageOutput (s - 1, c), numSamples << s, c);
    }

    return { workChannels.data(), (size_t) inputChannels, (size_t) numSamples << numStages };
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    if (! ready)
        return;

    const auto numSamples = (int) output.getNumSamples();
    const auto outputChannels = std::min ((int) output.getNumChannels(), numChannels);

    for (int c = 0; c < outputChannels; ++c)
    {
        // Stage s yields numSamples << s values, overwriting what stage s - 1 produced on the way
        // up. Stage 0 writes straight into the caller's block.
        for (int s = numStages - 1; s > 0; --s)
            downStage (s, stageOutput (s, c), numSamples << s, stageOutput (s - 1, c), c);

        downStage (0, stageOutput (0, c), numSamples, output.getChannelPointer ((size_t) c), c);
    }

    if (fractionalDelay > 0.0f)
        applyFractionalDelay (output);
}

void Oversampler::upStage (int s, const float* input, int numInputs, int channel) noexcept
{
    auto& stage = stages[(size_t) s];
    auto* line = stage.upLines + (size_t) channel * (size_t) stage.upLineLength;
    auto* output = stageOutput (s, channel);
    const auto taps = stage.up->view();

    // The lines have room for one chunk beyond their history, so 600 inputs go as 256, 256 and 88,
    // each input yielding two outputs.
    for (int start = 0; start < numInputs; start += kChunkLength)
        kernels->halfBandUp (line, input + start, std::min (kChunkLength, numInputs - start), taps, output + 2 * start);
}

void Oversampler::downStage (int s, const float* input, int numOutputs, float* output, int channel) noexcept
{
    auto& stage = stages[(size_t) s];
    auto* evenLine = stage.downEvenLines + (size_t) channel * (size_t) stage.downEvenLength;
    auto* oddLine = stage.downOddLines + (size_t) channel * (size_t) stage.downOddLength;
    const auto taps = stage.down->view();

    for (int start = 0; start < numOutputs; start += kChunkLength)
        kernels->halfBandDown (evenLine, oddLine, input + 2 * start, std::min (kChunkLength, numOutputs - start),
                               taps, output + start);
}

void Oversampler::applyFractionalDelay (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto alpha = allpass.alpha;
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = block.getChannelPointer ((size_t) c);
        auto previousInput = allpass.lastInput[(size_t) c];
        auto previousOutput = allpass.lastOutput[(size_t) c];

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            // Works in place: y[n] = x[n-1] + alpha * (x[n] - y[n-1]). The previous input may be
            // replaced only after this sum. A constant signal passes at unity gain.
            previousOutput = previousInput + alpha * (x - previousOutput);
            previousInput = x;
            samples[i] = previousOutput;
        }

        allpass.lastInput[(size_t) c] = previousInput;
        allpass.lastOutput[(size_t) c] = previousOutput;
    }
}
} // namespace vk
