#include "Batch.h"

#include "InputFile.h"
#include "OutputFile.h"
#include "Renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{
namespace
{
enum class Outcome { pending, rendered, present, failed, skipped };

struct BatchFile
{
    juce::File input, output;
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    juce::String reason;
    std::atomic<Outcome> outcome { Outcome::pending }; // set after the reason, so that a reader of it sees the reason
    std::atomic<juce::int64> framesDone { 0 };

    void settle (Outcome result, const juce::String& why = {})
    {
        reason = why;
        outcome = result;
    }

    // Counted in the progress: rendered, or still to render.
    bool counts() const { return outcome == Outcome::pending || outcome == Outcome::rendered; }
};

struct BatchPlan
{
    std::deque<BatchFile> files;
    juce::StringArray ignored;      // files of input folders without an audio extension that hold no WAV or AIFF
    juce::StringArray staleRemoved; // temporary files a killed run left in the output folder
};

// An input of a batch, and whether it was found in a folder (or named).
struct FoundInput
{
    juce::File file;
    bool inFolder = false;
};

bool hasAudioExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;bwf;rf64;aif;aiff;aifc");
}

// The files directly in a folder that are audio by their name or hold WAV or
// AIFF audio, by name; hidden ones (unfinished outputs among them) are left
// out. A file with an audio extension that cannot be read is an input (it
// fails with its reason); only files without one are left alone.
void addFolder (BatchPlan& plan, std::vector<FoundInput>& inputs, const juce::File& folder)
{
    auto children = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    std::sort (children.begin(), children.end(), [] (const auto& a, const auto& b) { return a.getFileName() < b.getFileName(); });

    for (const auto& child : children)
    {
        if (child.isHidden())
            continue;

        if (! hasAudioExtension (child) && sniffContainer (child) == AudioContainer::other)
            plan.ignored.add (child.getFullPathName());
        else
            inputs.push_back ({ child, true });
    }
}

juce::File outputFor (const Options& options, const juce::File& input)
{
    return options.outputFolder.getChildFile (input.getFileNameWithoutExtension() + ".wav");
}

// Every input once: a file named twice (under any name, or in a folder given
// twice) is one input. With --skip-existing a file found in a folder that is
// another input's output (an earlier run into the same folder wrote it) is
// not an input either; it stays protected as one.
std::vector<juce::File> distinctInputs (const Options& options, const std::vector<FoundInput>& found)
{
    std::set<juce::String> outputs;

    for (const auto& input : found)
        if (const auto output = outputFor (options, input.file); output != input.file)
            outputs.insert (output.getFullPathName());

    std::set<std::pair<juce::uint64, juce::uint64>> seen;
    std::set<juce::String> seenPaths;
    std::vector<juce::File> inputs;

    for (const auto& input : found)
    {
        if (options.skipExisting && input.inFolder && outputs.count (input.file.getFullPathName()) > 0)
            continue;

        const auto identity = fileIdentity (input.file);
        const auto isNew = identity ? seen.insert (*identity).second : seenPaths.insert (input.file.getFullPathName()).second;

        if (isNew)
            inputs.push_back (input.file);
    }

    return inputs;
}

// Whether an output that exists is a whole render of the input: a readable
// 32-bit float WAV (what this tool writes) of its rate and channels, at least
// as long. An output is renamed into place only when complete, so a render
// cut short leaves none.
bool isCompleteRender (const juce::File& output, const BatchFile& file, unsigned int numChannels)
{
    const auto opened = openInput (output);
    return opened.reader != nullptr && sniffContainer (output) == AudioContainer::wav
        && opened.reader->usesFloatingPointData && opened.reader->bitsPerSample == 32
        && juce::exactlyEqual (opened.reader->sampleRate, file.sampleRate)
        && opened.reader->numChannels == numChannels && opened.reader->lengthInSamples >= file.frames;
}

