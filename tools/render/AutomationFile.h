#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <vector>

namespace render
{
// One line of an automation file: at `seconds` into the input, the parameter
// `id` takes the value written as -p takes it.
struct AutomationChange
{
    double seconds = 0.0;
    juce::String id, valueText;
};

// Reads an automation file: a line "SECONDS PARAMETER VALUE" per change
// (`0.5 inputGain -6`, `2 speed 7.5 ips`), blank lines and everything after
// a '#' ignored. Every value is checked against `processor`'s parameters; a
// line that is wrong makes `error` name the file, the line and the reason.
struct AutomationFile
{
    std::vector<AutomationChange> changes; // in time order
    juce::String error;
};

AutomationFile readAutomationFile (const juce::File& file, juce::AudioProcessor& processor);

// The changes of an automation file for one render, at their exact samples:
// the render splits its blocks there, as a host's sample-accurate
// automation does, so that each change lands on the first sample of a block.
class SampleAccurateAutomation
{
public:
    SampleAccurateAutomation (juce::AudioProcessor& processor, const std::vector<AutomationChange>& changes, double sampleRate);

    // Makes the changes due at or before `position`.
    void applyUpTo (juce::int64 position);

    // The sample of the next change not made yet.
    juce::int64 nextChange() const
    {
        return next < points.size() ? points[next].sample : std::numeric_limits<juce::int64>::max();
    }

private:
    struct Point
    {
        juce::int64 sample;
        juce::RangedAudioParameter* parameter;
        float rawValue;
    };

    std::vector<Point> points;
    size_t next = 0;
};
} // namespace render
