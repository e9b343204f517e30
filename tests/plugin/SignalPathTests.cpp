/*
 * Runs generated signals through the processor and checks the hiss, the recovery after a NaN, the
 * gain staging and the real-time behaviour of the single stages. Most tests prepare a processor
 * with makeProcessor, feed it through run in host-sized blocks and measure the returned copy.
 * Where no closed figure exists, a second processor with the same history serves as the reference,
 * often compared bit for bit. That works only while both receive the same settings, samples and
 * block boundaries, so a change to one side has to be made on the other as well.
 */
#include "dsp/Ferrotone.h"
#include "dsp/TapeTables.h"
#include "dsp/TapeWear.h"
#include "dsp/VuMeter.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kPi = 3.14159265358979323846;

// A processor whose tape model runs at the host rate, so that nothing but the
// signal path's own stages shapes the output.
std::unique_ptr<FerrotoneProcessor> makeProcessor (std::initializer_list<std::pair<const char*, float>> settings)
{
    auto processor = std::make_unique<FerrotoneProcessor>();
    // The live oversampling choice applies in real-time mode, so the mode is set along with it.
    processor->setNonRealtime (false);
    test::setRaw (*processor, vk::param::kOsLive, 0.0f);

    // Applied after the oversampling default, so a test can override it, and before prepare, so
    // the values hold from the first sample instead of being ramped to.
    for (const auto& [id, value] : settings)
        test::setRaw (*processor, id, value);

    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);

    // The random numbers are drawn channel by channel, so the channels differ from each other,
    // while the same seed and size give the same buffer every time. Values lie between -amplitude
    // and +amplitude.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // A new AudioBuffer does not zero its samples, so the clear is needed.
    buffer.clear();
    return buffer;
}

// Takes the buffer by value and processes that copy in place, so callers can reuse their input for
// a second run. The processor keeps its state between calls, which lets a test continue a signal
// over several runs.
juce::AudioBuffer<float> run (FerrotoneProcessor& processor, juce::AudioBuffer<float> buffer)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += kBlock)
    {
        // Refers to the samples of the larger buffer without copying them. The last block may be
        // short: 3000 samples make five blocks of 512 and one of 440.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (kBlock, buffer.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    return buffer;
}

// Mean square from start to the end of the buffer, in decibels: a constant 0.1 gives 0.01 and so
// -20 dB. start must lie before the end, and pure silence yields minus infinity.
double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    double sum = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return 10.0 * std::log10 (sum / (buffer.getNumSamples() - start));
}

//==============================================================================
// Four outputs of the xorshift generator, mapped to [-1, 1] and summed.
double noiseValueFrom (const std::uint32_t (&outputs)[4])
{
    double v = 0.0;
    // Zero maps to -1 and the largest 32-bit value to +1, so the sum of four lies between -4 and
    // 4.
    for (const auto x : outputs)
        v += (double) x * 2.0 / 4294967295.0 - 1.0;
    return v;
}

// A uniform value in [-1, 1] has a mean square of 1/3, so four independent ones sum to 4/3, an RMS
// of 1.1547. The factor is the inverse of that, which makes floorDb the RMS level of the scaled
// sum. For -64 dB the result is about 5.46e-4.
double hissLevel (float floorDb)
{
    return std::pow (10.0, floorDb / 20.0) * 0.8660254037844386;
}

