#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace test
{
inline double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int lag)
{
    double sum = 0.0;

    for (int i = std::max (0, -lag); i < a.getNumSamples() && i + lag < b.getNumSamples(); ++i)
        sum += (double) a.getSample (0, i) * b.getSample (0, i + lag);

    return sum;
}

// Delay (in samples, with a parabolic fit around the best whole lag) at
// which b best matches a, searched within `range` of `around`.
inline double delayOf (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int around, int range)
{
    int best = around;

    for (int lag = around - range; lag <= around + range; ++lag)
        if (correlation (a, b, lag) > correlation (a, b, best))
            best = lag;

    const auto left = correlation (a, b, best - 1), centre = correlation (a, b, best), right = correlation (a, b, best + 1);
    return best + 0.5 * (left - right) / (left - 2.0 * centre + right);
}
} // namespace test
