#pragma once

#include "plugin/PluginProcessor.h"

namespace render
{
// A state file the plug-in wrote (or a host saved: the same bytes), read and
// checked as the processor's restore checks it, and naming at least one of
// the processor's parameters. Values out of range pass: the restore clamps
// them. Otherwise `error` names the file and what is wrong with it.
struct StateFile
{
    juce::MemoryBlock data;
    juce::String error;
};

StateFile readStateFile (const juce::File& file, const FerrotoneProcessor& processor);
} // namespace render
