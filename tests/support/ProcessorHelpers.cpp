/*
 * Drives a processor from tests the way a host does: sets and reads parameters by ID, chooses its
 * bus layout and streams a buffer through it in blocks.
 */
#include "support/ProcessorHelpers.h"

#include "plugin/BusLayout.h"

namespace test
{
void setRaw (FerrotoneProcessor& processor, const char* id, float rawValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    // Hosts speak in values normalised to 0..1, so the raw value is converted first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

float getRaw (FerrotoneProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

bool setLayout (juce::AudioProcessor& processor, int numChannels)
{
    return processor.setBusesLayout (vk::matchingLayout (numChannels));
}

void makeQuiet (FerrotoneProcessor& processor)
{
    for (const auto* id : { vk::param::kHiss, vk::param::kCrosstalk, vk::param::kWear, vk::param::kDrive })
        setRaw (processor, id, 0.0f);
}

juce::AudioBuffer<float> processInBlocks (FerrotoneProcessor& processor,
                                          const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < output.getNumSamples();)
    {
        // Sizes of 300 and 100 split 1000 samples into 300, 100, 300, 100, 200: the last block
        // takes what is left.
        const auto n = std::min (blockSizes[next++ % blockSizes.size()], output.getNumSamples() - start);
        // The block points into output's own samples, so processBlock writes its result in place.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        start += n;
    }

    return output;
}
} // namespace test
