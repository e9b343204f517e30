/*
 * Builds the address of the maker's page from a root set at build time, and an ordered list of
 * paths where the manual may lie. It only composes paths: nothing here checks that a file exists
 * or opens one, so the caller has to try the candidates in turn.
 */
#include "editor/MakerLinks.h"

#ifndef FERROTONE_SITE_ROOT
 #error "FERROTONE_SITE_ROOT (the maker's web site) comes from the build"
#endif

namespace vk::maker
{
namespace
{
constexpr const char* kManualName = "Ferrotone User Manual.pdf";

juce::File manualIn (const juce::File& folder)
{
    return folder.getChildFile ("VELDMARK").getChildFile ("Documentation").getChildFile (kManualName);
}

#if ! JUCE_MAC
// The data folders of the XDG base directory rules: the user's first, then
// the system's; relative entries do not count.
juce::Array<juce::File> dataFolders()
{
    juce::Array<juce::File> folders;
    const auto addIfAbsolute = [&] (const juce::String& path)
    {
        if (juce::File::isAbsolutePath (path))
            folders.add (juce::File (path));
    };

    const auto home = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // Unset and empty variables both fall back to the home folder's default. A relative value is
    // not empty, so it is dropped without that fallback.
    addIfAbsolute (home.isNotEmpty() ? home : juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                  .getChildFile (".local/share").getFullPathName());

    auto dirs = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";

    // An empty entry, as in "/a::/b", is not absolute and is skipped.
    for (const auto& dir : juce::StringArray::fromTokens (dirs, ":", {}))
        addIfAbsolute (dir);

    return folders;
}
#endif
} // namespace

juce::URL siteUrl()
{
    // Trimming first gives one slash before the query whether or not the root ends in slashes.
    return juce::URL (juce::String (FERROTONE_SITE_ROOT).trimCharactersAtEnd ("/") + "/?from=ferrotone");
}

juce::Array<juce::File> manualCandidates()
{
    juce::Array<juce::File> candidates;

   #if JUCE_MAC
    // On macOS these two locations are the Library folders, so Application Support has to be
    // added. The shared folder comes before the user's, the reverse of the other branch.
    for (auto location : { juce::File::commonApplicationDataDirectory, juce::File::userApplicationDataDirectory })
        candidates.add (manualIn (juce::File::getSpecialLocation (location).getChildFile ("Application Support")));
   #else
    for (const auto& folder : dataFolders())
        candidates.add (manualIn (folder));
   #endif

    return candidates;
}
} // namespace vk::maker
