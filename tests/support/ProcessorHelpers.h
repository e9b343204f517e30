#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "support/Buffers.h"

#include <vector>

namespace test
{
// Sets a parameter by ID to a raw value, as a host or the editor would.
void setRaw (FerrotoneProcessor& processor, const char* id, float rawValue);

float getRaw (FerrotoneProcessor& processor, const char* id);

// Mono or stereo on both sides; false when the processor refuses it.
bool setLayout (juce::AudioProcessor& processor, int numChannels);

// Parameters that make the signal path as plain as it gets: no hiss, no
// crosstalk, no wear, no drive.
void makeQuiet (FerrotoneProcessor& processor);

// Processes `input` (channels × samples) in blocks of the given sizes, cycling
// through them, and returns the output.
juce::AudioBuffer<float> processInBlocks (FerrotoneProcessor& processor,
                                          const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& blockSizes);

// The guard's recovery ends with the processor's reset(), which the processor
// leaves to the base class; counting it tells a test when the guard tripped.
class ObservedProcessor : public FerrotoneProcessor
{
public:
    void reset() override { ++guardTrips; }

    int guardTrips = 0;
};
} // namespace test
