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
constexpr int kMinOversamplerBlock = 16;
} // namespace

//==============================================================================
FerrotoneProcessor::FerrotoneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", makeLayout())
{
    vk::OsGlobalLink::ensureCreated();
    startTimer (1000);
}

FerrotoneProcessor::~FerrotoneProcessor()
{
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
    if (! juce::isPositiveAndBelow (index, vk::presets::kCount))
        return;

    currentProgram = index;

    for (const auto& setting : vk::presets::settingsOf (vk::presets::kAll[index]))
    {
        if (auto* parameter = parameters.getParameter (setting.id))
        {
            parameter->beginChangeGesture();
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
    preparedBlockSize = std::max (samplesPerBlock, kMinOversamplerBlock);

    buildOversamplers (preparedBlockSize);
    restartSignalPath();

    maxOsLatency = largestOsLatency();
    setLatencySamples (maxOsLatency + tapeWear.getBaseDelay());
    bypass.prepare (sampleRate, getLatencySamples(), preparedBlockSize);

    vuIn.prepare (sampleRate);
    vuOut.prepare (sampleRate);
}

void FerrotoneProcessor::recoverFromGuardTrip()
{
    prepareToPlay (hostSampleRate, std::max (preparedBlockSize, kMinOversamplerBlock));
    reset();
}

//==============================================================================
void FerrotoneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void FerrotoneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! vk::state::textIsReadable (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    parameters.replaceState (vk::state::parameterTreeFrom (*xml, getParameters()));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FerrotoneProcessor();
}
