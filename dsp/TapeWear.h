#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vk
{
// Wow and flutter at the host rate: a modulated delay line around a base
// delay, plus the slow drift that the response turns into treble wander.
class TapeWear
{
public:
    static constexpr int kChunkLength = 32;
    static constexpr int kNumModulators = 5;
    static constexpr int kNumDrifts = 2;

    void prepare (double newSampleRate, int channels);
    void set (float wear, float ips) noexcept;
    void snapToTargets() noexcept;

    // Processes the first min(buffer channels, numChannels) channels in place.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getBaseDelay() const noexcept { return baseDelay; }
    float getWanderDb() const noexcept { return wanderDb; }
    int getNumChannels() const noexcept { return numChannels; }
    int getSize() const noexcept { return size; }
    double getDelay (int channel) const noexcept { return delayPos[channel]; }

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    const Smoother& getDepth() const noexcept { return depth; }
    const Smoother& getSpeedScale() const noexcept { return speedScale; }

    static int baseDelayFor (double sampleRate) noexcept;

    // Four-point Hermite interpolation of a circular line at index i plus t.
    static float hermite (const float* line, int mask, int size, int i, double t) noexcept;

private:
    struct DelayTargets { double left, right; };

    DelayTargets chunkTargets (double flutterSeconds, float gain) const noexcept;
    void advancePhase (double& phase, double frequency, int numSamples) const noexcept;
    void readChunk (float* const* channels, int numChannelsToRun, int start, int n,
                    const DelayTargets& targets) noexcept;

    std::vector<float> line[2];
    int size = 0;
    int mask = 0;
    int writePos = 0;
    int baseDelay = 48;
    double sampleRate = 48000.0;
    int numChannels = 2;
    Smoother depth;
    Smoother speedScale;
    double modPhase[kNumModulators] {};
    double driftPhase[kNumDrifts] {};
    double delayPos[2] { 48.0, 48.0 };
    float wanderDb = 0.0f;
    bool started = false;
};
} // namespace vk
