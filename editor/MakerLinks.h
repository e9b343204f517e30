#pragma once

#include <juce_core/juce_core.h>

// Where the editor sends the user: the maker's web page and the user manual.
namespace vk::maker
{
    // The maker's site root with "from=ferrotone" ("<root>/?from=ferrotone").
    juce::URL siteUrl();

    // The places the user manual may be installed, in the order they are tried.
    juce::Array<juce::File> manualCandidates();
} // namespace vk::maker
