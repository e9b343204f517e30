#include <gtest/gtest.h>

#include "dsp/OversamplerDesign.h"
#include "plugin/OsGlobalLink.h"
#include "support/Alignment.h"
#include "support/ProcessorHelpers.h"

#include <complex>

namespace
{
constexpr double kRate = 48000.0;

int selectedIndex (FerrotoneProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    return processor.getOsIndex();
}

// Puts the process-wide shared pair back as it was when a test ends.
struct SharedPairScope
{
    SharedPairScope() : live (vk::OsRack::global().live.load()), render (vk::OsRack::global().render.load()) {}
    ~SharedPairScope()
    {
        vk::OsRack::global().live.store (live);
        vk::OsRack::global().render.store (render);
    }
    int live, render;
};

// A 500 Hz tone burst under a Hann window, 20 ms into a 50 ms stretch at
// the given rate: band-limited, so every factor passes it alike.
juce::AudioBuffer<float> toneBurst (double rate)
{
    const auto length = (int) std::lround (0.05 * rate);
    const auto centre = 0.02 * rate, halfWidth = 0.01 * rate;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();

    for (int i = 0; i < length; ++i)
    {
        const auto x = (i - centre) / halfWidth;

        if (std::abs (x) < 1.0)
        {
            const auto window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x);
            const auto value = (float) (0.1 * window * std::cos (juce::MathConstants<double>::twoPi * 500.0 * (i - centre) / rate));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }
    }

    return buffer;
}

// How much later than the reported latency the burst comes out, in seconds:
// the tape model's own group delay at 500 Hz (everything else is a plain delay).
double excessDelaySeconds (double hostRate, int renderIndex)
{
    FerrotoneProcessor processor;
    test::makeQuiet (processor);
    processor.setNonRealtime (true);
    test::setRaw (processor, vk::param::kOsRender, (float) renderIndex);
    processor.prepareToPlay (hostRate, 512);

    const auto input = toneBurst (hostRate);
    const auto output = test::processInBlocks (processor, input, { 512 });
    const auto latency = processor.getLatencySamples();
    const auto range = 4 * (int) std::lround (hostRate / 48000.0);
    return (test::delayOf (input, output, latency, range) - latency) / hostRate;
}

// The level of a −40 dBFS tone through the processor rendering at the given
// index, with the tape model as linear as it gets (drive Low, no hiss,
// crosstalk or wear), in dB: the output's DFT bin at the tone over the last
// 100 ms of 400 (the tones sit on the 10 Hz grid of that window).
double toneLevelDb (double hostRate, int renderIndex, double frequency)
{
    FerrotoneProcessor processor;
    test::setLayout (processor, 1);
    test::makeQuiet (processor);
    processor.setNonRealtime (true);
    test::setRaw (processor, vk::param::kOsRender, (float) renderIndex);
    processor.prepareToPlay (hostRate, 512);

    const auto length = (int) std::lround (0.4 * hostRate), window = (int) std::lround (0.1 * hostRate);
    const auto output = test::processInBlocks (processor, test::sine (1, length, frequency, hostRate, 0.01f), { 512 });

    std::complex<double> bin;
    for (int i = length - window; i < length; ++i)
        bin += (double) output.getSample (0, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / hostRate);

    return juce::Decibels::gainToDecibels (2.0 * std::abs (bin) / window, -400.0);
}
} // namespace

TEST (OversamplerBank, MatchesTheFrameworksOwnMaximumQualityDesignUpTo16x)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    const auto input = test::sine (2, 512, 1234.0, kRate, 0.8f);

    for (int k = 1; k <= 4; ++k)
    {
        auto ours = vk::os::makeReferenceOversampler (2, k);
        Oversampling framework (2, (size_t) k, Oversampling::filterHalfBandFIREquiripple, true, true);

        for (auto* os : { ours.get(), &framework })
            os->initProcessing (512);

        EXPECT_EQ (ours->getLatencyInSamples(), framework.getLatencyInSamples()) << "factor " << (1 << k);

        juce::AudioBuffer<float> a (input), b (input);
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        ours->processSamplesUp (blockA);
        ours->processSamplesDown (blockA);
        framework.processSamplesUp (blockB);
        framework.processSamplesDown (blockB);

        EXPECT_TRUE (test::sameBits (a, b)) << "factor " << (1 << k);
    }
}

TEST (OversamplingSelection, FollowsTheModeAndTheParameters)
{
    FerrotoneProcessor processor;
    processor.prepareToPlay (kRate, 512);
    EXPECT_EQ (selectedIndex (processor), 2) << "default live 4x";

    processor.setNonRealtime (true);
    EXPECT_EQ (selectedIndex (processor), 4) << "default render 16x";

    test::setRaw (processor, vk::param::kOsRender, 7.0f);
    EXPECT_EQ (selectedIndex (processor), 7);

    processor.setNonRealtime (false);
    test::setRaw (processor, vk::param::kOsLive, 0.0f);
    EXPECT_EQ (selectedIndex (processor), 0) << "live Off";
}

