#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/kernels/Kernels.h"
#include "dsp/TapeResponse.h"
#include "dsp/TapeTables.h"

namespace vk
{
// The tape model at the oversampled rate: saturation, frequency response and
// crosstalk over one work block.
class Ferrotone
{
public:
    struct Settings
    {
        int speedIdx = tape::kDefaultSpeed;
        int fluxIdx = tape::kDefaultFlux;
        float crosstalkAmount = tape::kDefaultCrosstalk;
        float wanderDb = 0.0f;
    };

    // The knee moves in the response's chunks, so both stages change at the
    // same samples.
    static constexpr int kChunkLength = TapeResponse::kChunkLength;

    void prepare (double newSampleRate, int newNumChannels);
    void setTarget (const Settings& settings) noexcept;
    void snapToTargets() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // The memoryless transfer curve of one sample for a slope.
    static float saturate (float x, double slope) noexcept;
    static double slopeForKnee (float kneeDb, double headroom) noexcept;

    // The first and the last stage of process, each over the whole block
    // (the response, between them, is the member's own).
    void processSaturation (const juce::dsp::AudioBlock<float>& block) noexcept;
    void processCrosstalk (const juce::dsp::AudioBlock<float>& block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    const Smoother& getKnee() const noexcept { return knee; }
    const Smoother& getCrosstalkGain() const noexcept { return crosstalkGain; }
    double getSlopePos() const noexcept { return slopePos; }
    double getSlopeNeg() const noexcept { return slopeNeg; }
    const TapeResponse& getResponse() const noexcept { return response; }

private:
    void updateSlopes (float kneeDb) noexcept;

    Smoother knee;
    float kneeTargetDb = tape::kKneeDbFS[tape::kDefaultFlux];
    float lastKneeDb = 1.0e9f;
    double slopePos = 1.0;
    double slopeNeg = 1.0;
    TapeResponse response;
    Smoother crosstalkGain;
    double sampleRate = 48000.0;
    int numChannels = 2;
    const Kernels* kernels = &cpu::kernels();
};
} // namespace vk
