// The shared-preference file reader: any bytes in the store file, read the
// way the link reads them.
#include "FuzzSupport.h"

#include "plugin/OsGlobalLink.h"
#include "plugin/SharedPreferences.h"

namespace
{
juce::File& storeFolder()
{
    static juce::File folder = juce::File::createTempFile ("ferrotone-fuzz-prefs");
    return folder;
}

// The store caches what it read; pointing it at its folder again forgets that.
void reopenStore()
{
    vk::prefs::setFolderForTesting (storeFolder());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseFramework();
    storeFolder().createDirectory();
    reopenStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const char* keys[] { "osGlobalSerial", "osGlobalLive", "osGlobalRender" };
    reopenStore();

    if (! vk::prefs::storeFile().replaceWithData (data, size))
        fuzz::fail ("cannot write the store file");

    vk::prefs::synchronise();

    int values[3] {};
    bool found[3] {};
    for (int k = 0; k < 3; ++k)
        found[k] = vk::prefs::readInt (keys[k], values[k]);

    int live = 0, render = 0, serial = 0;
    const auto whole = vk::OsGlobalLink::readShared (live, render, serial);

    if (whole && ! (found[0] && found[1] && found[2] && serial == values[0] && live == values[1] && render == values[2]))
        fuzz::fail ("the link read a pair the store does not hold");

    // A value that reads back is written out and read again unchanged.
    for (int k = 0; k < 3; ++k)
        if (found[k])
            vk::prefs::writeInt (keys[k], values[k]);

    vk::prefs::synchronise();
    reopenStore();
    vk::prefs::synchronise();

    for (int k = 0; k < 3; ++k)
    {
        int again = 0;
        if (found[k] && (! vk::prefs::readInt (keys[k], again) || again != values[k]))
            fuzz::fail ("a value read from the store did not survive being written back");
    }

    return 0;
}
