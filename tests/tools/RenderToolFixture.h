/*
 * Gives tests of the command-line tools a scratch folder and the means to fill and inspect it:
 * writing and reading WAV files, comparing bytes, listing names and running the render tool. SetUp
 * makes the folder and TearDown removes it with its contents, so tests cannot see each other's
 * files.
 */
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "ToolProcess.h"

namespace test
{
inline ToolProcess::Result runTool (juce::StringArray args, const std::vector<std::string>& environment = {})
{
    args.insert (0, FERROTONE_RENDER_TOOL);
    return runProcess (args, environment);
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that cannot be read gives an empty block, so check the size first where two missing
    // files must not count as equal.
    file.loadFileAsData (bytes);
    return bytes;
}

// What a folder holds, by name; the hidden files are the tool's unfinished outputs.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Directory order is arbitrary; sorting, with case respected, lets callers compare with a
    // fixed list.
    names.sort (false);
    return names;
}

// A scratch folder of its own for every test.
class RenderTool : public testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& buffer, double rate = 48000.0,
                         int bitsPerSample = 32) const
    {
        const auto target = file (name);
        // Lets a name such as "in/a.wav" create its folder on first use.
        target.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        auto stream = target.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
        // The writer now owns the stream and completes the file when it goes out of scope on
        // return.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return target;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& source, double* rate = nullptr)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the stream; true has it deleted when the format is not recognised.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (source.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        if (rate != nullptr)
            *rate = reader->sampleRate;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    juce::TemporaryFile folder;

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace test
