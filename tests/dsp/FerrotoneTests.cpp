/*
 * Tests the tape model through its public interface: the saturation curve, the targets behind the
 * settings and the crosstalk between channels. A typical test prepares a model with its ramps
 * already finished, may then set a new target to start them, runs blocks through in place and
 * compares samples or smoother values with known numbers. Ramps advance with the samples
 * processed, and the slopes of the curve move once per chunk of 128 samples, so block lengths and
 * the number of calls are part of what is tested.
 */
#include "dsp/Ferrotone.h"
#include "dsp/TapeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

using Settings = vk::Ferrotone::Settings;

// The defaults give a knee of -8 dB and a crosstalk gain of -52 dB, which the expected values
// below rely on.
Settings settings (int speedIdx = 2, int fluxIdx = 1, float crosstalk = 70.0f, float wanderDb = 0.0f)
{
    return { speedIdx, fluxIdx, crosstalk, wanderDb };
}

// The snap comes last because it ends the ramps at the targets just set. A later setTarget
// therefore starts from known values, and tests of the static curve don't measure a moving knee.
void prepareAt (vk::Ferrotone& model, const Settings& s, double rate = 48000.0, int channels = 2)
{
    model.prepare (rate, channels);
    model.setTarget (s);
    model.snapToTargets();
}

// Owns the samples and the channel pointers an AudioBlock needs. The pointers lead into this
// object's own vectors, so a copy would still address the original's samples, and resizing a
// channel could leave its pointer dangling. At least one channel is required, as the length is
// read from the first.
struct Block
{
    explicit Block (int numChannels, int numSamples, float value = 0.0f)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples, value))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    juce::dsp::AudioBlock<float> block() { return { pointers.data(), pointers.size(), data[0].size() }; }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Runs a block of one sample, which also advances a knee ramp if one is running; the callers use a
// settled model, so repeated calls see the same curve.
float saturateOne (vk::Ferrotone& model, float x)
{
    Block b (1, 1, x);
    model.processSaturation (b.block());
    return b.data[0][0];
}

//==============================================================================
TEST (Saturation, ValuesAtTheMidKnee)
{
    vk::Ferrotone model;
    prepareAt (model, settings());

    // At 1/slope both halves give the same ratio, 0.27014 / 0.35033 = 0.34382 / 0.44588 = 0.771,
    // so they share one shape and differ only in scale. From 10 to 1000 the output grows 3.16
    // times, the fourth root of 100: the curve flattens but has no ceiling.
    const struct { float input, expected, tolerance; } cases[] {
        { 0.01f, 0.0099969f, 1.0e-7f },
        { (float) (1.0 / model.getSlopePos()), 0.27014f, 1.0e-5f },
        { (float) (-1.0 / model.getSlopeNeg()), -0.34382f, 1.0e-5f },
        { 10.0f, 0.8094f, 1.0e-4f },
        { 1000.0f, 2.5607f, 1.0e-4f },
        { 0.0f, 0.0f, 0.0f },
    };

    // The -8 dB knee is 10^(-8/20) = 0.3981 as an amplitude. The positive side bends at 0.88 times
    // that, 0.35033, and the negative side at 1.12 times, 0.44588.
    EXPECT_NEAR (1.0 / model.getSlopePos(), 0.35033, 1.0e-5);
    EXPECT_NEAR (-1.0 / model.getSlopeNeg(), -0.44588, 1.0e-5);

    for (const auto& c : cases)
        EXPECT_NEAR (saturateOne (model, c.input), c.expected, c.tolerance) << "input " << c.input;
}

TEST (Saturation, RisesMonotonicallyAndHasUnitSlopeAtZero)
{
    vk::Ferrotone model;
    prepareAt (model, settings());

    // The sweep from -100 to 100 moves in steps of about 0.0005, fine enough to cross both knees
    // with many samples.
    constexpr int steps = 400000;
    Block b (1, steps + 1);
    for (int i = 0; i <= steps; ++i)
        b.data[0][(size_t) i] = -100.0f + 200.0f * (float) i / (float) steps;

    model.processSaturation (b.block());

    // Equal neighbours are allowed, since close inputs may round to the same float.
    for (int i = 0; i < steps; ++i)
        ASSERT_GE (b.data[0][(size_t) i + 1], b.data[0][(size_t) i]) << "at sample " << i;

    // This close to zero the bend is far below float resolution, so the output has to match the
    // input to within a few units in the last place.
    for (const auto tiny : { 1.0e-6f, -1.0e-6f })
        EXPECT_FLOAT_EQ (saturateOne (model, tiny), tiny);
}

