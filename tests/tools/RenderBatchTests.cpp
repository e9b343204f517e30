/*
 * Runs the render tool on several inputs at once and checks what a batch adds to a single render:
 * where the outputs go, the summary it prints, its exit status and which files it refuses to
 * touch. The tests put their inputs into "in" and let the tool write to "out", both in the
 * fixture's scratch folder. A snapshot of "in" taken before a run is compared with one taken after
 * it, so a changed, added or removed input shows up. Rendered audio is compared byte for byte with
 * single renders made with the same settings.
 */
#include "RenderToolFixture.h"

#include "support/ProcessorHelpers.h"

#include <map>

using test::runTool;

namespace
{
class RenderBatch : public test::RenderTool
{
protected:
    // Writes 24-bit AIFF at 48 kHz. Unlike writeWav it does not create the parent folder, so a
    // test must have written a WAV into that folder first.
    juce::File writeAiff (const juce::String& name, const juce::AudioBuffer<float>& buffer) const
    {
        const auto target = file (name);
        juce::AiffAudioFormat aiff;
        auto stream = target.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            aiff.createWriterFor (stream.get(), 48000.0, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        // The writer owns the stream from here on; left in the unique_ptr as well, it would be
        // deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return target;
    }

    std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::File& where) const
    {
        // Keyed by file name, hidden files included, so comparing two of these maps covers both
        // the set of files and their bytes.
        std::map<juce::String, juce::MemoryBlock> contents;

        for (const auto& name : test::namesIn (where))
            contents[name] = test::bytesOf (where.getChildFile (name));

        return contents;
    }
};
} // namespace

// Every file of a batch comes out bit for bit as a single render of it,
// whichever job renders it and whatever the others are.
TEST_F (RenderBatch, RendersEveryFileExactlyAsASingleRender)
{
    // The three inputs differ in length, channels, rate and format: 0.5 s stereo, 0.3 s mono at
    // 44.1 kHz and 0.1875 s of AIFF. State carried over from one job to the next would therefore
    // change some output.
    writeWav ("in/a.wav", test::sine (2, 24000, 440.0, 48000.0, 0.25f));
    writeWav ("in/b.wav", test::sine (1, 13230, 1000.0, 44100.0, 0.5f), 44100.0);
    writeAiff ("in/c.aif", test::sine (2, 9000, 220.0, 48000.0, 0.25f));
    ASSERT_TRUE (file ("in/notes.txt").replaceWithText ("levels: -18"));
    // Looks like an unfinished output of another process. It must be neither counted among the
    // three inputs nor removed, which the comparison of the folder's contents checks.
    ASSERT_TRUE (file ("in/.a.wav.1-1.part").replaceWithText ("someone else's"));
    const auto inputsBefore = contentsOf (file ("in"));
    // Shared by the batch and the single renders, since the byte comparison only means something
    // with equal settings. The speed text is not ASCII, hence fromUTF8.
    const juce::StringArray settings { "-p", "wear=35", "-p", juce::String::fromUTF8 ("speed=7\xc2\xbd"),
                                       "--random-automation", "11", "--block-size", "300" };

    auto batch = juce::StringArray { "-o", file ("out").getFullPathName(), file ("in").getFullPathName(), "--jobs", "3" };
    batch.addArray (settings);
    const auto run = runTool (batch);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("rendered 3 of 3 files into " + file ("out").getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("left alone, not WAV or AIFF: " + file ("in/notes.txt").getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("3/3 files, ")) << "no progress: " << run.output;
    EXPECT_EQ (test::namesIn (file ("out")), juce::StringArray ({ "a.wav", "b.wav", "c.wav" }));
    EXPECT_EQ (contentsOf (file ("in")), inputsBefore);

    for (const auto* name : { "a.wav", "b.wav", "c.aif" })
    {
        const auto single = file (juce::String ("single-") + name + ".wav");
        auto args = juce::StringArray { file ("in").getChildFile (name).getFullPathName(), single.getFullPathName() };
        args.addArray (settings);
        ASSERT_EQ (runTool (args).exitCode, 0) << name;
        // The batch swaps the extension for .wav, so "c.aif" is looked up as "c.wav".
        EXPECT_EQ (test::bytesOf (file ("out").getChildFile (juce::String (name).upToLastOccurrenceOf (".", false, false) + ".wav")),
                   test::bytesOf (single)) << name;
    }
}

// The files that fail or are skipped are named with the reason; the others
// render, and the exit status says that not all did.
TEST_F (RenderBatch, ReportsEveryFileThatFailedOrWasSkipped)
{
    const auto good1 = writeWav ("in/good1.wav", test::sine (2, 4800, 440.0, 48000.0, 0.25f));
    const auto good2 = writeWav ("in/good2.wav", test::sine (2, 4800, 660.0, 48000.0, 0.25f));
    const auto six = writeWav ("in/six.wav", test::sine (6, 480, 440.0, 48000.0, 0.25f));
    const auto flac = file ("in/bad.wav");
    ASSERT_TRUE (flac.replaceWithText ("fLaC and what follows"));
    ASSERT_TRUE (file ("out").createDirectory());
    // An existing output without --overwrite makes good2 a skip, not a failure. With good1
    // rendered and the other two refused, the four inputs add up as 1 + 2 + 1.
    ASSERT_TRUE (file ("out/good2.wav").replaceWithText ("keep me"));

    juce::StringArray batch { "-o", file ("out").getFullPathName(), good1.getFullPathName(), flac.getFullPathName(),
                              good2.getFullPathName(), six.getFullPathName() };
    const auto run = runTool (batch);

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("rendered 1 of 4 files")) << run.output;
    EXPECT_TRUE (run.output.contains ("failed 2:\n  " + flac.getFullPathName() + ": not a WAV or AIFF file (it is a FLAC file)\n  "
                                      + six.getFullPathName() + ": has 6 channels; only mono and stereo are supported\n")) << run.output;
    EXPECT_TRUE (run.output.contains ("skipped 1:\n  " + good2.getFullPathName() + ": " + file ("out/good2.wav").getFullPathName()
                                      + " exists (--overwrite replaces it)\n")) << run.output;
    EXPECT_EQ (file ("out/good2.wav").loadFileAsString(), "keep me");
    EXPECT_EQ (test::namesIn (file ("out")), juce::StringArray ({ "good1.wav", "good2.wav" }));
    EXPECT_EQ (readWav (file ("out/good1.wav")).getNumSamples(), 4800);

    batch.add ("--overwrite");
    batch.add ("--quiet");
    // Now good2 may be replaced, so two render. The same two inputs still fail, which keeps the
    // exit status at 1.
    const auto again = runTool (batch);
    EXPECT_EQ (again.exitCode, 1) << again.output;
    EXPECT_TRUE (again.output.contains ("rendered 2 of 4 files")) << again.output;
    EXPECT_FALSE (again.output.contains ("files, ")) << "progress despite --quiet: " << again.output;
    EXPECT_EQ (readWav (file ("out/good2.wav")).getNumSamples(), 4800);
}

