/*
 * Runs the command-line render tool and its companion signal tool as processes and checks their
 * exit codes, their messages and the files they leave on disk. Typically a test writes an input
 * into the fixture's folder, runs the tool on it and reads the output back as samples or as raw
 * bytes. Several tests compare two whole renders byte for byte, so they rely on equal settings
 * giving equal files. Where a reference is needed, a FerrotoneProcessor is driven directly in the
 * test's own process. A later group measures the rendered audio to show that single settings have
 * their audible effect.
 */
#include "RenderToolFixture.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <string_view>
#include <thread>

#include <sys/stat.h>

#include "support/Alignment.h"
#include "support/ProcessorHelpers.h"

using test::RenderTool;
using test::runTool;

namespace
{
// A short 1 kHz burst centred on `position`: band-limited, so the tape
// model's own fraction-of-a-sample delay does not hide where it came out.
juce::AudioBuffer<float> burstAt (int numChannels, int numSamples, int position)
{
    // The burst spans 401 samples, so position must be at least 200 and at most numSamples - 201,
    // or setSample writes outside the buffer. With 6000 samples and position 2000 it fills 1800 to
    // 2200.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    // The raised cosine is 1 at i = 0 and 0 at both ends, so the burst peaks at 0.2 and starts and
    // stops without a click. The tone is computed for 44100 Hz and is 1 kHz at that rate alone.
    for (int i = -200; i <= 200; ++i)
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, position + i, (float) (0.2 * (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * i / 200.0))
                                                        * std::cos (juce::MathConstants<double>::twoPi * 1000.0 * i / 44100.0)));

    return buffer;
}

// Wraps text in the envelope of a saved state: a four-byte tag, the text's length in bytes as a
// little-endian integer, the text, and a zero byte that the length leaves out. "wear = 40" has 9
// bytes and gives a blob of 4 + 4 + 9 + 1 = 18. The text is not checked, so tests can wrap
// malformed ones.
juce::MemoryBlock stateBlob (const juce::String& text)
{
    juce::MemoryOutputStream blob;
    blob.write ("VC2!", 4);
    blob.writeInt ((int) text.getNumBytesAsUTF8());
    blob << text;
    blob.writeByte (0);
    return blob.getMemoryBlock();
}

// The chunks of a RIFF file: tag -> (offset of the content, size).
std::map<std::string, std::pair<size_t, juce::uint32>> riffChunks (const juce::MemoryBlock& bytes)
{
    // Should a tag occur twice, the later chunk replaces the earlier one in the map.
    std::map<std::string, std::pair<size_t, juce::uint32>> chunks;
    const auto* data = static_cast<const char*> (bytes.getData());

    // The first chunk follows the 12 bytes of "RIFF", the file's size and the form type. The loop
    // stops when fewer than 8 bytes are left, too few for a tag and a size.
    for (size_t pos = 12; pos + 8 <= bytes.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (data + pos + 4);
        chunks[std::string (data + pos, 4)] = { pos + 8, size };
        // A chunk of odd length is followed by a pad byte its size does not count: 5 bytes of
        // content move pos on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }

    return chunks;
}

// Neither this nor le32 checks its bounds, so a test asserts a chunk's size before it reads fields
// from that chunk.
juce::uint16 le16 (const juce::MemoryBlock& bytes, size_t offset)
{
    return juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + offset);
}

juce::uint32 le32 (const juce::MemoryBlock& bytes, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
}

// 16-bit big-endian AIFF, or AIFF-C with the "NONE" compression, at 48 kHz.
juce::MemoryBlock aiffBytes (const juce::AudioBuffer<float>& audio, bool aifc)
{
    const auto numChannels = audio.getNumChannels(), numFrames = audio.getNumSamples();
    // The body is assembled first because the FORM header in front of it needs its total size.
    juce::MemoryOutputStream body;
    body.write (aifc ? "AIFC" : "AIFF", 4);

    if (aifc)
    {
        body.write ("FVER", 4);
        body.writeIntBigEndian (4);
        body.writeIntBigEndian ((int) 0xa2805140);
    }

    const char rate48k[10] { 0x40, 0x0e, (char) 0xbb, (char) 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    // The count byte 14 and its 14 characters make 15 bytes; the array's own closing zero serves
    // as the pad to 16. Writing 4 + 16 bytes therefore takes the whole array, terminator included.
    const char compression[] = "NONE\x0enot compressed"; // a type and a padded Pascal string
    body.write ("COMM", 4);
    // The common fields take 2 bytes for channels, 4 for frames, 2 for bits and 10 for the rate,
    // 18 in all; AIFF-C adds the compression type and its name for 38.
    body.writeIntBigEndian (aifc ? 18 + 4 + 16 : 18);
    body.writeShortBigEndian ((short) numChannels);
    body.writeIntBigEndian (numFrames);
    body.writeShortBigEndian (16);
    body.write (rate48k, sizeof (rate48k));

    if (aifc)
        body.write (compression, 4 + 16);

    body.write ("SSND", 4);
    // The size counts the two zero words that follow, offset and block size, besides the samples:
    // 100 stereo frames give 8 + 2 * 2 * 100 = 408.
    body.writeIntBigEndian (8 + 2 * numChannels * numFrames);
    body.writeIntBigEndian (0);
    body.writeIntBigEndian (0);

    // Samples are interleaved frame by frame. Input must stay within -1 to 1, where 1.0 becomes
    // 32767; a sample of 0.25 is 8191.75 and rounds to 8192.
    for (int i = 0; i < numFrames; ++i)
        for (int c = 0; c < numChannels; ++c)
            body.writeShortBigEndian ((short) std::lround (audio.getSample (c, i) * 32767.0f));

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    // The FORM size leaves out its own 8 bytes of tag and size, which is just the length of the
    // body.
    file.writeIntBigEndian ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}
} // namespace

