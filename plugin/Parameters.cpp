/*
 * Turns the table kAll into the processor's parameters and into the cached pointers through which
 * their raw values are read. Both walk the table in order, so a position in kAll identifies the
 * same parameter in each.
 */
#include "plugin/Parameters.h"

namespace vk::param
{
namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Spec& spec)
{
    const juce::ParameterID id { spec.id, 1 };

    switch (spec.kind)
    {
        case Kind::number:
            return std::make_unique<juce::AudioParameterFloat> (id, spec.name,
                                                                juce::NormalisableRange<float> (spec.range.minimum,
                                                                                                spec.range.maximum, 0.1f),
                                                                spec.defaultValue);
        case Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, spec.name,
                                                                 juce::StringArray (spec.choices, spec.numChoices),
                                                                 (int) spec.defaultValue);
        // A toggle leaves the switch for the return below, which turns a default of 0.5 or more
        // into on.
        case Kind::toggle:
            break;
    }

    return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue >= 0.5f);
}
} // namespace

const Spec* find (juce::StringRef id)
{
    for (const auto& spec : kAll)
        if (juce::String (spec.id) == id)
            return &spec;

    return nullptr;
}

RawValues::RawValues (juce::AudioProcessorValueTreeState& state)
{
    // Slot i must belong to kAll[i], since RawValues::Id indexes by table position. The state must
    // already hold the layout, as getRawParameterValue gives null for an unknown ID.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = state.getRawParameterValue (kAll[i].id);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : kAll)
        layout.add (makeParameter (spec));

    return layout;
}
} // namespace vk::param