TEST (Saturation, FullScaleSineIsAsymmetricWithDcAndSecondHarmonic)
{
    vk::Ferrotone model;
    prepareAt (model, settings());

    // With a whole number of periods the sums below pick out single harmonics, without leakage
    // from the others.
    constexpr int length = 4800; // 100 periods of 1 kHz at 48 kHz
    Block b (1, length);
    for (int i = 0; i < length; ++i)
        b.data[0][(size_t) i] = (float) std::sin (2.0 * kPi * 1000.0 * i / 48000.0);

    model.processSaturation (b.block());

    const auto& y = b.data[0];
    const auto [lowest, highest] = std::minmax_element (y.begin(), y.end());
    // The positive half bends at the lower level, so its peak ends up smaller than the negative
    // one.
    EXPECT_LT (*highest, -*lowest);

    // The magnitude of one Fourier bin divided by the length: the mean for k = 0, half the
    // amplitude for the harmonics used here.
    const auto harmonic = [&] (int k)
    {
        std::complex<double> sum;
        for (int i = 0; i < length; ++i)
            sum += (double) y[(size_t) i] * std::polar (1.0, -2.0 * kPi * 1000.0 * k * i / 48000.0);
        return std::abs (sum) / length;
    };

    const auto dc = harmonic (0), fundamental = harmonic (1), second = harmonic (2);
    // A curve symmetric about zero would leave neither an offset nor a second harmonic, so both
    // ratios show the asymmetry.
    EXPECT_GT (dc / fundamental, 1.0e-3);
    EXPECT_GT (second / fundamental, 1.0e-3);
}

TEST (Saturation, NonFiniteInputsBecomeNaN)
{
    vk::Ferrotone model;
    prepareAt (model, settings());

    for (const auto x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (std::isnan (saturateOne (model, x))) << "input " << x;
}

TEST (Saturation, MonoAndStereoBlocksEqualTheScalarCurveToTheBit)
{
    for (const auto numChannels : { 1, 2 })
    {
        vk::Ferrotone model;
        prepareAt (model, settings (2, 0), 48000.0, numChannels);

        // 1003 samples are seven chunks of 128 and a rest of 107.
        constexpr int length = 1003; // the last chunk's length is neither even nor a multiple of four
        Block b (numChannels, length);
        juce::Random random (21);
        // The second factor runs from 1e-5 to 1e3, so the inputs cover the nearly straight part of
        // the curve as well as deep saturation, with both signs.
        for (auto& channel : b.data)
            for (auto& x : channel)
                x = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, random.nextFloat() * 8.0f - 5.0f);

        const float specials[] { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max() };
        // The special values go to the start of the first channel and, mirrored, to the end of the
        // last one (k = 0 lands on sample 1002), so they meet both the full chunks and the odd
        // remainder.
        for (size_t k = 0; k < std::size (specials); ++k)
        {
            b.data[0][k] = specials[k];
            b.data[(size_t) numChannels - 1][length - 1 - k] = specials[k];
        }

        // Processing overwrites the block, so the inputs are copied first.
        const auto input = b.data;
        model.processSaturation (b.block());

        for (size_t c = 0; c < (size_t) numChannels; ++c)
            for (size_t i = 0; i < (size_t) length; ++i)
            {
                const auto x = input[c][i];
                // Negative zero and NaN are not less than zero and therefore take the positive
                // slope here.
                const auto expected = vk::Ferrotone::saturate (x, x < 0.0f ? model.getSlopeNeg() : model.getSlopePos());
                // Comparing bytes tells -0 from +0 and lets a NaN match an identical NaN, neither
                // of which == would do.
                ASSERT_EQ (std::memcmp (&b.data[c][i], &expected, sizeof (float)), 0)
                    << numChannels << " channel(s), channel " << c << ", sample " << i << ", input " << x;
            }
    }
}

