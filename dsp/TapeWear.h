#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vk
{
// Wow and flutter at the host rate: a modulated delay line around a base
// delay, plus the slow drift that the response turns into treble wander.
class TapeWear
{
public:
    void prepare (double newSampleRate, int channels);
    void set (float wear, float ips) noexcept;
    void snapToTargets() noexcept;

    // Processes the first min(buffer channels, numChannels) channels in place.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getBaseDelay() const noexcept { return baseDelay; }
    float getWanderDb() const noexcept { return wanderDb; }
    int getNumChannels() const noexcept { return numChannels; }

    static int baseDelayFor (double sampleRate) noexcept;

private:
    std::vector<float> line[2];
    int size = 0;
    int mask = 0;
    int writePos = 0;
    int baseDelay = 48;
    double sampleRate = 48000.0;
    int numChannels = 2;
    float wanderDb = 0.0f;
};
} // namespace vk
