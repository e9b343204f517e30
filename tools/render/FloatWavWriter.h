#pragma once

#include "OutputFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace render
{
// Writes 32-bit float WAV audio into an OutputFile. The format chunk carries
// its extension-size field and a fact chunk gives the length, as readers
// expect of a format other than integer PCM; past 4 GiB of audio the header
// becomes RF64 (the room for its size table is kept from the start).
class FloatWavWriter
{
public:
    FloatWavWriter (OutputFile& file, double sampleRate, int numChannels);

    bool write (const juce::AudioBuffer<float>& block, int startSample, int numSamples);

    // Rewrites the header with the final lengths; the file is then ready to commit.
    bool finish();

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }

private:
    std::vector<char> makeHeader() const;

    OutputFile& file;
    juce::uint32 sampleRate;
    int numChannels;
    juce::int64 framesWritten = 0;
    std::vector<float> interleaved;
};
} // namespace render
