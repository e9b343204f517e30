// The render tool's throughput on a generated one-minute stereo file, as a
// multiple of real time, process start and file traffic included.
#include "BenchSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSeconds = 60;

struct RenderFiles
{
    RenderFiles()
    {
        folder.createDirectory();
        const auto signal = bench::makeSignal (2, kRate, (int) kRate * kSeconds);
        juce::WavAudioFormat wav;

        auto stream = input.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if (stream != nullptr)
            writer.reset (wav.createWriterFor (stream.get(), kRate, 2, 32, {}, 0));

        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            ready = writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        }
    }

    ~RenderFiles() { folder.deleteRecursively(); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("ferrotone-bench", "") };
    juce::File input { folder.getChildFile ("in.wav") }, output { folder.getChildFile ("out.wav") };
    bool ready = false;
};

void renderThroughput (benchmark::State& state, const char* renderIndexText)
{
    static RenderFiles files;

    if (! files.ready)
    {
        state.SkipWithError ("could not write the generated input file");
        for (auto _ : state) {}
        return;
    }

    double seconds = 0.0;

    for (auto _ : state)
    {
        juce::ChildProcess render;
        const juce::StringArray args { FERROTONE_RENDER_TOOL, files.input.getFullPathName(),
                                       files.output.getFullPathName(), "--quiet",
                                       "-p", juce::String ("osRender=") + renderIndexText };
        const auto began = std::chrono::steady_clock::now();

        if (! render.start (args))
        {
            state.SkipWithError ("the render tool did not start");
            break;
        }

        const auto text = render.readAllProcessOutput();
        const auto exitCode = render.getExitCode();
        const auto spent = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

        if (exitCode != 0)
        {
            state.SkipWithError (("the render tool failed: " + text).toRawUTF8());
            break;
        }

        state.SetIterationTime (spent);
        seconds += spent;
    }

    if (state.iterations() > 0)
        state.counters["x_realtime"] = kSeconds * (double) state.iterations() / seconds;
}
} // namespace

BENCHMARK_CAPTURE (renderThroughput, 16x, "16x")->Name ("Render/60s/48k/stereo/16x")->UseManualTime()->Iterations (2)->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (renderThroughput, 128x, "128x")->Name ("Render/60s/48k/stereo/128x")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
