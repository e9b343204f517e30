// Loads the built VST3 and LV2 bundles through the framework's plug-in
// hosting, as a host does, and checks what a host sees of them.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/Presets.h"

#include <cmath>
#include <cstdlib>

namespace
{
// One case of the parameterised suite: load() picks the format by the first member and scans the
// path in the second.
struct HostedFormat
{
    // Must equal the format's getName() exactly, otherwise load() scans nothing and returns null.
    // It also becomes the suffix of the test's name.
    const char* formatName;
    const char* identifier;
};

// GoogleTest finds this operator through the type's namespace and prints a failing case by its
// format name instead of as raw bytes.
std::ostream& operator<< (std::ostream& os, const HostedFormat& f) { return os << f.formatName; }

// One row ties three views of a parameter together: the id that presets use, the name that hosts
// show, and the range that converts between plain and normalised values. The default follows as
// (plain - minimum) / (maximum - minimum): 0 dB in -24 to 24 gives 24 / 48 = 0.5, and the third of
// four choices gives 2 / 3.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultNormalised;
    // Compared in the VST3 case alone.
    const char* defaultText;
    float minimum, maximum; // the plain range, which hosts normalise
};

// IDs, display names, host-normalised defaults, default texts and ranges, in host order.
const ExpectedParameter expectedParameters[] {
    { "inputGain",  "Input Gain",  0.5f,        "0.0",       -24.0f, 24.0f },
    { "outputGain", "Output Gain", 0.5f,        "0.0",       -24.0f, 24.0f },
    { "speed",      "Speed",       2.0f / 3.0f, "15 ips",    0.0f,   3.0f },
    { "format",     "Format",      0.0f,        "2 in",      0.0f,   3.0f },
    { "flux",       "Flux",        0.5f,        "355 nWb/m", 0.0f,   2.0f },
    { "drive",      "Drive",       0.5f,        "Mid",       0.0f,   2.0f },
    { "crosstalk",  "Crosstalk",   0.7f,        "70.0",      0.0f,   100.0f },
    { "noiseTrim",  "Noise",       0.5f,        "0.0",       -12.0f, 12.0f },
    { "hiss",       "Hiss",        1.0f,        "On",        0.0f,   1.0f },
    { "wear",       "Wear",        0.0f,        "0.0",       0.0f,   100.0f },
    { "vuRef",      "0 VU Ref",    0.0f,        "-18",       0.0f,   4.0f },
    { "osLive",     "OS Live",     0.5f,        "4x",        0.0f,   4.0f },
    { "osRender",   "OS Render",   4.0f / 7.0f, "16x",       0.0f,   7.0f },
    { "osGlobal",   "OS Global",   0.0f,        "Off",       0.0f,   1.0f },
};

// writeWav() puts this rate into every file header, so a hosted instance that is compared with the
// render tool has to be prepared at this rate too.
constexpr double kSampleRate = 48000.0;
// Also passed to the render tool, so both renderings cut the input into the same blocks.
constexpr int kBlockSize = 512;

// GoogleTest builds a new fixture for each test and format, so no test sees the format manager or
// the description of another.
class HostLoading : public testing::TestWithParam<HostedFormat>
{
protected:
    // Without registered formats the loop in load() would have nothing to scan, and every load
    // would return null.
    void SetUp() override { formats.addDefaultFormats(); }

    // Scans the bundle with the one format whose name matches, then creates an instance of the
    // first plug-in found. Returns null when the scan finds nothing, so callers assert on the
    // result before they use it.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = kSampleRate, int blockSize = kBlockSize)
    {
        juce::OwnedArray<juce::PluginDescription> types;

        for (auto* format : formats.getFormats())
            if (format->getName() == GetParam().formatName)
                format->findAllTypesForFile (types, GetParam().identifier);

        if (types.isEmpty())
            return nullptr;

        // Copied into the fixture because `types` deletes its descriptions on return, while the
        // identity test still reads this one afterwards. A second load() overwrites it.
        description = *types[0];
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
        // An ASSERT would not compile here, as it returns without a value. With EXPECT the error
        // text is recorded and the caller's null check ends the test.
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

// The channels differ in frequency and level (440 Hz at 0.5, 97 Hz at 0.3), so swapped or merged
// channels can't pass for the right ones.
juce::AudioBuffer<float> makeProgramme (int numSamples, double sampleRate = kSampleRate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / sampleRate;
        buffer.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
        buffer.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 97.0 * t)));
    }

    return buffer;
}

