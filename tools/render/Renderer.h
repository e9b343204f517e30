#pragma once

#include "OutputFile.h"
#include "RenderOptions.h"

#include "plugin/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace render
{
struct RenderResult
{
    juce::String error;         // empty on success
    int latency = 0;            // the processor's reported latency in samples
    bool latencyCompensated = false;
    juce::int64 samplesWritten = 0;
};

// Input frames processed so far, of all of them.
using ProgressCallback = std::function<void (juce::int64 done, juce::int64 total)>;

// Sets a fresh processor up as every render of a run starts: the loaded
// state (empty for none), then the -p settings.
juce::String applySettings (FerrotoneProcessor& processor, const Options& options, const juce::MemoryBlock& state);

// The file --save-state writes, made before anything renders so that one
// that cannot be written stops the run before it starts. A state file that
// is one of `inUse` (the run's inputs and outputs) is refused.
std::unique_ptr<OutputFile> createStateOutput (const juce::File& file, const std::vector<juce::File>& inUse,
                                               juce::String& error);

// One file from start to end, as a single render and every job of a batch
// run it: a processor of its own with the run's settings, the input through
// it as a host renders, a 32-bit float WAV written to `target` (replaced only
// when everything succeeded). With `stateOutput` the processor's state after
// the render is written into it; the caller commits it.
RenderResult renderFile (const Options& options, const juce::MemoryBlock& state, const juce::File& input,
                         const juce::File& target, OutputFile* stateOutput, const ProgressCallback& progress);
} // namespace render
