#include "RenderOptions.h"
#include "RenderPresets.h"
#include "Renderer.h"

#include "plugin/PluginProcessor.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "ferrotone-render: " << message << std::endl;
    return 1;
}

juce::String loadState (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.loadFileAsData (state))
        return "cannot read state " + file.getFullPathName();

    processor.setStateInformation (state.getData(), (int) state.getSize());
    return {};
}

juce::String saveState (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (! file.replaceWithData (state.getData(), state.getSize()))
        return "cannot write state " + file.getFullPathName();

    return {};
}

juce::String applyParameterSettings (juce::AudioProcessor& processor, const render::Options& options)
{
    for (const auto& [id, valueText] : options.parameterSettings)
    {
        const auto value = render::resolveParameterValue (processor, id, valueText);

        if (value.error.isNotEmpty())
            return value.error;

        value.parameter->setValueNotifyingHost (value.parameter->convertTo0to1 (value.rawValue));
    }

    return {};
}

int run (const juce::StringArray& args)
{
    const auto parsed = render::parseArguments (args);

    if (! parsed.options)
    {
        std::cerr << "ferrotone-render: " << parsed.error << "\n" << render::usage();
        return 2;
    }

    const auto& options = *parsed.options;
    FerrotoneProcessor processor;

    if (options.listParameters)
    {
        for (const auto& line : render::describeParameters (processor))
            std::cout << line << "\n";

        return 0;
    }

    if (options.listPresets)
    {
        for (const auto& line : render::describePresets())
            std::cout << line << "\n";

        return 0;
    }

    if (options.loadState != juce::File())
        if (const auto error = loadState (processor, options.loadState); error.isNotEmpty())
            return fail (error);

    if (const auto error = applyParameterSettings (processor, options); error.isNotEmpty())
        return fail (error);

    const auto result = render::renderFile (processor, options);

    if (result.error.isNotEmpty())
        return fail (result.error);

    if (options.saveState != juce::File())
        if (const auto error = saveState (processor, options.saveState); error.isNotEmpty())
            return fail (error);

    std::cout << "latency: " << result.latency << " samples"
              << (result.latencyCompensated ? " (compensated)" : " (kept in the output)") << "\n"
              << "wrote " << options.output.getFullPathName() << " (" << result.samplesWritten << " samples)"
              << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
