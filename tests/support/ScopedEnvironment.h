#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace test
{
// An environment variable set while this object lives (for the plug-ins,
// editors and processes started meanwhile), restored as it was afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const char* value)
        : name (nameToSet), previous (juce::SystemStats::getEnvironmentVariable (name, {}))
    {
        setenv (name, value, 1);
    }

    ~ScopedEnvironment() { previous.isEmpty() ? unsetenv (name) : setenv (name, previous.toRawUTF8(), 1); }

private:
    const char* name;
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};
} // namespace test
