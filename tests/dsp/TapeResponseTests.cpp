/*
 * Checks the tape response filter mostly by its output: an impulse runs through a settled cascade,
 * and a Fourier sum of the result gives the gain at chosen frequencies. Other tests inspect
 * section coefficients or replay them in a plain loop that must match the output bit for bit. The
 * setup calls prepare, setTarget and snapToTargets in that order, so the coefficients have reached
 * their targets before process runs.
 */
#include "dsp/TapeResponse.h"
#include "dsp/TapeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// One second is long enough for the slowest section (the lowest bump peak,
// decay time constant under 40 ms) to ring out far below float resolution.
std::vector<float> impulseResponse (vk::TapeResponse& response, double rate)
{
    std::vector<float> samples ((size_t) rate, 0.0f);
    samples[0] = 1.0f;
    float* channels[] { samples.data() };
    response.process (juce::dsp::AudioBlock<float> (channels, 1, samples.size()));
    return samples;
}

// Evaluates the Fourier sum at a single frequency, which need not fall on a transform bin. The
// input was a unit impulse, so the magnitude of the sum is the gain itself and needs no
// normalisation.
double magnitudeDb (const std::vector<float>& impulse, double frequency, double rate)
{
    std::complex<double> sum;
    const auto omega = 2.0 * kPi * frequency / rate;

    for (size_t n = 0; n < impulse.size(); ++n)
        sum += (double) impulse[n] * std::polar (1.0, -omega * (double) n);

    return 20.0 * std::log10 (std::abs (sum));
}

// Frequencies go in as base-2 logarithms and levels in dB. Snapping skips any glide towards the
// targets, which would change the filter while the impulse rings.
void settleAtSpeed (vk::TapeResponse& response, double rate, int speed, float wanderDb)
{
    response.prepare (rate, 1);
    response.setTarget (std::log2 (vk::tape::kBumpHz[speed]), vk::tape::kBumpDb[speed],
                        std::log2 (vk::tape::kCornerHz[speed]), wanderDb);
    response.snapToTargets();
}

// Each call builds a new filter, so no ringing carries over from another measurement.
std::vector<float> settledImpulse (double rate, int speed, float wanderDb = 0.0f)
{
    vk::TapeResponse response;
    settleAtSpeed (response, rate, speed, wanderDb);
    return impulseResponse (response, rate);
}

struct CascadeRow
{
    double rate;
    int speed;
    double at20Hz, atBump, at1kHz, at10kHz, at20kHz;
};

// Expected gains in dB. The rates need separate rows: at speed 0 the loss at 20 kHz is 21.33 dB
// for both, but at 10 kHz it is 0.90 dB at 48 kHz and 4.18 dB at 96 kHz.
const CascadeRow kCascadeTable[] {
    { 48000.0, 0, -2.06, 1.38, -0.01, -0.90, -21.33 },
    { 48000.0, 1, -3.43, 1.97, 0.00, -0.35, -8.33 },
    { 48000.0, 2, -3.75, 1.45, 0.00, -0.15, -3.62 },
    { 48000.0, 3, -3.83, 0.91, 0.00, -0.08, -1.80 },
    { 96000.0, 0, -2.06, 1.38, -0.04, -4.18, -21.33 },
    { 96000.0, 1, -3.43, 1.97, -0.01, -1.63, -8.33 },
    { 96000.0, 2, -3.75, 1.45, -0.01, -0.71, -3.62 },
    { 96000.0, 3, -3.83, 0.91, 0.00, -0.41, -2.08 },
};

class CascadeTable : public ::testing::TestWithParam<CascadeRow> {};