BatchPlan planBatch (const Options& options)
{
    BatchPlan plan;
    std::vector<FoundInput> found;

    for (const auto& input : options.inputs)
    {
        if (input.isDirectory())
            addFolder (plan, found, input);
        else
            found.push_back ({ input, false });
    }

    const auto inputs = distinctInputs (options, found);
    std::set<std::pair<juce::uint64, juce::uint64>> inputIdentities;

    for (const auto& input : found)
        if (const auto identity = fileIdentity (input.file))
            inputIdentities.insert (*identity);

    if (const auto identity = fileIdentity (options.loadState))
        inputIdentities.insert (*identity);

    std::map<juce::String, juce::String> claimedTargets; // resolved output -> the input it renders

    for (const auto& input : inputs)
    {
        auto& file = plan.files.emplace_back();
        file.input = input;
        file.output = outputFor (options, input);

        const auto opened = openInput (input);

        if (opened.reader == nullptr)
        {
            file.settle (Outcome::failed, opened.error);
            continue;
        }

        file.frames = opened.reader->lengthInSamples;
        file.sampleRate = opened.reader->sampleRate;
        const auto numChannels = opened.reader->numChannels;

        const auto target = resolveOutput (file.output);
        const auto identity = fileIdentity (target.file);

        const auto whole = identity && options.skipExisting && identity != fileIdentity (input)
                        && isCompleteRender (target.file, file, numChannels);

        if (target.error.isNotEmpty())
            file.settle (Outcome::failed, target.error);
        else if (whole)
            file.settle (Outcome::present, file.output.getFullPathName());
        else if (identity && inputIdentities.count (*identity) > 0)
            file.settle (Outcome::failed, "its output " + file.output.getFullPathName() + " is an input; inputs are never replaced");
        else if (const auto [claim, isNew] = claimedTargets.emplace (target.file.getFullPathName(), input.getFullPathName()); ! isNew)
            file.settle (Outcome::failed, "its output " + file.output.getFullPathName() + " is also the output of " + claim->second);
        else if (identity && options.skipExisting && ! options.overwrite)
            file.settle (Outcome::failed, file.output.getFullPathName() + " exists and is not a whole render of it"
                                              " (--overwrite replaces it)");
        else if (identity && ! options.overwrite)
            file.settle (Outcome::skipped, file.output.getFullPathName() + " exists (--overwrite replaces it)");
        else
            file.output = target.file;
    }

    return plan;
}

