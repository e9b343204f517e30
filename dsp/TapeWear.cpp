#include "dsp/TapeWear.h"

#include <algorithm>
#include <cmath>

namespace vk
{
int TapeWear::baseDelayFor (double rate) noexcept
{
    return std::max (4, (int) std::round (0.001 * rate));
}

void TapeWear::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate;
    numChannels = channels > 1 ? 2 : 1;
    baseDelay = baseDelayFor (sampleRate);

    size = 16;
    while (size < 4 * baseDelay + 64)
        size *= 2;
    mask = size - 1;

    for (auto& l : line)
        l.assign ((size_t) size, 0.0f);

    writePos = 0;
    wanderDb = 0.0f;
}

void TapeWear::set (float, float) noexcept {}

void TapeWear::snapToTargets() noexcept {}

void TapeWear::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    const auto numSamples = buffer.getNumSamples();

    if (channels < 1 || numSamples < 1 || size == 0)
        return;

    auto* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            line[c][(size_t) writePos] = data[c][i];
            data[c][i] = line[c][(size_t) ((writePos - baseDelay) & mask)];
        }

        writePos = (writePos + 1) & mask;
    }
}
} // namespace vk
