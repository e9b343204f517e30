/*
 * Streams audio as 32-bit float WAV behind a header of fixed size. The constructor writes that
 * header for zero frames to hold its place, each write appends interleaved samples and adds to the
 * frame count, and finish, called after the last write, puts the header with the real lengths over
 * the first one.
 */
#include "FloatWavWriter.h"

#include <cstring>

namespace render
{
namespace
{
constexpr juce::uint16 kFormatIeeeFloat = 3;
constexpr juce::uint32 kBytesPerSample = 4;

// Chunk sizes of the fixed header: the 28-byte RF64 size table (kept as a
// JUNK chunk in a plain RIFF file), an 18-byte format, a 4-byte fact.
constexpr juce::uint32 kSizeTableBytes = 28, kFormatBytes = 18, kFactBytes = 4;
// Comes to 12 + 36 + 26 + 12 + 8 = 94 bytes, the offset of the first sample. It must agree with
// what makeHeader emits, because the size fields are computed from it.
constexpr juce::uint64 kHeaderBytes = 12 + (8 + kSizeTableBytes) + (8 + kFormatBytes) + (8 + kFactBytes) + 8;

struct HeaderBytes
{
    std::vector<char> bytes;

    void tag (const char* fourCharacters) { bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4); }

    // Lowest byte first, as RIFF wants on any host: 0x1234 in 2 bytes becomes 34 12.
    void number (juce::uint64 value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
    }
};
} // namespace

FloatWavWriter::FloatWavWriter (OutputFile& output, double rate, int channels)
    : file (output), sampleRate ((juce::uint32) juce::roundToInt (rate)), numChannels (channels)
{
    const auto header = makeHeader();
    file.write (header.data(), header.size());
}

bool FloatWavWriter::write (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    interleaved.resize ((size_t) (numSamples * numChannels));

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* samples = block.getReadPointer (c, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            // Frame 3 of the right channel in stereo lands at 3 * 2 + 1 = 7. Going through an
            // integer lets a big-endian host swap the bytes without ever loading a swapped pattern
            // as a float.
            std::memcpy (&interleaved[(size_t) (i * numChannels + c)], &bits, sizeof (bits));
        }
    }

    framesWritten += numSamples;
    return file.write (interleaved.data(), interleaved.size() * sizeof (float));
}

bool FloatWavWriter::finish()
{
    const auto header = makeHeader();
    // The new header is exactly as long as the first, so it overwrites no audio.
    return file.writeAt (0, header.data(), header.size());
}

std::vector<char> FloatWavWriter::makeHeader() const
{
    const auto frameBytes = kBytesPerSample * (juce::uint32) numChannels;
    const auto dataBytes = (juce::uint64) framesWritten * frameBytes;
    const auto riffBytes = kHeaderBytes - 8 + dataBytes;
    // The RIFF size leaves out its own tag and size field, hence the 8 taken off. Stereo has
    // 8-byte frames, so 536870901 frames give 4294967294 and still fit in 32 bits; one frame more
    // needs RF64.
    const auto isRf64 = riffBytes > 0xffffffffULL;
    constexpr juce::uint64 unknown = 0xffffffff; // the 32-bit fields of RF64, whose sizes are in the table

    HeaderBytes h;
    h.tag (isRf64 ? "RF64" : "RIFF");
    h.number (isRf64 ? unknown : riffBytes, 4);
    h.tag ("WAVE");

    h.tag (isRf64 ? "ds64" : "JUNK");
    h.number (kSizeTableBytes, 4);
    h.number (isRf64 ? riffBytes : 0, 8);
    h.number (isRf64 ? dataBytes : 0, 8);
    h.number (isRf64 ? (juce::uint64) framesWritten : 0, 8);
    h.number (0, 4); // no further table entries

    h.tag ("fmt ");
    h.number (kFormatBytes, 4);
    h.number (kFormatIeeeFloat, 2);
    h.number ((juce::uint64) numChannels, 2);
    h.number (sampleRate, 4);
    h.number ((juce::uint64) sampleRate * frameBytes, 4);
    h.number (frameBytes, 2);
    h.number (8 * kBytesPerSample, 2);
    h.number (0, 2); // no format extension

    h.tag ("fact");
    h.number (kFactBytes, 4);
    h.number (isRf64 ? unknown : (juce::uint64) framesWritten, 4);

    h.tag ("data");
    h.number (isRf64 ? unknown : dataBytes, 4);

    jassert (h.bytes.size() == kHeaderBytes);
    return h.bytes;
}
} // namespace render
