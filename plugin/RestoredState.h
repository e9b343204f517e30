#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The checks and cleaning of a state the host hands back: whether its text
// may reach the framework's XML reader at all, and the parameter tree made of
// what it holds.
namespace vk::state
{
// Whether the text of a saved state blob (the framework's binary XML
// envelope: a magic number, the text's length, the text) may be handed to the
// framework's XML reader. Blobs too short to hold text pass; the reader
// refuses them itself.
bool textIsReadable (const void* data, int sizeInBytes);

// The parameter tree a restored state element describes: text between the
// elements dropped, the obsolete "skin" entries removed, and an entry with
// the current value added for every parameter the state does not mention.
juce::ValueTree parameterTreeFrom (juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace vk::state
