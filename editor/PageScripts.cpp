#include "editor/PageScripts.h"

#include "dsp/TapeTables.h"
#include "editor/BridgeConversions.h"
#include "plugin/OversamplerDesign.h"

#include <cmath>

namespace vk::page
{
const char* const kBridgeScript =
    "if(window.VK){window.VK.onParam=function(b,v){window.__JUCE__.backend.emitEvent('vkparam',{bind:b,value:v});};}"
    "window.open=function(){return null;};"
    "if(window.__JUCE__&&window.__JUCE__.backend)window.__JUCE__.backend.emitEvent('vkparam',{bind:'__warmup__',value:0});";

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
    if (! std::isfinite (value))
        value = 0.0;

    auto text = juce::String (value, decimals);
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}

juce::String truth (float value) { return value >= 0.5f ? "true" : "false"; }

juce::String call (const char* bind, const juce::String& value)
{
    return juce::String ("VK.setParam('") + bind + "'," + value + ");";
}

template <size_t N>
juce::String tokenCall (const char* bind, float value, const char* const (&choices)[N])
{
    const auto token = os::indexToToken (choices[param::choiceIndex (value, (int) N)]);
    return juce::String ("VK.setParam('") + bind + "','" + token + "');";
}
} // namespace

juce::String vuRefLabel (int index)
{
    return param::kVuRefChoices[juce::jlimit (0, (int) std::size (param::kVuRefChoices) - 1, index)];
}

ParamValues readParamValues (juce::AudioProcessorValueTreeState& parameters)
{
    ParamValues values {};

    for (size_t i = 0; i < kSnapshotOrder.size(); ++i)
        if (auto* raw = parameters.getRawParameterValue (kSnapshotOrder[i]))
            values[i] = raw->load();

    return values;
}

int snapshotSlot (juce::StringRef parameterId) noexcept
{
    for (size_t i = 0; i < kSnapshotOrder.size(); ++i)
        if (parameterId == juce::StringRef (kSnapshotOrder[i]))
            return (int) i;

    return -1;
}

juce::String snapshotScript (const ParamValues& v)
{
    return juce::String ("if(window.VK&&VK.setParam){")
         + call ("input.gain", fixed (v[0], 2))
         + call ("output.gain", fixed (v[1], 2))
         + call ("tape.crosstalk", fixed (v[2], 2))
         + call ("tape.noise", fixed (v[3], 2))
         + call ("tape.wear", fixed (v[4], 2))
         + call ("tape.hiss", truth (v[5]))
         + call ("tape.speed", fixed (tape::kSpeedIps[param::choiceIndex (v[6], tape::kNumSpeeds)], 2))
         + call ("tape.format", fixed (tape::kFormatIn[param::choiceIndex (v[7], tape::kNumFormats)], 2))
         + call ("tape.flux", juce::String ((int) tape::kFluxNwb[param::choiceIndex (v[8], tape::kNumFluxes)]))
         + call ("tape.drive", juce::String (param::choiceIndex (v[9], tape::kNumDrives)))
         + call ("vu.ref", vuRefLabel (param::choiceIndex (v[10], (int) std::size (param::kVuRefChoices))))
         + tokenCall ("os.live", v[11], param::kOsLiveChoices)
         + tokenCall ("os.render", v[12], param::kOsRenderChoices)
         + call ("os.global", truth (v[13]))
         + "}";
}

juce::String meterScript (float inLeftDb, float inRightDb, float outLeftDb, float outRightDb, int refDb)
{
    // RMS against a sine's peak at the reference: 0 VU sits 3.0103 dB above
    // the reference level's RMS.
    const auto ref = (float) refDb;
    const auto in  = (inLeftDb + inRightDb) * 0.5f - ref + 3.0103f;
    const auto out = (outLeftDb + outRightDb) * 0.5f - ref + 3.0103f;

    return "if(window.VK&&VK.setVU)VK.setVU(" + fixed (in, 1) + "," + fixed (out, 1) + ");";
}
} // namespace vk::page
