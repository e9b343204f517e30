// The state blob reader: any bytes a host hands back as saved state.
#include "FuzzSupport.h"

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FerrotoneProcessor processor;
    processor.setStateInformation (data, (int) size);

    if (! fuzz::parametersAreInRange (processor))
        fuzz::fail ("a restored state left a parameter outside its range");

    for (const auto* id : { vk::param::kInputGain, vk::param::kSpeed, vk::param::kOsRender, vk::param::kOsGlobal })
        if (! std::isfinite (processor.parameters.getRawParameterValue (id)->load()))
            fuzz::fail ("a restored state left a non-finite raw value");

    // Whatever was restored saves again as a state that restores to itself.
    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    FerrotoneProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    copy.getStateInformation (savedAgain);

    if (saved != savedAgain)
        fuzz::fail ("a saved state does not restore to itself");

    return 0;
}
