#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <tuple>

// The signal path's output, pinned to the bit: speed work on the hot loops must
// leave every sample exactly as it was. The checksums were recorded from the
// plain per-section, per-channel code on x86-64 Linux (glibc's libm); another
// maths library may round sin, pow or tan differently and needs its own record.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kSeconds = 2;

// FNV-1a over the raw bits of every sample, channel after channel.
std::uint64_t checksum (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = buffer.getSample (c, i);
            std::uint32_t bits;
            std::memcpy (&bits, &sample, sizeof (bits));

            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }

    return hash;
}

// A loud chord with a swept tone and seeded noise on top, different per channel,
// so that saturation, response, crosstalk and wear all have work to do.
juce::AudioBuffer<float> goldenInput (int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) kRate * kSeconds);
    juce::Random random (20240611);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = i / kRate;
            const auto sweep = 40.0 * t + 900.0 * t * t;
            const auto value = 0.5 * std::sin (twoPi * (55.0 + 10.0 * c) * t)
                             + 0.3 * std::sin (twoPi * 1234.0 * t + c)
                             + 0.25 * std::sin (twoPi * sweep)
                             + 0.05 * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (c, i, (float) value);
        }

    return buffer;
}

// One parameter change at a fixed block: speed and flux (response rebuilds and
// knee glide), wear, crosstalk, drive, gains, noise and the hiss switch.
struct Change
{
    int block;
    const char* id;
    float value;
};

constexpr Change kChanges[] {
    { 0, vk::param::kWear, 35.0f },
    { 9, vk::param::kSpeed, 0.0f },
    { 17, vk::param::kFlux, 2.0f },
    { 23, vk::param::kInputGain, 9.0f },
    { 31, vk::param::kCrosstalk, 100.0f },
    { 40, vk::param::kWear, 100.0f },
    { 47, vk::param::kSpeed, 3.0f },
    { 52, vk::param::kDrive, 2.0f },
    { 60, vk::param::kFlux, 0.0f },
    { 66, vk::param::kOutputGain, -7.5f },
    { 75, vk::param::kHiss, 0.0f },
    { 83, vk::param::kSpeed, 1.0f },
    { 91, vk::param::kNoiseTrim, 12.0f },
    { 92, vk::param::kHiss, 1.0f },
    { 104, vk::param::kCrosstalk, 0.0f },
    { 118, vk::param::kWear, 0.0f },
    { 126, vk::param::kFormat, 3.0f },
    { 133, vk::param::kInputGain, -12.0f },
    { 141, vk::param::kSpeed, 2.0f },
    { 150, vk::param::kDrive, 0.0f },
    { 162, vk::param::kFlux, 1.0f },
    { 175, vk::param::kCrosstalk, 55.0f },
};

// Block lengths that do not line up with the 32- and 128-sample chunks.
constexpr int kBlockSizes[] { 512, 300, 77, 512, 1, 129 };

struct GoldenCase
{
    const char* name;
    int numChannels;
    int osIndex;
    std::uint64_t expected;
};

juce::AudioBuffer<float> renderGolden (const GoldenCase& golden)
{
    FerrotoneProcessor processor;
    test::setLayout (processor, golden.numChannels);

    const auto rendering = golden.osIndex > 4;
    processor.setNonRealtime (rendering);
    test::setRaw (processor, rendering ? vk::param::kOsRender : vk::param::kOsLive, (float) golden.osIndex);
    processor.prepareToPlay (kRate, 512);

    auto output = goldenInput (golden.numChannels);
    juce::MidiBuffer midi;
    int start = 0;

    for (int block = 0; start < output.getNumSamples(); ++block)
    {
        for (const auto& change : kChanges)
            if (change.block == block)
                test::setRaw (processor, change.id, change.value);

        const auto n = std::min (kBlockSizes[(size_t) block % std::size (kBlockSizes)], output.getNumSamples() - start);
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), golden.numChannels, start, n);
        processor.processBlock (piece, midi);
        EXPECT_EQ (processor.getOsIndex(), golden.osIndex) << golden.name << " block " << block;
        start += n;
    }

    return output;
}

constexpr GoldenCase kGoldenCases[] {
    { "stereo, no oversampling", 2, 0, 0xcb1a0b9eeff5892dull },
    { "stereo, 4x", 2, 2, 0xc2a2a52e011ccd41ull },
    { "stereo, 128x", 2, 7, 0xd978de9f7d3b3a0eull },
    { "mono, 4x", 1, 2, 0x86ef41931b116d1eull },
};
} // namespace

TEST (GoldenOutput, ChecksumSeesEverySampleBit)
{
    auto buffer = goldenInput (2);
    const auto original = checksum (buffer);

    for (const auto& [channel, index, bit] : { std::tuple { 0, 0, 0 }, { 1, 4000, 31 }, { 1, 95999, 17 } })
    {
        auto changed = buffer;
        auto sample = changed.getSample (channel, index);
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        bits ^= 1u << bit;
        std::memcpy (&sample, &bits, sizeof (bits));
        changed.setSample (channel, index, sample);

        EXPECT_NE (checksum (changed), original) << "channel " << channel << " sample " << index << " bit " << bit;
    }
}

TEST (GoldenOutput, EverySampleAsRecorded)
{
    for (const auto& golden : kGoldenCases)
    {
        const auto output = renderGolden (golden);
        EXPECT_EQ (checksum (output), golden.expected)
            << golden.name << ": got 0x" << std::hex << checksum (output);
    }
}
