/*
 * Compares audio buffers byte for byte and generates sine test signals.
 */
#include "support/Buffers.h"

#include <cstring>

namespace test
{
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The loop below uses a's channel count and length to read both buffers, so a mismatch must
    // return first.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    // Each channel leads the previous one by 0.5 radians, so swapped or duplicated channels show
    // up: at sample 0, channel 0 is 0 and channel 1 about 0.479 times the amplitude.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate
                                                                  + 0.5 * c));

    return buffer;
}
} // namespace test
