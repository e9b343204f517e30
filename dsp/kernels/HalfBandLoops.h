#pragma once

// The half-band stages as one algorithm over a set of lane operations, so
// that every instruction set runs the same code at its own width. Each level's
// source file includes this with its own Lanes type (declared in an unnamed
// namespace there), which gives every instantiation internal linkage: code
// built with one file's instruction-set flags is never shared with another.
//
// Lanes provides: a vector type V, `width`, load/store (unaligned),
// broadcast, zero, add, mul, storeInterleaved (out[2i] = even[i],
// out[2i + 1] = odd[i]) and loadDeinterleaved (the reverse).
//
// Each lane computes one output exactly as a one-sample-at-a-time half-band
// FIR does: out = 0, then out += (older + newer) × tap for every pair from the
// outermost inwards, in single precision, one rounding per operation.

#include "dsp/kernels/Kernels.h"

#include <cstddef>

namespace vk::kernels
{
namespace
{
// One sample per lane: the tails of every level, and the whole scalar level.
// In an unnamed namespace for the reason above.
struct ScalarLanes
{
    using V = float;
    static constexpr int width = 1;

    static V load (const float* p) noexcept          { return *p; }
    static void store (float* p, V v) noexcept       { *p = v; }
    static V broadcast (float x) noexcept            { return x; }
    static V zero() noexcept                         { return 0.0f; }
    static V add (V a, V b) noexcept                 { return a + b; }
    static V mul (V a, V b) noexcept                 { return a * b; }

    static void storeInterleaved (float* out, V even, V odd) noexcept
    {
        out[0] = even;
        out[1] = odd;
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        even = in[0];
        odd = in[1];
    }
};

inline int historyLength (const HalfBandTaps& taps) noexcept { return 2 * taps.numPairs - 1; }
} // namespace

template <typename Lanes, int numVectors>
struct HalfBandGroup
{
    using V = typename Lanes::V;
    using Sums = V[(std::size_t) numVectors];
    static constexpr int length = numVectors * Lanes::width;

    // The pair sums of `length` consecutive outputs whose oldest inputs start
    // at `oldest` and newest inputs at `newest`.
    static void convolve (const float* oldest, const float* newest, const HalfBandTaps& taps, Sums& sums) noexcept
    {
        for (auto& sum : sums)
            sum = Lanes::zero();

        for (int j = 0; j < taps.numPairs; ++j)
        {
            const auto tap = Lanes::broadcast (taps.pairs[j]);

            for (int v = 0; v < numVectors; ++v)
            {
                const auto pair = Lanes::add (Lanes::load (oldest + j + v * Lanes::width),
                                              Lanes::load (newest - j + v * Lanes::width));
                sums[v] = Lanes::add (sums[v], Lanes::mul (pair, tap));
            }
        }
    }

    static void up (const float* line, const HalfBandTaps& taps, float* output) noexcept
    {
        Sums sums;
        convolve (line, line + historyLength (taps), taps, sums);
        const auto centre = Lanes::broadcast (taps.centre);

        for (int v = 0; v < numVectors; ++v)
        {
            const auto odd = Lanes::mul (Lanes::load (line + taps.numPairs + v * Lanes::width), centre);
            Lanes::storeInterleaved (output + 2 * v * Lanes::width, sums[v], odd);
        }
    }

    static void down (const float* evenLine, const float* oddLine, const HalfBandTaps& taps, float* output) noexcept
    {
        Sums sums;
        convolve (evenLine, evenLine + historyLength (taps), taps, sums);
        const auto centre = Lanes::broadcast (taps.centre);

        for (int v = 0; v < numVectors; ++v)
            Lanes::store (output + v * Lanes::width,
                          Lanes::add (sums[v], Lanes::mul (Lanes::load (oddLine + v * Lanes::width), centre)));
    }
};

// Runs `step (i, group)` over [0, n): groups of several vectors while they
// fit (independent sums keep the adder busy), then single vectors, then
// single samples.
template <typename Lanes, int wide, typename Step>
inline void forEachGroup (int n, Step&& step) noexcept
{
    int i = 0;

    for (; i + HalfBandGroup<Lanes, wide>::length <= n; i += HalfBandGroup<Lanes, wide>::length)
        step (i, HalfBandGroup<Lanes, wide> {});

    for (; i + Lanes::width <= n; i += Lanes::width)
        step (i, HalfBandGroup<Lanes, 1> {});

    for (; i < n; ++i)
        step (i, HalfBandGroup<ScalarLanes, 1> {});
}

// Moves the last `history` of the line's history + n values to its front,
// in place of a library call that costs more than the copy at these lengths.
template <typename Lanes>
inline void keepHistory (float* line, int history, int n) noexcept
{
    int i = 0;

    for (; i + Lanes::width <= history; i += Lanes::width)
        Lanes::store (line + i, Lanes::load (line + n + i));

    for (; i < history; ++i)
        line[i] = line[n + i];
}

template <typename Lanes, int wide>
void halfBandUp (float* line, const float* input, int numInputs, const HalfBandTaps& taps, float* output) noexcept
{
    auto* fresh = line + historyLength (taps);
    const auto two = Lanes::broadcast (2.0f);
    int i = 0;

    for (; i + Lanes::width <= numInputs; i += Lanes::width)
        Lanes::store (fresh + i, Lanes::mul (Lanes::load (input + i), two));

    for (; i < numInputs; ++i)
        fresh[i] = 2.0f * input[i];

    forEachGroup<Lanes, wide> (numInputs, [&] (int at, auto group)
    {
        group.up (line + at, taps, output + 2 * at);
    });

    keepHistory<Lanes> (line, historyLength (taps), numInputs);
}

template <typename Lanes, int wide>
void halfBandDown (float* evenLine, float* oddLine, const float* input, int numOutputs,
                   const HalfBandTaps& taps, float* output) noexcept
{
    auto* even = evenLine + historyLength (taps);
    auto* odd = oddLine + taps.numPairs;
    int i = 0;

    for (; i + Lanes::width <= numOutputs; i += Lanes::width)
    {
        typename Lanes::V e, o;
        Lanes::loadDeinterleaved (input + 2 * i, e, o);
        Lanes::store (even + i, e);
        Lanes::store (odd + i, o);
    }

    for (; i < numOutputs; ++i)
    {
        even[i] = input[2 * i];
        odd[i] = input[2 * i + 1];
    }

    forEachGroup<Lanes, wide> (numOutputs, [&] (int at, auto group)
    {
        group.down (evenLine + at, oddLine + at, taps, output + at);
    });

    keepHistory<Lanes> (evenLine, historyLength (taps), numOutputs);
    keepHistory<Lanes> (oddLine, taps.numPairs, numOutputs);
}
} // namespace vk::kernels