TEST_P (CascadeTable, MeasuredMagnitudeMatchesTable)
{
    const auto row = GetParam();
    const auto impulse = settledImpulse (row.rate, row.speed);

    const struct { double frequency, expectedDb; } points[] {
        { 20.0, row.at20Hz },
        { (double) vk::tape::kBumpHz[row.speed], row.atBump },
        { 1000.0, row.at1kHz },
        { 10000.0, row.at10kHz },
        { 20000.0, row.at20kHz },
    };

    for (const auto& point : points)
        EXPECT_NEAR (magnitudeDb (impulse, point.frequency, row.rate), point.expectedDb, 0.01)
            << "rate " << row.rate << ", speed index " << row.speed << ", " << point.frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P (RatesAndSpeeds, CascadeTable, ::testing::ValuesIn (kCascadeTable),
                          [] (const auto& test)
                          {
                              // Test names may hold only letters, digits and underscores. The cast
                              // to int matters because to_string on the double would give
                              // 48000.000000, with a dot.
                              return std::to_string ((int) test.param.rate) + "Hz_speed"
                                   + std::to_string (test.param.speed);
                          });

TEST (TapeResponse, WanderShelfAloneAt96kHz)
{
    constexpr double rate = 96000.0;
    // Gains of cascaded sections add in dB, so subtracting the flat response leaves the shelf
    // alone. It reaches half of its 1.1 dB at 4 kHz and nearly all of it at 15 kHz.
    const auto flat = settledImpulse (rate, 2, 0.0f);
    const auto lifted = settledImpulse (rate, 2, 1.1f);

    const struct { double frequency, expectedDb; } points[] { { 1000.0, 0.05 }, { 4000.0, 0.55 }, { 15000.0, 1.06 } };

    for (const auto& point : points)
        EXPECT_NEAR (magnitudeDb (lifted, point.frequency, rate) - magnitudeDb (flat, point.frequency, rate),
                     point.expectedDb, 0.01)
            << point.frequency << " Hz";
}

TEST (TapeResponse, LowFrequenciesFallAwayAt10Hz)
{
    for (const auto rate : { 48000.0, 96000.0 })
        for (int speed = 0; speed < vk::tape::kNumSpeeds; ++speed)
        {
            // One window 0.3 dB wide has to fit every speed at both rates.
            const auto db = magnitudeDb (settledImpulse (rate, speed), 10.0, rate);
            EXPECT_GE (db, -12.85) << "rate " << rate << ", speed index " << speed;
            EXPECT_LE (db, -12.55) << "rate " << rate << ", speed index " << speed;
        }
}

// With b0 at 1 and the rest at 0, a section starting from zero state returns its input. The
// comparison is exact on purpose: a nearly flat section does not count.
bool isIdentity (const vk::TapeResponse::Section& s)
{
    return juce::exactlyEqual (s.b0, 1.0) && juce::exactlyEqual (s.b1, 0.0) && juce::exactlyEqual (s.b2, 0.0)
        && juce::exactlyEqual (s.a1, 0.0) && juce::exactlyEqual (s.a2, 0.0);
}

TEST (TapeResponse, BumpSectionBelowATenThousandthDbBecomesIdentity)
{
    // Section gains are 0.443, 0.701 and 0.488 times the height: at 2e-4 dB
    // only the middle peak reaches 1e-4 dB.
    const struct { float heightDb; bool expected[3]; } cases[] {
        { 1.0e-4f, { true, true, true } },
        { 2.0e-4f, { true, false, true } },
        { 1.4f, { false, false, false } },
    };

    for (const auto& c : cases)
    {
        vk::TapeResponse response;
        response.prepare (48000.0, 2);
        response.setTarget (std::log2 (55.0f), c.heightDb, std::log2 (18200.0f), 0.0f);
        response.snapToTargets();

        // The three bump peaks are sections 2 to 4 of the cascade. At 2e-4 dB the last one gets
        // 0.488 * 2e-4 = 0.976e-4 dB, just short of the threshold, while the middle one gets
        // 1.402e-4 dB.
        for (int k = 0; k < 3; ++k)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (isIdentity (response.getSection (channel, 2 + k)), c.expected[k])
                    << "height " << c.heightDb << " dB, section " << 2 + k << ", channel " << channel;
    }
}

TEST (TapeResponse, PrepareRestartsFromRest)
{
    vk::TapeResponse response;
    settleAtSpeed (response, 48000.0, 1, 0.0f);

    std::vector<float> noise (4096);
    juce::Random random (7);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    float* channels[] { noise.data() };
    response.process (juce::dsp::AudioBlock<float> (channels, 1, noise.size()));

    // The noise has left the section states non-zero. Any remainder would add to the impulse
    // response, so exact equality with a new filter shows that prepare cleared them.
    settleAtSpeed (response, 48000.0, 1, 0.0f);
    EXPECT_EQ (impulseResponse (response, 48000.0), settledImpulse (48000.0, 1));
}
} // namespace

// The stereo and mono paths run the sections interleaved across lanes and
// samples; every channel must still come out exactly as the ten sections
// run one after another, each over the whole signal, rounding to float
// between them. Blocks as short as one sample and as long as several chunks.
TEST (TapeResponse, InterleavedPathsEqualTheSectionsRunOneAtATimeToTheBit)
{
    constexpr double rate = 192000.0;
    const int blockSizes[] { 1, 2, 5, 8, 9, 10, 17, 128, 129, 300, 1000 };
    int total = 0;
    for (auto n : blockSizes)
        total += n;

    for (const auto numChannels : { 1, 2 })
    {
        vk::TapeResponse response;
        response.prepare (rate, numChannels);
        response.setTarget (std::log2 (vk::tape::kBumpHz[1]), vk::tape::kBumpDb[1], std::log2 (vk::tape::kCornerHz[1]), 1.5f);
        response.snapToTargets();

        std::vector<std::vector<float>> signal ((size_t) numChannels, std::vector<float> ((size_t) total));
        juce::Random random (numChannels);
        for (auto& channel : signal)
            for (auto& x : channel)
                x = random.nextFloat() * 2.0f - 1.0f;

        auto expected = signal;
        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < vk::kCascadeSections; ++k)
            {
                // The reference borrows the settled coefficients but keeps its own state, starting
                // from zero like the freshly prepared filter.
                const auto& s = response.getSection (c, k);
                double z1 = 0.0, z2 = 0.0;

                for (auto& value : expected[(size_t) c])
                {
                    const auto x = (double) value;
                    const auto y = s.b0 * x + z1;
                    // z1 goes first because it needs the previous z2. Both updates use y in double
                    // precision; only the value passed to the next section is rounded, and feeding
                    // the rounded one back would change the last bits.
                    z1 = s.b1 * x - s.a1 * y + z2;
                    z2 = s.b2 * x - s.a2 * y;
                    value = (float) y;
                }
            }

        int start = 0;
        for (auto n : blockSizes)
        {
            // Blocks are consecutive slices of one signal, so the filter state has to survive each
            // boundary; the 9-sample block starts at 1 + 2 + 5 + 8 = 16. In mono the second
            // pointer stays null.
            float* channels[2] {};
            for (int c = 0; c < numChannels; ++c)
                channels[c] = signal[(size_t) c].data() + start;
            response.process (juce::dsp::AudioBlock<float> (channels, (size_t) numChannels, (size_t) n));
            start += n;
        }

        // Bits are compared, so even a zero of the wrong sign fails, and the first mismatch ends
        // the test instead of flooding the log.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (std::memcmp (&signal[(size_t) c][(size_t) i], &expected[(size_t) c][(size_t) i], sizeof (float)), 0)
                    << numChannels << " channel(s), channel " << c << ", sample " << i;
    }
}
