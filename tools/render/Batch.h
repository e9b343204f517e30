#pragma once

#include "RenderOptions.h"

namespace render
{
// Renders every input of a batch (-o DIR) into the output folder as
// DIR/NAME.wav, several files at once, each exactly as a single render of it
// would be; shows the progress on the standard error unless --quiet and ends
// with a summary. `settings` (if not empty) is written to --save-state
// before the first file. Returns the exit status: 0 when every file rendered.
int runBatch (const Options& options, const juce::MemoryBlock& state, const juce::MemoryBlock& settings);

// The cores this process may run on.
int availableCores();
} // namespace render
