#include "plugin/PluginProcessor.h"

#include "dsp/TapeTables.h"
#include "editor/WebUiEditor.h"
#include "plugin/OsGlobalLink.h"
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

// Choice values arrive as floats; they are truncated toward zero and clamped.
// NaN counts as the lowest choice.
int clampChoice (float value, int lowest, int highest) noexcept
{
    if (! (value >= (float) lowest))
        return lowest;

    if (value >= (float) highest)
        return highest;

    return (int) value;
}

// Truncation toward zero that survives NaN and huge values from a host.
int truncateChoice (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    return (int) std::clamp (value, -1.0e6f, 1.0e6f);
}

// Levels are read within their parameters' ranges (NaN as 0 dB): a host that
// writes NaN or infinity must not leave a smoother at a value that no ramp
// can come back from.
float readLevelDb (const std::atomic<float>& raw, float lowest, float highest) noexcept
{
    const auto db = raw.load();
    return std::isnan (db) ? 0.0f : std::clamp (db, lowest, highest);
}

// Value trees hold no XML text content; text between the elements is dropped.
void removeTextContent (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextContent (*child);
}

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

std::uint32_t nextNoise (std::uint32_t& state) noexcept
{
    auto x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// Sum of four uniform values on [-1, 1]: roughly Gaussian white noise.
float noiseValue (std::uint32_t& state) noexcept
{
    double v = 0.0;

    for (int k = 0; k < 4; ++k)
        v += (double) nextNoise (state) * 2.0 / 4294967295.0 - 1.0;

    return (float) v;
}

int roundLatency (float latency) noexcept
{
    return (int) std::nearbyint (latency);
}

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const char* id, const char* name, float minimum, float maximum, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             juce::NormalisableRange<float> (minimum, maximum, 0.1f),
                                                             defaultValue));
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}
} // namespace

//==============================================================================
FerrotoneProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
    : inputGain  (state.getRawParameterValue ("inputGain")),
      outputGain (state.getRawParameterValue ("outputGain")),
      speed      (state.getRawParameterValue ("speed")),
      format     (state.getRawParameterValue ("format")),
      flux       (state.getRawParameterValue ("flux")),
      drive      (state.getRawParameterValue ("drive")),
      crosstalk  (state.getRawParameterValue ("crosstalk")),
      noiseTrim  (state.getRawParameterValue ("noiseTrim")),
      hiss       (state.getRawParameterValue ("hiss")),
      wear       (state.getRawParameterValue ("wear")),
      osLive     (state.getRawParameterValue ("osLive")),
      osRender   (state.getRawParameterValue ("osRender")),
      osGlobal   (state.getRawParameterValue ("osGlobal"))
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
    Layout layout;
    addFloat  (layout, "inputGain",  "Input Gain",  -24.0f, 24.0f, 0.0f);
    addFloat  (layout, "outputGain", "Output Gain", -24.0f, 24.0f, 0.0f);
    addChoice (layout, "speed",  "Speed",  { "3.75 ips", "7.5 ips", "15 ips", "30 ips" }, 2);
    addChoice (layout, "format", "Format", { "2 in", "1 in", "1/2 in", "1/4 in" }, 0);
    addChoice (layout, "flux",   "Flux",   { "250 nWb/m", "355 nWb/m", "510 nWb/m" }, 1);
    addChoice (layout, "drive",  "Drive",  { "Low", "Mid", "High" }, 1);
    addFloat  (layout, "crosstalk", "Crosstalk", 0.0f, 100.0f, 70.0f);
    addFloat  (layout, "noiseTrim", "Noise", -12.0f, 12.0f, 0.0f);
    addBool   (layout, "hiss", "Hiss", true);
    addFloat  (layout, "wear", "Wear", 0.0f, 100.0f, 0.0f);
    addChoice (layout, "vuRef",    "0 VU Ref",  { "-18", "-21", "-24", "-27", "-30" }, 0);
    addChoice (layout, "osLive",   "OS Live",   { "Off", "2x", "4x", "8x", "16x" }, 2);
    addChoice (layout, "osRender", "OS Render", { "Off", "2x", "4x", "8x", "16x", "32x", "64x", "128x" }, 4);
    addBool   (layout, "osGlobal", "OS Global", false);
    return layout;
}

