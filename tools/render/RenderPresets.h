#pragma once

#include "RenderOptions.h"

#include "plugin/Presets.h"

// The factory presets in the render tool: --preset NAME stands for a -p of
// every parameter at that point of the command line, so a -p after it
// overrides one; --list-presets prints them.
namespace render
{
// Adds the settings of the preset of this name (any letter case), or says
// which names there are.
inline juce::String addPresetSettings (Options& options, const juce::String& name)
{
    const auto* preset = vk::presets::find (name.toStdString());

    if (preset == nullptr)
    {
        juce::StringArray names;

        for (const auto& p : vk::presets::kAll)
            names.add (juce::String ("\"") + p.name + "\"");

        return "unknown preset \"" + name + "\"; presets: " + names.joinIntoString (", ");
    }

    for (const auto& setting : vk::presets::settingsOf (*preset))
        options.parameterSettings.emplace_back (setting.id, juce::String (setting.value));

    return {};
}

// One line per preset: its name and what it is for.
inline juce::StringArray describePresets()
{
    juce::StringArray lines;

    for (const auto& preset : vk::presets::kAll)
        lines.add (juce::String (preset.name) + "\t" + preset.purpose);

    return lines;
}
} // namespace render
