#include "editor/PageBridge.h"

#include "dsp/OversamplerDesign.h"
#include "editor/BridgeConversions.h"
#include "editor/MakerLinks.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vk
{
PageBridge::PageBridge (FerrotoneProcessor& processor, Page pageToUse)
    : processorRef (processor), page (std::move (pageToUse))
{
}

PageBridge::~PageBridge()
{
    endOpenGestures();
}

//==============================================================================
namespace
{
float reading (const juce::var& value) { return (float) bridge::numericReading (value); }
} // namespace

void PageBridge::handlePageEvent (const juce::var& payload)
{
    if (! payload.isObject())
        return;

    const auto bind = payload.getProperty ("bind", {}).toString();

    if (bind == page::kSnapshotShownBind)
    {
        pageShowsValues = true;
        return;
    }

    const auto* control = page::findBoundControl (bind);

    if (control == nullptr)
        return;

    const auto value = payload.getProperty ("value", {});
    const auto* id = control->parameterId;
    const juce::ScopedValueSetter<bool> fromPage (applyingPageReport, true);

    using page::FromPage;

    switch (control->fromPage)
    {
        case FromPage::asFloat:        setFloat (id, value); break;
        case FromPage::truth:          setBool (id, value); break;
        case FromPage::nearestSpeed:   setChoiceIdx (id, tape::speedIndex (reading (value))); break;
        case FromPage::nearestFormat:  setChoiceIdx (id, tape::formatIndex (reading (value))); break;
        case FromPage::nearestFlux:    setChoiceIdx (id, tape::fluxIndex (reading (value))); break;
        case FromPage::driveLabel:     setChoiceIdx (id, tape::driveIndex (value.toString())); break;
        case FromPage::osToken:        setOsChoice (id, os::tokenToIndex (value.toString())); break;
        case FromPage::openManual:     openManual(); break;
        case FromPage::openSite:       page.openInBrowser (maker::siteUrl()); break;

        case FromPage::referenceMatch:
            if (const auto index = bridge::vuRefIndex (value))
                setChoiceIdx (id, *index);
            break;

        case FromPage::globalSwitch:
            setBool (id, value);
            if (bridge::toBool (value))
                adoptGlobalOs (true);
            break;
    }
}

void PageBridge::handleGestureEvent (const juce::var& payload)
{
    if (! payload.isObject())
        return;

    const auto* control = page::findBoundControl (payload.getProperty ("bind", {}).toString());

    if (control == nullptr || control->parameterId == nullptr)
        return;

    const auto slot = (size_t) (control - std::begin (page::kBoundControls));

    if (bridge::toBool (payload.getProperty ("begin", {})))
        beginGesture (slot);
    else
        endGesture (slot);
}

// A begin repeated or an end with no begin (a page loaded again mid-drag)
// changes nothing: the host sees each gesture once, begun and ended.
void PageBridge::beginGesture (size_t slot)
{
    if (std::exchange (gestureOpen[slot], true))
        return;

    if (auto* parameter = processorRef.parameters.getParameter (page::kBoundControls[slot].parameterId))
        parameter->beginChangeGesture();
}

void PageBridge::endGesture (size_t slot)
{
    if (! std::exchange (gestureOpen[slot], false))
        return;

    if (auto* parameter = processorRef.parameters.getParameter (page::kBoundControls[slot].parameterId))
        parameter->endChangeGesture();
}

void PageBridge::endOpenGestures()
{
    for (size_t slot = 0; slot < gestureOpen.size(); ++slot)
        endGesture (slot);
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
    const auto& id = parameter.getParameterID();
    const auto slot = page::snapshotSlot (id);

    if (applyingPageReport && slot >= 0 && isEchoOfARecentSnapshot (parameter, normalised, slot))
    {
        shown[(size_t) slot] = std::numeric_limits<float>::quiet_NaN();   // the page shows the echo: correct it
        return;
    }

    parameter.setValueNotifyingHost (normalised);

    // The page already shows what it reported: no snapshot echoes it back.
    if (slot >= 0)
        shown[(size_t) slot] = rawValue (id);
}

// The page reports a pushed speed or format back to the native side, and the
// report arrives a round trip later. When the parameter has been changed
// since (by the host, or by the user on the page while the snapshot was on
// its way), a report that repeats a value of a recent snapshot is that echo
// and must not undo the newer change; the next snapshot shows the page the
// value that stands.
bool PageBridge::isEchoOfARecentSnapshot (const juce::RangedAudioParameter& parameter, float normalised, int slot) const
{
    if (std::abs (parameter.getValue() - normalised) < 1.0e-6f)
        return false;   // changes nothing either way

    for (const auto& pushed : recentlyPushed[(size_t) slot])
        if (pushed.tick > 0 && ticks - pushed.tick <= kEchoTicks
            && std::abs (parameter.convertTo0to1 (pushed.value) - normalised) < 1.0e-6f)
            return true;

    return false;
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
            endOpenGestures();
            page.navigate();
        }
    }
    else
    {
        followVisibility (t);

        if (pageShowing)
            sendMeters (t);

        adoptGlobalOs (false);

        // A page that mounts later than the opening windows (a busy machine,
        // several pages loading in one web process) still gets its scripts
        // and values: both go on until the page has shown a snapshot.
        const auto stillMounting = pageShowing && ! pageShowsValues;

        if (t <= kLastScriptTick || stillMounting)
        {
            page.evaluate (page::kBridgeScript);
            page.evaluate (page::kEmbedFixScript);
        }

        if (pageShowing)
        {
            if (t <= kLastSnapshotTick || stillMounting)
                syncUiFromParams();
            else
                followHost();
        }
    }

    ticks = t + 1;
}