TEST_F (RenderTool, KeepsTheInputsLengthRateAndAlignment)
{
    const auto burst = burstAt (2, 6000, 2000);
    const auto input = writeWav ("in.wav", burst, 44100.0);
    const auto output = file ("out.wav");

    // Hiss is off here and below so that noise does not disturb the delay measurement.
    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "-p", "speed=30 ips", "-p", "hiss=0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("(compensated)")) << run.output;

    double rate = 0.0;
    const auto rendered = readWav (output, &rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), 6000);
    // What remains is the tape response's own phase: under one sample.
    EXPECT_NEAR (test::delayOf (burst, rendered, 0, 50), 0.0, 1.0);

    // The second half asks for the uncompensated output: the burst must then come out late by the
    // latency the tool itself prints. speed=3 is the index of the 30 ips named above.
    const auto raw = file ("raw.wav");
    const auto keep = runTool ({ input.getFullPathName(), raw.getFullPathName(), "--keep-latency", "-p", "speed=3", "-p", "hiss=0" });
    ASSERT_EQ (keep.exitCode, 0) << keep.output;
    // getIntValue reads the digits after the label and stops at the first other character. If the
    // label were missing the result would be 0, which the lower bound below turns into a failure.
    const auto latency = keep.output.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    EXPECT_GT (latency, 44);
    EXPECT_NEAR (test::delayOf (burst, readWav (raw), latency, 50), latency, 1.0);
}

TEST_F (RenderTool, RendersMonoAndRealtimeToo)
{
    const auto input = writeWav ("mono.wav", test::sine (1, 4800, 440.0, 48000.0, 0.25f));
    const auto output = file ("mono-out.wav");

    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "--realtime", "--block-size", "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readWav (output);
    EXPECT_EQ (rendered.getNumChannels(), 1);
    EXPECT_EQ (rendered.getNumSamples(), 4800);
    // The right length alone would also fit a silent file; from a sine of 0.25 at least 0.1 must
    // come through.
    EXPECT_GT (rendered.getMagnitude (0, 4800), 0.1f);
}