// Expects a stereo buffer. At 32 bits the WAV writer stores floats, so the samples reach the
// render tool unrounded and an exact comparison stays possible.
juce::File writeWav (const juce::AudioBuffer<float>& buffer, const juce::String& name)
{
    // Test cases run as parallel processes: a unique name keeps their files apart.
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (juce::Uuid().toString() + "-" + name);
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kSampleRate, 2, 32, {}, 0));
    // The writer now owns the stream and deletes it. Keeping it here as well would delete it
    // twice. The writer's destructor completes the file before the caller receives it.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// An unreadable file gives an empty buffer, which the caller notices by its sample count.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The final `true` makes the format delete the stream if it can't open it; otherwise the
    // reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// The in-process processor's rendering of the same input, through the render tool.
struct Rendering
{
    juce::AudioBuffer<float> audio;
    // Stays at -1 if the tool can't be started; `audio` is then empty as well.
    int reportedLatency = -1;
};

Rendering renderInProcess (const juce::AudioBuffer<float>& input)
{
    const auto in = writeWav (input, "ferrotone-host-in.wav");
    const auto out = in.getSiblingFile (in.getFileNameWithoutExtension() + "-out.wav");

    juce::ChildProcess tool;
    Rendering result;

    if (! tool.start (juce::StringArray { FERROTONE_RENDER_TOOL, in.getFullPathName(), out.getFullPathName(),
                                          "--realtime", "--keep-latency",
                                          "--block-size", juce::String (kBlockSize) }))
        return result;

    const auto printed = tool.readAllProcessOutput();
    result.reportedLatency = printed.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    result.audio = readWav (out);
    in.deleteFile();
    out.deleteFile();
    return result;
}
} // namespace

TEST_P (HostLoading, FindsThePlugInWithItsIdentity)
{
    // Has to come before the checks below, since load() is what fills `description`.
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "Ferrotone");
    EXPECT_EQ (description.manufacturerName, "VELDMARK");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

// LV2 hosts show the maker's site from the bundle's description.
TEST (Lv2Bundle, NamesTheMakersSiteAsItsHomepage)
{
    // A file that can't be read gives an empty text, so a missing dsp.ttl fails the check too. The
    // macros are string literals, joined to their neighbours at compile time.
    const auto description = juce::File (FERROTONE_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (description.contains ("foaf:homepage <" FERROTONE_SITE_ROOT ">")) << description;
}

// GetParam() is static, so a free function can call it, but it has a value only while a
// parameterised test runs.
bool isVst3() { return juce::String (testing::TestWithParam<HostedFormat>::GetParam().formatName) == "VST3"; }

// Searches by display name, since that is what the hosted instance shows of a parameter. Returns
// null if none matches; the processor keeps ownership of the result.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

// An extra bypass parameter, added by the format wrappers, may follow.
TEST_P (HostLoading, ShowsTheFourteenParametersWithTheirDefaults)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_GE (instance->getParameters().size(), (int) std::size (expectedParameters));

    for (const auto& expected : expectedParameters)
    {
        // Adds the parameter's name to any failure inside the loop, which would otherwise not tell
        // which row it came from.
        SCOPED_TRACE (expected.name);
        auto* parameter = findParameter (*instance, expected.name);
        ASSERT_NE (parameter, nullptr);

        // Nothing has been set on this fresh instance, so its current value must equal its default
        // as well.
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultNormalised, 1.0e-4f);
        EXPECT_NEAR (parameter->getValue(), expected.defaultNormalised, 1.0e-4f);
        EXPECT_TRUE (parameter->isAutomatable());

        // The LV2 host formats values itself; VST3 carries the plug-in's texts.
        if (isVst3())
            EXPECT_EQ (parameter->getText (parameter->getValue(), 64), expected.defaultText);
    }
}

