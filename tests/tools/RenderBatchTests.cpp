/*
 * Runs the command-line render tool on small generated audio files and checks what it leaves
 * behind: the exit code, the printed summary and the files on disk. Each test builds its inputs in
 * the fixture's folder, starts the tool through runTool, runProcess or a ToolProcess that can be
 * signalled, and then compares folder listings or raw bytes. Outputs are compared with other
 * renders of the same signal rather than with stored reference files, so both sides of a
 * comparison must use the same settings. Several tests run the tool repeatedly into one folder,
 * and there the order of the runs matters because each starts from what the last one left.
 */
#include "RenderToolFixture.h"

#include "support/ProcessorHelpers.h"

#include <map>
#include <thread>

#include <csignal>
#include <sys/stat.h>

using test::runTool;

namespace
{
class RenderBatch : public test::RenderTool
{
protected:
    // Writes the buffer as 24-bit AIFF at a fixed 48000 Hz, so a signal for it has to be generated
    // at that rate. The writer is destroyed on return, which completes the header before the
    // caller passes the file to the tool.
    juce::File writeAiff (const juce::String& name, const juce::AudioBuffer<float>& buffer) const
    {
        const auto target = file (name);
        juce::AiffAudioFormat aiff;
        auto stream = target.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            aiff.createWriterFor (stream.get(), 48000.0, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        // The writer owns the stream once it has been created; without the release both pointers
        // would delete it.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return target;
    }

    // A snapshot of a folder as names mapped to bytes. Comparing two of them with one == catches a
    // listed file that was added, removed or changed, and the map's sorting makes the order of the
    // listing irrelevant.
    std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::File& where) const
    {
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
    // The inputs differ in channels, rate, container and length (0.5 s, 0.3 s and 0.1875 s), so a
    // rate or channel count carried over from one file to another would show up as differing
    // bytes.
    writeWav ("in/a.wav", test::sine (2, 24000, 440.0, 48000.0, 0.25f));
    writeWav ("in/b.wav", test::sine (1, 13230, 1000.0, 44100.0, 0.5f), 44100.0);
    writeAiff ("in/c.aif", test::sine (2, 9000, 220.0, 48000.0, 0.25f));
    ASSERT_TRUE (file ("in/notes.txt").replaceWithText ("levels: -18"));
    // Named like an unfinished output but lying in the input folder. The expected total of 3 files
    // means it must not be taken for an input.
    ASSERT_TRUE (file ("in/.a.wav.1-1.part").replaceWithText ("someone else's"));
    const auto inputsBefore = contentsOf (file ("in"));
    // The two escaped bytes are the UTF-8 form of ½, so the setting reads speed=7½. fromUTF8 is
    // needed because juce::String takes a plain char literal as ASCII. Batch and single renders
    // share this one list, without which their bytes could not be compared.
    const juce::StringArray settings { "-p", "wear=35", "-p", juce::String::fromUTF8 ("speed=7\xc2\xbd"),
                                       "--random-automation", "11", "--block-size", "300" };

    auto batch = juce::StringArray { "-o", file ("out").getFullPathName(), file ("in").getFullPathName(), "--jobs", "3" };
    batch.addArray (settings);
    const auto run = runTool (batch);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("rendered 3 of 3 files into " + file ("out").getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("left alone, not WAV or AIFF: " + file ("in/notes.txt").getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("3/3 files, ")) << "no progress: " << run.output;
    // Outputs are WAV whatever the input was: c.aif comes out as c.wav.
    EXPECT_EQ (test::namesIn (file ("out")), juce::StringArray ({ "a.wav", "b.wav", "c.wav" }));
    EXPECT_EQ (contentsOf (file ("in")), inputsBefore);

    for (const auto* name : { "a.wav", "b.wav", "c.aif" })
    {
        // The single render keeps the whole input name, so c.aif gives single-c.aif.wav, while the
        // batch output is found by swapping the extension: c.aif, then c, then c.wav.
        const auto single = file (juce::String ("single-") + name + ".wav");
        auto args = juce::StringArray { file ("in").getChildFile (name).getFullPathName(), single.getFullPathName() };
        args.addArray (settings);
        ASSERT_EQ (runTool (args).exitCode, 0) << name;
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
    // The name says WAV but the content starts with the FLAC marker; the expected message shows
    // that the content decides.
    const auto flac = file ("in/bad.wav");
    ASSERT_TRUE (flac.replaceWithText ("fLaC and what follows"));
    ASSERT_TRUE (file ("out").createDirectory());
    ASSERT_TRUE (file ("out/good2.wav").replaceWithText ("keep me"));

    juce::StringArray batch { "-o", file ("out").getFullPathName(), good1.getFullPathName(), flac.getFullPathName(),
                              good2.getFullPathName(), six.getFullPathName() };
    const auto run = runTool (batch);

    EXPECT_EQ (run.exitCode, 1) << run.output;
    // The four inputs add up as one rendered, two failed and one skipped. The failures are
    // expected in the order they were given, bad.wav before six.wav.
    EXPECT_TRUE (run.output.contains ("rendered 1 of 4 files")) << run.output;
    EXPECT_TRUE (run.output.contains ("failed 2:\n  " + flac.getFullPathName() + ": not a WAV or AIFF file (it is a FLAC file)\n  "
                                      + six.getFullPathName() + ": has 6 channels; only mono and stereo are supported\n")) << run.output;
    EXPECT_TRUE (run.output.contains ("skipped 1:\n  " + good2.getFullPathName() + ": " + file ("out/good2.wav").getFullPathName()
                                      + " exists (--overwrite replaces it)\n")) << run.output;
    EXPECT_EQ (file ("out/good2.wav").loadFileAsString(), "keep me");
    // The exact listing also shows that the two failed inputs leave neither an output nor an
    // unfinished file.
    EXPECT_EQ (test::namesIn (file ("out")), juce::StringArray ({ "good1.wav", "good2.wav" }));
    EXPECT_EQ (readWav (file ("out/good1.wav")).getNumSamples(), 4800);

    // With --overwrite the existing good1.wav and good2.wav are both replaced, which makes 2 of 4.
    // The two unreadable inputs still fail, so the exit code stays 1.
    batch.add ("--overwrite");
    batch.add ("--quiet");
    const auto again = runTool (batch);
    EXPECT_EQ (again.exitCode, 1) << again.output;
    EXPECT_TRUE (again.output.contains ("rendered 2 of 4 files")) << again.output;
    // Progress lines read like "3/3 files, ", whereas the summary has no comma after "files", so
    // this text matches progress alone.
    EXPECT_FALSE (again.output.contains ("files, ")) << "progress despite --quiet: " << again.output;
    EXPECT_EQ (readWav (file ("out/good2.wav")).getNumSamples(), 4800);
}

// An output that is an input, under any of its names, is never written,
// --overwrite or not.
TEST_F (RenderBatch, NeverReplacesAnInput)
{
    writeWav ("in/a.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    // Its output name would be a.wav, which is another input of the same folder. Since a.wav and
    // b.wav would be written onto themselves, all three are refused and the count is 0 of 3.
    writeAiff ("in/a.aiff", test::sine (2, 480, 660.0, 48000.0, 0.25f));
    const auto b = writeWav ("in/b.wav", test::sine (1, 480, 440.0, 48000.0, 0.25f));
    ASSERT_TRUE (file ("out").createDirectory());
    // The output path differs from the input path but leads to the same file, so comparing path
    // strings would not notice the clash.
    ASSERT_EQ (::symlink (b.getFullPathName().toRawUTF8(), file ("out/b.wav").getFullPathName().toRawUTF8()), 0);
    const auto inputsBefore = contentsOf (file ("in"));

    const auto intoItself = runTool ({ "-o", file ("in").getFullPathName(), file ("in").getFullPathName(), "--overwrite" });
    EXPECT_EQ (intoItself.exitCode, 1);
    EXPECT_TRUE (intoItself.output.contains ("rendered 0 of 3 files")) << intoItself.output;
    EXPECT_TRUE (intoItself.output.contains (file ("in/a.aiff").getFullPathName() + ": its output " + file ("in/a.wav").getFullPathName()
                                             + " is an input; inputs are never replaced")) << intoItself.output;

    const auto throughALink = runTool ({ "-o", file ("out").getFullPathName(), b.getFullPathName(), "--overwrite" });
    EXPECT_EQ (throughALink.exitCode, 1);
    EXPECT_TRUE (throughALink.output.contains ("its output " + file ("out/b.wav").getFullPathName() + " is an input")) << throughALink.output;

    // The folder out2 is new, so the render itself has no conflict and the refusal can come from
    // the state file alone.
    const auto stateOverAnInput = runTool ({ "-o", file ("out2").getFullPathName(), b.getFullPathName(), "--save-state", b.getFullPathName() });
    EXPECT_EQ (stateOverAnInput.exitCode, 1);
    EXPECT_TRUE (stateOverAnInput.output.contains ("cannot write state " + b.getFullPathName() + ": it is also an input")) << stateOverAnInput.output;

    EXPECT_EQ (contentsOf (file ("in")), inputsBefore);
    // The link must survive as a link; a regular file in its place would mean that the output was
    // written after all.
    EXPECT_TRUE (file ("out/b.wav").isSymbolicLink());
}

namespace
{
// A WAV of 64-bit float samples (format 3), written byte by byte.
juce::MemoryBlock float64Wav (const juce::AudioBuffer<float>& buffer, int rate)
{
    const auto channels = buffer.getNumChannels(), frames = buffer.getNumSamples();
    // Eight bytes per sample: 2 channels of 2400 frames give 38400 bytes. The size is even, so the
    // data chunk needs no padding byte.
    const auto dataSize = channels * frames * 8;
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk with
    // its header, 8 for the data header, then the samples. With 38400 bytes of data that is 38436.
    wav.writeInt (4 + 24 + 8 + dataSize);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (3);
    wav.writeShort ((short) channels);
    wav.writeInt (rate);
    // Bytes per second, then bytes per frame: stereo at 48000 Hz gives 768000 and 16. Both must
    // agree with the 64 bits per sample written after them.
    wav.writeInt (rate * channels * 8);
    wav.writeShort ((short) (channels * 8));
    wav.writeShort (64);
    wav.write ("data", 4);
    wav.writeInt (dataSize);

    // WAV data is interleaved, so the frame loop is the outer one. Widening a float to a double is
    // exact, which lets the result be compared with a 32-bit file of the same signal.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            wav.writeDouble ((double) buffer.getSample (c, i));

    return wav.getMemoryBlock();
}

juce::StringArray partFilesIn (const juce::File& where)
{
    juce::StringArray parts;

    for (const auto& name : test::namesIn (where))
        if (name.endsWith (".part"))
            parts.add (name);

    return parts;
}

// Waits (for a minute at most) until a render has started writing into `where`.
bool waitForAPartFile (const juce::File& where)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    // The tool may not have created the folder when polling begins; an empty listing just means
    // another round.
    while (partFilesIn (where).isEmpty())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        // Yielding rather than sleeping keeps the gap short between the file appearing and the
        // caller's signal, which has to arrive while the render is still running.
        std::this_thread::yield();
    }

    return true;
}
} // namespace

// Whatever limit the process runs under, a good file renders: the jobs at
// once are as many as the descriptors allow.
TEST_F (RenderBatch, RendersEveryFileAtTheDescriptorLimit)
{
    for (int i = 0; i < 24; ++i)
        writeWav ("in/" + juce::String (i).paddedLeft ('0', 2) + ".wav", test::sine (1, 48000, 440.0, 48000.0, 0.25f));

    // A single number makes prlimit set the soft and the hard limit together, so an unprivileged
    // tool cannot raise it again. At 24, not even one descriptor per input would fit beside the
    // three standard streams, although 100 jobs are asked for.
    for (const auto* limit : { "--nofile=24", "--nofile=32", "--nofile=64" })
    {
        // A folder for each limit (out24, out32, out64); in a shared one the later runs would find
        // existing outputs and skip them.
        const auto out = file ("out" + juce::String (limit).getTrailingIntValue());
        const auto run = test::runProcess ({ "/usr/bin/prlimit", limit, "--", FERROTONE_RENDER_TOOL, "-o", out.getFullPathName(),
                                             file ("in").getFullPathName(), "--jobs", "100", "--quiet" });

        ASSERT_EQ (run.exitCode, 0) << limit << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("rendered 24 of 24 files")) << limit << ": " << run.output;
        EXPECT_EQ (test::namesIn (out).size(), 24) << limit;
    }
}

// Every input is accounted for: a file with an audio extension that cannot
// be read fails the batch, a file without one is left alone, a file given
// twice (under any name, or in a folder given twice) renders once.
TEST_F (RenderBatch, AccountsForEveryInputOnce)
{
    const auto good = writeWav ("in/good.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    ASSERT_TRUE (file ("in/empty.wav").create());
    ASSERT_TRUE (file ("in/text.aif").replaceWithText ("not audio"));
    ASSERT_TRUE (file ("in/flac.wav").replaceWithText ("fLaC and what follows"));
    ASSERT_TRUE (file ("in/notes.txt").replaceWithText ("levels: -18"));
    const auto out = file ("out").getFullPathName(), in = file ("in").getFullPathName();

    const auto inFolder = runTool ({ "-o", out, in, "--quiet" });
    EXPECT_EQ (inFolder.exitCode, 1) << inFolder.output;
    // The total of 4 is good.wav and the three unreadable files with audio extensions; notes.txt
    // is reported separately and not counted.
    EXPECT_TRUE (inFolder.output.contains ("rendered 1 of 4 files")) << inFolder.output;

    // Each entry is a file name followed by its message. getChildFile puts the folder's path in
    // front, giving the complete line to search for.
    for (const auto* failing : { "empty.wav: not a WAV or AIFF file (the file is empty)",
                                 "flac.wav: not a WAV or AIFF file (it is a FLAC file)",
                                 "text.aif: not a WAV or AIFF file" })
        EXPECT_TRUE (inFolder.output.contains (file ("in").getChildFile (failing).getFullPathName())) << failing << ": " << inFolder.output;

    EXPECT_TRUE (inFolder.output.contains ("left alone, not WAV or AIFF: " + file ("in/notes.txt").getFullPathName())) << inFolder.output;

    const juce::StringArray twice[] {
        { good.getFullPathName(), good.getFullPathName() },
        { good.getFullPathName(), file ("in/../in/./good.wav").getFullPathName() },
    };

    for (const auto& inputs : twice)
    {
        // Both passes write to the same folder. Without --overwrite the second would skip the
        // good.wav left by the first and report 0 of 1.
        auto args = juce::StringArray { "-o", file ("twice").getFullPathName(), "--overwrite" };
        args.addArray (inputs);
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << inputs.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("1/1 files")) << run.output;
        EXPECT_TRUE (run.output.contains ("rendered 1 of 1 files")) << run.output;
    }
}

// Run twice into the folder it reads, or again after an interruption, a
// batch with --skip-existing finishes what is missing and counts the rest
// as done.
TEST_F (RenderBatch, ResumesWithSkipExisting)
{
    // Takes that are not WAV files by name, so that the outputs go beside them.
    writeWav ("takes/a.aif", test::sine (2, 4800, 440.0, 48000.0, 0.25f), 48000.0, 24);
    writeWav ("takes/b.aif", test::sine (2, 4800, 660.0, 48000.0, 0.25f), 48000.0, 24);
    const auto takes = file ("takes").getFullPathName();

    // The input folder is also the output folder, so from now on a.wav and b.wav lie among the
    // inputs. The total must stay 2 rather than grow to 4.
    const auto first = runTool ({ "-o", takes, takes, "--skip-existing", "--quiet" });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto rendered = test::bytesOf (file ("takes/b.wav"));

    const auto second = runTool ({ "-o", takes, takes, "--skip-existing", "--quiet" });
    EXPECT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (second.output.contains ("rendered 0 of 2 files")) << second.output;
    EXPECT_TRUE (second.output.contains ("already rendered 2 (--skip-existing):")) << second.output;

    // A file there that is not this tool's render is kept, as any input is.
    ASSERT_TRUE (file ("takes/a.wav").deleteFile());
    ASSERT_TRUE (file ("takes/b.wav").replaceWithText ("someone's notes"));
    // Only a.wav is missing, so it is rendered. The text in b.wav is not a render, so it counts as
    // an input that even --overwrite must not replace, and the run exits with 1.
    const auto resumed = runTool ({ "-o", takes, takes, "--skip-existing", "--overwrite", "--quiet" });
    EXPECT_EQ (resumed.exitCode, 1) << resumed.output;
    EXPECT_TRUE (resumed.output.contains ("rendered 1 of 2 files")) << resumed.output;
    EXPECT_TRUE (resumed.output.contains ("its output " + file ("takes/b.wav").getFullPathName() + " is an input")) << resumed.output;
    EXPECT_EQ (file ("takes/b.wav").loadFileAsString(), "someone's notes");

    ASSERT_TRUE (file ("takes/b.wav").deleteFile());
    const auto finished = runTool ({ "-o", takes, takes, "--skip-existing", "--quiet" });
    EXPECT_EQ (finished.exitCode, 0) << finished.output;
    EXPECT_TRUE (finished.output.contains ("rendered 1 of 2 files")) << finished.output;
    // Rendering again after the deletion must give the same bytes as the first run did.
    EXPECT_EQ (test::bytesOf (file ("takes/b.wav")), rendered);
    EXPECT_EQ (test::namesIn (file ("takes")), juce::StringArray ({ "a.aif", "a.wav", "b.aif", "b.wav" }));
}

// Killed, a batch leaves its unfinished file; the next run into the folder
// names and removes it. Interrupted, it tells what it finished.
TEST_F (RenderBatch, CleansUpAfterAKilledRunAndSummarisesAnInterruptedOne)
{
    // Each input has 1,440,000 frames, which together with osRender=128x keeps a render busy long
    // enough for a signal to reach it halfway.
    writeWav ("in/long.wav", test::sine (1, 30 * 48000, 440.0, 48000.0, 0.25f));
    writeWav ("in/longer.wav", test::sine (1, 30 * 48000, 660.0, 48000.0, 0.25f));
    const juce::StringArray batch { FERROTONE_RENDER_TOOL, "-o", file ("out").getFullPathName(), file ("in").getFullPathName(),
                                    "--jobs", "1", "-p", "osRender=128x" };
    {
        test::ToolProcess tool (batch);
        ASSERT_TRUE (waitForAPartFile (file ("out")));
        tool.sendSignal (SIGINT);
        const auto result = tool.finish();
        // 130 is the shell convention for ending on SIGINT: 128 plus signal number 2.
        EXPECT_EQ (result.exitCode, 130) << result.output;
        EXPECT_TRUE (result.output.contains ("rendered 0 of 2 files")) << result.output;
        EXPECT_TRUE (result.output.contains ("interrupted, not rendered 2:")) << result.output;
        // The killed run below uses the same folder. A part file left here would end its wait at
        // once, before its own render had begun.
        EXPECT_TRUE (partFilesIn (file ("out")).isEmpty());
    }

    test::ToolProcess killed (batch);
    ASSERT_TRUE (waitForAPartFile (file ("out")));
    // SIGKILL cannot be caught, so the tool gets no chance to remove its unfinished file. With
    // --jobs 1 there is exactly one.
    killed.sendSignal (SIGKILL);
    killed.finish();
    const auto left = partFilesIn (file ("out"));
    ASSERT_EQ (left.size(), 1);

    // Turns the command into arguments for runTool, which supplies the program itself, so the
    // first entry goes. The last entry is replaced to make the render quick, so osRender must stay
    // last in the batch list.
    auto again = batch;
    again.remove (0);
    again.set (again.size() - 1, "osRender=Off");
    again.add ("--quiet");
    const auto next = runTool (again);
    EXPECT_EQ (next.exitCode, 0) << next.output;
    EXPECT_TRUE (next.output.contains ("removed what a killed run left unfinished: " + file ("out").getChildFile (left[0]).getFullPathName()))
        << next.output;
    EXPECT_EQ (test::namesIn (file ("out")), juce::StringArray ({ "long.wav", "longer.wav" }));
}

// Names and formats a studio's files have: an output name as long as the
// file system allows, a 64-bit float WAV, a replaced output's permissions.
TEST_F (RenderBatch, TakesEveryLegalNameAndFormat)
{
    const auto signal = test::sine (2, 2400, 440.0, 48000.0, 0.25f);
    const auto float32 = writeWav ("in/f32.wav", signal);
    // The two calls build identical blocks, one for the pointer and one for the size; both
    // temporaries live until the whole expression ends.
    ASSERT_TRUE (file ("in/f64.wav").replaceWithData (float64Wav (signal, 48000).getData(), float64Wav (signal, 48000).getSize()));

    ASSERT_EQ (runTool ({ float32.getFullPathName(), file ("f32.wav").getFullPathName(), "--quiet" }).exitCode, 0);
    const auto run64 = runTool ({ file ("in/f64.wav").getFullPathName(), file ("f64.wav").getFullPathName(), "--quiet" });
    ASSERT_EQ (run64.exitCode, 0) << run64.output;
    EXPECT_EQ (test::bytesOf (file ("f64.wav")), test::bytesOf (file ("f32.wav")));

    // Adding anything to this name, such as a .part ending, would exceed the limit, so the
    // unfinished file cannot simply extend the output's name.
    const auto longName = juce::String::repeatedString ("n", 251) + ".wav"; // 255 bytes, the limit
    const auto longRun = runTool ({ float32.getFullPathName(), file (longName).getFullPathName(), "--quiet" });
    EXPECT_EQ (longRun.exitCode, 0) << longRun.output;
    EXPECT_EQ (test::bytesOf (file (longName)), test::bytesOf (file ("f32.wav")));
    // The limit counts bytes, not characters: 125 times the two-byte é plus 4 makes 254.
    // Shortening such a name at an arbitrary byte could split a character.
    const auto longUtf8 = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 125) + ".wav"; // 254 bytes
    EXPECT_EQ (runTool ({ float32.getFullPathName(), file (longUtf8).getFullPathName(), "--quiet" }).exitCode, 0);

    // A newly created file usually gets 0644 or similar from the umask, so 0600 afterwards shows
    // that the old file's mode was kept. The render that follows has no --overwrite, which the
    // single-file form is expected to accept.
    ASSERT_EQ (::chmod (file ("f32.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (runTool ({ file ("in/f64.wav").getFullPathName(), file ("f32.wav").getFullPathName(), "--quiet" }).exitCode, 0);
    struct stat info {};
    ASSERT_EQ (::stat (file ("f32.wav").getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_TRUE (partFilesIn (folder.getFile()).isEmpty());
}