TEST_F (RenderTool, SavesAndLoadsThePluginState)
{
    const auto input = writeWav ("in.wav", test::sine (2, 2400, 440.0, 48000.0, 0.25f));
    const auto state = file ("state.bin");

    ASSERT_EQ (runTool ({ input.getFullPathName(), file ("a.wav").getFullPathName(),
                          "-p", "wear=42.5", "-p", "drive=High", "--save-state", state.getFullPathName() }).exitCode, 0);

    // The saved file is restored by a processor in this process, so the check does not depend on
    // the tool reading its own format back.
    FerrotoneProcessor processor;
    juce::MemoryBlock blob;
    ASSERT_TRUE (state.loadFileAsData (blob));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (test::getRaw (processor, vk::param::kWear), 42.5f);
    // The raw value of a choice is its index, and High is the third one, counted from 0.
    EXPECT_EQ (test::getRaw (processor, vk::param::kDrive), 2.0f);

    // The same setting loaded from the state renders the same audio.
    ASSERT_EQ (runTool ({ input.getFullPathName(), file ("b.wav").getFullPathName(),
                          "--load-state", state.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock first, second;
    ASSERT_TRUE (file ("a.wav").loadFileAsData (first));
    ASSERT_TRUE (file ("b.wav").loadFileAsData (second));
    EXPECT_EQ (first, second);
}

TEST_F (RenderTool, RejectsBadInputWithAClearMessageAndWritesNothing)
{
    const auto input = writeWav ("in.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    const auto surround = writeWav ("six.wav", test::sine (6, 480, 440.0, 48000.0, 0.25f));
    const auto output = file ("out.wav");
    const auto in = input.getFullPathName(), out = output.getFullPathName();

    // A download cut short: the header promises 24000 frames, 3000 bytes are there.
    const auto truncated = writeWav ("cut.wav", test::sine (2, 24000, 440.0, 48000.0, 0.25f));
    // The complete file is kept in memory, so the header can be searched after the file on disk
    // has been cut to its first 3000 bytes.
    juce::MemoryBlock whole;
    ASSERT_TRUE (truncated.loadFileAsData (whole));
    ASSERT_TRUE (truncated.replaceWithData (whole.getData(), 3000));
    const auto* bytes = static_cast<const char*> (whole.getData());
    const std::string_view dataTag = "data";
    // The position of the samples is found, not assumed, so the expected message follows whatever
    // header writeWav produces. The 8 bytes added skip the tag and its size field.
    const auto dataStart = std::search (bytes, bytes + whole.getSize(), dataTag.begin(), dataTag.end()) - bytes + 8;
    // Were the samples to begin at byte 80, 2920 bytes would be left and 2920 / 8 = 365 whole
    // frames; the division drops a partial frame.
    const auto framesLeft = (3000 - dataStart) / 8; // 32-bit stereo frames
    const auto truncation = "promises 24000 frames, the file holds " + juce::String (framesLeft);

    const auto path = [this] (const char* name) { return file (name).getFullPathName(); };
    // This state is a valid one, so the case that names it as both state and output is refused for
    // the clash and not for its content.
    const auto state = stateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"wear\" value=\"1\"/></PARAMS>");
    ASSERT_TRUE (file ("state.bin").replaceWithData (state.getData(), state.getSize()));
    const auto emptyFolder = file ("folder.wav");
    ASSERT_TRUE (emptyFolder.createDirectory());
    ASSERT_TRUE (file ("song.wav").replaceWithText ("fLaC and what follows"));
    ASSERT_TRUE (file ("empty.wav").create());
    // The length is passed because the literal holds zero bytes: 4 for the tag, 4 for the size, 4
    // for "AVI " and 4 for "LIST" make 16.
    ASSERT_TRUE (file ("riff.wav").replaceWithData ("RIFF\x10\0\0\0AVI LIST", 16));
    ASSERT_EQ (::symlink (path ("gone.wav").toRawUTF8(), path ("dangling.wav").toRawUTF8()), 0);
    // The input gets two more names, this symbolic link and the hard link below. Comparing path
    // texts would miss both, so the tool has to recognise the file itself.
    ASSERT_EQ (::symlink (in.toRawUTF8(), path ("to-input.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (in.toRawUTF8(), file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    // Opening a FIFO for writing normally waits until something reads it, so a tool that opened
    // this output without looking at its type could hang the test.
    ASSERT_EQ (::mkfifo (file ("fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // Each message is a fragment that must occur in the tool's output. A bare number can be an
    // index: osRender has 128x at 7, so 8 is out of range, and osLive=16 without its x is taken as
    // index 16. Most cases have one thing wrong, so that the expected message is the one that
    // appears.
    const struct { const char* name; juce::StringArray args; juce::String message; } cases[] {
        { "unknown id",         { in, out, "-p", "tapeSpeed=1" },      "valid IDs: inputGain, outputGain, speed" },
        { "not a number",       { in, out, "-p", "wear=lots" },        "not a number" },
        { "out of range",       { in, out, "-p", "inputGain=30" },     "range: -24 to 24" },
        { "unknown choice",     { in, out, "-p", "speed=9 ips" },      "\"3.75 ips\", \"7.5 ips\"" },
        { "choice index",       { in, out, "-p", "osRender=8" },       "out of range" },
        { "factor needs its x", { in, out, "-p", "osLive=16" },        "out of range" },
        { "missing input",      { path ("none.wav"), out },            "no such file" },
        { "input is a folder",  { emptyFolder.getFullPathName(), out }, "it is a folder (a batch, -o DIR" },
        { "not audio",          { path ("song.wav"), out },            "not a WAV or AIFF file (it is a FLAC file)" },
        { "empty input",        { path ("empty.wav"), out },           "not a WAV or AIFF file (the file is empty)" },
        { "another RIFF",       { path ("riff.wav"), out },            "a RIFF file of form type \"AVI \"" },
        { "output is input",    { in, in },                            "must not be the input" },
        { "hard link to input", { in, path ("hard.wav") },             "must not be the input" },
        { "link to input",      { in, path ("to-input.wav") },         "must not be the input" },
        { "dangling link",      { in, path ("dangling.wav") },         "symbolic link to " + path ("gone.wav") + ", which does not exist" },
        { "output is a device", { in, path ("fifo.wav") },             "it is not a regular file" },
        { "no output folder",   { in, path ("no/such/dir/x.wav") },    "no such folder" },
        { "six channels",       { surround.getFullPathName(), out },   "6 channels" },
        { "truncated input",    { truncated.getFullPathName(), out },  truncation },
        { "output is a folder", { in, emptyFolder.getFullPathName() }, "is a folder" },
        { "state to no folder", { in, out, "--save-state", path ("no/state.bin") }, "cannot write state " + path ("no/state.bin") + ": no such folder" },
        { "state to a folder",  { in, out, "--save-state", emptyFolder.getFullPathName() }, "cannot write state" },
        { "state onto input",   { in, out, "--save-state", in },      "cannot write state " + in + ": it is also an input or an output" },
        { "state onto output",  { in, out, "--save-state", out },     "it is also an input or an output" },
        { "output onto state",  { in, path ("state.bin"), "--load-state", path ("state.bin") }, "the output must not be the state file it loads" },
        { "bad block size",     { in, out, "--block-size", "0" },      "--block-size" },
        { "jobs without batch", { in, out, "--jobs", "2" },            "--jobs belongs to a batch" },
        { "batch folder's parent", { "-o", path ("no/out"), in },      "cannot make the output folder" },
        { "batch folder refused", { "-o", "/proc/self/out", in },     "cannot make the output folder /proc/self/out: " },
        { "unknown option",     { in, out, "--fast" },                 "unknown option" },
        { "option value",       { in, out, "--load-state" },           "--load-state needs FILE" },
        { "missing output",     { in },                                "expected an input and an output" },
    };

    // Taken after all the prepared files, links and folders exist, so a difference later on is
    // something a run added or removed.
    const auto namesBefore = test::namesIn (folder.getFile());

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.name;
        EXPECT_TRUE (run.output.contains (c.message)) << c.name << ": " << run.output;
        // The names are compared after each run, so a leftover is blamed on the case that made it.
        // This does not look at contents, which the checks after the loop do for the files most at
        // risk.
        EXPECT_EQ (test::namesIn (folder.getFile()), namesBefore) << c.name << ": the folder changed";
    }

    EXPECT_TRUE (emptyFolder.isDirectory()) << "the folder named as the output is gone";
    // Both names lead to one file until one of them is replaced; a new file moved over either
    // would make the two contents differ.
    EXPECT_EQ (test::bytesOf (input), test::bytesOf (file ("hard.wav")));
    EXPECT_EQ (test::bytesOf (file ("state.bin")), state);
}

// Every call to the disk can fail, the last ones (the sync and the close,
// where a full disk shows itself at the end) included: each failure is
// reported and leaves the existing output as it was, with nothing beside it.
TEST_F (RenderTool, LeavesTheOutputAsItWasWhenAnyDiskCallFails)
{
    constexpr int numFrames = 150000; // more than the write buffer holds
    // The render holds 150000 frames of 8 bytes, 1.2 MB, which gives more than one write call to
    // fail.
    const auto input = writeWav ("in.wav", test::sine (2, numFrames, 440.0, 48000.0, 0.25f));
    const auto output = file ("out.wav");
    ASSERT_TRUE (output.replaceWithText ("keep me"));

    juce::StringArray failedCalls;
    int callsOfASuccessfulRender = 0;

    // Each run makes one disk call fail, first the 1st, then the 2nd and so on, until the number
    // lies beyond the last call and the run succeeds. With seven calls the eighth run succeeds and
    // 8 - 1 = 7 is stored. The limit of 30 ends the loop should no run succeed, and the count then
    // stays 0 and fails below.
    for (int call = 1; call < 30 && callsOfASuccessfulRender == 0; ++call)
    {
        const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "--quiet" },
                                  { "FERROTONE_RENDER_FAULT_AT=" + std::to_string (call) });

        if (run.exitCode == 0)
        {
            callsOfASuccessfulRender = call - 1;
            break;
        }

        // The old text and the two names are checked after each failure, because the next run
        // starts from the same folder and would hide what this one did.
        EXPECT_EQ (run.exitCode, 1) << "call " << call << ": " << run.output;
        EXPECT_TRUE (run.output.contains (output.getFullPathName() + ": No space left on device")) << run.output;
        EXPECT_EQ (output.loadFileAsString(), "keep me") << "call " << call;
        EXPECT_EQ (test::namesIn (folder.getFile()), juce::StringArray ({ "in.wav", "out.wav" })) << "call " << call;
        // Takes the word after "cannot " as the name of the step, so "cannot write ..." adds
        // "write" to the list.
        failedCalls.add (run.output.fromFirstOccurrenceOf ("cannot ", false, false).upToFirstOccurrenceOf (" ", false, false));
    }

    // The order is the guarantee: the new file is created, filled, synced and closed before it
    // replaces the output. The number of writes depends on numFrames and on the buffer's size, so
    // a change to either changes this list and the count below.
    EXPECT_EQ (failedCalls, juce::StringArray ({ "create", "write", "write", "write", "sync", "close", "replace" }));
    EXPECT_EQ (callsOfASuccessfulRender, 7);
    EXPECT_EQ (readWav (output).getNumSamples(), numFrames);

    // With --save-state both files are complete before the output replaces
    // OUT: a failure anywhere leaves both as they were, up to the state's own
    // rename, the one step after it.
    const auto state = file ("state.bin");
    // The output now holds the render of the successful run, so both files are set to known texts
    // again.
    ASSERT_TRUE (output.replaceWithText ("keep me") && state.replaceWithText ("old state"));

    for (int call = 1; call < 30; ++call)
    {
        const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "--quiet", "--save-state", state.getFullPathName() },
                                  { "FERROTONE_RENDER_FAULT_AT=" + std::to_string (call) });

        if (run.exitCode == 0)
            break;

        // By the time the state's own rename fails, the output has been replaced, so it must
        // differ from "keep me" in that case and equal it in the others. The output is not reset
        // between runs, which works because this is the last call that can fail.
        const auto lastStep = run.output.contains ("cannot replace " + state.getFullPathName());
        EXPECT_EQ (state.loadFileAsString(), "old state") << "call " << call;
        EXPECT_EQ (output.loadFileAsString() == "keep me", ! lastStep) << "call " << call << ": " << run.output;
        EXPECT_EQ (test::namesIn (folder.getFile()), juce::StringArray ({ "in.wav", "out.wav", "state.bin" })) << "call " << call;
    }

    // Shows that the loop ended with a successful run and not at its limit of 30: the state file
    // now begins with a saved state's tag.
    EXPECT_TRUE (state.loadFileAsString().startsWith ("VC2!")) << "no call left to fail";
}

TEST_F (RenderTool, WritesACompleteFloatHeader)
{
    for (const int numChannels : { 1, 2 })
    {
        // The two passes use different file names, so the stereo run cannot be checked against a
        // file left by the mono one.
        const auto input = writeWav ("in" + juce::String (numChannels) + ".wav", test::sine (numChannels, 1001, 440.0, 44100.0, 0.25f), 44100.0);
        const auto output = file ("out" + juce::String (numChannels) + ".wav");
        ASSERT_EQ (runTool ({ input.getFullPathName(), output.getFullPathName() }).exitCode, 0);

        const auto bytes = test::bytesOf (output);
        auto chunks = riffChunks (bytes);
        const auto [format, formatSize] = chunks["fmt "];
        // One 32-bit float for each channel: 4 bytes a frame for mono, 8 for stereo.
        const auto frameBytes = 4u * (juce::uint32) numChannels;

        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), 4), "RIFF");
        // The RIFF size counts everything after its own tag and size field, 8 bytes less than the
        // file.
        EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);
        ASSERT_EQ (formatSize, 18u) << "the format chunk of a float file carries its extension size";
        EXPECT_EQ (le16 (bytes, format), 3u);                    // IEEE float
        EXPECT_EQ (le16 (bytes, format + 2), (juce::uint16) numChannels);
        EXPECT_EQ (le32 (bytes, format + 4), 44100u);
        // Bytes per second are the rate times the frame size, 44100 * 8 = 352800 for stereo.
        EXPECT_EQ (le32 (bytes, format + 8), 44100u * frameBytes);
        EXPECT_EQ (le16 (bytes, format + 12), frameBytes);
        EXPECT_EQ (le16 (bytes, format + 14), 32u);
        EXPECT_EQ (le16 (bytes, format + 16), 0u);               // no extension
        // Looking up a missing tag in the map yields offset 0 and size 0, so the size has to be
        // asserted before the offset is used. The fact chunk holds the number of frames, whatever
        // the channel count.
        ASSERT_EQ (chunks["fact"].second, 4u);
        EXPECT_EQ (le32 (bytes, chunks["fact"].first), 1001u);
        EXPECT_EQ (chunks["data"].second, 1001u * frameBytes);
        // The samples run to the last byte of the file: the data chunk is the final one, with
        // nothing after it.
        EXPECT_EQ (chunks["data"].first + chunks["data"].second, bytes.getSize());
    }
}

