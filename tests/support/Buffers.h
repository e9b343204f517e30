#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace test
{
// The same channels and lengths, and every sample the same to the bit (NaNs
// and the sign of zero included).
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude);
} // namespace test
