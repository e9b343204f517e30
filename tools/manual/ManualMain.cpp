// The manual's data, from the plug-in itself:
//   ferrotone-manual figures DIR   measures the processor and writes the figures as SVG into DIR
//   ferrotone-manual controls      prints the panel's controls with their parameters as JSON
#include "Measurements.h"
#include "SvgPlot.h"

#include "editor/BoundControls.h"
#include "plugin/Parameters.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
using namespace vk::manual;

// Shared by the response and hiss figures. The lower end must stay above zero because the last
// field makes the axis logarithmic, and position() then divides by the minimum and takes a
// logarithm.
const Axis kFrequency { "frequency (Hz)", 20.0, 20000.0, { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 }, true };

bool writeFigures (const juce::File& folder)
{
    // Initialising this array runs all three measurements, so every figure is complete in memory
    // before the disk is touched.
    const struct { const char* file; std::string svg; } figures[] {
        { "response-speeds.svg",
          plotSvg ("Response of the four tape speeds (measured at \u221230 dBFS)", kFrequency,
                   { "gain (dB)", -20.0, 5.0, { -20, -15, -10, -5, 0, 5 } }, responseBySpeed()) },
        { "hiss-widths.svg",
          plotSvg ("Hiss of the four tape widths at 15 ips (per third of an octave)", kFrequency,
                   { "hiss level (dBFS)", -110.0, -50.0, { -110, -100, -90, -80, -70, -60, -50 } }, hissByWidth()) },
        { "saturation-flux.svg",
          plotSvg ("Saturation at the three flux levels (1 kHz, drive Mid)",
                   { "input level (dBFS)", -30.0, 12.0, { -30, -24, -18, -12, -6, 0, 6, 12 } },
                   { "output level (dBFS)", -30.0, 12.0, { -30, -24, -18, -12, -6, 0, 6, 12 } }, saturationByFlux()) },
    };

    // An existing folder counts as success, so the command can be repeated on the same DIR.
    if (! folder.createDirectory())
        return false;

    // The two false flags write plain UTF-8 without a byte order mark, and the fixed "\n" gives
    // the same line endings on every platform. The first failed write ends the loop, leaving the
    // files already written in place.
    for (const auto& figure : figures)
        if (! folder.getChildFile (figure.file).replaceWithText (figure.svg, false, false, "\n"))
            return false;

    return true;
}

juce::var describeParameter (const vk::param::Spec& spec)
{
    // The object is reference-counted; the var made from this pointer on return takes ownership,
    // so nothing deletes it here.
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("id", spec.id);
    entry->setProperty ("name", spec.name);

    juce::Array<juce::var> values;
    // A number starts with its two limits, giving [minimum, maximum] under "range". Otherwise the
    // array starts empty and the loop fills it with the labels in index order, under "choices".
    if (spec.kind == vk::param::Kind::number)
        values = { spec.range.minimum, spec.range.maximum };
    for (int i = 0; i < spec.numChoices; ++i)
        values.add (spec.choices[i]);
    entry->setProperty (spec.kind == vk::param::Kind::number ? "range" : "choices", values);

    return entry;
}

void printControls()
{
    juce::Array<juce::var> controls;

    for (const auto& control : vk::page::kBoundControls)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("bind", control.bind);
        // A control with no parameter is still listed, with "bind" alone. Each id that is set must
        // be one that find() knows, since the result is dereferenced directly.
        if (control.parameterId != nullptr)
            entry->setProperty ("parameter", describeParameter (*vk::param::find (control.parameterId)));
        controls.add (entry);
    }

    std::cout << juce::JSON::toString (controls).toStdString() << "\n";
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that JUCE is initialised before a processor is built and shut down only
    // after everything else in main is gone.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::String command = argc > 1 ? argv[1] : "";

    if (command == "controls" && argc == 2)
    {
        printControls();
        return 0;
    }

    if (command == "figures" && argc == 3)
    {
        // A relative DIR is resolved against the working directory, while an absolute one is taken
        // as it is.
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        if (writeFigures (folder))
            return 0;

        std::cerr << "ferrotone-manual: cannot write the figures into " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Reached by an unknown command and also by a wrong argument count. Exit code 2 means wrong
    // usage, 1 a failed write.
    std::cerr << "usage: ferrotone-manual figures DIR | ferrotone-manual controls\n";
    return 2;
}
