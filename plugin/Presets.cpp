/*
 * Looks factory presets up by name, and stops the build when the settings of a preset no longer
 * match the plug-in's parameter set in number or order.
 */
#include "plugin/Presets.h"

#include "plugin/Parameters.h"

#include <algorithm>
#include <cctype>

namespace vk::presets
{
namespace
{
constexpr bool settingsFollowTheParameterSet()
{
    // One preset is enough, since settingsOf lists the same IDs for each.
    const auto settings = settingsOf (kAll[0]);

    for (int i = 0; i < param::kCount; ++i)
        if (std::string_view (settings[(size_t) i].id) != param::kAll[i].id)
            return false;

    return true;
}

static_assert (kNumSettings == param::kCount);
static_assert (settingsFollowTheParameterSet());

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (unsigned char x, unsigned char y)
    {
        // std::tolower is undefined for negative characters, hence the unsigned parameters.
        return std::tolower (x) == std::tolower (y);
    });
}
} // namespace

const Preset* find (std::string_view name)
{
    for (const auto& preset : kAll)
        if (equalsIgnoringCase (preset.name, name))
            return &preset;

    return nullptr;
}
} // namespace vk::presets