// VST3 has parameter indices, LV2 one control port for each parameter, in the
// same order; the bypass parameter a format adds goes before or after them.
TEST_P (HostLoading, KeepsTheParameterOrder)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    juce::StringArray names;

    // Skipping the bypass parameter keeps the positions comparable: if it came first, "Input Gain"
    // would otherwise stand at index 1 and every later name would be off by one.
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            names.add (parameter->getName (64));

    ASSERT_GE (names.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        EXPECT_EQ (names[i], expectedParameters[i].name) << "index " << i;
}

TEST_P (HostLoading, AcceptsMatchingMonoAndStereoLayoutsOnly)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Builds a layout with a single bus each way, the shape that all the checks below ask about.
    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));

    // Mono in and out is asked of VST3 alone; for LV2 the test makes no statement about it.
    if (juce::String (GetParam().formatName) == "VST3")
        EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
}

// LV2 reports parameter changes from the plug-in while it runs, so both
// instances process a block before their values are compared.
void runOneBlock (juce::AudioPluginInstance& instance)
{
    // A new AudioBuffer holds undefined samples, so it is cleared before the plug-in sees it.
    juce::AudioBuffer<float> block (2, kBlockSize);
    block.clear();
    juce::MidiBuffer midi;
    instance.processBlock (block, midi);
}

TEST_P (HostLoading, RestoresItsStateThroughTheHost)
{
    const auto first = load();
    const auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Both instances must be prepared before runOneBlock() may process with them.
    for (auto* instance : { first.get(), second.get() })
        instance->prepareToPlay (kSampleRate, kBlockSize);

    // Normalised values, each different from its default, so a second instance that ignored the
    // state would fail on every one. Input Gain at 0.75, for example, is -24 + 0.75 * 48 = 12 dB
    // against a default of 0 dB.
    const std::pair<const char*, float> changes[] {
        { "Input Gain", 0.75f }, { "Speed", 0.0f }, { "Drive", 1.0f }, { "Wear", 0.4f }, { "OS Global", 1.0f }
    };

    for (const auto& [name, value] : changes)
        findParameter (*first, name)->setValueNotifyingHost (value);

    // Lets the first instance take up the changes before its state is read.
    runOneBlock (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*second);

    for (const auto& [name, value] : changes)
        EXPECT_NEAR (findParameter (*second, name)->getValue(), value, 1.0e-4f) << name;
}

// A host may hold a value between two legal ones (a switch at 0.567 runs as
// on). A restore tells the host every value of the state, changed or not, and
// the program the state was saved under.
TEST_P (HostLoading, RestoreSetsEveryHostValueAndTheProgram)
{
    const auto saved = load();
    const auto instance = load();
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (instance, nullptr);

    for (auto* plugin : { saved.get(), instance.get() })
        plugin->prepareToPlay (kSampleRate, kBlockSize);

    juce::MemoryBlock state;
    saved->getStateInformation (state);

    const auto& parameters = instance->getParameters();
    const auto& expected = saved->getParameters();
    ASSERT_EQ (parameters.size(), expected.size());

    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (expected[i]->getValue() > 0.5f ? 0.567f : 0.04f);

    if (instance->getNumPrograms() > 1)
        instance->setCurrentProgram (instance->getNumPrograms() - 1);

    runOneBlock (*instance);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*instance);

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), expected[i]->getValue(), 1.0e-6f) << parameters[i]->getName (64);

    // An LV2 host keeps its preset choice itself; the plug-in cannot tell it.
    if (isVst3())
        EXPECT_EQ (instance->getProgramName (instance->getCurrentProgram()), "Studio Default");
}

