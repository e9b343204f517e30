/*
 * Loads a saved state and checks that this processor can take it, without changing the processor.
 * The tests run from path to size to a parse against the processor's parameters, so a bad file is
 * turned away as early as possible. A refusal carries empty data and a message.
 */
#include "StateFile.h"

#include "plugin/RestoredState.h"

namespace render
{
StateFile readStateFile (const juce::File& file, const FerrotoneProcessor& processor)
{
    StateFile state;
    const auto fail = [&] (const juce::String& why)
    {
        return StateFile { {}, "state " + file.getFullPathName() + " is not a state of this plug-in: " + why };
    };

    // Tested first, because existsAsFile is also false for a folder and would report it as
    // missing.
    if (file.isDirectory())
        return { {}, "cannot read state " + file.getFullPathName() + ": it is a folder" };

    if (! file.existsAsFile())
        return { {}, "cannot read state " + file.getFullPathName() + ": no such file" };

    if (file.getSize() == 0)
        return fail ("the file is empty");

    // Refused before reading, so that a huge file is never loaded whole.
    if (const auto problem = vk::state::refusalOfSize (file.getSize()); problem.isNotEmpty())
        return fail (problem);

    if (! file.loadFileAsData (state.data))
        return { {}, "cannot read state " + file.getFullPathName() };

    const auto restored = vk::state::read (state.data.getData(), state.data.getSize(),
                                           processor.getParameters(), processor.parameters.state.getType());

    if (restored.refusal.isNotEmpty())
        return fail (restored.refusal);

    if (restored.numFromState == 0)
        return fail ("it names none of the plug-in's parameters");

    return state;
}
} // namespace render
