#include "plugin/Presets.h"

namespace vk::presets
{
const Preset* find (juce::StringRef name)
{
    for (const auto& preset : kAll)
        if (juce::String (preset.name).equalsIgnoreCase (name))
            return &preset;

    return nullptr;
}
} // namespace vk::presets
