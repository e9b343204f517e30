#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <string_view>

#include "support/Alignment.h"
#include "support/ProcessorHelpers.h"

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (juce::StringArray args)
{
    args.insert (0, FERROTONE_RENDER_TOOL);
    juce::ChildProcess tool;

    if (! tool.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    return { (int) tool.getExitCode(), output };
}

class RenderTool : public testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& buffer, double rate = 48000.0) const
    {
        const auto target = file (name);
        juce::WavAudioFormat wav;
        auto stream = target.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return target;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& source, double* rate = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (source.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        if (rate != nullptr)
            *rate = reader->sampleRate;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    juce::TemporaryFile folder;

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

// A short 1 kHz burst centred on `position`: band-limited, so the tape
// model's own fraction-of-a-sample delay does not hide where it came out.
juce::AudioBuffer<float> burstAt (int numChannels, int numSamples, int position)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    for (int i = -200; i <= 200; ++i)
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, position + i, (float) (0.2 * (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * i / 200.0))
                                                        * std::cos (juce::MathConstants<double>::twoPi * 1000.0 * i / 44100.0)));

    return buffer;
}
} // namespace

TEST_F (RenderTool, KeepsTheInputsLengthRateAndAlignment)
{
    const auto burst = burstAt (2, 6000, 2000);
    const auto input = writeWav ("in.wav", burst, 44100.0);
    const auto output = file ("out.wav");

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

    const auto raw = file ("raw.wav");
    const auto keep = runTool ({ input.getFullPathName(), raw.getFullPathName(), "--keep-latency", "-p", "speed=3", "-p", "hiss=0" });
    ASSERT_EQ (keep.exitCode, 0) << keep.output;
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
    EXPECT_GT (rendered.getMagnitude (0, 4800), 0.1f);
}

TEST_F (RenderTool, SavesAndLoadsThePluginState)
{
    const auto input = writeWav ("in.wav", test::sine (2, 2400, 440.0, 48000.0, 0.25f));
    const auto state = file ("state.bin");

    ASSERT_EQ (runTool ({ input.getFullPathName(), file ("a.wav").getFullPathName(),
                          "-p", "wear=42.5", "-p", "drive=High", "--save-state", state.getFullPathName() }).exitCode, 0);

    FerrotoneProcessor processor;
    juce::MemoryBlock blob;
    ASSERT_TRUE (state.loadFileAsData (blob));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (test::getRaw (processor, vk::param::kWear), 42.5f);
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
    juce::MemoryBlock whole;
    ASSERT_TRUE (truncated.loadFileAsData (whole));
    ASSERT_TRUE (truncated.replaceWithData (whole.getData(), 3000));
    const auto* bytes = static_cast<const char*> (whole.getData());
    const std::string_view dataTag = "data";
    const auto dataStart = std::search (bytes, bytes + whole.getSize(), dataTag.begin(), dataTag.end()) - bytes + 8;
    const auto framesLeft = (3000 - dataStart) / 8; // 32-bit stereo frames
    const auto truncation = "promises 24000 frames, the file holds " + juce::String (framesLeft);

    const auto emptyFolder = file ("folder.wav");
    ASSERT_TRUE (emptyFolder.createDirectory());

    const struct { const char* name; juce::StringArray args; const char* message; } cases[] {
        { "unknown id",        { in, out, "-p", "tapeSpeed=1" },      "valid IDs: inputGain, outputGain, speed" },
        { "not a number",      { in, out, "-p", "wear=lots" },        "not a number" },
        { "out of range",      { in, out, "-p", "inputGain=30" },     "range: -24 to 24" },
        { "unknown choice",    { in, out, "-p", "speed=9 ips" },      "\"3.75 ips\", \"7.5 ips\"" },
        { "choice index",      { in, out, "-p", "osRender=8" },       "out of range" },
        { "missing input",     { file ("none.wav").getFullPathName(), out }, "no such file" },
        { "output is input",   { in, in },                            "must not be the input" },
        { "no output folder",  { in, file ("no/such/dir/x.wav").getFullPathName() }, "no such folder" },
        { "six channels",      { surround.getFullPathName(), out },   "6 channels" },
        { "truncated input",   { truncated.getFullPathName(), out },  truncation.toRawUTF8() },
        { "output is a folder", { in, emptyFolder.getFullPathName() }, "is a folder" },
        { "bad block size",    { in, out, "--block-size", "0" },      "--block-size" },
        { "unknown option",    { in, out, "--fast" },                 "unknown option" },
        { "missing output",    { in },                                "expected an input and an output" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.name;
        EXPECT_TRUE (run.output.contains (c.message)) << c.name << ": " << run.output;
        EXPECT_FALSE (output.exists()) << c.name;
    }

    EXPECT_TRUE (emptyFolder.isDirectory()) << "the folder named as the output is gone";
}

TEST_F (RenderTool, ReplacesAnExistingOutputOnlyAfterSuccess)
{
    const auto input = writeWav ("in.wav", test::sine (2, 480, 440.0, 48000.0, 0.25f));
    const auto output = file ("out.wav");
    ASSERT_TRUE (output.replaceWithText ("keep me"));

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
    ASSERT_EQ (lines.size(), 14);
    EXPECT_TRUE (lines[0].startsWith ("inputGain\tInput Gain\trange: -24 to 24\tdefault: 0")) << lines[0];
    EXPECT_TRUE (lines[2].contains ("\"15 ips\"")) << lines[2];
    EXPECT_TRUE (lines[13].startsWith ("osGlobal\tOS Global")) << lines[13];
}

//==============================================================================
// One end-to-end check per audible feature, through the tool as a user runs it.
namespace
{
constexpr double kFeatureRate = 48000.0;

// Magnitude of one frequency in a stretch of channel 0 (a single DFT bin).
double toneLevel (const juce::AudioBuffer<float>& buffer, double frequency, int start, int length)
{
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

        if (a < 0.0f && b >= 0.0f)
            crossings.push_back (i + a / (a - b));
    }

    for (size_t k = 1; k < crossings.size(); ++k)
        result.push_back (crossings[k] - crossings[k - 1]);

    return result;
}

double spread (const std::vector<double>& values)
{
    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    return *hi - *lo;
}
} // namespace