// Crafted states as a VST3 host hands them over (its own envelope around the
// component's state): a refused one leaves every value as it was, an
// accepted one takes only finite numbers for known parameters.
TEST_P (HostLoading, RefusesOrCleansCraftedStates)
{
    if (! isVst3())
        GTEST_SKIP() << "the LV2 state interface gets these in Lv2Host.RefusesOrCleansCraftedStates";

    const auto blob = [] (const juce::String& xml)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out << xml;
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const juce::String wear60 ("<PARAM id=\"wear\" value=\"60\"/>");

    const struct { const char* name; juce::MemoryBlock state; float wearAfter; } cases[] {
        { "nested 30,000 levels", blob ("<PARAMS>" + wear60 + juce::String::repeatedString ("<a>", 30000) + "</PARAMS>"), 0.25f },
        { "2 MB", blob ("<PARAMS>" + wear60 + "<PARAM id=\"x\" value=\"" + juce::String::repeatedString ("1", 2 << 20) + "\"/></PARAMS>"), 0.25f },
        { "wear nan", blob ("<PARAMS><PARAM id=\"wear\" value=\"nan\"/></PARAMS>"), 0.25f },
        { "wear 60, an unknown parameter", blob ("<PARAMS>" + wear60 + "<PARAM id=\"tone\" value=\"1\"/></PARAMS>"), 0.6f },
    };

    for (const auto& c : cases)
    {
        const auto instance = load();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (kSampleRate, kBlockSize);
        findParameter (*instance, "Wear")->setValueNotifyingHost (0.25f);

        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        ASSERT_NE (envelope, nullptr);
        auto* component = envelope->getChildByName ("IComponent");
        ASSERT_NE (component, nullptr);
        component->deleteAllTextElements();
        component->addTextElement (c.state.toBase64Encoding());
        envelope->deleteAllChildElementsWithTagName ("IEditController");

        juce::MemoryBlock crafted;
        juce::AudioProcessor::copyXmlToBinary (*envelope, crafted);
        instance->setStateInformation (crafted.getData(), (int) crafted.getSize());
        runOneBlock (*instance);

        EXPECT_NEAR (findParameter (*instance, "Wear")->getValue(), c.wearAfter, 1.0e-6f) << c.name;
    }
}

// The factory presets are the host's programs: each by its name (an LV2 host
// lists them in an order of its own), each setting exactly its values.
TEST_P (HostLoading, OffersTheFactoryPresetsAsPrograms)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    ASSERT_EQ (instance->getNumPrograms(), vk::presets::kCount);

    for (const auto& preset : vk::presets::kAll)
    {
        SCOPED_TRACE (preset.name);
        // Stays at -1 if no program bears the preset's name, which the assertion below catches
        // before the index is used.
        int program = -1;

        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == preset.name)
                program = i;

        ASSERT_GE (program, 0) << "no program of this name";
        instance->setCurrentProgram (program);
        // Gives an LV2 plug-in the run it needs to report the new values back to the host.
        runOneBlock (*instance);

        for (const auto& [id, value] : vk::presets::settingsOf (preset))
        {
            // Presets use ids and plain values, the host names and normalised ones, so the table
            // translates. `id = id` is needed because C++17 doesn't let a lambda capture a
            // structured binding directly.
            const auto& expected = *std::find_if (std::begin (expectedParameters), std::end (expectedParameters),
                                                  [id = id] (const auto& e) { return juce::String (e.id) == id; });
            // A plain 6 dB of Input Gain, for instance, is expected as (6 + 24) / 48 = 0.625.
            EXPECT_NEAR (findParameter (*instance, expected.name)->getValue(),
                         (value - expected.minimum) / (expected.maximum - expected.minimum), 1.0e-6f) << id;
        }
    }
}

