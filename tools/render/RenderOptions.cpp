#include "RenderOptions.h"
#include "RenderPresets.h"

namespace render
{
namespace
{
// The ID must match exactly, letter case included. Parameters that are not ranged are passed over,
// and an unknown ID gives nullptr.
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

// The editor writes a minus sign (U+2212) where a program writes '-'.
std::optional<double> parseNumber (const juce::String& text)
{
    // strtod knows only the ASCII sign, so "−18" has to become "-18" first.
    const auto trimmed = text.trim().replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-");

    if (trimmed.isEmpty())
        return std::nullopt;

    // The pointer belongs to `trimmed`, which must stay alive and unchanged until *end has been
    // read.
    auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    // The whole text has to be a number: "12dB" stops at the d and is refused. strtod also reads
    // "inf" and "nan", which the last test turns away.
    if (end == start || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Judges the value, not the spelling: "2.0" and "1e3" give 2 and 1000, while "2.5" gives nothing.
// The limit of 1e9 keeps the cast within an int.
std::optional<int> parseInteger (const juce::String& text)
{
    const auto number = parseNumber (text);

    if (! number || ! juce::exactlyEqual (*number, std::floor (*number)) || std::abs (*number) > 1.0e9)
        return std::nullopt;

    return (int) *number;
}

// Whole values are written without a decimal and others with one, as in 20 and 2.5.
juce::String formatNumber (float value)
{
    return juce::String (value, juce::exactlyEqual (value, std::floor (value)) ? 0 : 1);
}

// The text in brackets behind an error and the range column of --list-params. Choices and switches
// are ranged parameters too, so they are told apart before the plain range is used.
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

//==============================================================================
// A choice as a number and its unit ("7.5 ips" -> 7.5, "ips"), written the
// way the editor shows it or the way a keyboard types it: "7½", "½″", "128×",
// "−18", "1/2 in" and "0.5in" all read.
struct ChoiceValue
{
    double number;
    // Lower case and without spaces; empty when the text was a bare number.
    juce::String unit;
};

std::optional<ChoiceValue> readChoiceValue (const juce::String& text)
{
    // A fraction sign becomes a decimal tail, which joins the digit before it: "7½" turns into
    // "7.5", and "½″" into ".5in". Given text and listed choices both pass through here, so "7.5
    // IPS" and "7.5 ips" end up alike.
    const auto normalised = text.trim().toLowerCase()
                                .replace (juce::CharPointer_UTF8 ("\xc2\xbd"), ".5")   // ½
                                .replace (juce::CharPointer_UTF8 ("\xc2\xbc"), ".25")  // ¼
                                .replace (juce::CharPointer_UTF8 ("\xc2\xbe"), ".75")  // ¾
                                .replace (juce::CharPointer_UTF8 ("\xc3\x97"), "x")    // ×
                                .replace (juce::CharPointer_UTF8 ("\xe2\x80\xb3"), "in") // ″
                                .replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-") // −
                                .removeCharacters (" ");

    // The number is the leading run of these characters and the unit is the rest: "1/2in" splits
    // into "1/2" and "in", "128x" into "128" and "x".
    const auto numberText = normalised.initialSectionContainingOnly ("0123456789.-/");
    const auto unit = normalised.substring (numberText.length());
    std::optional<double> number;

    if (numberText.containsChar ('/'))
    {
        const auto over = parseNumber (numberText.upToFirstOccurrenceOf ("/", false, false));
        const auto under = parseNumber (numberText.fromFirstOccurrenceOf ("/", false, false));

        // Requiring a positive divisor rules out dividing by zero. "1/2" gives 0.5, the same value
        // as "½" or "0.5".
        if (over && under && *under > 0.0)
            number = *over / *under;
    }
    else if (numberText.startsWithChar ('.'))
    {
        number = parseNumber ("0" + numberText);
    }
    else
    {
        number = parseNumber (numberText);
    }

    // Text that doesn't start with a number, such as "off", ends here; it can still name a choice
    // by its exact text.
    if (! number)
        return std::nullopt;

    return ChoiceValue { *number, unit };
}

// The unit may be left out ("speed=15", "speed=7½"), except the factor sign
// of the oversampling choices: a bare number there is an index.
bool meansChoice (const ChoiceValue& given, const ChoiceValue& choice)
{
    // The tolerance absorbs rounding from a division. A unit that is given has to agree: "15" and
    // "15ips" both mean "15 ips", but "15in" does not.
    return std::abs (given.number - choice.number) < 1.0e-9
        && (given.unit == choice.unit || (given.unit.isEmpty() && choice.unit != "x"));
}

// Tries the listed text first, which also serves choices that hold no number, and then compares by
// value. The first match in list order wins.
std::optional<int> choiceIndexFromText (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase (text.trim()))
            return i;

    const auto given = readChoiceValue (text);

    if (! given)
        return std::nullopt;

    for (int i = 0; i < choice.choices.size(); ++i)
        if (const auto value = readChoiceValue (choice.choices[i]); value && meansChoice (*given, *value))
            return i;

    return std::nullopt;
}

//==============================================================================
// Every option, with the one function that takes it in. An option with a
// value name takes the next argument as its value; the handler returns what
// is wrong with it, or nothing.
using OptionHandler = juce::String (*) (Options&, const juce::String& value);

struct OptionSpec
{
    const char* name;
    const char* alias;      // a short form, or nullptr
    const char* valueName;  // nullptr for a switch
    const char* help;
    OptionHandler apply;
};

juce::File fileFromArgument (const juce::String& path)
{
    // A relative path counts from the working directory; an absolute one is taken as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Both limits are allowed values. The field changes only on success, and the error names the
// option and its limits.
juce::String takeWholeNumber (int& field, const juce::String& text, int lowest, int highest, const char* option)
{
    const auto number = parseInteger (text);

    if (! number || *number < lowest || *number > highest)
        return juce::String (option) + " needs a whole number from " + juce::String (lowest) + " to " + juce::String (highest);

    field = *number;
    return {};
}

juce::String takeFile (juce::File& file, const juce::String& path, const char* option)
{
    // Refused here because an empty path would resolve to the working directory itself.
    if (path.isEmpty())
        return juce::String (option) + " needs a file";

    file = fileFromArgument (path);
    return {};
}

const OptionSpec kOptions[] {
    { "--preset", nullptr, "NAME", "a factory preset (any letter case): every parameter\n"
                                   "at this point, so a -p after it overrides one",
      [] (Options& o, const juce::String& v) { return addPresetSettings (o, v); } },
    { "--param", "-p", "ID=VALUE",
      "set a parameter: a number in its units, a choice's\n"
      "index, or a choice as listed or as the editor shows\n"
      "it (osRender=128x or 128\xc3\x97, speed=7.5 or 7\xc2\xbd)",
      [] (Options& o, const juce::String& v) -> juce::String
      {
          const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
          const auto value = v.fromFirstOccurrenceOf ("=", false, false).trim();

          if (! v.containsChar ('=') || id.isEmpty() || value.isEmpty())
              return "--param needs ID=VALUE, not \"" + v + "\"";

          o.parameterSettings.emplace_back (id, value);
          return {};
      } },
    { "--output-dir", "-o", "DIR", "batch: render every IN (a file, or the WAV and\n"
                                   "AIFF files of a folder) into DIR as DIR/NAME.wav",
      [] (Options& o, const juce::String& v) -> juce::String
      {
          o.outputFolder = fileFromArgument (v);
          return {};
      } },
    { "--jobs", "-j", "N", "batch: files rendered at once (default: one per core)",
      [] (Options& o, const juce::String& v) { return takeWholeNumber (o.jobs, v, 1, 1024, "--jobs"); } },
    { "--overwrite", nullptr, nullptr, "batch: replace outputs that exist (skipped otherwise)",
      [] (Options& o, const juce::String&) -> juce::String { o.overwrite = true; return {}; } },
    { "--skip-existing", nullptr, nullptr, "batch: an output that exists and is a whole render\n"
                                           "of its input counts as done (resumes a batch)",
      [] (Options& o, const juce::String&) -> juce::String { o.skipExisting = true; return {}; } },
    { "--block-size", nullptr, "N", "samples per processing call, 1 to 65536 (default 512);\n"
                                    "a render takes about 10 MB + 3 KB per sample of it\n"
                                    "(200 MB at 65536), and a batch runs no more jobs at\n"
                                    "once than the available memory holds",
      [] (Options& o, const juce::String& v) { return takeWholeNumber (o.blockSize, v, 1, 65536, "--block-size"); } },
    { "--realtime", nullptr, nullptr, "process as real-time playback (\"OS Live\" applies)",
      [] (Options& o, const juce::String&) -> juce::String { o.realtime = true; return {}; } },
    { "--keep-latency", nullptr, nullptr, "keep the processor's latency at the output's start",
      [] (Options& o, const juce::String&) -> juce::String { o.keepLatency = true; return {}; } },
    { "--load-state", nullptr, "FILE", "start from a state the plug-in saved (as a host does)",
      [] (Options& o, const juce::String& v) { return takeFile (o.loadState, v, "--load-state"); } },
    { "--save-state", nullptr, "FILE", "write the plug-in's state after the render\n(batch: before the first file)",
      [] (Options& o, const juce::String& v) { return takeFile (o.saveState, v, "--save-state"); } },
    { "--random-automation", nullptr, "SEED", "every 100 ms of audio, set one parameter other than\n"
                                              "the oversampling choices to a random value (seeded)",
      [] (Options& o, const juce::String& v) -> juce::String
      {
          const auto seed = parseInteger (v);

          if (! seed)
              return "--random-automation needs a whole-number seed";

          o.automationSeed = *seed;
          return {};
      } },
    { "--automation", nullptr, "FILE", "change parameters at exact times: lines of\n"
                                       "SECONDS PARAMETER VALUE (values as -p takes them,\n"
                                       "# starts a comment); every file of a batch",
      [] (Options& o, const juce::String& v) { return takeFile (o.automationFile, v, "--automation"); } },
    { "--quiet", "-q", nullptr, "no progress on the standard error, and no report\n"
                                "of a single render on the standard output",
      [] (Options& o, const juce::String&) -> juce::String { o.quiet = true; return {}; } },
    { "--list-params", nullptr, nullptr, "list the parameters: ranges or choices, defaults",
      [] (Options& o, const juce::String&) -> juce::String { o.listParameters = true; return {}; } },
    { "--list-presets", nullptr, nullptr, "list the factory presets and what each is for",
      [] (Options& o, const juce::String&) -> juce::String { o.listPresets = true; return {}; } },
    { "--help", "-h", nullptr, "show this help",
      [] (Options& o, const juce::String&) -> juce::String { o.showHelp = true; return {}; } },
    { "--version", nullptr, nullptr, "show the version",
      [] (Options& o, const juce::String&) -> juce::String { o.showVersion = true; return {}; } },
};

const OptionSpec* findOption (const juce::String& arg)
{
    // Compares the whole argument, so a value can't be attached: "--jobs=4" and "-j4" are unknown
    // options, "--jobs 4" is right.
    for (const auto& option : kOptions)
        if (arg == option.name || (option.alias != nullptr && arg == option.alias))
            return &option;

    return nullptr;
}

juce::String checkPositionals (Options& options, const juce::StringArray& positional)
{
    if (options.isBatch())
    {
        if (positional.isEmpty())
            return "expected one or more inputs after the options";

        for (const auto& path : positional)
            options.inputs.push_back (fileFromArgument (path));

        return {};
    }

    if (options.jobs != 0 || options.overwrite || options.skipExisting)
        return juce::String (options.jobs != 0 ? "--jobs" : options.overwrite ? "--overwrite" : "--skip-existing")
             + " belongs to a batch (-o DIR)";

    if (positional.size() != 2)
        return "expected an input and an output file (or -o DIR and the inputs)";

    options.inputs.push_back (fileFromArgument (positional[0]));
    options.output = fileFromArgument (positional[1]);
    return {};
}
} // namespace

juce::String usage()
{
    juce::String text = "usage: ferrotone-render IN OUT [options]\n"
                        "       ferrotone-render -o DIR [options] IN...\n"
                        "       ferrotone-render --list-params\n"
                        "       ferrotone-render --list-presets\n"
                        "reads mono or stereo WAV (RIFF or RF64: PCM of 8 to 32 bits, float of 32 or\n"
                        "64 bits) and AIFF (AIFF or AIFF-C); writes a 32-bit float WAV\n"
                        "options:\n";

    for (const auto& option : kOptions)
    {
        auto names = (option.alias != nullptr ? juce::String (option.alias) + ", " : juce::String ("    ")) + option.name;

        if (option.valueName != nullptr)
            names << " " << option.valueName;

        // A name too long for its column gets a line of its own.
        constexpr int column = 24;
        text << "  " << names;

        if (names.length() >= column - 2)
            text << "\n" << juce::String().paddedRight (' ', column);
        else
            text << juce::String().paddedRight (' ', column - 2 - names.length());

        const auto helpLines = juce::StringArray::fromLines (option.help);

        for (int i = 0; i < helpLines.size(); ++i)
            text << (i > 0 ? juce::String().paddedRight (' ', column) : juce::String()) << helpLines[i] << "\n";
    }

    return text;
}

ParseResult parseArguments (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;
    auto optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (optionsEnded || ! arg.startsWith ("-") || arg.length() == 1)
        {
            positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        const auto* option = findOption (arg);

        if (option == nullptr)
            return { std::nullopt, "unknown option " + arg };

        if (option->valueName != nullptr && i + 1 >= args.size())
            return { std::nullopt, arg + " needs " + option->valueName };

        const auto value = option->valueName != nullptr ? args[++i] : juce::String();

        if (const auto error = option->apply (options, value); error.isNotEmpty())
            return { std::nullopt, error };
    }

    if (options.showHelp || options.showVersion || options.listParameters || options.listPresets)
        return { options, {} };

    if (const auto error = checkPositionals (options, positional); error.isNotEmpty())
        return { std::nullopt, error };

    return { options, {} };
}

// The raw value is in the parameter's own units, or an index for a choice, and has to be
// normalised before it is set. On an error `parameter` may still be non-null, so callers test
// `error`.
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
        // A whole number within the list is an index; anything else names a choice.
        const auto index = parseInteger (valueText);

        // The index comes first: "1" picks the second choice even if another choice reads as 1.
        if (index && *index >= 0 && *index < choice->choices.size())
            return { parameter, (float) *index, {} };

        // Reached by a number beyond the list as well, so "15" can select "15 ips" when the list
        // has fewer than 16 entries.
        if (const auto named = choiceIndexFromText (*choice, valueText))
            return { parameter, (float) *named, {} };

        // A bare "128" for a choice listed as "128x" ends here when the list is shorter than that:
        // it is no valid index, and the missing "x" keeps it from matching.
        if (index)
            return fail (valueText + " is out of range");

        return fail ("\"" + valueText + "\" is neither a choice index nor a choice text");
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

        // The default is stored normalised from 0 to 1; converting it gives the units that --param
        // takes, or the index of a choice.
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
