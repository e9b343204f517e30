#include "editor/PageBridge.h"

#include "editor/BridgeConversions.h"
#include "editor/MakerLinks.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/Oversampling.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace vk
{
PageBridge::PageBridge (FerrotoneProcessor& processor, Page pageToUse)
    : processorRef (processor), page (std::move (pageToUse))
{
}

//==============================================================================
void PageBridge::handlePageEvent (const juce::var& payload)
{
    if (! payload.isObject())
        return;

    const auto bind = payload.getProperty ("bind", {}).toString();
    const auto value = payload.getProperty ("value", {});

    if      (bind == "input.gain")     setFloat ("inputGain", value);
    else if (bind == "output.gain")    setFloat ("outputGain", value);
    else if (bind == "tape.crosstalk") setFloat ("crosstalk", value);
    else if (bind == "tape.noise")     setFloat ("noiseTrim", value);
    else if (bind == "tape.wear")      setFloat ("wear", value);
    else if (bind == "tape.hiss")      setBool ("hiss", value);
    else if (bind == "tape.speed")     setChoiceIdx ("speed",  tape::speedIndex ((float) bridge::numericReading (value)));
    else if (bind == "tape.format")    setChoiceIdx ("format", tape::formatIndex ((float) bridge::numericReading (value)));
    else if (bind == "tape.flux")      setChoiceIdx ("flux",   tape::fluxIndex ((float) bridge::numericReading (value)));
    else if (bind == "tape.drive")     setChoiceIdx ("drive",  tape::driveIndex (value.toString()));
    else if (bind == "os.live" || bind == "os.render") handleOsChoice (bind, value);
    else if (bind == "help.manual")    openManual();
    else if (bind == "brand.site")     page.openInBrowser (maker::siteUrl());
    else if (bind == "vu.ref")
    {
        if (const auto index = bridge::vuRefIndex (value))
            setChoiceIdx ("vuRef", *index);
    }
    else if (bind == "os.global")
    {
        setBool ("osGlobal", value);

        if (bridge::toBool (value))
            adoptGlobalOs (true);
    }
}

void PageBridge::handleOsChoice (const juce::String& bind, const juce::var& value)
{
    const auto isLive = bind == "os.live";
    const auto index = os::tokenToIndex (value.toString());
    setChoiceIdx (isLive ? "osLive" : "osRender", index);

    if (rawValue ("osGlobal") > 0.5f)
    {
        OsGlobalLink::instance();

        if (isLive)
            OsGlobalLink::publish (index, page::choiceIndex (rawValue ("osRender"), os::kMaxRenderIndex + 1));
        else
            OsGlobalLink::publish (page::choiceIndex (rawValue ("osLive"), os::kMaxLiveIndex + 1), index);
    }
}

void PageBridge::openManual()
{
    for (const auto& manual : maker::manualCandidates())
    {
        if (manual.existsAsFile())
        {
            page.openDocument (manual);
            return;
        }
    }

    page.openInBrowser (maker::siteUrl());
}

//==============================================================================
void PageBridge::setFloat (juce::StringRef id, const juce::var& value)
{
    auto* parameter = processorRef.parameters.getParameter (id);
    const auto reading = (float) bridge::numericReading (value);

    // A reading that is not a number has no place in the range; the value
    // in force stays.
    if (parameter == nullptr || std::isnan (reading))
        return;

    writeNormalised (*parameter, parameter->convertTo0to1 (reading));
}

void PageBridge::setBool (juce::StringRef id, const juce::var& value)
{
    if (auto* parameter = dynamic_cast<juce::AudioParameterBool*> (processorRef.parameters.getParameter (id)))
        writeNormalised (*parameter, bridge::toBool (value) ? 1.0f : 0.0f);
}

void PageBridge::setChoiceIdx (juce::StringRef id, int index)
{
    if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processorRef.parameters.getParameter (id)))
    {
        const auto clamped = std::max (0, std::min (index, parameter->choices.size() - 1));
        writeNormalised (*parameter, parameter->convertTo0to1 ((float) clamped));
    }
}

void PageBridge::writeNormalised (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost (normalised);

    // The page already shows what it reported: no snapshot echoes it back.
    const auto& id = parameter.getParameterID();
    if (const auto slot = page::snapshotSlot (id); slot >= 0)
        shown[(size_t) slot] = rawValue (id);
}

float PageBridge::rawValue (juce::StringRef id) const
{
    const auto* raw = processorRef.parameters.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

//==============================================================================
void PageBridge::timerCallback()
{
    const auto t = ticks;

    if (! pageLoaded)
    {
        if (t >= kNavigationTick)
        {
            pageLoaded = true;
            page.navigate();
        }
    }
    else
    {
        sendMeters();
        adoptGlobalOs (false);

        if (t <= kLastScriptTick)
        {
            page.evaluate (page::kBridgeScript);
            page.evaluate (page::kEmbedFixScript);
        }

        if (t <= kLastSnapshotTick)
            syncUiFromParams();
        else
            followHost();
    }

    ticks = t + 1;
}

void PageBridge::sendMeters()
{
    const auto& in = processorRef.getInputMeter();
    const auto& out = processorRef.getOutputMeter();
    const auto ref = page::vuRefLabel (page::choiceIndex (rawValue ("vuRef"), page::kNumVuRefs)).getIntValue();

    page.evaluate (page::meterScript (in.getLevelDb (0), in.getLevelDb (1), out.getLevelDb (0), out.getLevelDb (1), ref));
}

// Changes that did not come from the page (host automation, a preset or a
// state load, undo) reach it with the next tick's snapshot.
void PageBridge::followHost()
{
    if (page::readParamValues (processorRef.parameters) != shown)
        syncUiFromParams();
}

void PageBridge::adoptGlobalOs (bool force)
{
    auto& link = OsGlobalLink::instance();
    const auto count = link.changeCount.load();

    if (! force && count == lastOsChangeCount)
        return;

    lastOsChangeCount = count;

    if (rawValue ("osGlobal") < 0.5f)
        return;

    setChoiceIdx ("osLive", OsRack::global().live.load());
    setChoiceIdx ("osRender", OsRack::global().render.load());

    if (pageLoaded)
        syncUiFromParams();
}

void PageBridge::syncUiFromParams()
{
    shown = page::readParamValues (processorRef.parameters);
    page.evaluate (page::snapshotScript (shown));
}
} // namespace vk
