#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading a state the host hands back: whether its text may reach the
// framework's XML reader at all, and the parameter tree made of what it holds.
namespace vk::state
{
// A saved state is under 1 kB, two elements deep, fifteen elements with at
// most two attributes each; anything much larger was not written by the
// plug-in and never reaches the XML reader, which recurses once per level and
// allocates for every element and attribute.
inline constexpr int kMaxBytes = 1 << 20;
inline constexpr int kMaxDepth = 8;
inline constexpr int kMaxElements = 256;
inline constexpr size_t kMaxAttributes = 16;

// The root element's attribute naming the program the state was saved under.
inline constexpr const char* kProgramAttribute = "program";

struct Restored
{
    // Every parameter once, each with a finite value in its range, in the
    // order the state lists them; invalid when the state restores nothing.
    juce::ValueTree tree;
    juce::String program;   // as the state names it; empty in older states
    int numFromState = 0;   // parameters the state has an entry for
    juce::String refusal;   // why the state restores nothing, in words
};

// A blob in the framework's binary XML envelope ("VC2!", the text's length,
// the text). A parameter whose entry is missing or holds no finite number
// keeps its current value; one whose entry has no value gets its default.
Restored read (const void* data, size_t sizeInBytes, const juce::Array<juce::AudioProcessorParameter*>& parameters,
               const juce::Identifier& type);

// Why a state of this many bytes is refused unread, or nothing.
juce::String refusalOfSize (juce::int64 sizeInBytes);
} // namespace vk::state
