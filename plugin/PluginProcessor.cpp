#include "plugin/PluginProcessor.h"

#include "dsp/TapeTables.h"
#include "editor/WebUiEditor.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/Parameters.h"
#include "plugin/Presets.h"
#include "plugin/StateText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMinOversamplerBlock = 16;

// The oversampled length of one round trip: pieces of the host block up to
// this length keep the work block in the cache. A piece is never shorter
// than 64 host samples, which is a whole number of model chunks at any
// factor.
constexpr size_t kOsPieceWork = 8192;
constexpr size_t kOsShortestPiece = vk::Ferrotone::kChunkLength / 2;
static_assert (vk::Ferrotone::kChunkLength == vk::TapeResponse::kChunkLength);

float gainFromDb (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

template <typename Smoother>
void applyGain (Smoother& smoother, float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! smoother.isSmoothing())
    {
        const auto gain = smoother.getTargetValue();

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = smoother.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }
}

int roundLatency (float latency) noexcept
{
    return (int) std::nearbyint (latency);
}
} // namespace

//==============================================================================
FerrotoneProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
    : inputGain  (state.getRawParameterValue (vk::param::kInputGain)),
      outputGain (state.getRawParameterValue (vk::param::kOutputGain)),
      speed      (state.getRawParameterValue (vk::param::kSpeed)),
      format     (state.getRawParameterValue (vk::param::kFormat)),
      flux       (state.getRawParameterValue (vk::param::kFlux)),
      drive      (state.getRawParameterValue (vk::param::kDrive)),
      crosstalk  (state.getRawParameterValue (vk::param::kCrosstalk)),
      noiseTrim  (state.getRawParameterValue (vk::param::kNoiseTrim)),
      hiss       (state.getRawParameterValue (vk::param::kHiss)),
      wear       (state.getRawParameterValue (vk::param::kWear)),
      osLive     (state.getRawParameterValue (vk::param::kOsLive)),
      osRender   (state.getRawParameterValue (vk::param::kOsRender)),
      osGlobal   (state.getRawParameterValue (vk::param::kOsGlobal))
{
}

FerrotoneProcessor::FerrotoneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", makeLayout())
{
    vk::OsGlobalLink::instance();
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
    vk::OsGlobalLink::instance();
    vk::OsGlobalLink::poll();
}

//==============================================================================
void FerrotoneProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    preparedBlockSize = std::max (samplesPerBlock, kMinOversamplerBlock);

    buildOversamplers (preparedBlockSize);
    restartSignalPath();

    maxOsLatency = std::min (vk::os::kMaxLatency,
                             (int) std::lround (oversamplers.back()->getLatencyInSamples()));
    setLatencySamples (maxOsLatency + tapeWear.getBaseDelay());
    bypass.prepare (sampleRate, getLatencySamples(), preparedBlockSize);

    vuIn.prepare (sampleRate);
    vuOut.prepare (sampleRate);
}

// Every stage from the current parameter values with nothing of earlier audio
// left in it: prepare's work after the bank, and the processed path's fresh
// start after a bypass, where the rate is the prepared one and so nothing
// allocates.
void FerrotoneProcessor::restartSignalPath()
{
    osIndex = 0;
    selectOs();
    appliedOsIndex = osIndex;

    tapeWear.prepare (hostSampleRate, std::min (osChannels, 2));
    hissSmoother.reset ((int) std::floor (0.03 * hostSampleRate));
    hissSmoother.setCurrentAndTargetValue (0.0f);
    noiseState[0] = vk::hiss::kSeeds[0];
    noiseState[1] = vk::hiss::kSeeds[1];

    std::fill (&latencyPad[0][0], &latencyPad[0][0] + 2 * kPadLength, 0.0f);
    latencyPadPos = 0;

    prepareTape (readTapeSettings (0.0f));

    tapeWear.set (raw.wear->load(), speedIps());
    tapeWear.snapToTargets();

    hissSmoother.setCurrentAndTargetValue (readHissLevel());

    const auto gainSteps = (int) std::floor (0.02 * hostSampleRate);
    inputGainSmoother.reset (gainSteps);
    driveGainSmoother.reset (gainSteps);
    outputGainSmoother.reset (gainSteps);
    setGainTargets();
    inputGainSmoother.setCurrentAndTargetValue (inputGainSmoother.getTargetValue());
    driveGainSmoother.setCurrentAndTargetValue (driveGainSmoother.getTargetValue());
    outputGainSmoother.setCurrentAndTargetValue (outputGainSmoother.getTargetValue());
}

