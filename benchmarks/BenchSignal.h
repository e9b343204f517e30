#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace bench
{
// The signal every row processes: two tones, a slow sweep and seeded noise at
// a moderate level, a little different in each channel.
inline juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (7);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto value = 0.25 * std::sin (twoPi * 110.0 * t + 0.7 * c)
                             + 0.12 * std::sin (twoPi * 1500.0 * t)
                             + 0.08 * std::sin (twoPi * (200.0 * t + 400.0 * t * t / 10.0))
                             + 0.02 * (random.nextFloat() * 2.0f - 1.0f);
            samples[i] = (float) value;
        }
    }

    return buffer;
}
} // namespace bench