// Minutes are not split into hours: 125.4 gives 2:05 and 3725 gives 62:05.
juce::String clockText (double seconds)
{
    const auto whole = (int) std::lround (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// The overall progress on the standard error: one line rewritten in place on
// a terminal, otherwise one line for each finished file.
class BatchProgress
{
public:
    BatchProgress (const std::deque<BatchFile>& batchFiles, bool enabled)
        : files (batchFiles), active (enabled), onTerminal (isatty (fileno (stderr)) != 0)
    {
    }

    // A file that fails leaves both counts: only what renders is progress.
    void show (int finished, int total)
    {
        if (! active || (! onTerminal && finished == lastShown))
            return;

        lastShown = finished;
        double doneSeconds = 0.0, totalSeconds = 0.0;

        for (const auto& file : files)
        {
            if (file.counts())
            {
                doneSeconds += secondsOf (file, file.framesDone.load());
                totalSeconds += secondsOf (file, file.frames);
            }
        }

        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        auto line = juce::String (finished) + "/" + juce::String (total) + " files, "
                  + juce::String (juce::jmin (doneSeconds, totalSeconds), 1) + " of " + juce::String (totalSeconds, 1) + " s of audio";

        if (doneSeconds > 0.0 && finished < total)
            line << ", about " << clockText (elapsed * juce::jmax (0.0, totalSeconds - doneSeconds) / doneSeconds) << " left";

        std::fprintf (stderr, onTerminal ? "\r%s   " : "%s\n", line.toRawUTF8());
        std::fflush (stderr);
    }

    void finish()
    {
        if (active && onTerminal)
            std::fprintf (stderr, "\n");
    }

    // Reads the outcomes without a lock, so call it only once the workers are joined.
    double secondsDone() const
    {
        double seconds = 0.0;

        for (const auto& file : files)
            if (file.outcome == Outcome::rendered)
                seconds += secondsOf (file, file.frames);

        return seconds;
    }

    double elapsedSeconds() const { return std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count(); }

private:
    static double secondsOf (const BatchFile& file, juce::int64 frames)
    {
        return file.sampleRate > 0.0 ? (double) frames / file.sampleRate : 0.0;
    }

    const std::deque<BatchFile>& files;
    const bool active, onTerminal;
    int lastShown = -1;
    const std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
};

int openDescriptors()
{
    int count = 0;

    if (auto* folder = ::opendir ("/proc/self/fd"))
    {
        while (::readdir (folder) != nullptr)
            ++count;

        ::closedir (folder);
    }

    return std::max (0, count - 3); // ".", ".." and the folder's own
}

// A job holds up to three files open at once (the input, its length check,
// the output); the jobs at once are as many as the process may open beside
// what is open already and a margin for the framework.
int jobsTheDescriptorsAllow()
{
    constexpr int perJob = 3, margin = 16;
    rlimit limit {};

    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();

    const auto spare = (long long) limit.rlim_cur - openDescriptors() - margin;
    return (int) std::max (1LL, spare / perJob);
}

// What one job takes: the processor's buffers (its oversamplers up to 128x
// among them) grow with the block size, about 3 KB a sample, beside some
// 10 MB of its own.
juce::int64 bytesPerJob (int blockSize)
{
    return (juce::int64) blockSize * 3200 + ((juce::int64) 10 << 20);
}

// The jobs at once that fit in the memory the system has available.
int jobsTheMemoryAllows (int blockSize)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/meminfo").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("MemAvailable:"))
            return (int) std::max ((juce::int64) 1, line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024
                                                        / bytesPerJob (blockSize));

    return std::numeric_limits<int>::max();
}

// Renders the pending files, `jobs` at a time; each job renders one file at
// a time with a processor of its own.
void renderPending (const Options& options, const juce::MemoryBlock& state, std::deque<BatchFile>& files,
                    BatchProgress& progress)
{
    std::vector<BatchFile*> pending;

    for (auto& file : files)
        if (file.outcome == Outcome::pending)
            pending.push_back (&file);

    std::atomic<size_t> next { 0 };
    std::mutex lock;
    std::condition_variable fileFinished;
    int finished = 0;

    const auto work = [&]
    {
        for (auto i = next++; i < pending.size(); i = next++)
        {
            auto& file = *pending[i];
            const auto result = renderFile (options, state, file.input, file.output, nullptr,
                                            [&file] (juce::int64 done, juce::int64) { file.framesDone = done; });
            {
                const std::scoped_lock locked (lock);
                file.framesDone = result.error.isEmpty() ? file.frames : 0;
                file.settle (result.error.isEmpty() ? Outcome::rendered : Outcome::failed, result.error);
                ++finished;
            }
            fileFinished.notify_one();
        }
    };

    const auto jobs = std::min ({ (size_t) (options.jobs > 0 ? options.jobs : availableCores()), pending.size(),
                                  (size_t) jobsTheDescriptorsAllow(), (size_t) jobsTheMemoryAllows (options.blockSize) });
    std::vector<std::thread> workers;

    for (size_t j = 0; j < jobs; ++j)
        workers.emplace_back (work);

    const auto total = (int) pending.size();

    for (std::unique_lock locked (lock); finished < total;)
    {
        fileFinished.wait_for (locked, std::chrono::milliseconds (250));
        progress.show (finished, total);
    }

    for (auto& worker : workers)
        worker.join();

    progress.finish();
}

// "  IN: reason", without the input's path a second time.
juce::String reasonLine (const BatchFile& file)
{
    const auto path = file.input.getFullPathName();
    auto reason = file.reason;

    // These openings must match the wording in openInput. "cannot read input /a.wav: permission
    // denied" is cut to "permission denied"; a reason that starts otherwise is kept whole.
    for (const auto& naming : { "cannot read input " + path + ": ", "input " + path + " " })
        if (reason.startsWith (naming))
            reason = reason.substring (naming.length());

    return "  " + path + ": " + reason;
}

void printSummary (const BatchPlan& plan, const Options& options, const BatchProgress& progress)
{
    juce::StringArray failed, skipped, present, unfinished;
    int rendered = 0;

    for (const auto& file : plan.files)
    {
        const Outcome outcome = file.outcome;

        if (outcome == Outcome::rendered)
            ++rendered;
        else if (outcome == Outcome::present)
            present.add ("  " + file.input.getFullPathName() + ": " + file.reason);
        else if (outcome == Outcome::failed)
            failed.add (reasonLine (file));
        else if (outcome == Outcome::skipped)
            skipped.add (reasonLine (file));
        else
            unfinished.add ("  " + file.input.getFullPathName());
    }

    const auto seconds = progress.secondsDone(), elapsed = progress.elapsedSeconds();
    std::cout << "rendered " << rendered << " of " << plan.files.size() << " files into "
              << options.outputFolder.getFullPathName() << " (" << juce::String (seconds, 1) << " s of audio in "
              << juce::String (elapsed, 1) << " s, " << juce::String (elapsed > 0.0 ? seconds / elapsed : 0.0, 1)
              << "x real time)\n";

    if (! failed.isEmpty())
        std::cout << "failed " << failed.size() << ":\n" << failed.joinIntoString ("\n") << "\n";

    if (! skipped.isEmpty())
        std::cout << "skipped " << skipped.size() << ":\n" << skipped.joinIntoString ("\n") << "\n";

    if (! present.isEmpty())
        std::cout << "already rendered " << present.size() << " (--skip-existing):\n" << present.joinIntoString ("\n") << "\n";

    if (! unfinished.isEmpty())
        std::cout << "interrupted, not rendered " << unfinished.size() << ":\n" << unfinished.joinIntoString ("\n") << "\n";

    if (! plan.staleRemoved.isEmpty())
        std::cout << "removed what a killed run left unfinished: " << plan.staleRemoved.joinIntoString (", ") << "\n";

    if (! plan.ignored.isEmpty())
        std::cout << "left alone, not WAV or AIFF: " << plan.ignored.joinIntoString (", ") << "\n";

    std::cout << std::flush;
}

juce::String saveSettings (const juce::File& stateFile, const BatchPlan& plan, const juce::MemoryBlock& settings)
{
    std::vector<juce::File> inUse;

    for (const auto& file : plan.files)
    {
        inUse.push_back (file.input);
        inUse.push_back (file.output);
    }

    juce::String error;
    const auto output = createStateOutput (stateFile, inUse, error);

    if (error.isEmpty() && ! (output->write (settings.getData(), settings.getSize()) && output->commit()))
        error = output->getError();

    return error;
}

juce::String prepareOutputFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return {};

    if (folder.exists())
        return "the output folder " + folder.getFullPathName() + " is a file";

    if (! folder.getParentDirectory().isDirectory())
        return "cannot make the output folder " + folder.getFullPathName() + ": no such folder "
             + folder.getParentDirectory().getFullPathName();

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0 && ! folder.isDirectory())
        return "cannot make the output folder " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));

    return {};
}
} // namespace

