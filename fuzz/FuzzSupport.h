#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The two entry points libFuzzer calls; each target defines them.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fuzz
{
// Starts the framework once for the whole run; a JUCE assertion counts as a
// finding.
void initialiseFramework();

// Stops the run with a message, so that libFuzzer keeps the input.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "ferrotone fuzz: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

// Reads the fuzzer's bytes in order; past the end everything reads as 0.
class ByteReader
{
public:
    ByteReader (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}

    bool atEnd() const noexcept { return position >= size; }

    std::uint8_t byte() noexcept { return position < size ? data[position++] : 0; }

    std::uint16_t word() noexcept { return (std::uint16_t) (byte() | (byte() << 8)); }

    float rawFloat() noexcept
    {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= (std::uint32_t) byte() << (8 * k);

        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // A value in [0, 1].
    float unit() noexcept { return (float) word() / 65535.0f; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// Every parameter's raw value is finite and inside its range, as a restore
// or a host write must leave it.
bool parametersAreInRange (juce::AudioProcessor& processor);
} // namespace fuzz
