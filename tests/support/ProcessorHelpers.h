#pragma once

#include "plugin/PluginProcessor.h"

#include <vector>

namespace test
{
// Sets a parameter by ID to a raw value, as a host or the editor would.
inline void setRaw (FerrotoneProcessor& processor, const char* id, float rawValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

inline float getRaw (FerrotoneProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void setLayout (FerrotoneProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
}

// Parameters that make the signal path as plain as it gets: no hiss, no
// crosstalk, no wear, no drive.
inline void makeQuiet (FerrotoneProcessor& processor)
{
    setRaw (processor, "hiss", 0.0f);
    setRaw (processor, "crosstalk", 0.0f);
    setRaw (processor, "wear", 0.0f);
    setRaw (processor, "drive", 0.0f);
}

inline std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* data = buffer.getReadPointer (channel);
    return { data, data + buffer.getNumSamples() };
}

// Processes `input` (channels × samples) in blocks of the given sizes, cycling
// through them, and returns the output.
inline juce::AudioBuffer<float> processInBlocks (FerrotoneProcessor& processor,
                                                 const juce::AudioBuffer<float>& input,
                                                 const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < output.getNumSamples();)
    {
        const auto n = std::min (blockSizes[next++ % blockSizes.size()], output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        start += n;
    }

    return output;
}

inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate
                                                                  + 0.5 * c));

    return buffer;
}
} // namespace test