void FerrotoneProcessor::buildOversamplers (int samplesPerBlock)
{
    osChannels = std::max (1, getTotalNumInputChannels());

    for (int k = 1; k <= vk::os::kNumSlots; ++k)
    {
        auto fresh = std::make_unique<vk::Oversampler> (osChannels, k);
        fresh->initProcessing (samplesPerBlock);
        fresh->reset();
        oversamplers[(size_t) k - 1] = std::move (fresh);
    }
}

void FerrotoneProcessor::prepareTape (const vk::Ferrotone::Settings& settings)
{
    tape.prepare (hostSampleRate * std::exp2 ((double) osIndex), std::min (osChannels, 2));
    tape.setTarget (settings);
    tape.snapToTargets();
}

vk::Ferrotone::Settings FerrotoneProcessor::readTapeSettings (float wanderDb) const noexcept
{
    return { vk::param::truncateChoice (raw.speed->load()),
             vk::param::truncateChoice (raw.flux->load()),
             raw.crosstalk->load(),
             wanderDb };
}

void FerrotoneProcessor::setGainTargets() noexcept
{
    const auto driveDb = vk::tape::kDriveDb[vk::param::choiceIndex (raw.drive->load(), vk::tape::kNumDrives)];

    inputGainSmoother.setTargetValue (gainFromDb (vk::param::levelDb (*raw.inputGain, vk::param::kGainDb)));
    driveGainSmoother.setTargetValue (std::pow (10.0f, driveDb * 0.05f));
    outputGainSmoother.setTargetValue (gainFromDb (vk::param::levelDb (*raw.outputGain, vk::param::kGainDb) - driveDb));
}

float FerrotoneProcessor::readHissLevel() const noexcept
{
    if (! vk::param::isOn (*raw.hiss))
        return 0.0f;

    const auto format = vk::param::choiceIndex (raw.format->load(), vk::tape::kNumFormats);
    const auto speed = vk::param::choiceIndex (raw.speed->load(), vk::tape::kNumSpeeds);
    const float floorDb = (vk::tape::kFloorBaseDb[format] + vk::tape::kFloorSpeedDb[speed])
                        + vk::param::levelDb (*raw.noiseTrim, vk::param::kNoiseTrimDb);

    return vk::hiss::gainForFloor (floorDb);
}

float FerrotoneProcessor::speedIps() const noexcept
{
    return vk::tape::kSpeedIps[vk::param::choiceIndex (raw.speed->load(), vk::tape::kNumSpeeds)];
}

//==============================================================================
void FerrotoneProcessor::selectOs()
{
    const auto followsShared = vk::param::isOn (*raw.osGlobal);
    vk::OsGlobalLink::instance();

    int candidate = 0;

    if (followsShared)
    {
        auto& rack = vk::OsRack::global();
        const auto live = rack.live.load();
        const auto render = rack.render.load();

        if (live != lastLive || render != lastRender || ! lastWasGlobal)
        {
            rack.live.store (std::clamp (live, 0, vk::os::kMaxLiveIndex));
            rack.render.store (std::clamp (render, 0, vk::os::kMaxRenderIndex));
        }

        lastLive = live;
        lastRender = render;
        lastWasGlobal = true;

        candidate = isNonRealtime() ? std::clamp (rack.render.load(), 0, vk::os::kMaxRenderIndex)
                                    : std::clamp (rack.live.load(), 0, vk::os::kMaxLiveIndex);
    }
    else
    {
        const auto live = vk::param::truncateChoice (raw.osLive->load());
        const auto render = vk::param::truncateChoice (raw.osRender->load());
        lastLive = live;
        lastRender = render;
        lastWasGlobal = false;

        candidate = isNonRealtime() ? std::clamp (render, 0, vk::os::kMaxRenderIndex)
                                    : std::clamp (live, 0, vk::os::kMaxLiveIndex);
    }

    if (candidate != 0 && candidate != osIndex)
        if (auto& slot = oversamplers[(size_t) candidate - 1])
            slot->reset();

    osIndex = candidate;
}

vk::Oversampler* FerrotoneProcessor::selectedOversampler() const noexcept
{
    return osIndex > 0 ? oversamplers[(size_t) osIndex - 1].get() : nullptr;
}

