/*
 * Turns lines of text into parameter changes sorted by time, then into sample positions that a
 * render works through. Reading stops at the first bad line and returns its error with no changes
 * at all. Changes keep their value as text, and the constructor resolves it again, because the
 * pointers it stores come from the processor it is given. applyUpTo relies on the time order that
 * the sort in readAutomationFile provides.
 */
#include "AutomationFile.h"

#include "RenderOptions.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
std::optional<double> secondsFrom (const juce::String& text)
{
    auto* start = text.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    // strtod accepts "inf" and "nan", hence the finite test. Empty text needs its own test, as its
    // end pointer already sits on the terminator.
    if (text.isEmpty() || *end != '\0' || ! std::isfinite (value) || value < 0.0)
        return std::nullopt;

    return value;
}

// The line's change, or what is wrong with it.
juce::String readLine (const juce::String& line, juce::AudioProcessor& processor, AutomationChange& change)
{
    // Trimming each rest allows several spaces between fields, and the value keeps its inner ones:
    // "2 speed 7.5 ips" gives "2", "speed" and "7.5 ips".
    const auto seconds = line.upToFirstOccurrenceOf (" ", false, false).trim();
    const auto rest = line.fromFirstOccurrenceOf (" ", false, false).trim();
    const auto id = rest.upToFirstOccurrenceOf (" ", false, false).trim();
    const auto value = rest.fromFirstOccurrenceOf (" ", false, false).trim();

    if (seconds.isEmpty() || id.isEmpty() || value.isEmpty())
        return "expected SECONDS PARAMETER VALUE, not \"" + line + "\"";

    const auto time = secondsFrom (seconds);

    if (! time)
        return "\"" + seconds + "\" is not a time in seconds (0 or more)";

    if (const auto resolved = resolveParameterValue (processor, id, value); resolved.error.isNotEmpty())
        return resolved.error;

    change = { *time, id, value };
    return {};
}
} // namespace

AutomationFile readAutomationFile (const juce::File& file, juce::AudioProcessor& processor)
{
    const auto name = file.getFullPathName();

    if (! file.existsAsFile())
        return { {}, "cannot read automation " + name + (file.isDirectory() ? ": it is a folder" : ": no such file") };

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    AutomationFile result;

    for (int i = 0; i < lines.size(); ++i)
    {
        // Tabs become spaces because readLine splits at spaces only.
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).replaceCharacter ('\t', ' ').trim();

        if (line.isEmpty())
            continue;

        AutomationChange change;

        if (const auto error = readLine (line, processor, change); error.isNotEmpty())
            return { {}, "automation " + name + " line " + juce::String (i + 1) + ": " + error };

        result.changes.push_back (change);
    }

    // Stable, so that of two changes to one parameter at the same time the later line wins.
    std::stable_sort (result.changes.begin(), result.changes.end(),
                      [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return result;
}

SampleAccurateAutomation::SampleAccurateAutomation (juce::AudioProcessor& processor, const std::vector<AutomationChange>& changes,
                                                    double sampleRate)
{
    for (const auto& change : changes)
    {
        // At 48000 Hz a change at 0.5 s becomes sample 24000.
        const auto value = resolveParameterValue (processor, change.id, change.valueText);

        if (value.parameter != nullptr && value.error.isEmpty())
            points.push_back ({ (juce::int64) std::llround (change.seconds * sampleRate), value.parameter, value.rawValue });
    }
}

void SampleAccurateAutomation::applyUpTo (juce::int64 position)
{
    // The index persists between calls, so each point is applied once and an earlier position
    // applies nothing.
    for (; next < points.size() && points[next].sample <= position; ++next)
        points[next].parameter->setValueNotifyingHost (points[next].parameter->convertTo0to1 (points[next].rawValue));
}
} // namespace render
