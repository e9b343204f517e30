// The render tool's throughput on a generated one-minute stereo file, as a
// multiple of real time, process start and file traffic included; and a
// batch of such files rendered at once against the same files one after
// another.
#include "BenchSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>

#include <sched.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSeconds = 60;

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer;

    // The signal must have two channels, as the writer is opened for two. On failure
    // createWriterFor leaves the stream with the caller, which is why it is released only after
    // the null check.
    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), kRate, 2, 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

// The time one run of the tool takes, or nothing when it fails.
std::optional<double> timeTool (const juce::StringArray& args, juce::String& failure)
{
    juce::ChildProcess tool;
    auto command = args;
    command.insert (0, FERROTONE_RENDER_TOOL);
    // The clock starts before the launch, so process start is part of the result.
    const auto began = std::chrono::steady_clock::now();

    if (! tool.start (command))
    {
        failure = "the render tool did not start";
        return std::nullopt;
    }

    // Reading to the end waits for the tool and keeps its output pipe from filling up and blocking
    // it. The text is needed only for the failure message.
    const auto text = tool.readAllProcessOutput();

    if (tool.getExitCode() != 0)
    {
        failure = "the render tool failed: " + text;
        return std::nullopt;
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
}

// Owns a temporary folder with the generated input, 2,880,000 samples per channel or about 23 MB,
// and removes it with everything rendered into it.
struct RenderFiles
{
    RenderFiles()
    {
        folder.createDirectory();
        ready = writeWav (input, bench::makeSignal (2, kRate, (int) kRate * kSeconds));
    }

    ~RenderFiles() { folder.deleteRecursively(); }

    // Declared before input and output because their initialisers use it; members are initialised
    // in order of declaration.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("ferrotone-bench", "") };
    juce::File input { folder.getChildFile ("in.wav") }, output { folder.getChildFile ("out.wav") };
    bool ready = false;
};

void renderThroughput (benchmark::State& state, const char* renderIndexText)
{
    // Static, so the 16x and 128x rows share one input file, which is deleted when the program
    // exits.
    static RenderFiles files;

    if (! files.ready)
    {
        state.SkipWithError ("could not write the generated input file");
        for (auto _ : state) {}
        return;
    }

    double seconds = 0.0;
    juce::String failure;

    for (auto _ : state)
    {
        const auto spent = timeTool ({ files.input.getFullPathName(), files.output.getFullPathName(), "--quiet",
                                       "-p", juce::String ("osRender=") + renderIndexText }, failure);

        if (! spent)
        {
            state.SkipWithError (failure.toRawUTF8());
            break;
        }

        state.SetIterationTime (*spent);
        seconds += *spent;
    }

    // Seconds of audio per second of run time: two runs of 3 s each give 60 * 2 / 6 = 20.
    if (state.iterations() > 0)
        state.counters["x_realtime"] = kSeconds * (double) state.iterations() / seconds;
}

constexpr int kBatchFiles = 64;

// Writes the same signal as take00.wav to take63.wav. The inputs alone take about 1.5 GB of the
// temporary directory, and both sets of outputs come on top.
struct BatchFiles
{
    BatchFiles()
    {
        inputs.createDirectory();
        const auto signal = bench::makeSignal (2, kRate, (int) kRate * kSeconds);

        // Starts out true so that the loop can run, and stops at the first file that cannot be
        // written.
        for (int i = 0; i < kBatchFiles && ready; ++i)
            ready = writeWav (inputs.getChildFile ("take" + juce::String (i).paddedLeft ('0', 2) + ".wav"), signal);
    }

    ~BatchFiles() { folder.deleteRecursively(); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("ferrotone-batch-bench", "") };
    juce::File inputs { folder.getChildFile ("in") };
    bool ready = true;
};

// 64 one-minute files through one batch (a job per core) against the same
// files rendered one after another, one process each, as without the batch.
void renderBatch (benchmark::State& state)
{
    static BatchFiles files;

    if (! files.ready)
    {
        state.SkipWithError ("could not write the generated input files");
        for (auto _ : state) {}
        return;
    }

    // Shared by the batch and the single runs, so that the two differ only in how the files are
    // handed to the tool.
    const juce::StringArray settings { "--quiet", "-p", "osRender=16x" };
    double batchSeconds = 0.0, sequentialSeconds = 0.0;
    juce::String failure;

    for (auto _ : state)
    {
        auto batch = juce::StringArray { "-o", files.folder.getChildFile ("batch").getFullPathName(),
                                         files.inputs.getFullPathName(), "--overwrite" };
        batch.addArray (settings);
        const auto batchTime = timeTool (batch, failure);
        // Starts at zero, not empty, so that times can be added to it; empty marks a failed run.
        std::optional<double> sequentialTime = 0.0;

        for (const auto& input : files.inputs.findChildFiles (juce::File::findFiles, false, "*.wav"))
        {
            auto single = juce::StringArray { input.getFullPathName(),
                                              files.folder.getChildFile ("single-" + input.getFileName()).getFullPathName() };
            single.addArray (settings);
            const auto time = timeTool (single, failure);

            if (! time)
            {
                sequentialTime.reset();
                break;
            }

            *sequentialTime += *time;
        }

        // A speedup needs both halves, so a failure in either ends the row. The message is that of
        // the latest failure.
        if (! batchTime || ! sequentialTime)
        {
            state.SkipWithError (failure.toRawUTF8());
            break;
        }

        // Only the batch counts as the iteration's time; the sequential runs lengthen the
        // benchmark but show up in the counters alone.
        state.SetIterationTime (*batchTime);
        batchSeconds += *batchTime;
        sequentialSeconds += *sequentialTime;
    }

    if (state.iterations() > 0 && batchSeconds > 0.0)
    {
        // One iteration is 60 * 64 = 3840 s of audio. A batch of 40 s gives 96 times real time,
        // sequential runs of 320 s give 12, and the speedup is 8.
        const auto audioSeconds = (double) kSeconds * kBatchFiles * (double) state.iterations();
        cpu_set_t cores;
        state.counters["x_realtime"] = audioSeconds / batchSeconds;
        state.counters["sequential_x_realtime"] = audioSeconds / sequentialSeconds;
        state.counters["speedup"] = sequentialSeconds / batchSeconds;
        // Counts the cores this process may run on, a limit the tool inherits, which can be fewer
        // than the machine has. The hardware count is used only if the query fails.
        state.counters["cores"] = sched_getaffinity (0, sizeof (cores), &cores) == 0 ? CPU_COUNT (&cores)
                                                                                     : (int) std::thread::hardware_concurrency();
    }
}
} // namespace

// The second macro argument names the case and the third is passed on as renderIndexText.
// Iteration counts are fixed because a single run is already long.
BENCHMARK_CAPTURE (renderThroughput, 16x, "16x")->Name ("Render/60s/48k/stereo/16x")->UseManualTime()->Iterations (2)->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (renderThroughput, 128x, "128x")->Name ("Render/60s/48k/stereo/128x")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
// The name repeats kBatchFiles, kSeconds and the 16x setting by hand, so it must change along with
// them.
BENCHMARK (renderBatch)->Name ("Render/batch64/60s/48k/stereo/16x")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