TEST (Saturation, KneeGlidesInChunkSteps)
{
    vk::Ferrotone model;
    prepareAt (model, settings (2, 1));
    model.setTarget (settings (2, 2));

    constexpr int rampSteps = 960; // 20 ms at 48 kHz
    constexpr float from = -8.0f, to = -4.8f;

    // Eight chunks are 1024 samples, just past the 960 of the ramp, which ends halfway through the
    // last one.
    for (int chunk = 1; chunk <= 8; ++chunk)
    {
        // Three chunks' worth per block shows that the slopes only move at
        // chunk boundaries; the constant input makes every output of a chunk equal.
        Block b (1, 128, 0.5f);
        model.processSaturation (b.block());

        // The first chunk gives -8 + 3.2 * 128 / 960 = -7.573; in the eighth, std::min holds the
        // position at the ramp's end.
        const auto expectedKnee = from + (to - from) * (float) std::min (chunk * 128, rampSteps) / (float) rampSteps;
        EXPECT_NEAR (model.getKnee().getCurrentValue(), expectedKnee, 1.0e-5f) << "chunk " << chunk;
        // The slope belongs to the knee as it stands after the chunk's steps, not before them.
        EXPECT_DOUBLE_EQ (model.getSlopePos(),
                          vk::Ferrotone::slopeForKnee (model.getKnee().getCurrentValue(), 0.88)) << "chunk " << chunk;

        for (const auto sample : b.data[0])
            ASSERT_EQ (sample, b.data[0][0]) << "chunk " << chunk;
    }

    // Exact equality: the ramp must land on its target, not merely close to it.
    EXPECT_EQ (model.getKnee().getCurrentValue(), to);
    EXPECT_FALSE (model.getKnee().isSmoothing());
}

TEST (Saturation, SlopesChangeOnlyAtChunkBoundariesWithinABlock)
{
    vk::Ferrotone model;
    prepareAt (model, settings (2, 1));
    model.setTarget (settings (2, 2));

    // 300 samples make chunks of 128, 128 and 44, all within the 960-step ramp, so the knee is
    // still moving in the last one.
    Block b (1, 300, 0.5f);
    model.processSaturation (b.block());

    const auto& y = b.data[0];
    for (const auto& [first, last] : { std::pair { 0, 127 }, std::pair { 128, 255 }, std::pair { 256, 299 } })
        for (int i = first; i <= last; ++i)
            ASSERT_EQ (y[(size_t) i], y[(size_t) first]) << "sample " << i;

    // The knee rises from -8 towards -4.8 dB, so the same input of 0.5 is compressed less from
    // chunk to chunk.
    EXPECT_LT (y[0], y[128]);
    EXPECT_LT (y[128], y[256]);
}

//==============================================================================
TEST (TapeTargets, OutOfRangeIndicesAreClamped)
{
    const struct { Settings asked, meant; } cases[] {
        { settings (7, 1), settings (3, 1) },
        { settings (-3, 1), settings (0, 1) },
        { settings (2, -1), settings (2, 0) },
        { settings (2, 9), settings (2, 2) },
    };

    for (const auto& c : cases)
    {
        vk::Ferrotone asked, meant;
        prepareAt (asked, c.asked);
        prepareAt (meant, c.meant);

        const auto& a = asked.getResponse();
        const auto& m = meant.getResponse();
        const auto name = "speed " + std::to_string (c.asked.speedIdx) + ", flux " + std::to_string (c.asked.fluxIdx);
        EXPECT_EQ (asked.getKnee().getTargetValue(), meant.getKnee().getTargetValue()) << name;
        EXPECT_EQ (a.getBumpLog2Hz().getTargetValue(), m.getBumpLog2Hz().getTargetValue()) << name;
        EXPECT_EQ (a.getBumpDb().getTargetValue(), m.getBumpDb().getTargetValue()) << name;
        EXPECT_EQ (a.getCornerLog2Hz().getTargetValue(), m.getCornerLog2Hz().getTargetValue()) << name;
    }

    // The comparisons above would also pass if both models were wrong in the same way, so one
    // clamped target is checked against its number.
    vk::Ferrotone lowFlux;
    prepareAt (lowFlux, settings (2, -1));
    EXPECT_EQ (lowFlux.getKnee().getTargetValue(), -11.0f);
}

