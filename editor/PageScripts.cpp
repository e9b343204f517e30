/*
 * Builds the JavaScript texts that PageBridge evaluates in the page, and reads the parameter
 * values they carry. Values travel as a ParamValues array whose positions are the leading rows of
 * kBoundControls: readParamValues fills it, and snapshotScript writes each entry as a literal in
 * the form its row's ToPage names. Scripts that call into window.VK test for it first, so they do
 * nothing on a page that has not mounted.
 */
#include "editor/PageScripts.h"

#include "dsp/OversamplerDesign.h"
#include "dsp/TapeTables.h"
#include "editor/BridgeConversions.h"

#include <cmath>

namespace vk::page
{
// Evaluated again on many ticks: each run only assigns the same handlers anew. The '__warmup__'
// bind has no row in kBoundControls, so handlePageEvent drops it.
const char* const kBridgeScript =
    "if(window.VK){window.VK.onParam=function(b,v){window.__JUCE__.backend.emitEvent('vkparam',{bind:b,value:v});};"
    "window.VK.onGesture=function(b,s){window.__JUCE__.backend.emitEvent('vkgesture',{bind:b,begin:s});};}"
    "window.open=function(){return null;};"
    "if(window.__JUCE__&&window.__JUCE__.backend)window.__JUCE__.backend.emitEvent('vkparam',{bind:'__warmup__',value:0});";

// The style element's id marks the document as done, so repeated runs add nothing.
const char* const kEmbedFixScript =
    "if(!document.getElementById('vk-embedfix')){var st=document.createElement('style');st.id='vk-embedfix';"
    "st.textContent='html,body{margin:0!important;padding:0!important;overflow:hidden!important;background:#000!important;}"
    "::-webkit-scrollbar{width:0!important;height:0!important;display:none!important;}"
    ":focus{outline:none!important;}"
    "#ft-root{position:fixed!important;left:0!important;top:0!important;width:100%!important;height:100%!important;"
    "margin:0!important;transform:none!important;border-radius:0!important;box-shadow:none!important;border:0!important;"
    "clip-path:none!important;}';(document.head||document.documentElement).appendChild(st);}";

namespace
{
// Fixed point with the given decimals, never "-0.00" or "nan".
juce::String fixed (double value, int decimals)
{
    // "nan" or "inf" in a script is an undefined name: it would throw and stop the remaining calls
    // of a snapshot.
    if (! std::isfinite (value))
        value = 0.0;

    auto text = juce::String (value, decimals);
    // With one decimal, -0.04 becomes "-0.0" and loses its sign; "-0.1" holds another digit and
    // keeps it.
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}

juce::String truth (float value) { return value >= 0.5f ? "true" : "false"; }

template <size_t N>
juce::String token (float value, const char* const (&choices)[N])
{
    return "'" + os::indexToToken (choices[param::choiceIndex (value, (int) N)]) + "'";
}

// The result is pasted into a script as a literal: tokens carry their own quotes, while reference
// labels go bare and arrive as numbers.
juce::String pageValue (ToPage form, float v)
{
    switch (form)
    {
        case ToPage::fixed:          return fixed (v, 2);
        case ToPage::truth:          return truth (v);
        case ToPage::speedIps:       return fixed (tape::kSpeedIps[param::choiceIndex (v, tape::kNumSpeeds)], 2);
        case ToPage::formatInches:   return fixed (tape::kFormatIn[param::choiceIndex (v, tape::kNumFormats)], 2);
        case ToPage::fluxNwb:        return juce::String ((int) tape::kFluxNwb[param::choiceIndex (v, tape::kNumFluxes)]);
        case ToPage::driveIndex:     return juce::String (param::choiceIndex (v, tape::kNumDrives));
        case ToPage::referenceLabel: return vuRefLabel (param::choiceIndex (v, (int) std::size (param::kVuRefChoices)));
        case ToPage::liveToken:      return token (v, param::kOsLiveChoices);
        case ToPage::renderToken:    return token (v, param::kOsRenderChoices);
        case ToPage::none:           break;
    }

    return {};
}
} // namespace

juce::String vuRefLabel (int index)
{
    return param::kVuRefChoices[juce::jlimit (0, (int) std::size (param::kVuRefChoices) - 1, index)];
}

ParamValues readParamValues (juce::AudioProcessorValueTreeState& parameters)
{
    ParamValues values {};

    // The static_assert on kBoundControls guarantees an id in each of these rows.
    for (size_t i = 0; i < values.size(); ++i)
        if (auto* raw = parameters.getRawParameterValue (kBoundControls[i].parameterId))
            values[i] = raw->load();

    return values;
}

int snapshotSlot (juce::StringRef parameterId) noexcept
{
    // Stops before the action rows, whose id is null.
    for (size_t i = 0; i < kNumBoundParameters; ++i)
        if (parameterId == juce::StringRef (kBoundControls[i].parameterId))
            return (int) i;

    return -1;
}

const char* const kSnapshotShownBind = "__shown__";

juce::String snapshotScript (const ParamValues& values)
{
    juce::String script ("if(window.VK&&VK.setParam){");

    for (size_t i = 0; i < values.size(); ++i)
        script << "VK.setParam('" << kBoundControls[i].bind << "'," << pageValue (kBoundControls[i].toPage, values[i]) << ");";

    // The answer comes last inside the guard, so it is sent only after every setParam call has
    // returned; PageBridge keeps sending snapshots to a showing page until it arrives.
    return script + "window.__JUCE__.backend.emitEvent('vkparam',{bind:'" + kSnapshotShownBind + "',value:0});}";
}

VuReading vuReading (float inLeftDb, float inRightDb, float outLeftDb, float outRightDb, int refDb)
{
    // RMS against a sine's peak at the reference: 0 VU sits 3.0103 dB above
    // the reference level's RMS.
    const auto ref = (float) refDb;
    // The channels are averaged in dB: -20 and -22 against -18 give -21 + 18 + 3.0103, about 0 VU.
    return { (inLeftDb + inRightDb) * 0.5f - ref + 3.0103f, (outLeftDb + outRightDb) * 0.5f - ref + 3.0103f };
}

juce::String meterScript (VuReading reading)
{
    return "if(window.VK&&VK.setVU)VK.setVU(" + fixed (reading.in, 1) + "," + fixed (reading.out, 1) + ");";
}

juce::String meterScript (float inLeftDb, float inRightDb, float outLeftDb, float outRightDb, int refDb)
{
    return meterScript (vuReading (inLeftDb, inRightDb, outLeftDb, outRightDb, refDb));
}

juce::String visibilityScript (bool visible)
{
    return juce::String ("if(window.VK&&VK.setVisible)VK.setVisible(") + (visible ? "true" : "false") + ");";
}
} // namespace vk::page
