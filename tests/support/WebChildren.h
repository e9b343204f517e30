#pragma once

#include <juce_core/juce_core.h>

// What the web view leaves in the process table: the processes descended from
// a given one (the editor's web child and the engine processes it starts),
// read from /proc.
namespace webtest
{
inline int parentOf (const juce::File& procEntry)
{
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    const auto stat = procEntry.getChildFile ("stat").loadFileAsString();
    return stat.fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false).getIntValue();
}

inline juce::StringArray descendantsOf (int root)
{
    juce::Array<int> tree { root };
    juce::StringArray found;

    // Parents have lower positions in the list than their children once
    // found, so a few passes collect the whole tree.
    for (int pass = 0; pass < 4; ++pass)
    {
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto pid = entry.getFileName().getIntValue();

            if (pid <= 0 || tree.contains (pid) || ! tree.contains (parentOf (entry)))
                continue;

            tree.add (pid);
            found.add (juce::String (pid) + " " + entry.getChildFile ("cmdline").loadFileAsString().replaceCharacter (0, ' ').trim());
        }
    }

    return found;
}

inline juce::StringArray webChildren()
{
    return descendantsOf ((int) getpid());
}

// How many of the web view's processes are of a kind: "WebKitWebProcess"
// (the engine's, which draw the pages), "juce_linux_subprocess" (the
// framework's helper program).
inline int countWebChildrenNamed (const char* kind)
{
    int count = 0;

    for (const auto& process : webChildren())
        if (process.contains (kind))
            ++count;

    return count;
}

inline bool isAlive (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
    return stat.isNotEmpty() && state != "Z";
}

// The living processes this one started itself: its web children, however
// the framework started them (the helper program, or a fork of this
// program), without the engine's processes under them.
inline juce::Array<int> webChildPids()
{
    juce::Array<int> found;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();

        if (pid > 0 && parentOf (entry) == (int) getpid() && isAlive (pid))
            found.add (pid);
    }

    return found;
}

inline juce::int64 residentKilobytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
}
} // namespace webtest
