#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <utility>

namespace vk
{
// Protects the host from a runaway or broken output: a Scope opened at the
// start of a processing call inspects the finished buffer when it closes and,
// if a sample is not finite or exceeds 1000 in magnitude, silences the block
// and runs the recovery action.
class OutputGuard
{
public:
    static constexpr float kLimit = 1000.0f;

    static bool trips (const juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (tripsOn (samples[i]))
                    return true;
        }

        return false;
    }

    // NaN and both infinities have all exponent bits set, so their magnitude
    // bits compare above those of 1000.0f as well: one integer test covers all.
    static bool tripsOn (float sample) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        constexpr std::uint32_t limitBits = 0x447a0000u; // 1000.0f
        return (bits & 0x7fffffffu) > limitBits;
    }

    template <typename Recovery>
    class Scope
    {
    public:
        Scope (OutputGuard& g, juce::AudioBuffer<float>& b, Recovery&& r)
            : guard (g), buffer (b), recover (std::forward<Recovery> (r)) {}

        ~Scope()
        {
            if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1 || ! trips (buffer))
                return;

            if (! buffer.hasBeenCleared())
                buffer.clear();

            recover();
        }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        [[maybe_unused]] OutputGuard& guard;
        juce::AudioBuffer<float>& buffer;
        Recovery recover;
    };
};
} // namespace vk
