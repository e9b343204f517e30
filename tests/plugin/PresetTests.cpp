/*
 * Checks the factory presets as data, as host programs and through saved state. The data checks
 * come from walking the preset table beside the parameter table, index by index. The round trips
 * first push every parameter off the preset's value, then load the preset or its state and compare
 * exactly, so a setting that was skipped cannot pass by already being right.
 */
#include <gtest/gtest.h>

#include "plugin/Presets.h"
#include "support/ProcessorHelpers.h"

#include <cmath>
#include <set>

namespace
{
using vk::presets::Preset;

void expectPresetValues (FerrotoneProcessor& processor, const Preset& preset, const char* how)
{
    for (const auto& [id, value] : vk::presets::settingsOf (preset))
        EXPECT_EQ (test::getRaw (processor, id), value) << preset.name << ", " << how << ": " << id;
}

// Every parameter at a value the preset does not have, so that a parameter
// the preset failed to set would show.
void moveAwayFrom (FerrotoneProcessor& processor, const Preset& preset)
{
    for (const auto& [id, value] : vk::presets::settingsOf (preset))
    {
        // The id must be in the parameter table, since the result of find is dereferenced
        // unchecked.
        const auto& spec = *vk::param::find (id);
        // The value is captured as a new variable because C++17 lambdas cannot capture a
        // structured binding by name.
        const auto away = [&, v = value]
        {
            switch (spec.kind)
            {
                // One step up, or one step down where up would leave the range: a maximum of 100
                // gives 99.9.
                case vk::param::Kind::number: return v + 0.1f <= spec.range.maximum ? v + 0.1f : v - 0.1f;
                // The next choice, wrapping at the end: index 3 of 4 becomes 0.
                case vk::param::Kind::choice: return (float) (((int) v + 1) % spec.numChoices);
                case vk::param::Kind::toggle: break;
            }

            // Reached only for toggles, where it swaps 0 and 1.
            return 1.0f - v;
        }();

        test::setRaw (processor, id, away);
    }
}
} // namespace

// A preset names every parameter, in the parameter set's order, with a value
// the parameter holds as it is: in its range and on its step.
TEST (FactoryPresets, SetEveryParameterToAValueItHolds)
{
    EXPECT_GE (vk::presets::kCount, 8);
    EXPECT_LE (vk::presets::kCount, 12);
    std::set<juce::String> names;

    for (const auto& preset : vk::presets::kAll)
    {
        SCOPED_TRACE (preset.name);
        // Names are compared in lower case because lookup by name ignores case, so two names
        // differing only in case would be ambiguous.
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase()).second) << "a second preset of this name";
        EXPECT_GT (std::strlen (preset.purpose), 20u);

        const auto settings = vk::presets::settingsOf (preset);

        for (int i = 0; i < vk::param::kCount; ++i)
        {
            const auto& spec = vk::param::kAll[i];
            const auto value = settings[(size_t) i].value;
            // Settings and parameters are paired by index here and in the defaults test, so the
            // order has to match, not just the set of ids.
            EXPECT_STREQ (settings[(size_t) i].id, spec.id);

            if (spec.kind == vk::param::Kind::number)
            {
                EXPECT_GE (value, spec.range.minimum) << spec.id;
                EXPECT_LE (value, spec.range.maximum) << spec.id;
                // Ten times a value on the 0.1 step is a whole number: 3.2 gives 32 after float
                // rounding, while 3.25 gives 32.5 and fails.
                EXPECT_EQ (value * 10.0f, std::round (value * 10.0f)) << spec.id;
            }
            else
            {
                EXPECT_EQ (value, std::floor (value)) << spec.id;
                EXPECT_GE (value, 0.0f) << spec.id;
                // The bound is exclusive: four choices allow 0 to 3, and a toggle allows 0 and 1.
                EXPECT_LT (value, spec.kind == vk::param::Kind::choice ? (float) spec.numChoices : 2.0f) << spec.id;
            }
        }
    }
}

// A fresh instance is at the first preset, so a host that shows the current
// program shows it by its right name.
TEST (FactoryPresets, TheFirstIsTheDefaults)
{
    const auto settings = vk::presets::settingsOf (vk::presets::kAll[0]);

    for (int i = 0; i < vk::param::kCount; ++i)
        EXPECT_EQ (settings[(size_t) i].value, vk::param::kAll[i].defaultValue) << vk::param::kAll[i].id;

    FerrotoneProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (FactoryPresets, EachRestoresExactlyAsAProgramAndFromTheStateItLeaves)
{
    for (int index = 0; index < vk::presets::kCount; ++index)
    {
        const auto& preset = vk::presets::kAll[index];
        FerrotoneProcessor processor;
        moveAwayFrom (processor, preset);
        processor.setCurrentProgram (index);

        EXPECT_EQ (processor.getCurrentProgram(), index);
        expectPresetValues (processor, preset, "as a program");

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // A second processor, also moved away from the preset, so that matching values can only
        // have come from the saved state.
        FerrotoneProcessor restored;
        moveAwayFrom (restored, preset);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        expectPresetValues (restored, preset, "restored from its state");
    }
}

TEST (FactoryPresets, AreTheProgramsHostsList)
{
    FerrotoneProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), vk::presets::kCount);

    for (int index = 0; index < vk::presets::kCount; ++index)
        EXPECT_EQ (processor.getProgramName (index), vk::presets::kAll[index].name);

    EXPECT_TRUE (processor.getProgramName (-1).isEmpty());
    EXPECT_TRUE (processor.getProgramName (vk::presets::kCount).isEmpty());

    // A program number out of range and a new name change nothing.
    processor.setCurrentProgram (3);
    processor.changeProgramName (3, "Mine");
    // Changed after the program was chosen, so that an out-of-range call that loaded a preset over
    // it would show.
    test::setRaw (processor, vk::param::kWear, 12.3f);

    // Valid numbers run from 0 to kCount − 1, so −1 and kCount are the nearest invalid ones on
    // either side.
    for (const auto outOfRange : { -1, vk::presets::kCount, 1000 })
        processor.setCurrentProgram (outOfRange);

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.getProgramName (3), vk::presets::kAll[3].name);
    EXPECT_EQ (test::getRaw (processor, vk::param::kWear), 12.3f);
}

TEST (FactoryPresets, AreFoundByNameInAnyLetterCase)
{
    // Compares addresses: find returns a pointer to the table's own entry, not to a copy.
    EXPECT_EQ (vk::presets::find ("warm MIX bus"), &vk::presets::kAll[2]);
    EXPECT_EQ (vk::presets::find ("Studio Default"), &vk::presets::kAll[0]);
    // The beginning of a name is not enough; the whole name has to match.
    EXPECT_EQ (vk::presets::find ("Warm Mix"), nullptr);
    EXPECT_EQ (vk::presets::find (""), nullptr);
}
