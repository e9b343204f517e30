#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vk
{
// The same mono (one channel) or stereo set on the main input and output: the
// layouts the processor accepts.
inline juce::AudioProcessor::BusesLayout matchingLayout (int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}
} // namespace vk
