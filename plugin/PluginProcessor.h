/*
 * Declares the processor that runs the tape model between host input and output, along with the
 * state its parts share. Its methods fall into three groups: the host interface, the block
 * pipeline and the oversampler bank. The pipeline and the bank meet in the oversampling index and
 * the latency figures, which prepareToPlay sets up before audio runs.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Ferrotone.h"
#include "dsp/Hiss.h"
#include "dsp/OutputGuard.h"
#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"
#include "dsp/TapeWear.h"
#include "dsp/VuMeter.h"
#include "plugin/Bypass.h"
#include "plugin/Parameters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The timer is a private base, so outside code can't start or stop it through the processor.
class FerrotoneProcessor : public juce::AudioProcessor,
                           private juce::Timer
{
public:
    FerrotoneProcessor();
    ~FerrotoneProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // Overriding one overload hides the base class's others, such as the double-precision one; the
    // using declaration keeps them visible.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    // The input delayed by the reported latency, faded against the processed
    // signal when bypass is switched on or off.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Static because the constructor needs the layout while it is still initialising the
    // parameters member.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

    // Chooses the oversampling index for the current mode into osIndex.
    void selectOs();

    int getOsIndex() const noexcept { return osIndex; }
    // The meters are handed out by reference, so whoever reads them must not outlive the
    // processor.
    const vk::VuMeter& getInputMeter() const noexcept { return vuIn; }
    const vk::VuMeter& getOutputMeter() const noexcept { return vuOut; }

    // Must stay declared above raw, which is initialised from it; members are constructed in
    // declaration order.
    juce::AudioProcessorValueTreeState parameters;

private:
    void timerCallback() override;

    void recoverFromGuardTrip();
    void tellHostEveryValue (const juce::ValueTree& tree);

    // The block pipeline (BlockPipeline.cpp).
    void restartSignalPath();
    void processInTime (juce::AudioBuffer<float>& buffer);
    void processPiece (juce::AudioBuffer<float>& buffer) noexcept;
    // The host is told the largest oversampler latency. If that is 60 samples and the selected one
    // has 40, 20 remain to be made up.
    void applyLatencyPad (juce::AudioBuffer<float>& buffer) noexcept;
    void addHiss (juce::AudioBuffer<float>& buffer) noexcept;
    void prepareTape (const vk::Ferrotone::Settings& settings);
    vk::Ferrotone::Settings readTapeSettings (float wanderDb) const noexcept;
    void setGainTargets() noexcept;
    float readHissLevel() const noexcept;
    float speedIps() const noexcept;

    // The oversampler bank (OversamplerBank.cpp).
    void buildOversamplers (int samplesPerBlock);
    void runTapeModel (juce::AudioBuffer<float>& buffer) noexcept;
    int currentOsLatency() const noexcept;
    int largestOsLatency() const noexcept;
    vk::Oversampler* selectedOversampler() const noexcept;

    vk::param::RawValues raw { parameters };

    vk::VuMeter vuIn, vuOut;
    vk::Ferrotone tape;
    vk::TapeWear tapeWear;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hissSmoother;
    std::uint32_t noiseState[2] { vk::hiss::kSeeds[0], vk::hiss::kSeeds[1] };

    // The array owns the oversamplers, and its slots are null until filled. A plain pointer to one
    // becomes invalid when its slot is replaced.
    std::array<std::unique_ptr<vk::Oversampler>, vk::os::kNumSlots> oversamplers;
    int osChannels = 2;
    int osIndex = 0;
    // Choice indices start at 0, so -1 matches none of them and a first comparison always sees a
    // change.
    int lastLive = -1, lastRender = -1;
    bool lastWasGlobal = false;
    // Starts different from osIndex, which is 0, so the two don't look in step before anything has
    // been applied.
    int appliedOsIndex = -1;
    int maxOsLatency = 0;

    // The length is fixed at compile time and doesn't follow maxOsLatency, so check it when an
    // oversampler design with a longer latency is added.
    static constexpr int kPadLength = 256;
    float latencyPad[2][kPadLength] {};
    int latencyPadPos = 0;

    // Linear gains starting at 1, which is 0 dB; the hiss smoother above has no start value given
    // and begins at 0.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoother { 1.0f },
                                                                   driveGainSmoother { 1.0f },
                                                                   outputGainSmoother { 1.0f };
    // Holds until prepareToPlay stores the host's own rate.
    double hostSampleRate = 48000.0;
    // Zero until the first prepareToPlay, and at least 16 afterwards.
    int preparedBlockSize = 0;

    vk::OutputGuard guard;
    juce::AudioBuffer<float> emptyBuffer;
    vk::Bypass bypass;
    // Index into the preset table. Zero is the preset holding the plug-in's defaults, which
    // matches a fresh instance.
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrotoneProcessor)
};
