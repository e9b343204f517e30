/*
 * Connects the processor to its host: preset programs, saved states, preparation for playback and
 * a once-a-second poll of the oversampling link. A program change and a restored state both end in
 * the parameter set, with normalised values announced to the host. Preparation builds the
 * oversamplers first, since the reported latency and the bypass delay follow from them.
 */
#include "plugin/PluginProcessor.h"

#include "editor/WebUiEditor.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/Parameters.h"
#include "plugin/Presets.h"
#include "plugin/RestoredState.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lower bound for the prepared block size, so a host announcing blocks of 1 sample still gets
// oversamplers built for 16.
constexpr int kMinOversamplerBlock = 16;
} // namespace

//==============================================================================
FerrotoneProcessor::FerrotoneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", makeLayout())
{
    // The link is created before the timer starts, so timerCallback finds it in place at its first
    // poll.
    vk::OsGlobalLink::ensureCreated();
    startTimer (1000);
}

FerrotoneProcessor::~FerrotoneProcessor()
{
    // Stopped before the members are destroyed, so no callback arrives while the object is coming
    // apart.
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout FerrotoneProcessor::makeLayout()
{
    return vk::param::makeLayout();
}

//==============================================================================
const juce::String FerrotoneProcessor::getName() const { return "Ferrotone"; }
double FerrotoneProcessor::getTailLengthSeconds() const { return 0.0; }
bool FerrotoneProcessor::acceptsMidi() const { return false; }
bool FerrotoneProcessor::producesMidi() const { return false; }
bool FerrotoneProcessor::isMidiEffect() const { return false; }
bool FerrotoneProcessor::hasEditor() const { return true; }
int FerrotoneProcessor::getNumPrograms() { return vk::presets::kCount; }
int FerrotoneProcessor::getCurrentProgram() { return currentProgram; }

// A factory preset: every parameter is set as a host sets it, so that the
// host, its automation and the editor follow.
void FerrotoneProcessor::setCurrentProgram (int index)
{
    // The index goes straight into kAll below; with ten presets, 0 to 9 pass and anything else
    // changes nothing.
    if (! juce::isPositiveAndBelow (index, vk::presets::kCount))
        return;

    // Stored before the parameters move, so a host that asks for the program during their
    // notifications gets the new one.
    currentProgram = index;

    for (const auto& setting : vk::presets::settingsOf (vk::presets::kAll[index]))
    {
        if (auto* parameter = parameters.getParameter (setting.id))
        {
            parameter->beginChangeGesture();
            // The table holds raw values such as dB or choice indices, while the host interface
            // takes 0 to 1.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
            parameter->endChangeGesture();
        }
    }

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String FerrotoneProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, vk::presets::kCount) ? juce::String (vk::presets::kAll[index].name)
                                                                 : juce::String();
}

// The factory presets keep their names.
void FerrotoneProcessor::changeProgramName (int, const juce::String&) {}
void FerrotoneProcessor::releaseResources() {}

juce::AudioProcessorEditor* FerrotoneProcessor::createEditor()
{
    return new WebUiEditor (*this);
}

bool FerrotoneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Mono to mono and stereo to stereo pass. Mono to stereo is refused, and so is a disabled main
    // bus, whose empty set matches neither layout.
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void FerrotoneProcessor::timerCallback()
{
    vk::OsGlobalLink::poll();
}

//==============================================================================
void FerrotoneProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    // A block of 1 becomes 16 and one of 512 stays 512.
    preparedBlockSize = std::max (samplesPerBlock, kMinOversamplerBlock);

    buildOversamplers (preparedBlockSize);
    restartSignalPath();

    maxOsLatency = largestOsLatency();
    // Uses the largest oversampler latency rather than the selected one's: with 60 samples there
    // and a base delay of 20, the host is told 80.
    setLatencySamples (maxOsLatency + tapeWear.getBaseDelay());
    // Has to follow setLatencySamples, or the bypassed signal would be prepared with the previous
    // latency.
    bypass.prepare (sampleRate, getLatencySamples(), preparedBlockSize);

    vuIn.prepare (sampleRate);
    vuOut.prepare (sampleRate);
}

void FerrotoneProcessor::recoverFromGuardTrip()
{
    // Repeats the last preparation from its stored values. The size was already raised to the
    // minimum then; the bound matters if nothing was prepared yet and it is still 0.
    prepareToPlay (hostSampleRate, std::max (preparedBlockSize, kMinOversamplerBlock));
    reset();
}

//==============================================================================
void FerrotoneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = parameters.copyState().createXml())
    {
        // The program is saved by name, so reordering the preset table doesn't make an old state
        // point at another preset.
        xml->setAttribute (vk::state::kProgramAttribute, getProgramName (currentProgram));
        copyXmlToBinary (*xml, destData);
    }
}

void FerrotoneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size must stop here, because the cast below would turn it into a huge length.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto restored = vk::state::read (data, (size_t) sizeInBytes, getParameters(), parameters.state.getType());

    // A refused state has no valid tree, and the current parameters and program stay as they are.
    if (! restored.tree.isValid())
        return;

    parameters.replaceState (restored.tree);
    tellHostEveryValue (restored.tree);

    if (const auto* preset = vk::presets::find (restored.program.toStdString()))
    {
        // The distance from the table's start is the index, so the third preset gives 2. Calling
        // setCurrentProgram instead would overwrite the restored values with the preset's own. An
        // unknown name keeps the previous program.
        currentProgram = (int) (preset - vk::presets::kAll);
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
}

// The parameter state tells the host only of the values that changed, but a
// host may hold a value between two legal ones (a switch at 0.567 is on): it
// would keep that, and no longer show what the plug-in runs with.
void FerrotoneProcessor::tellHostEveryValue (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) child.getProperty ("value")));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FerrotoneProcessor();
}
