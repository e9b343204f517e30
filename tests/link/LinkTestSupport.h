#pragma once

#include "plugin/SharedPreferences.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace linktest
{
// The folder all of the test program's stores live in, made before any test.
inline juce::File& testRoot()
{
    static juce::File folder;
    return folder;
}

// The store this test program's own link uses.
inline juce::File storeFolder()
{
    return testRoot().getChildFile ("store");
}

inline juce::File storeFile()
{
    return vk::prefs::storeFile();
}

// Writes the store file of `folder` byte for byte (no line-ending changes).
inline void writeStoreBytes (const std::string& bytes, const juce::File& folder = storeFolder())
{
    folder.getChildFile (storeFile().getFileName()).replaceWithData (bytes.data(), bytes.size());
}

inline void clearStore()
{
    storeFile().deleteFile();
    vk::prefs::synchronise();
}

inline juce::StringPairArray parseKeyValueLines (const juce::String& text)
{
    juce::StringPairArray entries;
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
        if (line.contains ("="))
            entries.set (line.upToFirstOccurrenceOf ("=", false, false),
                         line.fromFirstOccurrenceOf ("=", false, false));

    return entries;
}

// The store file as its "key=value" lines say, read by hand.
inline juce::StringPairArray storedEntries()
{
    return parseKeyValueLines (storeFile().loadFileAsString());
}

inline juce::File freshFolder (const juce::String& name)
{
    auto folder = testRoot().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

inline std::unique_ptr<juce::ChildProcess> startPeer (const juce::File& folder, const juce::StringArray& command)
{
    juce::StringArray args { FERROTONE_LINK_PEER, folder.getFullPathName() };
    args.addArray (command);

    auto peer = std::make_unique<juce::ChildProcess>();
    return peer->start (args) ? std::move (peer) : nullptr;
}

struct PeerResult
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
    juce::StringPairArray values;
};

// Waits for the peer's end, with a generous bound so a hung peer fails the
// test instead of stalling it.
inline PeerResult finishPeer (juce::ChildProcess* peer)
{
    PeerResult result;

    if (peer == nullptr)
        return result;

    result.output = peer->readAllProcessOutput();
    result.finished = peer->waitForProcessToFinish (60000);
    result.exitCode = (int) peer->getExitCode();
    result.values = parseKeyValueLines (result.output);
    return result;
}

inline PeerResult runPeer (const juce::File& folder, const juce::StringArray& command)
{
    return finishPeer (startPeer (folder, command).get());
}
} // namespace linktest
