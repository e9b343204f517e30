#pragma once

#include <juce_core/juce_core.h>

// The per-user preference store shared by all of the maker's plug-ins, in every
// process the user runs. Writes are seen by this process at once and by other
// processes after both sides have synchronised.
namespace vk::prefs
{
// Picks up what other processes wrote and pushes out this process's writes.
bool synchronise();

// False when the key is missing or its value is not a whole number that fits
// into 32 bits; `value` is then left alone.
bool readInt (const char* key, int& value);

void writeInt (const char* key, int value);

// Points the store away from the user's own one (tests and their helper
// programs only); an empty folder goes back to the user's store.
void setFolderForTesting (const juce::File& folder);

// Where the store keeps its values on systems that use a plain file for it.
juce::File storeFile();
} // namespace vk::prefs
