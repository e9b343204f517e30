#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vk
{
// Bypass that keeps the audio in time: the dry input delayed by the latency
// the processor reports, faded against the processed signal over a few
// milliseconds whenever bypass is switched on or off. Every call records its
// input, so the dry signal is ready the moment bypass begins.
class Bypass
{
public:
    static constexpr double kFadeSeconds = 0.005;

    // Allocates the delay lines and the dry copy; starts processed.
    void prepare (double sampleRate, int latencySamples, int maxBlockSize);

    // Fades towards the dry signal from the next sample on.
    void engage() noexcept;

    // Fades back towards the processed signal. True when the processed path
    // stood still and must start again from a clean state: then the dry
    // signal plays on while that path fills its latency, before the fade.
    bool release() noexcept;

    bool isDryOnly() const noexcept { return position == fadeLength && target == fadeLength; }

    // Writes the first two channels of the piece (at most the prepared block
    // size) into the delay lines and, unless only the processed signal plays,
    // keeps their delayed copy.
    void recordInput (const juce::AudioBuffer<float>& piece) noexcept;

    // Replaces the piece's first two channels with the processed signal in it
    // faded against the delayed copy, advancing the fade by the piece.
    void mixDryInto (juce::AudioBuffer<float>& piece) noexcept;

private:
    bool isProcessedOnly() const noexcept { return position == 0 && target == 0 && hold == 0; }
    void advance() noexcept;

    juce::AudioBuffer<float> lines, dry;
    int mask = 0, writePos = 0, latency = 0;
    int fadeLength = 1, position = 0, target = 0, hold = 0;
};
} // namespace vk