// An output that is an input, under any of its names, is never written,
// --overwrite or not.
TEST_F (RenderBatch, NeverReplacesAnInput)
{
    writeWav ("in/a.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    writeAiff ("in/a.aiff", test::sine (2, 480, 660.0, 48000.0, 0.25f));
    const auto b = writeWav ("in/b.wav", test::sine (1, 480, 440.0, 48000.0, 0.25f));
    ASSERT_TRUE (file ("out").createDirectory());
    // The output path differs from the input's, but both lead to the same file, so comparing names
    // would not be enough.
    ASSERT_EQ (::symlink (b.getFullPathName().toRawUTF8(), file ("out/b.wav").getFullPathName().toRawUTF8()), 0);
    const auto inputsBefore = contentsOf (file ("in"));

    const auto intoItself = runTool ({ "-o", file ("in").getFullPathName(), file ("in").getFullPathName(), "--overwrite" });
    EXPECT_EQ (intoItself.exitCode, 1);
    // Both a.wav and a.aiff would be written to in/a.wav, and b.wav to itself, so none of the
    // three has an output it may use.
    EXPECT_TRUE (intoItself.output.contains ("rendered 0 of 3 files")) << intoItself.output;
    EXPECT_TRUE (intoItself.output.contains (file ("in/a.aiff").getFullPathName() + ": its output " + file ("in/a.wav").getFullPathName()
                                             + " is an input; inputs are never replaced")) << intoItself.output;

    const auto throughALink = runTool ({ "-o", file ("out").getFullPathName(), b.getFullPathName(), "--overwrite" });
    EXPECT_EQ (throughALink.exitCode, 1);
    EXPECT_TRUE (throughALink.output.contains ("its output " + file ("out/b.wav").getFullPathName() + " is an input")) << throughALink.output;

    // The audio output is free here; it is the state file that would land on the input.
    const auto stateOverAnInput = runTool ({ "-o", file ("out2").getFullPathName(), b.getFullPathName(), "--save-state", b.getFullPathName() });
    EXPECT_EQ (stateOverAnInput.exitCode, 1);
    EXPECT_TRUE (stateOverAnInput.output.contains ("cannot write state " + b.getFullPathName() + ": it is also an input")) << stateOverAnInput.output;

    EXPECT_EQ (contentsOf (file ("in")), inputsBefore);
    EXPECT_TRUE (file ("out/b.wav").isSymbolicLink());
}
