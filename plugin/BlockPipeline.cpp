/*
 * Both callbacks tell the bypass which way to fade and then share processInTime, which cuts the
 * buffer into pieces no longer than the prepared block. Each piece is recorded as dry input, run
 * in place through processPiece unless only the dry signal sounds, and then mixed with that
 * delayed input. processPiece reads the raw parameters anew for each piece. restartSignalPath sets
 * the same stages up without ramps and has to run before the pipeline resumes after a complete
 * bypass.
 */
#include "plugin/PluginProcessor.h"

#include "dsp/TapeTables.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

// The block pipeline: gain staging, wear, the tape model's round trip, the
// latency pad, hiss and the meters, run on the audio thread for each block.

namespace
{
// The smoother moves on once per sample frame, not per channel, so all channels share one gain and
// a ramp lasts equally long in mono and stereo.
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
} // namespace

// Every stage from the current parameter values with nothing of earlier audio
// left in it: prepare's work after the bank, and the processed path's fresh
// start after a bypass, where the rate is the prepared one and so nothing
// allocates.
void FerrotoneProcessor::restartSignalPath()
{
    osIndex = 0;
    selectOs();
    // prepareTape below already uses this index; without this mark the next processPiece would
    // prepare the tape again.
    appliedOsIndex = osIndex;

    tapeWear.prepare (hostSampleRate, std::min (osChannels, 2));
    hissSmoother.reset ((int) std::floor (0.03 * hostSampleRate));
    hissSmoother.setCurrentAndTargetValue (0.0f);
    noiseState[0] = vk::hiss::kSeeds[0];
    noiseState[1] = vk::hiss::kSeeds[1];

    std::fill (&latencyPad[0][0], &latencyPad[0][0] + 2 * kPadLength, 0.0f);
    latencyPadPos = 0;

    prepareTape (readTapeSettings (0.0f));

    tapeWear.set (raw[vk::param::kWear].load(), speedIps());
    tapeWear.snapToTargets();

    hissSmoother.setCurrentAndTargetValue (readHissLevel());

    // 20 ms in whole steps: 960 at 48000 Hz. The new targets would start ramps, so the current
    // values jump to them last and the first piece starts at its full gain.
    const auto gainSteps = (int) std::floor (0.02 * hostSampleRate);
    inputGainSmoother.reset (gainSteps);
    driveGainSmoother.reset (gainSteps);
    outputGainSmoother.reset (gainSteps);
    setGainTargets();
    inputGainSmoother.setCurrentAndTargetValue (inputGainSmoother.getTargetValue());
    driveGainSmoother.setCurrentAndTargetValue (driveGainSmoother.getTargetValue());
    outputGainSmoother.setCurrentAndTargetValue (outputGainSmoother.getTargetValue());
}

void FerrotoneProcessor::prepareTape (const vk::Ferrotone::Settings& settings)
{
    // The tape runs on the oversampled signal: index 2 at a host rate of 48000 Hz gives 192000 Hz.
    tape.prepare (hostSampleRate * std::exp2 ((double) osIndex), std::min (osChannels, 2));
    tape.setTarget (settings);
    tape.snapToTargets();
}

vk::Ferrotone::Settings FerrotoneProcessor::readTapeSettings (float wanderDb) const noexcept
{
    return { vk::param::truncateChoice (raw[vk::param::kSpeed].load()),
             vk::param::truncateChoice (raw[vk::param::kFlux].load()),
             raw[vk::param::kCrosstalk].load(),
             wanderDb };
}

// A stage at or below -100 dB (the framework's floor) is silent.
void FerrotoneProcessor::setGainTargets() noexcept
{
    const auto driveDb = vk::tape::kDriveDb[vk::param::choiceIndex (raw[vk::param::kDrive].load(), vk::tape::kNumDrives)];
    const auto inputDb = vk::param::levelDb (raw[vk::param::kInputGain], vk::param::kGainDb);
    // The output stage takes the drive back out: with 6 dB of drive and an output setting of 0 dB
    // it aims at -6 dB, so drive changes the level at the tape, not the summed gain.
    const auto outputDb = vk::param::levelDb (raw[vk::param::kOutputGain], vk::param::kGainDb) - driveDb;

    inputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (inputDb));
    driveGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (driveDb));
    outputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (outputDb));
}

float FerrotoneProcessor::readHissLevel() const noexcept
{
    if (! vk::param::isOn (raw[vk::param::kHiss]))
        return 0.0f;

    const auto format = vk::param::choiceIndex (raw[vk::param::kFormat].load(), vk::tape::kNumFormats);
    const auto speed = vk::param::choiceIndex (raw[vk::param::kSpeed].load(), vk::tape::kNumSpeeds);
    const float floorDb = (vk::tape::kFloorBaseDb[format] + vk::tape::kFloorSpeedDb[speed])
                        + vk::param::levelDb (raw[vk::param::kNoiseTrim], vk::param::kNoiseTrimDb);

    return vk::hiss::gainForFloor (floorDb);
}

float FerrotoneProcessor::speedIps() const noexcept
{
    return vk::tape::kSpeedIps[vk::param::choiceIndex (raw[vk::param::kSpeed].load(), vk::tape::kNumSpeeds)];
}

//==============================================================================
void FerrotoneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // True means that the pipeline stood still, so its state still stems from before the bypass
    // and has to be cleared before it sounds.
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
    // runsPipeline is taken once per call: if the fade to dry ends midway, the remaining pieces
    // still run the pipeline, and a later call skips it.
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
        // The piece points into the buffer's own memory, so nothing is copied back. With 512
        // prepared, 1200 samples become 512, 512 and 176.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), processedChannels,
                                        start, std::min (pieceLength, numSamples - start));
        // Has to come before processPiece, which overwrites the input in place.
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

    tapeWear.set (raw[vk::param::kWear].load(), speedIps());
    tapeWear.process (buffer);

    const auto settings = readTapeSettings (tapeWear.getWanderDb());

    selectOs();

    // Done only on a change of index, since prepareTape also snaps the tape to its targets and so
    // skips any ramp.
    if (osIndex != appliedOsIndex)
    {
        appliedOsIndex = osIndex;
        prepareTape (settings);
    }

    tape.setTarget (settings);
    runTapeModel (buffer);
    applyLatencyPad (buffer);
    // Added before the output gain, so the hiss follows the drive compensation too: 6 dB of drive
    // lowers it by 6 dB.
    addHiss (buffer);

    applyGain (outputGainSmoother, channels, numChannels, numSamples);
    vuOut.measure (channels[0], right, numSamples);
}

void FerrotoneProcessor::applyLatencyPad (juce::AudioBuffer<float>& buffer) noexcept
{
    // Tops the current latency up to the maximum, so the total stays equal when the factor
    // changes: 60 at most and 45 now make a pad of 15 samples.
    const auto pad = maxOsLatency - currentOsLatency();

    if (pad < 1)
        return;

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The mask needs a power of two and wraps negative positions too: with a length of 64,
        // position 3 less a pad of 10 is -7, which becomes 57.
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

    // Testing the current value as well lets a fade to zero finish after hiss is switched off.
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