TEST_P (HostLoading, ProcessesExactlyLikeTheInProcessProcessor)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    // A whole number of blocks (6144 samples), so each copy in the loop below finds a full block
    // of input.
    constexpr int numSamples = 12 * kBlockSize;
    const auto input = makeProgramme (numSamples);
    const auto reference = renderInProcess (input);
    // Also stops the test when the tool failed, before the loop reads from an empty reference.
    ASSERT_EQ (reference.audio.getNumSamples(), numSamples);

    // Matches the tool's --realtime option, and is set before preparing so that preparation
    // already knows the mode.
    instance->setNonRealtime (false);
    instance->prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> block (2, kBlockSize);
    juce::MidiBuffer midi;
    // Counted rather than asserted for each sample, so a deviation gives one number instead of
    // thousands of messages.
    int mismatches = 0;

    for (int start = 0; start < numSamples; start += kBlockSize)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, kBlockSize);

        instance->processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockSize; ++i)
            {
                const auto sample = block.getSample (c, i);
                ASSERT_TRUE (std::isfinite (sample));
                // Compared without tolerance: one differing bit in a non-zero sample counts.
                mismatches += sample != reference.audio.getSample (c, start + i) ? 1 : 0;
            }
    }

    // LV2 reports latency through an output port, known after a run.
    EXPECT_EQ (instance->getLatencySamples(), reference.reportedLatency);
    instance->releaseResources();
    EXPECT_EQ (mismatches, 0);
}

// The lag at which `output` repeats `input` sample for sample (silence before
// it), or -1.
int exactLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    // Tries lags upwards and returns the smallest that fits. Lag 3, for example, needs zeros at 0
    // to 2 and output[3] equal to input[0].
    for (int lag = 0; lag < output.getNumSamples(); ++lag)
    {
        auto matches = true;

        // Both loops stop at the first difference, so most wrong lags cost few comparisons.
        for (int c = 0; c < output.getNumChannels() && matches; ++c)
            for (int i = 0; i < output.getNumSamples() && matches; ++i)
                matches = output.getSample (c, i) == (i < lag ? 0.0f : input.getSample (c, i - lag));

        if (matches)
            return lag;
    }

    return -1;
}

// Processes the input block by block, bypassed where `bypassed (block)` says,
// as a host switches bypass.
template <typename IsBypassed>
juce::AudioBuffer<float> runThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                     int blockSize, IsBypassed&& bypassed)
{
    // A copy, processed in place, so the caller's input stays intact for comparison.
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < output.getNumSamples(); start += blockSize, ++block)
    {
        // Refers to the memory of `output` without copying, so processing writes straight into the
        // result. Every piece has the full block size, so the input's length must be a multiple of
        // it.
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), output.getNumChannels(), start, blockSize);

        // LV2 bypasses through its "enabled" port, which only the parameter sets.
        if (auto* bypassParameter = instance.getBypassParameter())
            bypassParameter->setValue (bypassed (block) ? 1.0f : 0.0f);

        // The bypass parameter alone isn't enough for every route a host may take, so the matching
        // process call is used as well.
        if (bypassed (block))
            instance.processBlockBypassed (piece, midi);
        else
            instance.processBlock (piece, midi);
    }

    return output;
}

TEST_P (HostLoading, BypassDelaysTheInputByTheReportedLatency)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto blockSize : { 64, 512 })
        {
            const auto where = juce::String (rate) + " Hz, blocks of " + juce::String (blockSize);
            const auto instance = load (rate, blockSize);
            ASSERT_NE (instance, nullptr) << where;
            instance->prepareToPlay (rate, blockSize);

            // Bypassed silence first: a format may hand over the first
            // bypass switch a block late, and the fade from the processed
            // signal must be over before the programme starts.
            const auto lead = blockSize * (int) std::ceil (0.02 * rate / blockSize);
            // At least 20 ms, rounded up to whole blocks as runThrough() requires: at 44100 Hz,
            // 882 samples become 14 blocks of 64 (896) or 2 of 512 (1024).
            juce::AudioBuffer<float> silence (2, lead);
            silence.clear();
            runThrough (*instance, silence, blockSize, [] (int) { return true; });

            const auto input = makeProgramme (32 * 512, rate);
            // Continues on the same instance without preparing it again, so the delayed silence
            // from the lead comes out first. exactLag() relies on those zeros.
            const auto output = runThrough (*instance, input, blockSize, [] (int) { return true; });
            const auto lag = exactLag (input, output);

            // Rejects the -1 of a failed match, and an undelayed copy too.
            EXPECT_GT (lag, 0) << where;
            EXPECT_EQ (lag, instance->getLatencySamples()) << where;
            // Stores the measured lag in GoogleTest's report, under a key for each format, rate
            // and block size.
            RecordProperty ((juce::String (GetParam().formatName) + " lag at " + where).toStdString(), lag);
            instance->releaseResources();
        }
}

