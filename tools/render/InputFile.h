#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// What a file's first bytes say it is.
enum class AudioContainer
{
    wav,    // RIFF or RF64, form type WAVE
    aiff,   // FORM, form type AIFF or AIFC
    other,
    unopened // the file could not be opened (no permission, no descriptor left)
};

AudioContainer sniffContainer (const juce::File& file);

// An input ready to render: a mono or stereo WAV or AIFF (told apart by its
// content, whatever its name) at a valid rate, holding every frame its header
// promises. Otherwise `error` says what is wrong with it.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error;
};

InputFile openInput (const juce::File& file);
} // namespace render
