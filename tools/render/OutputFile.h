#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace render
{
// From here on SIGINT, SIGTERM and SIGHUP remove the temporary file of every
// output still being written and end the process with 128 + the signal's
// number; finished outputs stay. Call it first in main, before any thread
// starts (the threads inherit the blocked signals, one thread waits for them).
void removeTemporaryFilesOnSignals();

// What the signal watcher runs after removing the unfinished outputs and
// before the process ends (a batch's summary); nothing when empty. It runs
// on the watcher's thread while every other thread may still be working.
void reportOnInterrupt (std::function<void()> report);

// Removes the temporary files in `folder` that a process of this tool left
// when it was killed (one on this machine that no longer runs) and returns
// their paths. Another machine's files, and a running process's, stay.
juce::StringArray removeStaleTemporaryFiles (const juce::File& folder);

// Where the bytes for OUT go: OUT itself, or the file that a symbolic link
// OUT points to (the link stays as it is). A folder, a device, a link to
// nothing and a missing parent folder are refused with the reason, which
// calls the file by `role` ("output", "state").
struct OutputTarget
{
    juce::File file;
    juce::String error;
};

OutputTarget resolveOutput (const juce::File& out, const char* role = "output");

// A file's device and inode, which every name of it shares; nothing for a
// file that does not exist.
std::optional<std::pair<juce::uint64, juce::uint64>> fileIdentity (const juce::File& file);

// Whether the two paths name one file on disk (hard or symbolic links included).
bool isSameFile (const juce::File& a, const juce::File& b);

// A file this tool writes. It is created under a hidden temporary name beside
// its target; every write is checked, and commit() syncs the file to the disk
// and renames it over the target. An output that fails or is never committed
// removes its temporary file, so that the target stays as it was.
//
// FERROTONE_RENDER_FAULT_AT=N in the environment makes the N-th disk call of
// the process (create, write, sync, close, rename; counted from 1) fail as on
// a full disk, so that tests can reach every failure path.
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    // Appends through a buffer.
    bool write (const void* data, size_t numBytes);

    // Overwrites bytes written earlier (a header whose sizes are known at the end).
    bool writeAt (juce::int64 position, const void* data, size_t numBytes);

    // Writes what is buffered, syncs the file to the disk and closes it.
    bool finishWriting();

    // Renames the file over its target, finishing it first if need be.
    bool commit();

    bool failed() const noexcept { return error.isNotEmpty(); }

    // What went wrong, with the target's path: "cannot write output X: reason".
    const juce::String& getError() const noexcept { return error; }

private:
    bool flushBuffer();
    bool writeFully (const char* bytes, size_t numBytes, juce::int64 position); // at the end when position < 0
    int renameOverTarget(); // 0, or the error number
    bool fail (const char* what, int errorNumber);
    void discard();

    juce::File target;
    std::string temporaryPath;
    int fd = -1;
    std::vector<char> buffer;
    juce::String error;
};
} // namespace render
