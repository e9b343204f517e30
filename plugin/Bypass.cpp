/*
 * Keeps a delay line per channel and a fade position that moves one step per sample between 0
 * (processed) and fadeLength (dry), once hold has run out. For each piece recordInput has to come
 * before mixDryInto, which reads the delayed copy left in dry.
 */
#include "plugin/Bypass.h"

#include <algorithm>
#include <cmath>

namespace vk
{
void Bypass::prepare (double sampleRate, int latencySamples, int maxBlockSize)
{
    latency = std::max (0, latencySamples);
    // One slot more than the latency, so the delayed sample is read before it is overwritten: a
    // latency of 60 gives 64 slots and a mask of 63.
    const auto size = juce::nextPowerOfTwo (latency + 1);
    mask = size - 1;
    lines.setSize (2, size);
    lines.clear();
    dry.setSize (2, std::max (1, maxBlockSize));
    dry.clear();
    writePos = 0;

    fadeLength = std::max (1, (int) std::lround (kFadeSeconds * sampleRate));
    position = target = hold = 0;
}

void Bypass::engage() noexcept
{
    target = fadeLength;
    hold = 0;
}

bool Bypass::release() noexcept
{
    if (target == 0)
        return false;

    // Read before target changes, because isDryOnly tests target as well.
    const auto stoodStill = isDryOnly();
    target = 0;
    // A fade caught midway turns round at once, as the processed path never stopped.
    hold = stoodStill ? latency : 0;
    return stoodStill;
}

void Bypass::recordInput (const juce::AudioBuffer<float>& piece) noexcept
{
    const auto numSamples = std::min (piece.getNumSamples(), dry.getNumSamples());
    const auto needsDry = ! isProcessedOnly();

    for (int c = 0; c < std::min (piece.getNumChannels(), 2); ++c)
    {
        const auto* in = piece.getReadPointer (c);
        auto* line = lines.getWritePointer (c);
        auto* out = dry.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto pos = (writePos + i) & mask;
            line[pos] = in[i];

            if (needsDry)
                out[i] = line[(pos - latency) & mask];
        }
    }

    writePos = (writePos + numSamples) & mask;
}

void Bypass::advance() noexcept
{
    if (hold > 0)
        --hold;
    else if (position < target)
        ++position;
    else if (position > target)
        --position;
}

void Bypass::mixDryInto (juce::AudioBuffer<float>& piece) noexcept
{
    if (isProcessedOnly())
        return;

    const auto numSamples = std::min (piece.getNumSamples(), dry.getNumSamples());
    const auto numChannels = std::min (piece.getNumChannels(), 2);

    if (isDryOnly())
    {
        for (int c = 0; c < numChannels; ++c)
            piece.copyFrom (c, 0, dry, c, 0, numSamples);

        return;
    }

    auto* const* out = piece.getArrayOfWritePointers();
    const auto* const* delayed = dry.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        advance();
        // The fade has already moved on here: with 240 steps its first dry gain is 1/240.
        const auto dryGain = (float) position / (float) fadeLength;

        for (int c = 0; c < numChannels; ++c)
            out[c][i] = (1.0f - dryGain) * out[c][i] + dryGain * delayed[c][i];
    }
}
} // namespace vk