TEST (Hiss, FirstNoiseValuesAfterPrepareMatchTheGeneratorCheck)
{
    // These map to about -0.3668, 0.7514, -0.0334 and -0.9882, which add up to the -0.6370 checked
    // below.
    const std::uint32_t firstOutputs[4] { 0x510c4619u, 0xe02e553eu, 0x7bb98f3au, 0x183a8b5u };
    const auto v0 = noiseValueFrom (firstOutputs);
    ASSERT_NEAR (v0, -0.6369682, 1.0e-7);

    // Drive Low leaves the output gain at 1, so the first sample is gain x v.
    auto processor = makeProcessor ({ { vk::param::kDrive, 0.0f } });
    const auto level = (float) hissLevel (-64.0f);

    // The second round follows another prepare and must find the same first values, so prepare has
    // to put the generators back to their start.
    for (int round = 0; round < 2; ++round)
    {
        const auto out = run (*processor, silence (2, 16));
        // Dividing by the level leaves the bare noise sum. The two channels have different
        // expected values, so a generator shared in step between them would fail.
        EXPECT_NEAR (out.getSample (0, 0) / level, v0, 1.0e-6) << "round " << round;
        EXPECT_NEAR (out.getSample (1, 0) / level, 0.8901858, 1.0e-6) << "round " << round;
        processor->prepareToPlay (kRate, kBlock);
    }
}

TEST (Hiss, RmsLevelFollowsFormatSpeedAndTrim)
{
    const struct { float format, speed, trim; double expectedDb; } cases[] {
        { 0.0f, 2.0f, 0.0f, -64.0 },
        { 3.0f, 3.0f, 0.0f, -51.0 },
        { 1.0f, 0.0f, 4.5f, -61.5 },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor ({ { vk::param::kDrive, 0.0f }, { vk::param::kFormat, c.format }, { vk::param::kSpeed, c.speed },
                                          { vk::param::kNoiseTrim, c.trim } });
        // Two seconds of noise. With this many independent values the measured level scatters by
        // only about 0.02 dB, so the 0.1 dB tolerance is wide enough for chance but not for a
        // wrong table entry.
        const auto out = run (*processor, silence (2, 96000));
        const auto name = "format " + std::to_string (c.format) + ", speed " + std::to_string (c.speed);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (rmsDb (out, channel, 0), c.expectedDb, 0.1) << name << ", channel " << channel;
    }
}

TEST (Hiss, SwitchingOffRampsToZeroThenTheGeneratorsStandStill)
{
    constexpr int rampSteps = 1440; // 30 ms at 48 kHz
    // Both processors get the same calls throughout, except that only the paused one runs the idle
    // stretch in the middle.
    auto paused = makeProcessor ({ { vk::param::kDrive, 0.0f } });
    auto direct = makeProcessor ({ { vk::param::kDrive, 0.0f } });

    run (*paused, silence (2, 1000));
    run (*direct, silence (2, 1000));
    test::setRaw (*paused, vk::param::kHiss, 0.0f);
    test::setRaw (*direct, vk::param::kHiss, 0.0f);

    const auto ramp = run (*paused, silence (2, rampSteps));
    // The output is not needed, but the ramp uses up noise values, so this processor has to go
    // through it too.
    run (*direct, silence (2, rampSteps));

    for (int channel = 0; channel < 2; ++channel)
    {
        // The last step of the ramp lands on exactly zero and the one before it does not, which
        // fixes the length at 1440 samples and not merely at most 1440.
        EXPECT_NE (ramp.getSample (channel, rampSteps - 2), 0.0f) << "channel " << channel;
        EXPECT_EQ (ramp.getSample (channel, rampSteps - 1), 0.0f) << "channel " << channel;
        EXPECT_GT (std::abs (ramp.getSample (channel, 0)), 0.0f) << "channel " << channel;
    }

    // The input is silent and the hiss has ended, so any non-zero sample here would be noise still
    // leaking through.
    const auto idle = run (*paused, silence (2, 5000));
    EXPECT_EQ (idle.getMagnitude (0, 5000), 0.0f);

    // The processor that sat idle must continue the noise exactly where the
    // one without the pause does.
    test::setRaw (*paused, vk::param::kHiss, 1.0f);
    test::setRaw (*direct, vk::param::kHiss, 1.0f);
    // Had the generators kept running while idle, this noise would be 5000 samples ahead of the
    // other processor's.
    const auto resumed = run (*paused, silence (2, 2000));
    EXPECT_TRUE (test::sameBits (resumed, run (*direct, silence (2, 2000))));
    // Two silent buffers would also have the same bits, so the noise must be shown to be back.
    EXPECT_GT (resumed.getMagnitude (0, 2000), 0.0f);
}

