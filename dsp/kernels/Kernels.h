#pragma once

// The kernel table and the choice of the level that runs. This header gives
// no function a body: the level files, built with other instruction sets,
// include it, and an inline function compiled there could be the one copy the
// linker keeps for every caller.

namespace vk
{
// The taps a half-band stage needs: every other tap of one half of the
// symmetric filter (taps 0, 2, 4, ... up to the centre), outermost first, and
// the centre tap. numPairs pairs span a history of 2 × numPairs − 1 inputs.
struct HalfBandTaps
{
    const float* pairs = nullptr;
    int numPairs = 0;
    float centre = 0.0f;
};

// One second-order section in transposed direct form II (recursive part
// normalised to a0 = 1) with its two states.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

inline constexpr int kCascadeSections = 10;

// The signal path's hot loops for one instruction set. Every level computes
// the same operations in the same order per sample, so every level gives the
// same bits; a faster level only does more samples at once.
struct Kernels
{
    // Up-samples numInputs samples by two. `line` holds the stage's history
    // (historyLength() doubled inputs, oldest first) and has room for
    // numInputs more, which the kernel fills; `output` gets 2 × numInputs.
    // On return the history is that of the last inputs.
    void (*halfBandUp) (float* line, const float* input, int numInputs,
                        const HalfBandTaps& taps, float* output) noexcept;

    // Down-samples 2 × numOutputs interleaved samples by two. `evenLine`
    // holds historyLength() even inputs and `oddLine` numPairs odd ones
    // (the centre tap's delay); both have room for numOutputs more, and
    // hold the newest history on return.
    void (*halfBandDown) (float* evenLine, float* oddLine, const float* input, int numOutputs,
                          const HalfBandTaps& taps, float* output) noexcept;

    // Runs numSamples samples of one or two channels through their cascades
    // (sections[c] for channel c), the signal rounded to float between
    // sections, the states carried in the sections.
    void (*cascade) (BiquadSection (*sections)[kCascadeSections], int numChannels,
                     float* const* channels, int numSamples) noexcept;

    // The saturation curve in place with the slope of each sample's sign.
    void (*saturate) (float* samples, int numSamples, double slopePositive, double slopeNegative) noexcept;

    // Each channel gets the other times gain added (fused multiply-adds).
    void (*crossfeed) (float* left, float* right, int numSamples, float gain) noexcept;

    // The meters' one-pole mean squares of left and right (fused multiply-adds).
    void (*integrateMeter) (double* meanSquares, double coefficient,
                            const float* left, const float* right, int numSamples) noexcept;
};

namespace cpu
{
// Instruction-set levels, each including the ones before it. avx2 means
// AVX2 with FMA; avx512 means AVX-512 F, BW, DQ and VL.
enum class Level { scalar, sse2, avx2, avx512 };

inline constexpr Level kAllLevels[] { Level::scalar, Level::sse2, Level::avx2, Level::avx512 };

const char* levelName (Level level) noexcept;

// The best level this build and this processor have.
Level supportedLevel() noexcept;

// The level FERROTONE_CPU=scalar|sse2|avx2|avx512 names, or the supported
// level when it is unset or names none of them.
Level requestedLevel() noexcept;

// The level in use: the requested one, held to the supported one.
Level activeLevel() noexcept;

// The kernels of a level; a level above the supported one gives the
// supported level's kernels.
const Kernels& kernelsFor (Level level) noexcept;

// The active level's kernels.
const Kernels& kernels() noexcept;
} // namespace cpu
} // namespace vk
