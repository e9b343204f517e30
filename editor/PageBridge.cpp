#include "editor/PageBridge.h"

#include "editor/BridgeConversions.h"
#include "editor/MakerLinks.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/OversamplerDesign.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace vk
{
PageBridge::PageBridge (FerrotoneProcessor& processor, Page pageToUse)
    : processorRef (processor), page (std::move (pageToUse))
{
}

//==============================================================================
namespace
{
enum class Conversion { asFloat, truth, nearestSpeed, nearestFormat, nearestFlux, driveLabel, referenceMatch,
                        osToken, globalSwitch, openManual, openSite };

// Every bind path the page reports, with the parameter it writes (or none for
// an action) and how its value converts. Any other path does nothing.
struct BindPath
{
    const char* bind;
    const char* parameterId;
    Conversion conversion;
};

constexpr BindPath kBindPaths[] {
    { "input.gain",     param::kInputGain,  Conversion::asFloat },
    { "output.gain",    param::kOutputGain, Conversion::asFloat },
    { "tape.crosstalk", param::kCrosstalk,  Conversion::asFloat },
    { "tape.noise",     param::kNoiseTrim,  Conversion::asFloat },
    { "tape.wear",      param::kWear,       Conversion::asFloat },
    { "tape.hiss",      param::kHiss,       Conversion::truth },
    { "tape.speed",     param::kSpeed,      Conversion::nearestSpeed },
    { "tape.format",    param::kFormat,     Conversion::nearestFormat },
    { "tape.flux",      param::kFlux,       Conversion::nearestFlux },
    { "tape.drive",     param::kDrive,      Conversion::driveLabel },
    { "vu.ref",         param::kVuRef,      Conversion::referenceMatch },
    { "os.live",        param::kOsLive,     Conversion::osToken },
    { "os.render",      param::kOsRender,   Conversion::osToken },
    { "os.global",      param::kOsGlobal,   Conversion::globalSwitch },
    { "help.manual",    nullptr,      Conversion::openManual },
    { "brand.site",     nullptr,      Conversion::openSite },
};

const BindPath* findBindPath (const juce::String& bind)
{
    for (const auto& path : kBindPaths)
        if (bind == path.bind)
            return &path;

    return nullptr;
}

float reading (const juce::var& value) { return (float) bridge::numericReading (value); }
} // namespace

void PageBridge::handlePageEvent (const juce::var& payload)
{
    if (! payload.isObject())
        return;

    const auto* path = findBindPath (payload.getProperty ("bind", {}).toString());

    if (path == nullptr)
        return;

    const auto value = payload.getProperty ("value", {});
    const auto* id = path->parameterId;

    switch (path->conversion)
    {
        case Conversion::asFloat:       setFloat (id, value); break;
        case Conversion::truth:         setBool (id, value); break;
        case Conversion::nearestSpeed:  setChoiceIdx (id, tape::speedIndex (reading (value))); break;
        case Conversion::nearestFormat: setChoiceIdx (id, tape::formatIndex (reading (value))); break;
        case Conversion::nearestFlux:   setChoiceIdx (id, tape::fluxIndex (reading (value))); break;
        case Conversion::driveLabel:    setChoiceIdx (id, tape::driveIndex (value.toString())); break;
        case Conversion::osToken:       setOsChoice (id, os::tokenToIndex (value.toString())); break;
        case Conversion::openManual:    openManual(); break;
        case Conversion::openSite:      page.openInBrowser (maker::siteUrl()); break;

        case Conversion::referenceMatch:
            if (const auto index = bridge::vuRefIndex (value))
                setChoiceIdx (id, *index);
            break;

        case Conversion::globalSwitch:
            setBool (id, value);
            if (bridge::toBool (value))
                adoptGlobalOs (true);
            break;
    }
}

// With the shared choice on, a pick is published for every instance, as
// picked: the link clamps it.
void PageBridge::setOsChoice (juce::StringRef id, int index)
{
    setChoiceIdx (id, index);

    if (rawValue (param::kOsGlobal) > 0.5f)
    {
        const auto live = param::choiceIndex (rawValue (param::kOsLive), os::kMaxLiveIndex + 1);
        const auto render = param::choiceIndex (rawValue (param::kOsRender), os::kMaxRenderIndex + 1);

        if (id == juce::StringRef (param::kOsLive))
            OsGlobalLink::publish (index, render);
        else
            OsGlobalLink::publish (live, index);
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
    const auto ref = page::vuRefLabel (param::choiceIndex (rawValue (param::kVuRef), (int) std::size (param::kVuRefChoices))).getIntValue();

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

    if (rawValue (param::kOsGlobal) < 0.5f)
        return;

    setChoiceIdx (param::kOsLive, OsRack::global().live.load());
    setChoiceIdx (param::kOsRender, OsRack::global().render.load());

    if (pageLoaded)
        syncUiFromParams();
}

void PageBridge::syncUiFromParams()
{
    shown = page::readParamValues (processorRef.parameters);
    page.evaluate (page::snapshotScript (shown));
}
} // namespace vk