TEST (Hiss, EveryPrepareRestartsTheSameNoise)
{
    // With wear switched on, a bit-exact repeat also needs prepare to reset the wear stage and the
    // signal history, not only the hiss.
    auto processor = makeProcessor ({ { vk::param::kWear, 60.0f } });
    const auto input = noise (2, 3000, 11);
    const auto first = run (*processor, input);

    processor->prepareToPlay (kRate, kBlock);
    EXPECT_TRUE (test::sameBits (run (*processor, input), first));
}

//==============================================================================
TEST (OutputGuardRecovery, TrippedBlockIsSilentAndTheNextMatchesAFreshProcessor)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Live oversampling stays at its default here, so the oversamplers are
    // rebuilt by the recovery as well.
    const struct { const char* name; int channel, sample; } cases[] {
        { "NaN in the processed signal", 0, 10 },
        { "NaN in a channel the pipeline never touches", 3, 400 },
    };

    for (const auto& c : cases)
    {
        // Only the first processor gets a history and the broken block. The other one stays as
        // prepare left it and shows what a full recovery has to look like.
        FerrotoneProcessor tripped, fresh;
        for (auto* processor : { &tripped, &fresh })
        {
            test::setRaw (*processor, vk::param::kWear, 70.0f);
            test::setRaw (*processor, vk::param::kSpeed, 0.0f);
            processor->prepareToPlay (kRate, kBlock);
        }

        // Four blocks of signal fill the filters and delays, so that state left over after the
        // recovery would show up in the comparison.
        run (tripped, noise (4, 4 * kBlock, 1));

        auto broken = noise (4, kBlock, 2);
        broken.setSample (c.channel, c.sample, nan);
        const auto silenced = run (tripped, broken);

        // The whole buffer must be silenced, including the channels that normally pass through,
        // whichever channel held the NaN.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ (silenced.getMagnitude (channel, 0, kBlock), 0.0f) << c.name << ", channel " << channel;
        EXPECT_TRUE (std::isfinite (silenced.getSample (0, 0))) << c.name;

        // A different seed from the earlier blocks, and several blocks long, so that late effects
        // of leftover state are caught as well.
        const auto next = noise (4, 3 * kBlock, 3);
        EXPECT_TRUE (test::sameBits (run (tripped, next), run (fresh, next))) << c.name;
    }
}

//==============================================================================
TEST (SignalPath, ChannelsFromTwoOnPassUntouched)
{
    // Settings that clearly alter the first two channels, so that any spill into the others would
    // be visible.
    auto processor = makeProcessor ({ { vk::param::kWear, 100.0f }, { vk::param::kDrive, 2.0f }, { vk::param::kInputGain, 6.0f } });
    const auto input = noise (4, 2000, 4);
    const auto out = run (*processor, input);

    for (int channel = 2; channel < 4; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (channel, i), input.getSample (channel, i)) << "channel " << channel << ", sample " << i;

    // Shows that the first two channels were processed, as a processor that did nothing would pass
    // the loop above.
    EXPECT_FALSE (test::sameBits (out, input));
}

TEST (SignalPath, OutputGainTakesTheDriveBackOut)
{
    // A -60 dBFS tone at 1 kHz passes the curve and the cascade essentially
    // unchanged (well under 0.001 dB at 15 in/s), and a mono buffer has no
    // crosstalk, so only the gain staging can change its level.
    for (const auto drive : { 0.0f, 1.0f, 2.0f })
    {
        // The hiss has to be off: at about -64 dB it would be nearly as loud as the tone, whose
        // RMS level is about -63 dB.
        auto processor = makeProcessor ({ { vk::param::kDrive, drive }, { vk::param::kHiss, 0.0f }, { vk::param::kOutputGain, 0.0f } });

        juce::AudioBuffer<float> tone (1, 48000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.001f * (float) std::sin (2.0 * kPi * 1000.0 * i / kRate));

        const auto out = run (*processor, tone);
        // Skips the first 200 ms so that the filters have settled. The remaining 38400 samples
        // hold 800 whole periods of 48 samples, so a delay in the signal path does not affect the
        // measured level.
        EXPECT_NEAR (rmsDb (out, 0, 9600), rmsDb (tone, 0, 9600), 0.001) << "drive index " << drive;
    }
}

