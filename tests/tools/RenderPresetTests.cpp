// The render tool's factory presets: --preset NAME renders exactly what the
// same settings given one by one with -p render.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "plugin/Parameters.h"
#include "plugin/Presets.h"
#include "support/Buffers.h"
#include "RenderToolFixture.h"

namespace
{
// The preset as -p settings, the choices by their texts.
juce::StringArray settingsAsParameters (const vk::presets::Preset& preset)
{
    juce::StringArray args;

    for (const auto& [id, value] : vk::presets::settingsOf (preset))
    {
        const auto& spec = *vk::param::find (id);
        // A choice's value is its index held as a number, so the cast picks its text: drive at 2
        // is written drive=High.
        const auto text = spec.kind == vk::param::Kind::choice ? juce::String (spec.choices[(int) value]) : juce::String (value);
        args.addArray ({ "-p", juce::String (id) + "=" + text });
    }

    return args;
}

// SetUp gives each test a new folder with its own in.wav, which render feeds to the tool; TearDown
// removes the folder with whatever the renders left in it.
class RenderPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // TemporaryFile picks an unused name but creates nothing, so the folder has to be made
        // before a file can go into it.
        ASSERT_TRUE (folder.getFile().createDirectory());

        // A fifth of a second of two different sines: every stage has something to do.
        auto signal = test::sine (2, 9600, 220.0, 48000.0, 0.5f);
        // Channel 1 keeps its 220 Hz sine and gains the second one; the peaks add up to at most
        // 0.5 + 0.3 = 0.8, below full scale.
        signal.addFrom (1, 0, test::sine (1, 9600, 1870.0, 48000.0, 0.3f), 0, 0, 9600);
        juce::WavAudioFormat wav;
        auto stream = input().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        // The writer owns the stream from here and deletes it, so the unique_ptr must let go or
        // the stream would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File input() const { return folder.getFile().getChildFile ("in.wav"); }

    // The output file of a render with these options, or an empty file on failure.
    juce::File render (const juce::String& name, const juce::StringArray& options)
    {
        const auto output = folder.getFile().getChildFile (name + ".wav");
        juce::StringArray args { input().getFullPathName(), output.getFullPathName(), "--quiet" };
        args.addArray (options);
        const auto run = test::runTool (args);
        // A function that returns a value cannot use ASSERT_EQ, so a failed run is recorded here
        // and the path is returned all the same.
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
        return output;
    }

    juce::TemporaryFile folder;
};
} // namespace

TEST_F (RenderPresets, EachRendersExactlyAsItsSettingsDo)
{
    for (const auto& preset : vk::presets::kAll)
    {
        SCOPED_TRACE (preset.name);
        const auto byName = render ("preset", { "--preset", preset.name });
        const auto bySettings = render ("settings", settingsAsParameters (preset));
        ASSERT_TRUE (byName.existsAsFile());
        EXPECT_TRUE (byName.hasIdenticalContentTo (bySettings));
    }
}

// A -p after the preset overrides it; one before it is the preset's to set.
TEST_F (RenderPresets, AreNamedInAnyLetterCaseAndTakeLaterSettings)
{
    auto settings = settingsAsParameters (*vk::presets::find ("Worn Cassette"));
    settings.addArray ({ "-p", "wear=10", "-p", "hiss=0" });
    const auto bySettings = render ("settings", settings);

    const auto byName = render ("preset", { "-p", "drive=Low", "--preset", "WORN cassette", "-p", "wear=10", "-p", "hiss=0" });
    EXPECT_TRUE (byName.hasIdenticalContentTo (bySettings));

    // Guards the comparison above: if wear=10 and hiss=0 were the preset's own values, the files
    // would match even with the later settings ignored.
    const auto asIs = render ("as-is", { "--preset", "worn cassette" });
    EXPECT_FALSE (asIs.hasIdenticalContentTo (bySettings)) << "the later settings made no difference";
}

TEST_F (RenderPresets, AreListedAndAnUnknownNameIsRefused)
{
    const auto list = test::runTool ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0);
    juce::StringArray lines;
    lines.addLines (list.output.trim());
    ASSERT_EQ (lines.size(), vk::presets::kCount);

    // The lines come in the order of kAll, and the tab after the name makes the whole name count,
    // not just its start.
    for (int i = 0; i < vk::presets::kCount; ++i)
        EXPECT_TRUE (lines[i].startsWith (juce::String (vk::presets::kAll[i].name) + "\t")) << lines[i];

    const auto output = folder.getFile().getChildFile ("out.wav");
    // "Warm" is the start of a real preset name, so a shortened name must be refused and the
    // message must offer the full one.
    const auto unknown = test::runTool ({ input().getFullPathName(), output.getFullPathName(), "--preset", "Warm" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("unknown preset \"Warm\"")) << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("\"Warm Mix Bus\"")) << unknown.output;
    EXPECT_FALSE (output.exists());

    const auto missing = test::runTool ({ input().getFullPathName(), output.getFullPathName(), "--preset" });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.output.contains ("--preset needs NAME")) << missing.output;
}