TEST (OversamplingSelection, ClampsSharedValuesAndWritesThemBack)
{
    SharedPairScope restoreSharedPair;
    FerrotoneProcessor processor;
    processor.prepareToPlay (kRate, 512);
    test::setRaw (processor, vk::param::kOsGlobal, 1.0f);

    vk::OsRack::global().live.store (9);
    vk::OsRack::global().render.store (-3);
    EXPECT_EQ (selectedIndex (processor), 4);
    EXPECT_EQ (vk::OsRack::global().live.load(), 4);
    EXPECT_EQ (vk::OsRack::global().render.load(), 0);

    processor.setNonRealtime (true);
    EXPECT_EQ (selectedIndex (processor), 0);
}

TEST (OversamplingLatency, IsTheSameForEveryIndexAndRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        FerrotoneProcessor reference;
        test::setRaw (reference, vk::param::kOsLive, 0.0f);
        reference.prepareToPlay (rate, 512);
        const auto expected = reference.getLatencySamples();

        for (const auto nonRealtime : { false, true })
            for (int index = 0; index <= (nonRealtime ? 7 : 4); ++index)
            {
                FerrotoneProcessor processor;
                processor.setNonRealtime (nonRealtime);
                test::setRaw (processor, nonRealtime ? vk::param::kOsRender : vk::param::kOsLive, (float) index);
                processor.prepareToPlay (rate, 512);
                EXPECT_EQ (processor.getLatencySamples(), expected) << rate << " Hz, index " << index;
            }
    }
}

TEST (OversamplingLatency, EveryIndexDelaysTheSignalByTheReportedLatency)
{
    // At index k the tape model runs at 2^k x 48 kHz. The same model without
    // oversampling at a host rate of 2^k x 48 kHz shows its own delay; on top
    // of that, oversampler plus pad must add exactly the reported latency.
    for (int index = 0; index <= 7; ++index)
    {
        const auto modelRate = kRate * (1 << index);
        const auto oversampled = excessDelaySeconds (kRate, index);
        const auto modelAlone = index == 0 ? oversampled : excessDelaySeconds (modelRate, 0);
        EXPECT_NEAR (oversampled * kRate, modelAlone * kRate, 0.05) << "index " << index;
        EXPECT_LT (std::abs (modelAlone * kRate), 1.5) << "index " << index;
    }
}

TEST (OversamplingSelection, ResetsAnOversamplerWhenItIsSelectedAgain)
{
    // Two instances take the same path through indices 2, 3 and 2; only the
    // first phase's input differs. The silence at index 3 is long enough for
    // the tape model's low-frequency ringing to flush to zero, so that only
    // index 2's oversampler could remember the first phase. If re-selecting
    // it starts it from silence, the last phase comes out identical.
    constexpr int block = 512;
    const auto loud = test::sine (2, 4 * block, 700.0, kRate, 0.9f);
    juce::AudioBuffer<float> silence (2, 4 * (int) kRate);
    silence.clear();
    const auto signal = test::sine (2, 4 * block, 300.0, kRate, 0.5f);

    const auto lastPhase = [&] (const juce::AudioBuffer<float>& firstPhase)
    {
        FerrotoneProcessor processor;
        test::makeQuiet (processor);
        processor.prepareToPlay (kRate, block);
        test::processInBlocks (processor, firstPhase, { block });
        test::setRaw (processor, vk::param::kOsLive, 3.0f);
        test::processInBlocks (processor, silence, { block });
        test::setRaw (processor, vk::param::kOsLive, 2.0f);
        return test::processInBlocks (processor, signal, { block });
    };

    juce::AudioBuffer<float> quietStart (2, 4 * block);
    quietStart.clear();
    const auto a = lastPhase (quietStart);
    const auto b = lastPhase (loud);

    EXPECT_TRUE (test::sameBits (a, b));
}

// The factors past 16x render at the level of the default 16x across the
// audio band: choosing the most careful render factor must not change the
// mix's level. (2x to 8x, the framework's own oversamplers, are not held to
// it: at 10 kHz 2x is a quarter of a dB louder. The levels of every factor
// are recorded with the test's result.)
TEST (OversamplingLevel, From32xTo128xIsThatOf16xAcrossTheAudioBand)
{
    constexpr double frequencies[] { 20.0, 100.0, 1000.0, 10000.0, 20000.0 };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto frequency : frequencies)
        {
            const auto reference = toneLevelDb (rate, 4, frequency);
            juce::String table;

            for (int index = 1; index <= vk::os::kMaxRenderIndex; ++index)
            {
                const auto difference = index == 4 ? 0.0 : toneLevelDb (rate, index, frequency) - reference;
                table << (1 << index) << "x " << juce::String (difference, 4) << (index < vk::os::kMaxRenderIndex ? ", " : "");

                if (index > 4)
                {
                    EXPECT_NEAR (difference, 0.0, 0.02) << rate << " Hz, " << frequency << " Hz tone, " << (1 << index) << "x";
                }
            }

            RecordProperty ((juce::String ("dB against 16x, ") + juce::String (frequency) + " Hz at " + juce::String (rate) + " Hz").toStdString(),
                            table.toStdString());
        }
}