// Switching bypass on and off in the middle of a sine whose processed copy is
// 12 dB quieter: a hard switch would jump by up to three quarters of the
// amplitude; the fade spreads the difference over its 5 ms.
TEST_P (HostLoading, SwitchingBypassFadesBothWays)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Output Gain at 0.25 is -24 + 0.25 * 48 = -12 dB, about a quarter of the amplitude. The
    // others are set to zero to keep noise and colouring out of the measured steps.
    for (const auto& [name, value] : { std::pair { "Output Gain", 0.25f }, { "Hiss", 0.0f }, { "Drive", 0.0f },
                                       { "Crosstalk", 0.0f } })
        findParameter (*instance, name)->setValueNotifyingHost (value);

    instance->prepareToPlay (kSampleRate, kBlockSize);

    constexpr double frequency = 200.0;
    constexpr float amplitude = 0.5f;
    juce::AudioBuffer<float> sine (2, 64 * kBlockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / kSampleRate));

    // Settled first, then on and off twice, the last time while still fading.
    const auto output = runThrough (*instance, sine, kBlockSize, [] (int block)
    {
        // Bypassed in blocks 16 to 23, 32 to 39 and 48 alone; a block lasts about 10.7 ms.
        return (block >= 16 && block < 24) || (block >= 32 && block < 40) || block == 48;
    });

    // 240 samples at 48 kHz. The sine itself moves by at most about 0.0131 per sample, and the
    // fade may add 1.5 * 0.5 / 240 = 0.0031, so about 0.0162 is allowed. A hard switch could jump
    // by 0.375.
    const auto fadeLength = 0.005 * kSampleRate;
    const auto sineStep = amplitude * juce::MathConstants<double>::twoPi * frequency / kSampleRate;
    const auto allowed = sineStep + 1.5 * amplitude / fadeLength;
    double largestStep = 0.0;

    // Starts at block 12, past the start-up of the processing but before the first switch at block
    // 16.
    for (int c = 0; c < 2; ++c)
        for (int i = 12 * kBlockSize; i < output.getNumSamples(); ++i)
            largestStep = std::max (largestStep, (double) std::abs (output.getSample (c, i) - output.getSample (c, i - 1)));

    EXPECT_LT (largestStep, allowed);
    // Guards against passing for the wrong reason: silence has no steps, and a sine 12 dB down
    // reaches only about a quarter of `sineStep`, so the full-level bypassed signal must have
    // appeared.
    EXPECT_GT (largestStep, 0.5 * sineStep);
}

// The bundles under test: the build's own, or the ones the environment names
// (the install check points it at an installed copy).
const char* bundle (const char* variable, const char* built)
{
    // A variable that is set but empty counts as not set. The pointer is passed on without a copy,
    // so the environment must not change while the tests run.
    const auto* given = std::getenv (variable);
    return given != nullptr && *given != '\0' ? given : built;
}

// Runs each HostLoading test once per format. The last argument names the cases, which must be
// unique and alphanumeric, giving names that end in /VST3 and /LV2.
INSTANTIATE_TEST_SUITE_P (Bundles, HostLoading,
                          testing::Values (HostedFormat { "VST3", bundle ("FERROTONE_VST3_BUNDLE", FERROTONE_VST3_BUNDLE) },
                                           HostedFormat { "LV2", bundle ("FERROTONE_LV2_BUNDLE", FERROTONE_LV2_BUNDLE) }),
                          [] (const auto& info) { return std::string (info.param.formatName); });