// The affinity mask respects limits put on the process: pinned to 2 of 16 cores, it gives 2. The
// call can fail where the kernel's mask is larger than cpu_set_t; the library's count then serves,
// and as that may be 0, the result is held to at least 1.
int availableCores()
{
    cpu_set_t cores;

    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        return std::max (1, CPU_COUNT (&cores));

    return std::max (1, (int) std::thread::hardware_concurrency());
}

int runBatch (const Options& options, const juce::MemoryBlock& state, const juce::MemoryBlock& settings)
{
    if (const auto error = prepareOutputFolder (options.outputFolder); error.isNotEmpty())
    {
        std::cerr << "ferrotone-render: " << error << std::endl;
        return 1;
    }

    auto plan = planBatch (options);
    plan.staleRemoved = removeStaleTemporaryFiles (options.outputFolder);

    if (plan.files.empty())
    {
        std::cerr << "ferrotone-render: no WAV or AIFF files among the inputs" << std::endl;
        return 1;
    }

    if (const auto error = settings.isEmpty() ? juce::String() : saveSettings (options.saveState, plan, settings);
        error.isNotEmpty())
    {
        std::cerr << "ferrotone-render: " << error << std::endl;
        return 1;
    }

    BatchProgress progress (plan.files, ! options.quiet);
    reportOnInterrupt ([&] { printSummary (plan, options, progress); });
    renderPending (options, state, plan.files, progress);
    reportOnInterrupt ({});
    printSummary (plan, options, progress);

    const auto allDone = std::all_of (plan.files.begin(), plan.files.end(), [] (const auto& file)
                                      { return file.outcome == Outcome::rendered || file.outcome == Outcome::present; });
    return allDone ? 0 : 1;
}
} // namespace render