TEST (TapeTargets, CrosstalkAmountToGain)
{
    // The amount is linear in decibels, from -80 at 0 to -40 at 100: 70 gives -80 + 0.4 * 70 = -52
    // dB, or 10^-2.6. Amounts outside the range are clamped, while NaN turns the crosstalk off
    // instead of reaching the smoother.
    const struct { float amount; double expected; } cases[] {
        { 0.0f, 1.0e-4 }, { 70.0f, std::pow (10.0, -2.6) }, { 100.0f, 1.0e-2 },
        { -5.0f, 1.0e-4 }, { 250.0f, 1.0e-2 }, { std::numeric_limits<float>::quiet_NaN(), 0.0 },
    };

    for (const auto& c : cases)
    {
        vk::Ferrotone model;
        prepareAt (model, settings (2, 1, c.amount));
        EXPECT_FLOAT_EQ (model.getCrosstalkGain().getTargetValue(), (float) c.expected) << "amount " << c.amount;
    }
}

TEST (TapeTargets, FreshPreparationHasNoRampRunning)
{
    vk::Ferrotone model;
    prepareAt (model, settings (0, 2, 30.0f, 0.7f));

    const auto& r = model.getResponse();
    EXPECT_FALSE (model.getKnee().isSmoothing());
    EXPECT_FALSE (model.getCrosstalkGain().isSmoothing());
    EXPECT_FALSE (r.getBumpLog2Hz().isSmoothing());
    EXPECT_FALSE (r.getBumpDb().isSmoothing());
    EXPECT_FALSE (r.getCornerLog2Hz().isSmoothing());
    EXPECT_FALSE (r.getWanderShelfDb().isSmoothing());
    EXPECT_EQ (r.getBumpLog2Hz().getCurrentValue(), std::log2 (28.0f));
    EXPECT_EQ (r.getWanderShelfDb().getCurrentValue(), 0.7f);
    EXPECT_EQ (model.getKnee().getCurrentValue(), -4.8f);
}

// Collects the smoothers in a fixed order for an exact comparison of two models; one that is not
// listed here would escape the test.
std::vector<float> smootherValues (const vk::Ferrotone& model)
{
    const auto& r = model.getResponse();
    return { model.getKnee().getCurrentValue(), model.getCrosstalkGain().getCurrentValue(),
             r.getBumpLog2Hz().getCurrentValue(), r.getBumpDb().getCurrentValue(),
             r.getCornerLog2Hz().getCurrentValue(), r.getWanderShelfDb().getCurrentValue() };
}

TEST (TapeTargets, RepeatedIdenticalSettingsKeepTheRampsGoing)
{
    vk::Ferrotone once, twice;
    prepareAt (once, settings (2, 1, 70.0f, 0.0f));
    prepareAt (twice, settings (2, 1, 70.0f, 0.0f));

    const auto changed = settings (0, 2, 20.0f, 0.9f);
    once.setTarget (changed);
    twice.setTarget (changed);

    // 256 is a multiple of the chunk length, so both models see the same chunk boundaries. The 512
    // samples in total also end before the 960-step knee ramp does, so a restarted ramp would
    // show.
    Block a (2, 512), b (2, 256);
    once.process (a.block());
    twice.process (b.block());
    // Restarting here would stretch the remaining way over a full ramp length again and leave this
    // model behind the other.
    twice.setTarget (changed);
    twice.process (b.block());

    EXPECT_EQ (smootherValues (once), smootherValues (twice));
}

