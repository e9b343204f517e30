#pragma once

#include "AutomationFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

namespace render
{
struct Options
{
    std::vector<juce::File> inputs;     // one file, or a batch's files and folders
    juce::File output;                  // one render's OUT
    juce::File outputFolder;            // -o: a batch's folder
    std::vector<std::pair<juce::String, juce::String>> parameterSettings; // ID, value text
    int blockSize = 512;
    int jobs = 0;                       // 0: one per core
    bool realtime = false;
    bool keepLatency = false;
    bool quiet = false;
    bool overwrite = false;
    bool skipExisting = false;          // batch: an output that exists and is whole counts as done
    bool showVersion = false;
    bool listParameters = false;
    bool showHelp = false;
    bool listPresets = false;
    juce::File loadState, saveState;
    std::optional<juce::int64> automationSeed; // --random-automation
    juce::File automationFile;                 // --automation
    std::vector<AutomationChange> automationChanges; // read from it before the first render

    bool isBatch() const { return outputFolder != juce::File(); }
};

struct ParseResult
{
    std::optional<Options> options;
    juce::String error;
};

ParseResult parseArguments (const juce::StringArray& args);

juce::String usage();

// Turns "ID=VALUE" text into the parameter's raw value, or explains what is wrong.
struct ParameterValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    float rawValue = 0.0f;
    juce::String error;
};

ParameterValue resolveParameterValue (juce::AudioProcessor& processor, const juce::String& id, const juce::String& valueText);

// One line per parameter: ID, name, range or choices, default.
juce::StringArray describeParameters (juce::AudioProcessor& processor);
} // namespace render
