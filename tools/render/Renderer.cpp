/*
 * Renders one audio file through a processor made for that file alone. renderFile opens the input
 * and the output, applySettings configures the processor, and renderInto then pulls the input
 * through it block by block, dropping the processor's delay as it writes. Errors travel back as
 * text, where an empty string means success, and the first one ends the work before commit, so a
 * failed render does not replace the target.
 */
#include "Renderer.h"

#include "AutomationFile.h"
#include "FloatWavWriter.h"
#include "InputFile.h"

#include "plugin/BusLayout.h"
#include "plugin/Parameters.h"

#include <optional>
#include <vector>

namespace render
{
namespace
{
// Every 100 ms of audio one parameter takes a random value of its range. The
// oversampling choices are left alone so that the whole render runs at the
// factor the user chose.
class RandomAutomation
{
public:
    // The interval is at least one sample, since a zero would keep applyUpTo looping forever. At
    // 48000 Hz it is 4800, and the first change falls due there, not at the start.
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
        // Changes land on block starts: with blocks of 512, one due at 4800 is made at 5120. A
        // block longer than the interval makes several changes at once.
        for (; next <= position && ! targets.empty(); next += interval)
            targets[(size_t) random.nextInt ((int) targets.size())]->setValueNotifyingHost (random.nextFloat());
    }

private:
    std::vector<juce::RangedAudioParameter*> targets;
    juce::Random random;
    // The order matters: next is initialised from interval, so interval must be declared first.
    juce::int64 interval, next;
};

// Copies the next stretch of input (or silence past its end) into the block.
void readInput (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
{
    block.clear();
    // With 1000 input samples, a block of 512 at position 768 reads 232 and leaves 280 silent.
    // Past the end the difference is negative and clamps to 0.
    const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples,
                                          reader.lengthInSamples - position);

    if (available > 0)
        reader.read (&block, 0, (int) available, position, true, block.getNumChannels() > 1);
}

RenderResult renderInto (juce::AudioProcessor& processor, juce::AudioFormatReader& reader, OutputFile& output,
                         const Options& options, const ProgressCallback& progress)
{
    const auto numChannels = (int) reader.numChannels;

    if (! processor.setBusesLayout (vk::matchingLayout (numChannels)))
        return { "the processor refused a " + juce::String (numChannels) + "-channel layout" };

    FloatWavWriter writer (output, reader.sampleRate, numChannels);

    // The mode, rate and block size are set before prepareToPlay so that the processor can take
    // them into account there, and the latency is read only after it.
    processor.setNonRealtime (! options.realtime);
    processor.setRateAndBufferSizeDetails (reader.sampleRate, options.blockSize);
    processor.prepareToPlay (reader.sampleRate, options.blockSize);

    RenderResult result;
    result.latency = processor.getLatencySamples();
    result.latencyCompensated = ! options.keepLatency;
    const juce::int64 latency = options.keepLatency ? 0 : result.latency;
    const auto length = reader.lengthInSamples;
    // Extra silence is fed in to push the delayed end of the signal out. With 1000 samples and a
    // latency of 64, 1064 are processed, the first 64 dropped and 1000 written. With keepLatency
    // nothing is added or dropped.
    const auto total = length + latency;

    juce::AudioBuffer<float> block (numChannels, options.blockSize);
    juce::MidiBuffer midi;

    std::optional<RandomAutomation> automation;
    if (options.automationSeed)
        automation.emplace (processor, *options.automationSeed, reader.sampleRate);

    SampleAccurateAutomation fileAutomation (processor, options.automationChanges, reader.sampleRate);

    for (juce::int64 processed = 0; processed < total;)
    {
        if (automation)
            automation->applyUpTo (processed);

        fileAutomation.applyUpTo (processed);
        // A block also ends where the next change from the automation file falls, so that change
        // takes effect on its exact sample. This needs nextChange() to lie past `processed` once
        // applyUpTo has run; otherwise n would be 0 and the loop would not advance.
        const auto n = (int) std::min ({ (juce::int64) options.blockSize, total - processed,
                                         fileAutomation.nextChange() - processed });
        block.setSize (numChannels, n, false, false, true);
        readInput (reader, block, processed, n);
        processor.processBlock (block, midi);

        // The first `latency` samples are the processor's delay, not signal.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, latency - processed);

        // A latency of 700 with blocks of 512 skips the whole first block, then 188 samples of the
        // second, and writes the other 324.
        if (skip < n && ! writer.write (block, skip, n - skip))
            return { output.getError() };

        processed += n;

        // Capped at the input's length, because the silence that flushes the latency runs beyond
        // it.
        if (progress)
            progress (std::min (processed, length), length);
    }

    processor.releaseResources();

    if (! writer.finish())
        return { output.getError() };

    result.samplesWritten = writer.getFramesWritten();
    return result;
}

juce::String writeState (FerrotoneProcessor& processor, OutputFile& stateOutput)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto written = stateOutput.write (state.getData(), state.getSize()) && stateOutput.finishWriting();
    return written ? juce::String() : stateOutput.getError();
}
} // namespace

juce::String applySettings (FerrotoneProcessor& processor, const Options& options, const juce::MemoryBlock& state)
{
    if (! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());

    // Settings follow the state so that they override it, and they run in command line order, so
    // the last one for an ID wins. The first bad one ends the loop.
    for (const auto& [id, valueText] : options.parameterSettings)
    {
        const auto value = resolveParameterValue (processor, id, valueText);

        if (value.error.isNotEmpty())
            return value.error;

        value.parameter->setValueNotifyingHost (value.parameter->convertTo0to1 (value.rawValue));
    }

    return {};
}

std::unique_ptr<OutputFile> createStateOutput (const juce::File& file, const std::vector<juce::File>& inUse,
                                               juce::String& error)
{
    const auto target = resolveOutput (file, "state");

    if (target.error.isNotEmpty())
    {
        error = target.error;
        return {};
    }

    for (const auto& used : inUse)
    {
        if (used == target.file || isSameFile (used, target.file))
        {
            error = "cannot write state " + file.getFullPathName() + ": it is also an input or an output of this render";
            return {};
        }
    }

    auto output = std::make_unique<OutputFile> (target.file);

    if (output->failed())
        error = output->getError();

    // After a failed open the pointer is not null, so callers must look at `error` to tell
    // success.
    return output;
}

RenderResult renderFile (const Options& options, const juce::MemoryBlock& state, const juce::File& input,
                         const juce::File& target, OutputFile* stateOutput, const ProgressCallback& progress)
{
    auto opened = openInput (input);

    if (opened.reader == nullptr)
        return { opened.error };

    // Checked before the output is opened, while the input is still untouched.
    if (isSameFile (input, target))
        return { "the output must not be the input file" };

    OutputFile output (target);

    if (output.failed())
        return { output.getError() };

    FerrotoneProcessor processor;

    if (const auto error = applySettings (processor, options, state); error.isNotEmpty())
        return { error };

    auto result = renderInto (processor, *opened.reader, output, options, progress);

    // Both files are complete on the disk before the output replaces OUT;
    // only the state's rename is left to the caller.
    if (result.error.isEmpty() && stateOutput != nullptr)
        result.error = writeState (processor, *stateOutput);

    if (result.error.isEmpty() && ! output.commit())
        result.error = output.getError();

    return result;
}
} // namespace render