//==============================================================================
const juce::String FerrotoneProcessor::getName() const { return "Ferrotone"; }
double FerrotoneProcessor::getTailLengthSeconds() const { return 0.0; }
bool FerrotoneProcessor::acceptsMidi() const { return false; }
bool FerrotoneProcessor::producesMidi() const { return false; }
bool FerrotoneProcessor::isMidiEffect() const { return false; }
bool FerrotoneProcessor::hasEditor() const { return true; }
int FerrotoneProcessor::getNumPrograms() { return 1; }
int FerrotoneProcessor::getCurrentProgram() { return 0; }
void FerrotoneProcessor::setCurrentProgram (int) {}
const juce::String FerrotoneProcessor::getProgramName (int) { return {}; }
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

    osIndex = 0;
    selectOs();
    appliedOsIndex = osIndex;

    const auto processedChannels = std::min (osChannels, 2);
    tapeWear.prepare (sampleRate, processedChannels);
    hissSmoother.reset ((int) std::floor (0.03 * sampleRate));
    hissSmoother.setCurrentAndTargetValue (0.0f);
    noiseState[0] = 0x9e3779b9u;
    noiseState[1] = 0x85ebca6bu;

    maxOsLatency = std::min (vk::os::kMaxLatency,
                             (int) std::lround (oversamplers.back()->getLatencyInSamples()));
    setLatencySamples (maxOsLatency + tapeWear.getBaseDelay());

    std::fill (&latencyPad[0][0], &latencyPad[0][0] + 2 * kPadLength, 0.0f);
    latencyPadPos = 0;

    prepareTape (readTapeSettings (0.0f));

    tapeWear.set (raw.wear->load(), vk::tape::kSpeedIps[clampChoice (raw.speed->load(), 0, 3)]);
    tapeWear.snapToTargets();

    hissSmoother.setCurrentAndTargetValue (readHissLevel());

    const auto gainSteps = (int) std::floor (0.02 * sampleRate);
    inputGainSmoother.reset (gainSteps);
    driveGainSmoother.reset (gainSteps);
    outputGainSmoother.reset (gainSteps);
    setGainTargets();
    inputGainSmoother.setCurrentAndTargetValue (inputGainSmoother.getTargetValue());
    driveGainSmoother.setCurrentAndTargetValue (driveGainSmoother.getTargetValue());
    outputGainSmoother.setCurrentAndTargetValue (outputGainSmoother.getTargetValue());

    vuIn.prepare (sampleRate);
    vuOut.prepare (sampleRate);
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
    return { truncateChoice (raw.speed->load()),
             truncateChoice (raw.flux->load()),
             raw.crosstalk->load(),
             wanderDb };
}

void FerrotoneProcessor::setGainTargets() noexcept
{
    const auto driveDb = vk::tape::kDriveDb[clampChoice (raw.drive->load(), 0, 2)];

    inputGainSmoother.setTargetValue (gainFromDb (readLevelDb (*raw.inputGain, -24.0f, 24.0f)));
    driveGainSmoother.setTargetValue (std::pow (10.0f, driveDb * 0.05f));
    outputGainSmoother.setTargetValue (gainFromDb (readLevelDb (*raw.outputGain, -24.0f, 24.0f) - driveDb));
}

float FerrotoneProcessor::readHissLevel() const noexcept
{
    if (! (raw.hiss->load() >= 0.5f))
        return 0.0f;

    const auto format = clampChoice (raw.format->load(), 0, 3);
    const auto speed = clampChoice (raw.speed->load(), 0, 3);
    const float floorDb = (vk::tape::kFloorBaseDb[format] + vk::tape::kFloorSpeedDb[speed])
                        + readLevelDb (*raw.noiseTrim, -12.0f, 12.0f);

    // Four summed uniform values have an RMS of 2/sqrt(3); this makes the hiss
    // RMS equal to the floor.
    return (float) (std::pow (10.0, (double) floorDb / 20.0) * 0.8660254037844386);
}

//==============================================================================
void FerrotoneProcessor::selectOs()
{
    const auto followsShared = raw.osGlobal->load() >= 0.5f;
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
        const auto live = truncateChoice (raw.osLive->load());
        const auto render = truncateChoice (raw.osRender->load());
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
    juce::ScopedNoDenormals noDenormals;
    vk::OutputGuard::Scope scope (guard, buffer, [this] { recoverFromGuardTrip(); });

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
        processPiece (piece);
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

    tapeWear.set (raw.wear->load(), vk::tape::kSpeedIps[clampChoice (raw.speed->load(), 0, 3)]);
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
            channels[c][i] = std::fma (gain, noiseValue (noiseState[c]), channels[c][i]);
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

    removeTextContent (*xml);

    auto tree = juce::ValueTree::fromXml (*xml);

    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty ("id").toString() == "skin")
            tree.removeChild (i, nullptr);

    keepValuesMissingFrom (tree);
    parameters.replaceState (tree);
}

// The framework would give a parameter without an entry its default; a state
// that predates a parameter must leave it as it is instead.
void FerrotoneProcessor::keepValuesMissingFrom (juce::ValueTree& tree) const
{
    for (auto* p : getParameters())
    {
        const auto* ranged = static_cast<const juce::RangedAudioParameter*> (p);
        const auto& id = ranged->getParameterID();

        if (! tree.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FerrotoneProcessor();
}
