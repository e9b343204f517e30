#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace vk
{
// The tape model at the oversampled rate: saturation, frequency response and
// crosstalk over one work block.
class Ferrotone
{
public:
    struct Settings
    {
        int speedIdx = 2;
        int fluxIdx = 1;
        float crosstalkAmount = 70.0f;
        float wanderDb = 0.0f;
    };

    void prepare (double newSampleRate, int newNumChannels);
    void setTarget (const Settings& settings) noexcept;
    void snapToTargets() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    double sampleRate = 48000.0;
    int numChannels = 2;
};
} // namespace vk
