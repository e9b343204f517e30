// Writes a deterministic test programme as a 32-bit float WAV: a chord with a
// slow level swell, a low bass line, short noise bursts and a rising sweep, so
// that saturation, head bump, roll-off and wear all have something to act on.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
struct SignalOptions
{
    juce::File output;
    double seconds = 8.0;
    double sampleRate = 48000.0;
    int channels = 2;
};

float programmeSample (double t, int channel, juce::Random& random)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double swell = 0.5 + 0.5 * std::sin (twoPi * 0.125 * t);
    const double chord = std::sin (twoPi * 220.0 * t) + 0.7 * std::sin (twoPi * 277.18 * t)
                       + 0.5 * std::sin (twoPi * 329.63 * t);
    const double bass = std::sin (twoPi * (channel == 0 ? 55.0 : 55.5) * t);
    const double beat = std::fmod (t, 0.5);
    const double burst = beat < 0.03 ? (random.nextDouble() * 2.0 - 1.0) * (1.0 - beat / 0.03) : 0.0;
    const double sweepPhase = twoPi * 20.0 * (std::pow (1000.0, std::fmod (t, 4.0) / 4.0) - 1.0) / std::log (1000.0) * 4.0;
    const double sweep = 0.1 * std::sin (sweepPhase);

    return (float) (0.25 * swell * chord + 0.3 * bass + 0.4 * burst + sweep) * 0.6f;
}

std::optional<SignalOptions> parse (int argc, char* argv[])
{
    SignalOptions options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--seconds" && hasValue)      options.seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--rate" && hasValue)    options.sampleRate = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--channels" && hasValue) options.channels = juce::String (argv[++i]).getIntValue();
        else if (! arg.startsWith ("-") && options.output == juce::File())
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return std::nullopt;
    }

    if (options.output == juce::File() || options.seconds <= 0.0 || options.sampleRate < 1000.0
        || (options.channels != 1 && options.channels != 2))
        return std::nullopt;

    return options;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto options = parse (argc, argv);

    if (! options)
    {
        std::cerr << "usage: ferrotone-signal OUT.wav [--seconds S] [--rate HZ] [--channels 1|2]\n";
        return 2;
    }

    options->output.deleteFile();
    auto stream = options->output.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), options->sampleRate, (unsigned int) options->channels, 32, {}, 0)
                          : nullptr);

    if (writer == nullptr)
    {
        std::cerr << "ferrotone-signal: cannot write " << options->output.getFullPathName() << "\n";
        return 1;
    }

    stream.release();

    const auto total = (juce::int64) std::llround (options->seconds * options->sampleRate);
    constexpr int blockSize = 4096;
    juce::AudioBuffer<float> block (options->channels, blockSize);
    juce::Random random (20261218);

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const auto n = (int) std::min ((juce::int64) blockSize, total - start);

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < options->channels; ++c)
                block.setSample (c, i, programmeSample ((double) (start + i) / options->sampleRate, c, random));

        writer->writeFromAudioSampleBuffer (block, 0, n);
    }

    std::cout << "wrote " << options->output.getFullPathName() << "\n";
    return 0;
}
