#pragma once

#include "RenderOptions.h"

namespace render
{
struct RenderResult
{
    juce::String error;         // empty on success
    int latency = 0;            // the processor's reported latency in samples
    bool latencyCompensated = false;
    juce::int64 samplesWritten = 0;
};

// Runs the input file through the processor as a host would and writes a
// 32-bit float WAV. The output file is replaced only when everything succeeded.
RenderResult renderFile (juce::AudioProcessor& processor, const Options& options);
} // namespace render
