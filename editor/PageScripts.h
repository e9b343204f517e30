#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/BoundControls.h"

#include <array>

// The scripts the editor evaluates in the page, and the parameter values they
// carry.
namespace vk::page
{
    // Routes the page's control reports into the "vkparam" event and its
    // gestures into "vkgesture", stops the page from opening windows, and
    // warms the event channel up.
    extern const char* const kBridgeScript;

    // Pins the panel to the whole view on black, once per document.
    extern const char* const kEmbedFixScript;

    // "-18", "-21", "-24", "-27", "-30" by the "vuRef" index (clamped).
    juce::String vuRefLabel (int index);

    // Plain (raw) parameter values in the order of kBoundControls.
    using ParamValues = std::array<float, kNumBoundParameters>;

    ParamValues readParamValues (juce::AudioProcessorValueTreeState& parameters);

    // Position of a parameter in kBoundControls, or -1.
    int snapshotSlot (juce::StringRef parameterId) noexcept;

    // One guarded script of a VK.setParam call for every parameter. A page
    // that has mounted and shown the values answers with a "vkparam" event
    // whose bind is kSnapshotShownBind.
    juce::String snapshotScript (const ParamValues& values);
    extern const char* const kSnapshotShownBind;

    // The input and output readings in VU of the meters' left and right
    // levels in dBFS against the reference label's level.
    struct VuReading { float in, out; };
    VuReading vuReading (float inLeftDb, float inRightDb, float outLeftDb, float outRightDb, int refDb);

    // The VK.setVU call for a reading, each value with one decimal.
    juce::String meterScript (VuReading);
    juce::String meterScript (float inLeftDb, float inRightDb, float outLeftDb, float outRightDb, int refDb);

    // Tells the page whether anyone can see it, so that it stops or resumes
    // its animation.
    juce::String visibilityScript (bool visible);
} // namespace vk::page
