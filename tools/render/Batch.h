#pragma once

#include "RenderOptions.h"

namespace render
{
// Renders every input of a batch (-o DIR) into the output folder as
// DIR/NAME.wav, several files at once, each exactly as a single render of it
// would be; shows the progress on the standard error unless --quiet and ends
// with a summary. Returns the exit status: 0 when every file rendered.
int runBatch (const Options& options, const juce::MemoryBlock& state);

// The cores this process may run on.
int availableCores();
} // namespace render