TEST (SignalPath, InputGainChangeRampsLinearlyOverExactlyTwentyMilliseconds)
{
    constexpr int rampSteps = 960;
    auto ramped = makeProcessor ({ { vk::param::kHiss, 0.0f }, { vk::param::kWear, 40.0f } });
    auto reference = makeProcessor ({ { vk::param::kHiss, 0.0f }, { vk::param::kWear, 40.0f } });

    // Exactly two blocks of common history, so both processors are in the same running state and
    // the parameter change falls on a block boundary.
    const auto lead = noise (2, 1024, 5, 0.1f);
    run (*ramped, lead);
    run (*reference, lead);

    test::setRaw (*ramped, vk::param::kInputGain, 6.0f);
    // Reads the value back so that the expected gain uses what the parameter really holds after
    // its conversion to float.
    const auto target = std::pow (10.0, test::getRaw (*ramped, vk::param::kInputGain) * 0.05);

    // The reference keeps its input gain at 1 and receives the input already
    // multiplied by the expected ramp: step k after the change carries k/960
    // of the way, and from step 960 on the full gain.
    const auto input = noise (2, 4096, 6, 0.1f);
    auto prescaled = input;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // The target is about 1.9953, so sample 0 already has a gain of 1.00104, sample 479 is
        // halfway at 1.4976 and sample 959 has the full gain. Counting from i + 1 is what puts the
        // first step on the first sample.
        const auto gain = 1.0 + (target - 1.0) * std::min (i + 1, rampSteps) / rampSteps;
        for (int channel = 0; channel < 2; ++channel)
            prescaled.setSample (channel, i, (float) (input.getSample (channel, i) * gain));
    }

    const auto out = run (*ramped, input);
    const auto expected = run (*reference, prescaled);

    double worst = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (out.getSample (channel, i) - expected.getSample (channel, i)));

    // The smoother's single-precision steps leave a few 1e-6; a ramp one step
    // shorter or longer, or one that starts a sample late, differs by 8e-5 or more.
    EXPECT_LT (worst, 1.0e-5);
}

//==============================================================================
TEST (SignalPathStages, AllocateNothingAfterPrepare)
{
    if (! test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable under a sanitizer";

    vk::Ferrotone model;
    vk::TapeWear wear;
    vk::VuMeter meter;
    model.prepare (kRate * 4.0, 2);
    wear.prepare (kRate, 2);
    meter.prepare (kRate);

    // The buffers are created before the counters start, so their own memory is not counted. The
    // model was prepared for four times the host rate and therefore gets four times as many
    // samples.
    auto host = noise (2, kBlock, 8);
    auto work = noise (2, 4 * kBlock, 9);
    juce::dsp::AudioBlock<float> workBlock (work);
    std::size_t allocations = 0;

    for (int block = 0; block < 20; ++block)
    {
        test::AllocationCounter counter;
        // Speed cycles through four values and the second model setting through three, so the 20
        // blocks cover all 12 pairs. This catches memory being allocated only when a setting
        // changes.
        const auto speed = block % 4;
        wear.set (5.0f * (float) block, vk::tape::kSpeedIps[speed]);
        wear.process (host);
        // The wander is read after the wear stage has processed the block, then handed to the
        // model before it runs.
        model.setTarget ({ speed, block % 3, 10.0f * (float) block, wear.getWanderDb() });
        model.process (workBlock);
        // One channel right after two, as the model must handle fewer channels than it was
        // prepared for without allocating.
        model.process (workBlock.getSubsetChannelBlock (0, 1));
        meter.measure (host.getReadPointer (0), host.getReadPointer (1), kBlock);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
}
} // namespace
