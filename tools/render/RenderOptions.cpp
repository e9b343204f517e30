#include "RenderOptions.h"
#include "RenderPresets.h"

namespace render
{
namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

juce::String parameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.add (ranged->getParameterID());

    return ids.joinIntoString (", ");
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    if (end == start || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String formatNumber (float value)
{
    return juce::String (value, value == std::floor (value) ? 0 : 1);
}

juce::String rangeText (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return "choices: " + juce::String (0) + ".." + juce::String (choice->choices.size() - 1)
             + " or \"" + choice->choices.joinIntoString ("\", \"") + "\"";

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "switch: 0 (off) or 1 (on)";

    const auto& range = parameter.getNormalisableRange();
    return "range: " + formatNumber (range.start) + " to " + formatNumber (range.end);
}

std::optional<int> parseInteger (const juce::String& text)
{
    const auto number = parseNumber (text);

    if (! number || *number != std::floor (*number) || std::abs (*number) > 1.0e9)
        return std::nullopt;

    return (int) *number;
}
} // namespace

juce::String usage()
{
    return "usage: ferrotone-render IN OUT [--preset NAME] [-p ID=VALUE]... [--block-size N] [--realtime]\n"
           "                        [--keep-latency] [--load-state FILE] [--save-state FILE] [--quiet]\n"
           "                        [--random-automation SEED]\n"
           "       ferrotone-render --list-params\n"
           "       ferrotone-render --list-presets\n"
           "  --preset NAME             a factory preset (any letter case); a -p after it overrides one parameter\n"
           "  --random-automation SEED  every 100 ms of audio, set one parameter other than the\n"
           "                            oversampling choices to a random value (seeded, repeatable)\n";
}

ParseResult parseArguments (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        auto nextValue = [&] (const juce::String& flag) -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;

            juce::ignoreUnused (flag);
            return args[++i];
        };

        if (arg == "--list-params")
        {
            options.listParameters = true;
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--preset")
        {
            const auto name = nextValue (arg);

            if (! name)
                return { std::nullopt, "--preset needs a preset name (see --list-presets)" };

            if (const auto error = addPresetSettings (options, *name); error.isNotEmpty())
                return { std::nullopt, error };
        }
        else if (arg == "-p" || arg == "--param")
        {
            const auto setting = nextValue (arg);

            if (! setting || ! setting->containsChar ('='))
                return { std::nullopt, arg + " needs ID=VALUE" };

            options.parameterSettings.emplace_back (setting->upToFirstOccurrenceOf ("=", false, false).trim(),
                                                    setting->fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--block-size")
        {
            const auto text = nextValue (arg);
            const auto size = text ? parseInteger (*text) : std::nullopt;

            if (! size || *size < 1 || *size > 65536)
                return { std::nullopt, "--block-size needs a whole number from 1 to 65536" };

            options.blockSize = *size;
        }
        else if (arg == "--realtime")
        {
            options.realtime = true;
        }
        else if (arg == "--keep-latency")
        {
            options.keepLatency = true;
        }
        else if (arg == "--quiet")
        {
            options.quiet = true;
        }
        else if (arg == "--random-automation")
        {
            const auto text = nextValue (arg);
            const auto seed = text ? parseInteger (*text) : std::nullopt;

            if (! seed)
                return { std::nullopt, "--random-automation needs a whole-number seed" };

            options.automationSeed = *seed;
        }
        else if (arg == "--load-state" || arg == "--save-state")
        {
            const auto path = nextValue (arg);

            if (! path || path->isEmpty())
                return { std::nullopt, arg + " needs a file" };

            (arg == "--load-state" ? options.loadState : options.saveState)
                = juce::File::getCurrentWorkingDirectory().getChildFile (*path);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            return { std::nullopt, "unknown option " + arg };
        }
        else
        {
            positional.add (arg);
        }
    }

    if (options.listParameters || options.listPresets)
        return { options, {} };

    if (positional.size() != 2)
        return { std::nullopt, "expected an input and an output file" };

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return { options, {} };
}

ParameterValue resolveParameterValue (juce::AudioProcessor& processor, const juce::String& id, const juce::String& valueText)
{
    auto* parameter = findParameter (processor, id);

    if (parameter == nullptr)
        return { nullptr, 0.0f, "unknown parameter \"" + id + "\"; valid IDs: " + parameterIds (processor) };

    const auto fail = [&] (const juce::String& what)
    {
        return ParameterValue { parameter, 0.0f, what + " for " + id + " (" + rangeText (*parameter) + ")" };
    };

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (valueText))
                return { parameter, (float) i, {} };

        const auto index = parseInteger (valueText);

        if (! index)
            return fail ("\"" + valueText + "\" is neither a choice index nor a choice text");

        if (*index < 0 || *index >= choice->choices.size())
            return fail (valueText + " is out of range");

        return { parameter, (float) *index, {} };
    }

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto lower = valueText.toLowerCase();

        if (lower == "1" || lower == "on")
            return { parameter, 1.0f, {} };

        if (lower == "0" || lower == "off")
            return { parameter, 0.0f, {} };

        return fail ("\"" + valueText + "\" is not a switch value");
    }

    const auto number = parseNumber (valueText);

    if (! number)
        return fail ("\"" + valueText + "\" is not a number");

    const auto& range = parameter->getNormalisableRange();

    if (*number < range.start || *number > range.end)
        return fail (valueText + " is out of range");

    return { parameter, (float) *number, {} };
}

juce::StringArray describeParameters (juce::AudioProcessor& processor)
{
    juce::StringArray lines;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr)
            continue;

        const auto defaultRaw = ranged->convertFrom0to1 (ranged->getDefaultValue());
        juce::String defaultText;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            defaultText = juce::String ((int) defaultRaw) + " (\"" + choice->choices[(int) defaultRaw] + "\")";
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            defaultText = defaultRaw >= 0.5f ? "1 (on)" : "0 (off)";
        else
            defaultText = formatNumber (defaultRaw);

        lines.add (ranged->getParameterID() + "\t" + ranged->getName (64) + "\t" + rangeText (*ranged)
                   + "\tdefault: " + defaultText);
    }

    return lines;
}
} // namespace render