// The format is read from a file's first bytes, whatever its name says.
TEST_F (RenderTool, ReadsTheFormatFromTheContentNotTheName)
{
    const auto audio = test::sine (2, 4800, 440.0, 48000.0, 0.25f);
    const auto render = [this] (const juce::File& input)
    {
        // The output's name contains the input's full name, extension included, so audio.dat and
        // audio.aiff do not write to the same file.
        const auto output = file ("out-" + input.getFileName() + ".wav");
        const auto run = runTool ({ input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << input.getFileName() << ": " << run.output;
        return test::bytesOf (output);
    };
    const auto writeBytes = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        EXPECT_TRUE (file (name).replaceWithData (bytes.getData(), bytes.getSize()));
        return file (name);
    };

    const auto wavBytes = test::bytesOf (writeWav ("reference.wav", audio));
    const auto wavRender = render (file ("reference.wav"));
    // 4800 stereo float frames take 38400 bytes, and the header comes on top. Without this check
    // two empty results would count as equal below.
    ASSERT_GT (wavRender.getSize(), 4800u * 8);

    // The same WAV bytes go under four names, one with no extension and one that claims to be
    // AIFF.
    for (const auto* name : { "audio.wave", "audio.dat", "audio", "audio.aiff" })
        EXPECT_EQ (render (writeBytes (name, wavBytes)), wavRender) << name;

    // The AIFF render has a reference of its own because its samples were rounded to 16 bits and
    // differ slightly from the float WAV's.
    const auto aiffRender = render (writeBytes ("reference.aif", aiffBytes (audio, false)));
    ASSERT_GT (aiffRender.getSize(), 4800u * 8);

    // These AIFF-C files hold the same 16-bit samples as the plain AIFF, so the renders must match
    // exactly, even under a .wav name.
    for (const auto* name : { "audio.aifc", "aifc.aif", "aifc.wav" })
        EXPECT_EQ (render (writeBytes (name, aiffBytes (audio, true))), aiffRender) << name;
}

// A state is what the plug-in wrote: the framework's envelope around the
// parameters' XML, as the processor's restore reads it. Values out of range
// in it are clamped, as the restore clamps them.
TEST_F (RenderTool, LoadsOnlyStatesOfThePlugin)
{
    const auto input = writeWav ("in.wav", test::sine (2, 2400, 440.0, 48000.0, 0.25f));
    const auto declaration = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");

    // The cases run from a damaged envelope, through text that cannot be parsed, to sound XML with
    // the wrong content. The last one overwrites the four length bytes after the tag with a
    // little-endian value far larger than the blob, so a reader that trusted the length would run
    // past the end.
    const struct { const char* name; juce::MemoryBlock blob; const char* message; } refused[] {
        { "empty",           {},                                                                  "the file is empty" },
        { "no envelope",     juce::MemoryBlock ("<PARAMS/>", 9),                                  "it does not begin with a saved state's header" },
        { "no text",         stateBlob (""),                                                      "its header says it holds no text" },
        { "not XML",         stateBlob ("wear = 40"),                                             "its text is not XML" },
        { "doubled name",    stateBlob (declaration + "<PARAMS><PARAM id=\"wear\" id=\"x\"/></PARAMS>"), "its text is not one the plug-in writes" },
        { "another root",    stateBlob (declaration + "<PRESET><PARAM id=\"wear\" value=\"1\"/></PRESET>"), "it holds <PRESET>" },
        { "no parameter",    stateBlob (declaration + "<PARAMS><PARAM id=\"skin\" value=\"1\"/></PARAMS>"), "it names none of the plug-in's parameters" },
        { "deep",            stateBlob ("<PARAMS>" + juce::String::repeatedString ("<a>", 30000) + "</PARAMS>"), "its elements are nested deeper than 8 levels" },
        { "large",           stateBlob ("<PARAMS a=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>"), "it is larger than a saved state may be (" },
        { "huge length",     [&] { auto b = stateBlob (declaration + "<PARAMS/>"); b.copyFrom ("\xf0\xff\xff\xff", 4, 4); return b; }(),
                             "its header gives a text of 4294967280 bytes" },
    };

    for (const auto& c : refused)
    {
        const auto state = file (juce::String (c.name) + ".state");
        // replaceWithData deletes the file when it is given no bytes, so the empty case has to be
        // made with create.
        ASSERT_TRUE (c.blob.isEmpty() ? state.create().wasOk() : state.replaceWithData (c.blob.getData(), c.blob.getSize()));
        const auto run = runTool ({ input.getFullPathName(), file ("out.wav").getFullPathName(), "--load-state", state.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << c.name;
        EXPECT_TRUE (run.output.contains ("state " + state.getFullPathName() + " is not a state of this plug-in: " + c.message))
            << c.name << ": " << run.output;
        // The output does not exist before the loop, so its presence here would mean that a
        // refused state was rendered all the same.
        EXPECT_FALSE (file ("out.wav").exists()) << c.name;
    }

    const auto stateFolder = file ("folder.state");
    ASSERT_TRUE (stateFolder.createDirectory().wasOk());
    const auto folderRun = runTool ({ input.getFullPathName(), file ("out.wav").getFullPathName(), "--load-state", stateFolder.getFullPathName() });
    EXPECT_EQ (folderRun.exitCode, 1);
    EXPECT_TRUE (folderRun.output.contains ("cannot read state " + stateFolder.getFullPathName() + ": it is a folder")) << folderRun.output;

    // The root is in lower case here and is still accepted, unlike the <PRESET> root above: the
    // name is matched without regard to case.
    const auto outOfRange = stateBlob (declaration + "<params><PARAM id=\"wear\" value=\"500\"/></params>");
    ASSERT_TRUE (file ("wide.state").replaceWithData (outOfRange.getData(), outOfRange.getSize()));
    ASSERT_EQ (runTool ({ input.getFullPathName(), file ("clamped.wav").getFullPathName(), "--load-state", file ("wide.state").getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runTool ({ input.getFullPathName(), file ("full.wav").getFullPathName(), "-p", "wear=100" }).exitCode, 0);
    // 500 is clamped to the top of the range, 100. The state names no other parameter, so the rest
    // must stand at their defaults, as they do in the command line's render, for the bytes to
    // agree.
    EXPECT_EQ (test::bytesOf (file ("clamped.wav")), test::bytesOf (file ("full.wav")));
}

// A choice given as the editor shows it or with its unit left out means the
// same as its index.
TEST_F (RenderTool, TakesChoicesAsTheEditorShowsThem)
{
    // 64 frames are enough, since the saved state is compared here and not the audio.
    const auto input = writeWav ("in.wav", test::sine (2, 64, 440.0, 48000.0, 0.25f));
    // Returns the bytes of the state and not its file, because each call writes over the same
    // state.bin.
    const auto stateAfter = [&] (const juce::String& setting)
    {
        const auto state = file ("state.bin");
        const auto run = runTool ({ input.getFullPathName(), file ("out.wav").getFullPathName(), "-p", setting,
                                    "--save-state", state.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << setting << ": " << run.output;
        return test::bytesOf (state);
    };

    // The escapes are the UTF-8 bytes of signs such as the multiplication sign, the fractions and
    // the true minus sign. The literals with a minus are split after \x92 because a hex escape
    // takes in all hex digits that follow, and the 21 would become part of it.
    const struct { const char* given; const char* index; } cases[] {
        { "osRender=128\xc3\x97", "osRender=7" }, { "osLive=2\xc3\x97", "osLive=1" }, { "osRender=OFF", "osRender=0" },
        { "speed=7\xc2\xbd", "speed=1" },         { "speed=7.5", "speed=1" },         { "speed=3\xc2\xbe", "speed=0" },
        { "speed=15", "speed=2" },               { "format=\xc2\xbd\xe2\x80\xb3", "format=2" }, { "format=1/4 in", "format=3" },
        { "format=2in", "format=0" },            { "flux=510", "flux=2" },           { "drive=HIGH", "drive=2" },
        { "vuRef=\xe2\x88\x92" "21", "vuRef=1" }, { "inputGain=\xe2\x88\x92" "3.5", "inputGain=-3.5" },
    };

    // Equal states mean that both spellings set the same stored value, which equal audio alone
    // would not prove.
    for (const auto& c : cases)
        EXPECT_EQ (stateAfter (juce::CharPointer_UTF8 (c.given)), stateAfter (c.index)) << c.given;
}

// The file a symbolic link OUT points to is replaced; the link stays.
TEST_F (RenderTool, ReplacesTheFileALinkPointsTo)
{
    const auto input = writeWav ("in.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    ASSERT_TRUE (file ("takes").createDirectory());
    const auto real = file ("takes/real.wav");
    ASSERT_TRUE (real.replaceWithText ("old"));
    // The link's target is relative, so it is resolved from the folder the link lies in, not from
    // the folder the tool runs in.
    ASSERT_EQ (::symlink ("takes/real.wav", file ("relative.wav").getFullPathName().toRawUTF8()), 0);

    const auto run = runTool ({ input.getFullPathName(), file ("relative.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (file ("relative.wav").isSymbolicLink());
    EXPECT_EQ (readWav (real).getNumSamples(), 480);
    // The unfinished file must not stay behind in the real file's folder either.
    EXPECT_EQ (test::namesIn (file ("takes")), juce::StringArray ({ "real.wav" }));
}

// An interrupted render removes its unfinished output and leaves the old one.
TEST_F (RenderTool, RemovesTheUnfinishedOutputWhenInterrupted)
{
    // Long enough at 128x to be interrupted well before the end.
    const auto input = writeWav ("in.wav", test::sine (1, 30 * 48000, 440.0, 48000.0, 0.25f));
    const auto output = file ("out.wav");
    ASSERT_TRUE (output.replaceWithText ("keep me"));

    // The exit codes follow the shell's convention of 128 plus the signal's number: 128 + 2 = 130
    // and 128 + 15 = 143.
    for (const auto& [signal, exitCode] : { std::pair { SIGINT, 130 }, std::pair { SIGTERM, 143 } })
    {
        test::ToolProcess tool ({ FERROTONE_RENDER_TOOL, input.getFullPathName(), output.getFullPathName(), "-p", "osRender=128x" });
        ASSERT_TRUE (tool.isRunning());

        // Interrupt once the render has started writing.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        // The folder starts with in.wav and out.wav, so a third name is the unfinished output. The
        // deadline of 60 seconds keeps a tool that writes nothing from holding the test up for
        // good; the checks below then fail.
        while (test::namesIn (folder.getFile()).size() < 3 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        // The signal must arrive while the render is still at work; a run that had already
        // finished would have replaced "keep me".
        tool.sendSignal (signal);
        const auto result = tool.finish();

        EXPECT_EQ (result.exitCode, exitCode) << result.output;
        EXPECT_TRUE (result.output.contains ("interrupted; unfinished output removed")) << result.output;
        EXPECT_EQ (output.loadFileAsString(), "keep me");
        EXPECT_EQ (test::namesIn (folder.getFile()), juce::StringArray ({ "in.wav", "out.wav" }));
    }
}

TEST_F (RenderTool, HelpGoesToStandardOutput)
{
    for (const auto* tool : { FERROTONE_RENDER_TOOL, FERROTONE_SIGNAL_TOOL })
        for (const auto* flag : { "--help", "-h" })
        {
            // Captures standard output alone, so help printed to standard error would leave the
            // text without its "usage: " and fail.
            test::ToolProcess process ({ tool, flag }, {}, test::ToolProcess::Streams::outputOnly);
            const auto result = process.finish();
            EXPECT_EQ (result.exitCode, 0) << tool << " " << flag;
            EXPECT_TRUE (result.output.startsWith ("usage: ")) << tool << " " << flag << ": " << result.output;
        }
}

TEST_F (RenderTool, SignalToolNamesEachProblem)
{
    const auto out = file ("signal.wav").getFullPathName();
    // The tool's message must begin with the text given here, so an entry may stop early: the 0
    // seconds case leaves out the upper limit that the 1e9 case spells out.
    const struct { juce::StringArray args; const char* message; } cases[] {
        { { out, "--seconds", "0" },   "--seconds needs a length of more than 0" },
        { { out, "--seconds", "1e9" }, "--seconds needs a length of more than 0 and up to 86400" },
        { { out, "--channels", "3" },  "--channels must be 1 or 2, not 3" },
        { { out, "--rate", "0" },      "--rate needs a whole number of Hz from 1000 to 768000, not 0" },
        { { out, "--rate", "fast" },   "--rate needs a whole number" },
        { { out, "--seconds" },        "--seconds needs a value" },
        { { out, "--loud" },           "unknown option --loud" },
        { { out, out },                "expected one output file" },
        { {},                          "expected an output file" },
    };

    for (const auto& c : cases)
    {
        auto command = c.args;
        // The program's path goes in front, so the last case, with no arguments, runs the bare
        // tool.
        command.insert (0, FERROTONE_SIGNAL_TOOL);
        const auto result = test::runProcess (command);
        EXPECT_EQ (result.exitCode, 2) << c.message;
        EXPECT_TRUE (result.output.startsWith (juce::String ("ferrotone-signal: ") + c.message)) << result.output;
        // The file does not exist until the successful run after the loop, so this check holds for
        // each case in turn.
        EXPECT_FALSE (file ("signal.wav").exists()) << c.message;
    }

    ASSERT_EQ (test::runProcess ({ FERROTONE_SIGNAL_TOOL, out, "--seconds", "0.5", "--channels", "1", "--rate", "22050" }).exitCode, 0);
    double rate = 0.0;
    const auto signal = readWav (file ("signal.wav"), &rate);
    EXPECT_EQ (rate, 22050.0);
    EXPECT_EQ (signal.getNumChannels(), 1);
    // Half a second at 22050 Hz is 11025 frames.
    EXPECT_EQ (signal.getNumSamples(), 11025);
    EXPECT_GT (signal.getMagnitude (0, 11025), 0.1f);
}

TEST_F (RenderTool, ReplacesAnExistingOutputOnlyAfterSuccess)
{
    const auto input = writeWav ("in.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    const auto output = file ("out.wav");
    ASSERT_TRUE (output.replaceWithText ("keep me"));

    // The command line refuses a wear of 500, where a loaded state clamps it. The refusal must
    // come before the existing output is touched.
    EXPECT_NE (runTool ({ input.getFullPathName(), output.getFullPathName(), "-p", "wear=500" }).exitCode, 0);
    EXPECT_EQ (output.loadFileAsString(), "keep me");

    EXPECT_EQ (runTool ({ input.getFullPathName(), output.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (readWav (output).getNumSamples(), 480);
}

TEST_F (RenderTool, ListsEveryParameter)
{
    const auto run = runTool ({ "--list-params" });
    ASSERT_EQ (run.exitCode, 0);

    const auto lines = juce::StringArray::fromLines (run.output.trim());
    // One line for each parameter, so adding or removing one means changing this count and perhaps
    // the positions checked below.
    ASSERT_EQ (lines.size(), 14);
    // The fields are separated by tabs: ID, displayed name, range and default. The ID comes first,
    // as it is what -p takes.
    EXPECT_TRUE (lines[0].startsWith ("inputGain\tInput Gain\trange: -24 to 24\tdefault: 0")) << lines[0];
    EXPECT_TRUE (lines[2].contains ("\"15 ips\"")) << lines[2];
    EXPECT_TRUE (lines[13].startsWith ("osGlobal\tOS Global")) << lines[13];
}

//==============================================================================
// One end-to-end check per audible feature, through the tool as a user runs it.
namespace
{
// The sines, the WAV header and the analysis share this rate; if one of them differed, toneLevel
// would measure beside the tone.
constexpr double kFeatureRate = 48000.0;

// Magnitude of one frequency in a stretch of channel 0 (a single DFT bin).
double toneLevel (const juce::AudioBuffer<float>& buffer, double frequency, int start, int length)
{
    // The raised-cosine window fades both ends, so a stretch that does not hold a whole number of
    // cycles, such as 16384 samples of 1 kHz with 341.33, leaks little into other frequencies. A
    // sine of amplitude A comes out near A / 4, so the results are meant to be compared with each
    // other. start + length must not exceed the buffer.
    double re = 0.0, im = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / kFeatureRate;
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length);
        re += window * buffer.getSample (0, start + i) * std::cos (phase);
        im -= window * buffer.getSample (0, start + i) * std::sin (phase);
    }

    return std::sqrt (re * re + im * im) / length;
}

// Periods between upward zero crossings, located to a fraction of a sample.
std::vector<double> periods (const juce::AudioBuffer<float>& buffer, int start)
{
    std::vector<double> crossings, result;

    for (int i = start; i + 1 < buffer.getNumSamples(); ++i)
    {
        const auto a = buffer.getSample (0, i), b = buffer.getSample (0, i + 1);

        // The crossing lies where a straight line between the two samples meets zero. With a =
        // -0.1 and b = 0.3 that is -0.1 / -0.4 = 0.25 of a sample after i. As a is below zero and
        // b is not, the divisor cannot be 0.
        if (a < 0.0f && b >= 0.0f)
            crossings.push_back (i + a / (a - b));
    }

    // Starts at 1 because a period needs two crossings; with none or one the result is empty.
    for (size_t k = 1; k < crossings.size(); ++k)
        result.push_back (crossings[k] - crossings[k - 1]);

    return result;
}

// The distance between the largest and the smallest value. The vector must not be empty, since
// both iterators are dereferenced.
double spread (const std::vector<double>& values)
{
    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    return *hi - *lo;
}
} // namespace

class RenderFeatures : public RenderTool
{
protected:
    // Writes the input, runs the tool and returns the audio in memory. Each call reuses the same
    // two file names, so a later render in the same test overwrites the files but not the buffers
    // already returned.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, juce::StringArray settings)
    {
        const auto in = writeWav ("feature-in.wav", input, kFeatureRate);
        const auto out = file ("feature-out.wav");
        // Both paths go in at index 0, the output first, which leaves the order the tool expects:
        // input, output, settings.
        settings.insert (0, out.getFullPathName());
        settings.insert (0, in.getFullPathName());
        const auto run = runTool (settings);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (out);
    }
};

TEST_F (RenderFeatures, DriveAddsEvenHarmonics)
{
    const auto input = test::sine (2, 48000, 1000.0, kFeatureRate, std::pow (10.0f, -18.0f / 20.0f));
    // The level of 2 kHz relative to the 1 kHz tone in the same output, so the scale of toneLevel
    // and the plug-in's overall gain cancel out. Measuring starts at half a second, past the
    // settling at the start, and ends at 24000 + 16384 = 40384 of 48000.
    const auto secondHarmonicDb = [&] (const char* drive)
    {
        const auto output = render (input, { "-p", juce::String ("drive=") + drive, "-p", "hiss=0" });
        return 20.0 * std::log10 (toneLevel (output, 2000.0, 24000, 16384) / toneLevel (output, 1000.0, 24000, 16384));
    };

    const auto low = secondHarmonicDb ("Low"), mid = secondHarmonicDb ("Mid"), high = secondHarmonicDb ("High");
    EXPECT_GT (mid, low + 2.0);
    EXPECT_GT (high, mid + 2.0);
    // The steps above are ratios and would also hold for three inaudible levels; this sets a floor
    // for the strongest.
    EXPECT_GT (high, -60.0);
}

TEST_F (RenderFeatures, SpeedMovesTheHeadBump)
{
    // The output is measured against the input over the same stretch, so errors of the analysis at
    // low frequencies largely cancel. 32768 samples hold about 19 cycles of 28 Hz.
    const auto gainDb = [&] (double frequency, const char* speed)
    {
        const auto input = test::sine (1, 96000, frequency, kFeatureRate, 0.05f);
        const auto output = render (input, { "-p", juce::String ("speed=") + speed, "-p", "hiss=0" });
        return 20.0 * std::log10 (toneLevel (output, frequency, 48000, 32768) / toneLevel (input, frequency, 48000, 32768));
    };

    // 28 Hz is the bump of 3.75 in/s, 110 Hz that of 30 in/s.
    EXPECT_GT (gainDb (28.0, "3.75 ips"), gainDb (28.0, "30 ips") + 1.0);
    // The bump moves up with the speed, so the comparison turns round: at 28 Hz the slow speed is
    // louder, at 110 Hz the fast one.
    EXPECT_GT (gainDb (110.0, "30 ips"), gainDb (110.0, "3.75 ips") + 0.5);
}

TEST_F (RenderFeatures, WearModulatesThePitch)
{
    const auto input = test::sine (1, 3 * 48000, 1000.0, kFeatureRate, 0.25f);
    // The first 4800 samples, a tenth of a second, are left out so that the start of the render
    // does not count as pitch movement.
    const auto steady = periods (render (input, { "-p", "wear=0", "-p", "speed=3.75 ips", "-p", "hiss=0" }), 4800);
    const auto worn = periods (render (input, { "-p", "wear=100", "-p", "speed=3.75 ips", "-p", "hiss=0" }), 4800);

    // 144000 - 4800 samples at 48 a period give about 2900 periods; far fewer would mean that the
    // tone is broken up or missing.
    ASSERT_GT (steady.size(), 2000u);
    // Without wear only the zero-crossing interpolation wobbles.
    EXPECT_LT (spread (steady), 0.01);
    // The limit is relative to the steady render, so it stays above the measurement's own error.
    EXPECT_GT (spread (worn), 20.0 * spread (steady));
}

TEST_F (RenderFeatures, HissIsTheOnlyNoiseOnSilence)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();

    const auto quiet = render (silence, { "-p", "hiss=0" });
    // Exactly zero, with no tolerance: silence in must give digital silence out once the hiss is
    // off.
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);

    // With drive Low the output gain takes nothing out of the hiss.
    const auto hiss = render (silence, { "-p", "hiss=1", "-p", "drive=Low" });
    // Leaves out the first 4800 samples and measures the remaining 43200. -64 dB is an RMS of
    // about 0.00063.
    const auto rmsDb = 20.0 * std::log10 (hiss.getRMSLevel (0, 4800, 43200));
    EXPECT_NEAR (rmsDb, -64.0, 0.5);
}

// An automation file's changes land on their exact samples, as a host's
// sample-accurate automation does: the render equals one that makes the same
// changes between blocks split there, and the gains' own smoothing is heard.
TEST_F (RenderTool, AutomatesFromAFileAtTheExactSample)
{
    constexpr int rate = 48000, length = 24000;
    const auto signal = test::sine (1, length, 440.0, (double) rate, 0.25f);
    const auto input = writeWav ("in.wav", signal);
    // 0.25 s * 48000 = 12000 and 0.3125 s * 48000 = 15000, the samples at which the loop below
    // makes the same changes. The file also holds a comment, an empty line, a tab and a trailing
    // comment, all of which must be skipped.
    const auto automation = file ("rides.txt");
    ASSERT_TRUE (automation.replaceWithText ("# ride the input down, then the output up\n"
                                             "0.25 inputGain -12\n"
                                             "\n"
                                             "0.3125\toutputGain 6   # the tab and the comment are fine\n"));

    // --keep-latency leaves the output as the processor delivers it, so sample i of the file can
    // be compared with sample i of the blocks below.
    const auto run = runTool ({ input.getFullPathName(), file ("out.wav").getFullPathName(), "--automation",
                                automation.getFullPathName(), "--keep-latency", "-p", "hiss=0", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rendered = readWav (file ("out.wav"));

    FerrotoneProcessor byHand;
    ASSERT_TRUE (test::setLayout (byHand, 1));
    test::setRaw (byHand, "hiss", 0.0f);
    // The reference is set up before prepareToPlay, with offline mode, rate and block size in
    // place, so that it is prepared in the state it will run in.
    byHand.setNonRealtime (true);
    byHand.setRateAndBufferSizeDetails (rate, 512);
    byHand.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> expected (signal);
    juce::MidiBuffer midi;

    for (int start = 0; start < length;)
    {
        // The value is set before the block that starts at the change, so that block is the first
        // to hear it.
        if (start == 12000)
            test::setRaw (byHand, "inputGain", -12.0f);

        if (start == 15000)
            test::setRaw (byHand, "outputGain", 6.0f);

        const auto nextChange = start < 12000 ? 12000 : start < 15000 ? 15000 : length;
        // A block ends at the next change, at the end of the signal or after 512 samples,
        // whichever comes first. From 11776 this gives 12000 - 11776 = 224 samples, so that the
        // next block starts exactly at the change.
        const auto n = std::min ({ 512, length - start, nextChange - start });
        // The block refers to the samples of expected and copies none, so processing it in place
        // turns expected from the input into the reference output.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 1, start, n);
        byHand.processBlock (block, midi);
        start += n;
    }

    ASSERT_EQ (rendered.getNumSamples(), length);
    // Exact equality on purpose: a change applied one sample early or late would alter the gain's
    // ramp. ASSERT stops at the first difference and does not report thousands.
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (rendered.getSample (0, i), expected.getSample (0, i)) << "sample " << i;

    // The 12 dB fall takes the gain's 20 ms ramp, not one sample.
    const auto latency = byHand.getLatencySamples();
    // The output is late by the latency, so it is added to each position. 120 samples cover a
    // whole period of 440 Hz, 48000 / 440 = 109.1, and so include a peak.
    const auto peakFrom = [&] (int from) { return rendered.getMagnitude (0, from + latency, 120); }; // over a period of the sine
    // The windows start 5 ms before the change, 5 ms after it and 25 ms after it. The second lies
    // inside the 20 ms ramp; the third lies beyond it but ahead of the output gain's change at
    // 15000.
    const auto before = peakFrom (12000 - 240), inTheRamp = peakFrom (12000 + 240), after = peakFrom (12000 + 1200);
    EXPECT_LT (inTheRamp, before);
    EXPECT_GT (inTheRamp, after * 2.0f) << "the input gain jumped";
    // A fall of 12 dB alone would leave a factor of about 0.25; the limit of 0.4 leaves room for
    // the saturation.
    EXPECT_LT (after, before * 0.4f) << "the fall did not take (the saturation keeps it short of 12 dB)";
}

TEST_F (RenderTool, RefusesAnAutomationLineWithItsNumber)
{
    const auto input = writeWav ("in.wav", test::sine (1, 4800, 440.0, 48000.0, 0.25f));
    const struct { const char* text; const char* message; } cases[] {
        { "0.1 inputGain -6\nsoon inputGain 0\n",   "line 2: \"soon\" is not a time in seconds" },
        { "# fine\n0.1 inputGain\n",                "line 2: expected SECONDS PARAMETER VALUE" },
        { "0.1 loudness 3\n",                       "line 1: unknown parameter \"loudness\"" },
        { "\n\n0.2 inputGain 99\n",                 "line 3: 99 is out of range for inputGain" },
        { "-1 wear 10\n",                           "line 1: \"-1\" is not a time" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file ("rides.txt").replaceWithText (c.text));
        const auto run = runTool ({ input.getFullPathName(), file ("out.wav").getFullPathName(), "--automation",
                                    file ("rides.txt").getFullPathName() });
        // A faulty automation file exits with 1, as a refused state does.
        EXPECT_EQ (run.exitCode, 1) << c.text;
        EXPECT_TRUE (run.output.contains ("automation " + file ("rides.txt").getFullPathName() + " " + c.message)) << run.output;
        // The file must be checked before the output is written, since even a late bad line leaves
        // nothing behind.
        EXPECT_FALSE (file ("out.wav").exists());
    }
}
