// Writes a deterministic test programme as a 32-bit float WAV: a chord with a
// slow level swell, a low bass line, short noise bursts and a rising sweep, so
// that saturation, head bump, roll-off and wear all have something to act on.
#include "../render/FloatWavWriter.h"
#include "../render/OutputFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
constexpr double kMaxSeconds = 24.0 * 3600.0;
constexpr double kMinRate = 1000.0, kMaxRate = 768000.0;

const char* const kUsage =
    "usage: ferrotone-signal OUT.wav [--seconds S] [--rate HZ] [--channels 1|2]\n"
    "  --seconds S      length, more than 0 and up to 86400 (default 8)\n"
    "  --rate HZ        sample rate, 1000 to 768000 (default 48000)\n"
    "  --channels 1|2   mono or stereo (default 2)\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n";

struct SignalOptions
{
    juce::File output;
    double seconds = 8.0;
    double sampleRate = 48000.0;
    int channels = 2;
    bool showHelp = false;
    bool showVersion = false;
};

struct ParseResult
{
    std::optional<SignalOptions> options;
    juce::String error;
};

// The whole text must be a number: "1e3" passes and "8s" does not. Empty text needs its own test
// because strtod then stops on the terminator at once, and the finite test refuses "inf" and
// "nan", which strtod accepts.
std::optional<double> parseNumber (const juce::String& text)
{
    auto* start = text.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    if (text.isEmpty() || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Reads the arguments from left to right. Help or version returns at once, so whatever follows is
// not checked, but an error before it is still reported.
ParseResult parse (int argc, char* argv[])
{
    SignalOptions options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--version")
        {
            options.showVersion = true;
            return { options, {} };
        }

        if (arg == "-h" || arg == "--help")
        {
            options.showHelp = true;
            return { options, {} };
        }

        if (arg == "--seconds" || arg == "--rate" || arg == "--channels")
        {
            if (i + 1 >= argc)
                return { std::nullopt, arg + " needs a value" };

            const auto text = juce::String (argv[++i]);
            const auto value = parseNumber (text);

            if (arg == "--seconds")
            {
                if (! value || *value <= 0.0 || *value > kMaxSeconds)
                    return { std::nullopt, "--seconds needs a length of more than 0 and up to 86400 seconds, not " + text };

                options.seconds = *value;
            }
            else if (arg == "--rate")
            {
                // The value is tested for presence before it is dereferenced. A fractional rate
                // such as 44100.5 leaves a remainder of 0.5 and is refused.
                if (! value || *value < kMinRate || *value > kMaxRate || std::fmod (*value, 1.0) > 0.0)
                    return { std::nullopt, "--rate needs a whole number of Hz from 1000 to 768000, not " + text };

                options.sampleRate = *value;
            }
            else
            {
                // Compares the text itself, so "2.0" is refused although it parses as a number.
                if (text != "1" && text != "2")
                    return { std::nullopt, "--channels must be 1 or 2, not " + text };

                options.channels = text.getIntValue();
            }
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            return { std::nullopt, "unknown option " + arg };
        }
        else if (options.output != juce::File())
        {
            return { std::nullopt, "expected one output file, not also " + arg };
        }
        else
        {
            // A lone "-" also arrives here and is taken as a file name. Relative paths start from
            // the working directory, while an absolute path stays as it is.
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        }
    }

    if (options.output == juce::File())
        return { std::nullopt, "expected an output file" };

    return { options, {} };
}

// Draws from `random` only during a burst, so the result depends on the order of the calls as well
// as on t and channel.
float programmeSample (double t, int channel, juce::Random& random)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // Swings between 0 and 1 once every 8 seconds, the default length.
    const double swell = 0.5 + 0.5 * std::sin (twoPi * 0.125 * t);
    const double chord = std::sin (twoPi * 220.0 * t) + 0.7 * std::sin (twoPi * 277.18 * t)
                       + 0.5 * std::sin (twoPi * 329.63 * t);
    // The right channel's bass is 0.5 Hz higher, so the two channels drift in and out of phase
    // every 2 seconds.
    const double bass = std::sin (twoPi * (channel == 0 ? 55.0 : 55.5) * t);
    const double beat = std::fmod (t, 0.5);
    // Noise fills the first 30 ms of each half second and fades linearly to nothing.
    const double burst = beat < 0.03 ? (random.nextDouble() * 2.0 - 1.0) * (1.0 - beat / 0.03) : 0.0;
    // The phase is the integral of a frequency that rises exponentially from 20 Hz to 20 kHz over
    // 4 seconds, passing about 632 Hz halfway. Multiplying that frequency by t directly would give
    // the wrong pitch.
    const double sweepPhase = twoPi * 20.0 * (std::pow (1000.0, std::fmod (t, 4.0) / 4.0) - 1.0) / std::log (1000.0) * 4.0;
    const double sweep = 0.1 * std::sin (sweepPhase);

    // The parts can reach at most 0.55 + 0.3 + 0.4 + 0.1 = 1.35, which the factor 0.6 brings to
    // 0.81, below full scale.
    return (float) (0.25 * swell * chord + 0.3 * bass + 0.4 * burst + sweep) * 0.6f;
}

juce::String writeProgramme (const SignalOptions& options, const juce::File& target)
{
    render::OutputFile file (target);
    render::FloatWavWriter writer (file, options.sampleRate, options.channels);

    const auto total = (juce::int64) std::llround (options.seconds * options.sampleRate);
    constexpr int blockSize = 4096;
    juce::AudioBuffer<float> block (options.channels, blockSize);
    // The fixed seed makes the noise the same on each run.
    juce::Random random (20261218);

    // A failed write shows up in file.failed(), which ends the loop, so the result of write() is
    // not needed here.
    for (juce::int64 start = 0; start < total && ! file.failed(); start += blockSize)
    {
        const auto n = (int) std::min ((juce::int64) blockSize, total - start);

        // Frames are the outer loop, so stereo channels take noise values in turn. Swapping the
        // loops would change the output. Time comes from the absolute frame number, which keeps
        // block edges seamless and avoids a build-up of rounding errors.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < options.channels; ++c)
                block.setSample (c, i, programmeSample ((double) (start + i) / options.sampleRate, c, random));

        writer.write (block, 0, n);
    }

    // The file is committed only if finish() succeeded.
    return writer.finish() && file.commit() ? juce::String() : file.getError();
}
} // namespace

int main (int argc, char* argv[])
{
    render::removeTemporaryFilesOnSignals();
    const auto parsed = parse (argc, argv);

    if (! parsed.options)
    {
        std::cerr << "ferrotone-signal: " << parsed.error << "\n" << kUsage;
        // Exit code 2 means a bad command line, and 1 means that the output could not be resolved
        // or written.
        return 2;
    }

    if (parsed.options->showHelp)
    {
        std::cout << kUsage;
        return 0;
    }

    if (parsed.options->showVersion)
    {
        std::cout << "ferrotone-signal " FERROTONE_VERSION "\n";
        return 0;
    }

    const auto target = render::resolveOutput (parsed.options->output);
    const auto error = target.error.isNotEmpty() ? target.error : writeProgramme (*parsed.options, target.file);

    if (error.isNotEmpty())
    {
        std::cerr << "ferrotone-signal: " << error << "\n";
        return 1;
    }

    std::cout << "wrote " << parsed.options->output.getFullPathName() << "\n";
    return 0;
}
