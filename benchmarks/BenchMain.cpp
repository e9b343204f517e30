#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The one main of the benchmark program; every source in this folder adds its
// rows with the library's registration macros.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
