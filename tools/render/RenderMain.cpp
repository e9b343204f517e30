#include "Batch.h"
#include "OutputFile.h"
#include "RenderOptions.h"
#include "RenderPresets.h"
#include "Renderer.h"
#include "StateFile.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace
{
// One write per line, so that the lines of processes run side by side do not mix.
void sayOnStandardError (const juce::String& message)
{
    const auto line = ("ferrotone-render: " + message + "\n").toStdString();
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line.data(), line.size());
}

int fail (const juce::String& message)
{
    sayOnStandardError (message);
    return 1;
}

// A bar on a terminal, once the render has taken a second.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled && isatty (fileno (stderr)) != 0) {}

    void show (juce::int64 done, juce::int64 total)
    {
        // The test of total also guards the division below: an input without samples reports a
        // total of 0.
        if (! active || total <= 0 || std::chrono::steady_clock::now() - began < std::chrono::seconds (1))
            return;

        const auto percent = (int) (100 * done / total);

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        // The carriage return redraws the same line. Each mark stands for two percent, so 37%
        // draws 18 of the 50.
        std::fprintf (stderr, "\r[%-50s] %3d%%", juce::String::repeatedString ("#", percent / 2).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    void finish()
    {
        // Still -1 when no bar was drawn, so a quick render leaves no blank line.
        if (lastPercent >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    const bool active;
    int lastPercent = -1;
    const std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
};

// The state file, checked before anything is rendered; empty without --load-state.
std::optional<juce::MemoryBlock> loadState (const render::Options& options, const FerrotoneProcessor& processor)
{
    // An empty block means no state was asked for; nullopt means the reason is already printed.
    if (options.loadState == juce::File())
        return juce::MemoryBlock();

    auto state = render::readStateFile (options.loadState, processor);

    if (state.error.isNotEmpty())
    {
        fail (state.error);
        return std::nullopt;
    }

    return std::move (state.data);
}

int renderOne (const render::Options& options, const juce::MemoryBlock& state)
{
    const auto& input = options.inputs.front();
    const auto target = render::resolveOutput (options.output);

    if (target.error.isNotEmpty())
        return fail (target.error);

    for (const auto& removed : render::removeStaleTemporaryFiles (target.file.getParentDirectory()))
        sayOnStandardError ("removed " + removed + ", left unfinished by a killed run");

    if (options.loadState != juce::File() && render::isSameFile (target.file, options.loadState))
        return fail ("the output must not be the state file it loads");

    std::unique_ptr<render::OutputFile> stateOutput;

    if (options.saveState != juce::File())
    {
        juce::String error;
        stateOutput = render::createStateOutput (options.saveState, { input, target.file }, error);

        if (error.isNotEmpty())
            return fail (error);
    }

    ProgressBar progress (! options.quiet);
    const auto result = render::renderFile (options, state, input, target.file, stateOutput.get(),
                                            [&progress] (juce::int64 done, juce::int64 total) { progress.show (done, total); });
    progress.finish();

    if (result.error.isNotEmpty())
        return fail (result.error);

    if (stateOutput != nullptr && ! stateOutput->commit())
        return fail (stateOutput->getError());

    if (options.quiet)
        return 0;

    std::cout << "latency: " << result.latency << " samples"
              << (result.latencyCompensated ? " (compensated)" : " (kept in the output)") << "\n"
              << "wrote " << options.output.getFullPathName() << " (" << result.samplesWritten << " samples)"
              << std::endl;
    return 0;
}

int run (const juce::StringArray& args)
{
    const auto parsed = render::parseArguments (args);

    if (! parsed.options)
    {
        sayOnStandardError (parsed.error);
        std::cerr << render::usage();
        return 2;
    }

    auto options = *parsed.options;

    if (options.showHelp)
    {
        std::cout << render::usage();
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << "ferrotone-render " FERROTONE_VERSION "\n";
        return 0;
    }

    // Checks the settings once before any file, and tells a batch's --save-state what they make.
    FerrotoneProcessor configured;

    if (options.listParameters)
    {
        for (const auto& line : render::describeParameters (configured))
            std::cout << line << "\n";

        return 0;
    }

    if (options.listPresets)
    {
        for (const auto& line : render::describePresets())
            std::cout << line << "\n";

        return 0;
    }

    const auto state = loadState (options, configured);

    if (! state)
        return 1;

    if (const auto error = render::applySettings (configured, options, *state); error.isNotEmpty())
        return fail (error);

    if (options.automationFile != juce::File())
    {
        auto automation = render::readAutomationFile (options.automationFile, configured);

        if (automation.error.isNotEmpty())
            return fail (automation.error);

        options.automationChanges = std::move (automation.changes);
    }

    if (! options.isBatch())
        return renderOne (options, *state);

    // A batch saves the state its settings make, before the first file.
    juce::MemoryBlock settings;

    if (options.saveState != juce::File())
        configured.getStateInformation (settings);

    return render::runBatch (options, *state, settings);
}
} // namespace

int main (int argc, char* argv[])
{
    render::removeTemporaryFilesOnSignals();
    // Has to outlive run(), which creates and destroys the processors.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
