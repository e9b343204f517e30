#include "Renderer.h"

#include "plugin/BusLayout.h"
#include "plugin/Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <optional>
#include <vector>
#include <unistd.h>

namespace render
{
namespace
{
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled && isatty (fileno (stderr)) != 0) {}

    void show (juce::int64 done, juce::int64 total)
    {
        if (! active || total <= 0)
            return;

        const auto percent = (int) (100 * done / total);

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent / 2;
        std::fprintf (stderr, "\r[%-50s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    void finish()
    {
        if (active && lastPercent >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    bool active;
    int lastPercent = -1;
};

// Every 100 ms of audio one parameter takes a random value of its range. The
// oversampling choices are left alone so that the whole render runs at the
// factor the user chose.
class RandomAutomation
{
public:
    RandomAutomation (juce::AudioProcessor& processor, juce::int64 seed, double sampleRate)
        : random (seed), interval (std::max ((juce::int64) 1, (juce::int64) std::llround (0.1 * sampleRate))), next (interval)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (const auto* spec = vk::param::find (ranged->getParameterID()); spec != nullptr && ! spec->choosesOversampling)
                    targets.push_back (ranged);
    }

    // Makes the changes due before the block that starts at `position`.
    void applyUpTo (juce::int64 position)
    {
        for (; next <= position && ! targets.empty(); next += interval)
            targets[(size_t) random.nextInt ((int) targets.size())]->setValueNotifyingHost (random.nextFloat());
    }

private:
    std::vector<juce::RangedAudioParameter*> targets;
    juce::Random random;
    juce::int64 interval, next;
};

// The frames the file really holds. The readers take a file's length from
// its header and read silence past the end of a truncated file.
juce::int64 framesOnDisk (juce::AudioFormatManager& formats, const juce::File& file, juce::int64 promised)
{
    for (auto* format : formats)
        if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped { format->createMemoryMappedReader (file) };
            mapped != nullptr && mapped->lengthInSamples == promised)
            return mapped->mapEntireFile() ? mapped->getMappedSection().getLength() : 0;

    return promised;
}

// Copies the next stretch of input (or silence past its end) into the block.
void readInput (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
{
    block.clear();
    const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples,
                                          reader.lengthInSamples - position);

    if (available > 0)
        reader.read (&block, 0, (int) available, position, true, block.getNumChannels() > 1);
}
} // namespace

RenderResult renderFile (juce::AudioProcessor& processor, const Options& options)
{
    RenderResult result;

    if (! options.input.existsAsFile())
        return { "cannot read input " + options.input.getFullPathName() + ": no such file" };

    if (options.input == options.output)
        return { "the output must not be the input file" };

    if (options.output.isDirectory())
        return { "cannot write output " + options.output.getFullPathName() + ": it is a folder; name a file" };

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
        return { "cannot read input " + options.input.getFullPathName() + ": not a WAV or AIFF file" };

    if (const auto onDisk = framesOnDisk (formats, options.input, reader->lengthInSamples); onDisk < reader->lengthInSamples)
        return { "input " + options.input.getFullPathName() + " is truncated: its header promises "
                 + juce::String (reader->lengthInSamples) + " frames, the file holds " + juce::String (onDisk) };

    const auto numChannels = (int) reader->numChannels;

    if (numChannels != 1 && numChannels != 2)
        return { "input has " + juce::String (numChannels) + " channels; only mono and stereo are supported" };

    if (reader->sampleRate <= 0.0)
        return { "input has no valid sample rate" };

    if (! processor.setBusesLayout (vk::matchingLayout (numChannels)))
        return { "the processor refused a " + juce::String (numChannels) + "-channel layout" };

    const auto outputDir = options.output.getParentDirectory();

    if (! outputDir.isDirectory())
        return { "cannot write output " + options.output.getFullPathName() + ": no such folder" };

    juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (auto stream = temporary.getFile().createOutputStream())
    {
        // A 32-bit WAV from the framework's writer holds IEEE floats.
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) numChannels, 32, {}, 0));

        if (writer != nullptr)
            stream.release();
    }

    if (writer == nullptr)
        return { "cannot write output " + options.output.getFullPathName() };

    processor.setNonRealtime (! options.realtime);
    processor.setRateAndBufferSizeDetails (reader->sampleRate, options.blockSize);
    processor.prepareToPlay (reader->sampleRate, options.blockSize);

    const auto latency = options.keepLatency ? 0 : processor.getLatencySamples();
    result.latency = processor.getLatencySamples();
    result.latencyCompensated = ! options.keepLatency;
    const auto length = reader->lengthInSamples;
    const auto total = length + latency;

    juce::AudioBuffer<float> block (numChannels, options.blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (! options.quiet && length > 10 * (juce::int64) reader->sampleRate);

    std::optional<RandomAutomation> automation;
    if (options.automationSeed)
        automation.emplace (processor, *options.automationSeed, reader->sampleRate);

    juce::int64 processed = 0, written = 0;

    while (processed < total)
    {
        if (automation)
            automation->applyUpTo (processed);

        const auto n = (int) std::min ((juce::int64) options.blockSize, total - processed);
        block.setSize (numChannels, n, false, false, true);
        readInput (*reader, block, processed, n);
        processor.processBlock (block, midi);

        // The first `latency` samples are the processor's delay, not signal.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, latency - processed);

        if (skip < n && ! writer->writeFromAudioSampleBuffer (block, skip, n - skip))
            return { "failed writing " + options.output.getFullPathName() };

        written += n - skip;
        processed += n;
        progress.show (processed, total);
    }

    progress.finish();
    processor.releaseResources();
    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return { "cannot replace output " + options.output.getFullPathName() };

    result.samplesWritten = written;
    return result;
}
} // namespace render