int FerrotoneProcessor::currentOsLatency() const noexcept
{
    const auto* oversampler = selectedOversampler();
    return oversampler != nullptr ? roundLatency (oversampler->getLatencyInSamples()) : 0;
}

//==============================================================================
void FerrotoneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (bypass.release())
        restartSignalPath();

    processInTime (buffer);
}

void FerrotoneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypass.engage();
    processInTime (buffer);
}

void FerrotoneProcessor::processInTime (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // While fully bypassed nothing of the processor's own runs, so there is
    // nothing for the guard to protect the host from.
    const auto runsPipeline = ! bypass.isDryOnly();
    vk::OutputGuard::Scope scope (guard, runsPipeline ? buffer : emptyBuffer, [this] { recoverFromGuardTrip(); });

    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    // The oversamplers are sized for the prepared block; a longer block from a
    // host that breaks that promise is processed in pieces of that size.
    const auto pieceLength = preparedBlockSize > 0 ? preparedBlockSize : numSamples;
    const auto processedChannels = std::min (buffer.getNumChannels(), 2);

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), processedChannels,
                                        start, std::min (pieceLength, numSamples - start));
        bypass.recordInput (piece);

        if (runsPipeline)
            processPiece (piece);

        bypass.mixDryInto (piece);
    }
}

void FerrotoneProcessor::processPiece (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto* right = channels[numChannels > 1 ? 1 : 0];

    setGainTargets();

    applyGain (inputGainSmoother, channels, numChannels, numSamples);
    vuIn.measure (channels[0], right, numSamples);
    applyGain (driveGainSmoother, channels, numChannels, numSamples);

    tapeWear.set (raw.wear->load(), speedIps());
    tapeWear.process (buffer);

    const auto settings = readTapeSettings (tapeWear.getWanderDb());

    selectOs();

    if (osIndex != appliedOsIndex)
    {
        appliedOsIndex = osIndex;
        prepareTape (settings);
    }

    tape.setTarget (settings);
    runTapeModel (buffer);
    applyLatencyPad (buffer);
    addHiss (buffer);

    applyGain (outputGainSmoother, channels, numChannels, numSamples);
    vuOut.measure (channels[0], right, numSamples);
}

void FerrotoneProcessor::runTapeModel (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::dsp::AudioBlock<float> hostBlock (buffer);

    if (osIndex == 0)
    {
        tape.process (hostBlock);
        return;
    }

    auto* oversampler = selectedOversampler();

    if (oversampler == nullptr)
        return;

    const auto channels = std::min (hostBlock.getNumChannels(), (size_t) osChannels);
    auto hostChannels = hostBlock.getSubsetChannelBlock (0, channels);

    // The work block of a whole host block outgrows the cache at high factors,
    // so the round trip goes piece by piece. The output is the same: every
    // stage carries its state across pieces, and the model's chunks fall
    // where they would in one pass.
    const auto pieceLength = std::max (kOsShortestPiece, kOsPieceWork >> osIndex);

    for (size_t start = 0; start < hostChannels.getNumSamples(); start += pieceLength)
    {
        auto piece = hostChannels.getSubBlock (start, std::min (pieceLength, hostChannels.getNumSamples() - start));
        auto work = oversampler->processSamplesUp (piece);

        if (work.getNumSamples() == 0)
            return;

        tape.process (work.getSubsetChannelBlock (0, channels));
        oversampler->processSamplesDown (piece);
    }
}

void FerrotoneProcessor::applyLatencyPad (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto pad = maxOsLatency - currentOsLatency();

    if (pad < 1)
        return;

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto readPos = (latencyPadPos - pad) & (kPadLength - 1);

        for (int c = 0; c < numChannels; ++c)
        {
            latencyPad[c][latencyPadPos] = channels[c][i];
            channels[c][i] = latencyPad[c][readPos];
        }

        latencyPadPos = (latencyPadPos + 1) & (kPadLength - 1);
    }
}

void FerrotoneProcessor::addHiss (juce::AudioBuffer<float>& buffer) noexcept
{
    hissSmoother.setTargetValue (readHissLevel());

    if (! (hissSmoother.getCurrentValue() > 0.0f || hissSmoother.getTargetValue() > 0.0f))
        return;

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto gain = hissSmoother.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = std::fma (gain, vk::hiss::noiseValue (noiseState[c]), channels[c][i]);
    }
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
