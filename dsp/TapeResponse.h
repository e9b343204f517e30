#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/kernels/Kernels.h"

namespace vk
{
// Frequency response of the record-and-play chain: low-frequency roll-off with
// a small lift, the three-peak head bump, an eighth-order high-frequency
// roll-off and the wander shelf, as ten second-order sections per channel.
class TapeResponse
{
public:
    // The smoothers move, and the sections are rebuilt, once per chunk.
    static constexpr int kChunkLength = 128;

    // Transposed direct form II, recursive part normalised to a0 = 1.
    using Section = BiquadSection;

    void prepare (double newSampleRate, int newNumChannels);

    // Recomputes the variable sections if a smoothed value moved or a jump
    // marked the set dirty.
    void rebuild() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setTarget (float bumpLog2HzTarget, float bumpDbTarget,
                    float cornerLog2HzTarget, float wanderDbTarget) noexcept;

    // Every smoother jumps to its target and the sections follow at once.
    void snapToTargets() noexcept;

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    const Smoother& getBumpLog2Hz() const noexcept     { return bumpLog2Hz; }
    const Smoother& getBumpDb() const noexcept         { return bumpDb; }
    const Smoother& getCornerLog2Hz() const noexcept   { return cornerLog2Hz; }
    const Smoother& getWanderShelfDb() const noexcept  { return wanderShelfDb; }
    const Section& getSection (int channel, int index) const noexcept { return sections[channel][index]; }

private:
    bool needsRebuild() const noexcept;
    void rebuildSections() noexcept;
    void buildBump (double bumpHz, double bumpHeightDb) noexcept;
    void buildLowPasses (double cornerHz) noexcept;
    void buildWanderShelf (double wanderDb) noexcept;
    Section designHighPass (double frequency, double c) const noexcept;
    Section designPeaking (double frequency, double c, double gainA) const noexcept;
    Section designLowPass (double frequency, double c) const noexcept;
    Section designHighShelf (double frequency, double gainDb) const noexcept;
    double clampedFrequency (double wanted) const noexcept;
    double fixedFrequency (double wanted) const noexcept;
    void setBothChannels (int index, const Section& design) noexcept;
    void skipSmoothers (int numSamples) noexcept;

    Section sections[2][kCascadeSections];
    Smoother bumpLog2Hz, bumpDb, cornerLog2Hz, wanderShelfDb;
    float builtFor[4] { 1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f };
    bool dirty = true;
    double sampleRate = 48000.0;
    int numChannels = 2;
    const Kernels* kernels = &cpu::kernels();
};
} // namespace vk