// A page nobody can see gets neither meters nor snapshots; when it shows
// again, this same tick brings it up to date. While the opening windows run
// the page may not have mounted yet, so a hidden state is repeated there.
void PageBridge::followVisibility (int t)
{
    const auto showing = page.isShowing == nullptr || page.isShowing();

    if (showing != pageShowing || (! showing && t <= kLastScriptTick))
        page.evaluate (page::visibilityScript (showing));

    // Nobody drags on a page nobody sees.
    if (! showing)
        endOpenGestures();

    pageShowing = showing;
}

void PageBridge::sendMeters (int t)
{
    const auto& in = processorRef.getInputMeter();
    const auto& out = processorRef.getOutputMeter();
    const auto ref = page::vuRefLabel (param::choiceIndex (rawValue (param::kVuRef), (int) std::size (param::kVuRefChoices))).getIntValue();
    const auto reading = page::vuReading (in.getLevelDb (0), in.getLevelDb (1), out.getLevelDb (0), out.getLevelDb (1), ref);

    // The page keeps the needles' last targets: past the opening windows (in
    // which the page may not have mounted yet) a reading it already has is
    // not sent again, nor one that only flickers in its last decimal (a steady
    // level on a rounding edge reads 0.0 and -0.1 in turn). Once a second the
    // last reading goes again as it was, for a page that mounted late.
    const auto moved = [] (float now, float sent) { return ! (std::abs (now - sent) < kMeterStep); };

    if (t <= kLastScriptTick || moved (reading.in, lastMeter.in) || moved (reading.out, lastMeter.out))
        lastMeter = reading;
    else if (t - lastMeterTick < kMeterRefreshTicks)
        return;

    page.evaluate (page::meterScript (lastMeter));
    lastMeterTick = t;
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

    adoptChoice (param::kOsLive, OsRack::global().live.load());
    adoptChoice (param::kOsRender, OsRack::global().render.load());

    if (pageLoaded && pageShowing)
        syncUiFromParams();
}

// A choice that changes is one gesture for the host; one that stays is not
// written again.
void PageBridge::adoptChoice (juce::StringRef id, int index)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processorRef.parameters.getParameter (id));

    if (choice == nullptr || std::clamp (index, 0, choice->choices.size() - 1) == choice->getIndex())
        return;

    choice->beginChangeGesture();
    setChoiceIdx (id, index);
    choice->endChangeGesture();
}

void PageBridge::syncUiFromParams()
{
    shown = page::readParamValues (processorRef.parameters);

    for (size_t i = 0; i < shown.size(); ++i)
    {
        auto& recent = recentlyPushed[i];

        if (! juce::exactlyEqual (recent[0].value, shown[i]) || recent[0].tick == 0)
            recent[1] = recent[0];

        recent[0] = { shown[i], std::max (1, ticks) };
    }

    page.evaluate (page::snapshotScript (shown));
}
} // namespace vk