TEST (TapeTargets, SpeedChangeGlidesToTheNewBumpAndCornerInWholeChunks)
{
    for (const auto rate : { 48000.0, 44100.0 })
    {
        vk::Ferrotone model;
        prepareAt (model, settings (2), rate, 1);
        model.setTarget (settings (0));

        const auto& r = model.getResponse();
        const auto rampSteps = (int) std::floor (0.12 * rate);
        // Rounded up to whole chunks: 5760 steps at 48 kHz are exactly 45, while 5292 at 44.1 kHz
        // need 42, the last only partly used.
        const auto chunks = (rampSteps + 127) / 128;

        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            // Checked before the chunk runs, so the last pass shows that one chunk fewer is not
            // enough.
            EXPECT_NE (r.getBumpLog2Hz().getCurrentValue(), std::log2 (28.0f)) << "rate " << rate << ", chunk " << chunk;
            Block b (1, 128);
            model.process (b.block());
        }

        EXPECT_EQ (r.getBumpLog2Hz().getCurrentValue(), std::log2 (28.0f)) << "rate " << rate;
        EXPECT_EQ (r.getCornerLog2Hz().getCurrentValue(), std::log2 (7500.0f)) << "rate " << rate;
        EXPECT_EQ (r.getBumpDb().getCurrentValue(), 2.6f) << "rate " << rate;
    }
}

//==============================================================================
TEST (Crosstalk, LeftOnlySignalLeaks52DbDownAfterTheRamp)
{
    vk::Ferrotone model;
    prepareAt (model, settings (2, 1, 0.0f));
    model.setTarget (settings (2, 1, 70.0f));

    constexpr int rampSteps = 1440; // 30 ms at 48 kHz
    // The extra 200 samples show that the gain holds once the ramp is over.
    Block b (2, rampSteps + 200);
    for (size_t i = 0; i < b.data[0].size(); ++i)
        b.data[0][i] = 0.25f * (float) std::sin (2.0 * kPi * 440.0 * (double) i / 48000.0);

    model.process (b.block());

    // Dividing the channels at the same sample cancels the sine and leaves the leak gain of that
    // moment.
    const auto leakDb = [&] (int i) { return 20.0 * std::log10 (std::abs (b.data[1][(size_t) i] / b.data[0][(size_t) i])); };

    // Sample k carries the gain of ramp step k + 1: one step short of the end
    // the leak is still 1/1440 of the ramp (about 0.006 dB) low.
    EXPECT_LT (leakDb (rampSteps - 2), -52.004);
    for (int i = rampSteps - 1; i < rampSteps + 200; i += 7)
        EXPECT_NEAR (leakDb (i), -52.0, 1.0e-4) << "sample " << i;
}

TEST (Crosstalk, OneChannelBlockOnlyAdvancesTheSmoother)
{
    vk::Ferrotone mono, stereo;
    prepareAt (mono, settings (2, 1, 0.0f));
    prepareAt (stereo, settings (2, 1, 0.0f));
    mono.setTarget (settings (2, 1, 100.0f));
    stereo.setTarget (settings (2, 1, 100.0f));

    Block one (1, 700, 0.3f), two (2, 700, 0.3f);
    mono.processCrosstalk (one.block());
    stereo.processCrosstalk (two.block());

    for (const auto sample : one.data[0])
        ASSERT_EQ (sample, 0.3f);

    // Even the first sample takes in about 1e-4 of the other channel, some 3e-5, which is well
    // above float resolution at 0.3.
    EXPECT_NE (two.data[0][0], 0.3f);

    // 700 of the 1440 ramp steps from 1e-4 to 1e-2, taken at once.
    const auto expected = 1.0e-4 + (1.0e-2 - 1.0e-4) * 700.0 / 1440.0;
    // Expected is about 0.0049125 for both: a mono block must move the ramp at the same pace as a
    // stereo one.
    EXPECT_NEAR (mono.getCrosstalkGain().getCurrentValue(), expected, 1.0e-7);
    EXPECT_NEAR (stereo.getCrosstalkGain().getCurrentValue(), expected, 1.0e-7);
}

TEST (Crosstalk, ModelOfOneChannelLeavesTheSecondBlockChannelAlone)
{
    vk::Ferrotone model;
    prepareAt (model, settings(), 48000.0, 1);

    Block b (2, 256, 0.5f);
    model.process (b.block());

    for (const auto sample : b.data[1])
        ASSERT_EQ (sample, 0.5f);
    // Makes sure that the model did process its own channel, so the untouched second one means
    // something.
    EXPECT_NE (b.data[0][255], 0.5f);
}
} // namespace