class RenderFeatures : public RenderTool
{
protected:
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, juce::StringArray settings)
    {
        const auto in = writeWav ("feature-in.wav", input, kFeatureRate);
        const auto out = file ("feature-out.wav");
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
    const auto secondHarmonicDb = [&] (const char* drive)
    {
        const auto output = render (input, { "-p", juce::String ("drive=") + drive, "-p", "hiss=0" });
        return 20.0 * std::log10 (toneLevel (output, 2000.0, 24000, 16384) / toneLevel (output, 1000.0, 24000, 16384));
    };

    const auto low = secondHarmonicDb ("Low"), mid = secondHarmonicDb ("Mid"), high = secondHarmonicDb ("High");
    EXPECT_GT (mid, low + 2.0);
    EXPECT_GT (high, mid + 2.0);
    EXPECT_GT (high, -60.0);
}

TEST_F (RenderFeatures, SpeedMovesTheHeadBump)
{
    const auto gainDb = [&] (double frequency, const char* speed)
    {
        const auto input = test::sine (1, 96000, frequency, kFeatureRate, 0.05f);
        const auto output = render (input, { "-p", juce::String ("speed=") + speed, "-p", "hiss=0" });
        return 20.0 * std::log10 (toneLevel (output, frequency, 48000, 32768) / toneLevel (input, frequency, 48000, 32768));
    };

    // 28 Hz is the bump of 3.75 in/s, 110 Hz that of 30 in/s.
    EXPECT_GT (gainDb (28.0, "3.75 ips"), gainDb (28.0, "30 ips") + 1.0);
    EXPECT_GT (gainDb (110.0, "30 ips"), gainDb (110.0, "3.75 ips") + 0.5);
}

TEST_F (RenderFeatures, WearModulatesThePitch)
{
    const auto input = test::sine (1, 3 * 48000, 1000.0, kFeatureRate, 0.25f);
    const auto steady = periods (render (input, { "-p", "wear=0", "-p", "speed=3.75 ips", "-p", "hiss=0" }), 4800);
    const auto worn = periods (render (input, { "-p", "wear=100", "-p", "speed=3.75 ips", "-p", "hiss=0" }), 4800);

    ASSERT_GT (steady.size(), 2000u);
    // Without wear only the zero-crossing interpolation wobbles.
    EXPECT_LT (spread (steady), 0.01);
    EXPECT_GT (spread (worn), 20.0 * spread (steady));
}

TEST_F (RenderFeatures, HissIsTheOnlyNoiseOnSilence)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();

    const auto quiet = render (silence, { "-p", "hiss=0" });
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);

    // With drive Low the output gain takes nothing out of the hiss.
    const auto hiss = render (silence, { "-p", "hiss=1", "-p", "drive=Low" });
    const auto rmsDb = 20.0 * std::log10 (hiss.getRMSLevel (0, 4800, 43200));
    EXPECT_NEAR (rmsDb, -64.0, 0.5);
}
