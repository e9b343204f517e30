#include "dsp/Ferrotone.h"

namespace vk
{
void Ferrotone::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = newNumChannels;
}

void Ferrotone::setTarget (const Settings&) noexcept {}

void Ferrotone::snapToTargets() noexcept {}

void Ferrotone::process (const juce::dsp::AudioBlock<float>&) noexcept {}
} // namespace vk
