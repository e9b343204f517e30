/*
 * Looks at the processor as a host does: its answers about itself, the bus layouts it accepts, the
 * latency it reports and announces, and its sound right after prepare or release. Each test builds
 * its own processor and prepares it when latency or audio is at stake. Expected figures come from
 * outside the processor under test, either written out in a table, measured on a separate
 * oversampler or worked out from a formula.
 */
#include <gtest/gtest.h>

#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"
#include "plugin/Presets.h"
#include "support/ProcessorHelpers.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Counts only the notices that flag a latency change, so a notice about anything else leaves the
// number alone.
struct LatencyCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }

    int latencyChanges = 0;
};
} // namespace

TEST (ProcessorIdentity, ReportsWhatAHostAsks)
{
    FerrotoneProcessor processor;

    EXPECT_EQ (processor.getName(), "Ferrotone");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    // The count follows the preset table, while the name of program 0 is spelled out below and has
    // to be kept in step with it by hand.
    EXPECT_EQ (processor.getNumPrograms(), vk::presets::kCount);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Studio Default");

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (ProcessorLayouts, AcceptsOnlyMatchingMonoOrStereo)
{
    FerrotoneProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    // The 5.1 row has equal input and output, so it shows that matching sets alone are not enough;
    // the last row has no bus at all.
    const struct { const char* name; Layout layout; bool accepted; } cases[] {
        { "mono to mono",     layoutOf (mono, mono),         true },
        { "stereo to stereo", layoutOf (stereo, stereo),     true },
        { "mono to stereo",   layoutOf (mono, stereo),       false },
        { "stereo to mono",   layoutOf (stereo, mono),       false },
        { "5.1 to 5.1",       layoutOf (surround, surround), false },
        { "no buses",         Layout {},                     false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (ProcessorLatency, IsTheLargestOversamplerPlusTheWearDelayAtEveryRate)
{
    // At the first three rates the delay is one millisecond in whole samples (44.1 gives 44). At
    // 2000 Hz that would be 2, so the 4 shows that very low rates do not follow the same rule.
    const struct { double rate; int wearDelay; } cases[] { { 48000.0, 48 }, { 44100.0, 44 }, { 96000.0, 96 }, { 2000.0, 4 } };
    // No oversampling parameter is set in this test, yet the latency of the highest slot is
    // expected: the reported figure must not depend on the factor in use.
    vk::Oversampler largest (2, vk::os::kNumSlots);
    largest.initProcessing (512);
    const auto largestOversampler = (int) std::lround (largest.getLatencyInSamples());
    ASSERT_GT (largestOversampler, 0);

    for (const auto& c : cases)
    {
        FerrotoneProcessor processor;
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), largestOversampler + c.wearDelay) << c.rate;
    }
}

TEST (ProcessorLatency, PreparingAgainAtTheSameRateDoesNotNotifyTheHost)
{
    FerrotoneProcessor processor;
    LatencyCounter counter;
    processor.addListener (&counter);

    processor.prepareToPlay (48000.0, 512);
    const auto first = processor.getLatencySamples();
    const auto changesAfterFirst = counter.latencyChanges;
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (changesAfterFirst, 1);
    EXPECT_EQ (counter.latencyChanges, 1);
    EXPECT_EQ (processor.getLatencySamples(), first);

    // The new rate moves the wear delay from 48 to 96 samples, so the total differs and a second
    // notice is due.
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (counter.latencyChanges, 2);
    // The counter is declared after the processor and is destroyed first, so it must leave the
    // listener list before the test ends.
    processor.removeListener (&counter);
}

TEST (ProcessorPrepare, StartsFromTheCurrentParameterValuesWithoutARamp)
{
    // +6 dB is set before prepare: the very first block must already be at
    // twice the input level, not ramping up from the constructor's unity gain.
    FerrotoneProcessor processor;
    test::setRaw (processor, vk::param::kInputGain, 6.0f);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.01f, 512);

    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    // The meter integrates the squared level from zero with a 50 ms time constant.
    const auto gain = std::pow (10.0, 6.0 / 20.0);
    // A constant input has a constant square, which allows a closed form: 0.01 at +6 dB is about
    // 0.01995, squared about 0.000398.
    const auto settled = std::pow (gain * 0.01, 2.0);
    // 512 samples against a time constant of 2400 fill the meter to about 19.2 percent, which
    // gives roughly -41.2 dB. A gain still climbing from unity would add smaller squares and read
    // lower.
    const auto expectedDb = 10.0 * std::log10 (settled * (1.0 - std::exp (-512.0 / (0.05 * 48000.0))));
    EXPECT_NEAR (processor.getInputMeter().getLevelDb (0), expectedDb, 0.01);
}

TEST (ProcessorPrepare, KeepsProcessingAfterReleaseResources)
{
    FerrotoneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.releaseResources();

    auto buffer = test::sine (2, 1024, 1000.0, 48000.0, 0.5f);
    const auto output = test::processInBlocks (processor, buffer, { 256 });

    // This is the peak over the whole output, so the quiet start caused by the latency does not
    // matter; it only has to show that signal still gets through without a second prepare.
    EXPECT_GT (output.getMagnitude (0, 1024), 0.1f);
}
