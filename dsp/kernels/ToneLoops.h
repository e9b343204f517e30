#pragma once

// The tape model's loops (the response cascade as a systolic line, the
// saturation curve) as one algorithm over a set of double-precision lane
// operations, included by each level's source file with its own Lanes type
// (see HalfBandLoops.h for why that type lives in an unnamed namespace); and
// the crossfeed one sample at a time, which the tape model also runs itself
// while its gain ramps.
//
// Lanes provides: a double vector D and a float vector F of the same `width`,
// a mask M; load/store/broadcast/zero/add/sub/mul/div/sqrt on D, lessThan,
// notLessThan, bothOf and select (M, ifTrue, ifFalse); toDouble (F) and toFloat (D); loadFloats
// and storeFloats of `width` floats; zeroFloats; and for the cascade
// freshInput<C> (the C channels' sample i in lanes 0..C-1) and
// shiftRows<C> (prev, fresh): prev moved up by C lanes with fresh's lanes
// 0..C-1 below.

#include "dsp/kernels/Kernels.h"

#include <cstddef>
#include <type_traits>

namespace vk::kernels
{
namespace
{
// One sample per lane: the tails of every level, and the whole scalar level.
struct ScalarToneLanes
{
    using D = double;
    using F = float;
    using M = bool;
    static constexpr int width = 1;

    static D load (const double* p) noexcept          { return *p; }
    static void store (double* p, D v) noexcept       { *p = v; }
    static D broadcast (double x) noexcept            { return x; }
    static D zero() noexcept                          { return 0.0; }
    static D add (D a, D b) noexcept                  { return a + b; }
    static D sub (D a, D b) noexcept                  { return a - b; }
    static D mul (D a, D b) noexcept                  { return a * b; }
    static D div (D a, D b) noexcept                  { return a / b; }
    static D sqrt (D a) noexcept                      { return __builtin_sqrt (a); }
    static M lessThan (D a, D b) noexcept             { return a < b; }
    static M notLessThan (D a, D b) noexcept          { return a >= b; }
    static M bothOf (M a, M b) noexcept               { return a && b; }
    static D select (M m, D a, D b) noexcept          { return m ? a : b; }
    static D toDouble (F x) noexcept                  { return (double) x; }
    static F toFloat (D x) noexcept                   { return (float) x; }
    static F loadFloats (const float* p) noexcept     { return *p; }
    static void storeFloats (float* p, F v) noexcept  { *p = v; }
    static F zeroFloats() noexcept                    { return 0.0f; }

    template <int C> static F freshInput (float* const* channels, int i) noexcept { return channels[0][i]; }
    template <int C> static F shiftRows (F, F fresh) noexcept                      { return fresh; }
};
} // namespace

// The cascade of one or two channels. The lanes hold R = width / C rows of C
// channels; vector v, row r works on section r × V + v (V vectors in all),
// so that the sections form a systolic line: at pass i, section s works on
// sample i − skew × s, taking what section s − 1 put out skew passes before,
// and only each section's own feedback links one pass to the next. Lanes past
// the tenth section carry zero coefficients and their results are never
// read. At the two ends of the run some sections have no sample and keep
// their states. Every lane does a section's operations in order and rounds
// to float between sections, so the bits are those of the sections run one
// after another over the run.
template <typename Lanes, int C>
struct Cascade
{
    using D = typename Lanes::D;
    using F = typename Lanes::F;
    static constexpr int width = Lanes::width;
    static constexpr int rows = width / C;
    static constexpr int vectors = (kCascadeSections + rows - 1) / rows;
    static constexpr auto vectorSlots = (std::size_t) vectors;   // the arrays' bound
    static constexpr int outputSection = kCascadeSections - 1;
    // Passes between a section and the next: two give each value time to
    // cross the float rounding into the next section while both sections
    // run their own feedback, instead of leaving that to the processor's
    // reordering window.
    static constexpr int skew = 2;
    static constexpr int lineDelay = skew * outputSection;
    static constexpr int outputVector = outputSection % vectors;
    static constexpr int outputRow = outputSection / vectors;
    static_assert (rows >= 1 && width % C == 0);

    struct alignas (64) LaneValues { double at[(std::size_t) width]; };

    struct Line
    {
        D b0[vectorSlots], b1[vectorSlots], b2[vectorSlots], a1[vectorSlots], a2[vectorSlots],
          z1[vectorSlots], z2[vectorSlots];
        D section[vectorSlots];
    };

    static int sectionOf (int v, int lane) noexcept { return (lane / C) * vectors + v; }

    static void load (BiquadSection (*sections)[kCascadeSections], Line& line) noexcept
    {
        for (int v = 0; v < vectors; ++v)
        {
            LaneValues b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {}, index {};

            for (int lane = 0; lane < width; ++lane)
            {
                const auto s = sectionOf (v, lane);
                index.at[lane] = (double) (skew * s);

                if (s < kCascadeSections)
                {
                    const auto& section = sections[lane % C][s];
                    b0.at[lane] = section.b0;
                    b1.at[lane] = section.b1;
                    b2.at[lane] = section.b2;
                    a1.at[lane] = section.a1;
                    a2.at[lane] = section.a2;
                    s1.at[lane] = section.s1;
                    s2.at[lane] = section.s2;
                }
            }

            line.b0[v] = Lanes::load (b0.at);
            line.b1[v] = Lanes::load (b1.at);
            line.b2[v] = Lanes::load (b2.at);
            line.a1[v] = Lanes::load (a1.at);
            line.a2[v] = Lanes::load (a2.at);
            line.z1[v] = Lanes::load (s1.at);
            line.z2[v] = Lanes::load (s2.at);
            line.section[v] = Lanes::load (index.at);
        }
    }

    static void save (const Line& line, BiquadSection (*sections)[kCascadeSections]) noexcept
    {
        for (int v = 0; v < vectors; ++v)
        {
            LaneValues s1, s2;
            Lanes::store (s1.at, line.z1[v]);
            Lanes::store (s2.at, line.z2[v]);

            for (int lane = 0; lane < width; ++lane)
                if (const auto s = sectionOf (v, lane); s < kCascadeSections)
                {
                    sections[lane % C][s].s1 = s1.at[lane];
                    sections[lane % C][s].s2 = s2.at[lane];
                }
        }
    }

    template <bool everySectionBusy>
    static F step (Line& line, int v, F input, D pass, D passesEnd) noexcept
    {
        const auto x = Lanes::toDouble (input);
        const auto y = Lanes::add (Lanes::mul (line.b0[v], x), line.z1[v]);
        const auto z1 = Lanes::add (Lanes::sub (Lanes::mul (line.b1[v], x), Lanes::mul (line.a1[v], y)), line.z2[v]);
        const auto z2 = Lanes::sub (Lanes::mul (line.b2[v], x), Lanes::mul (line.a2[v], y));

        if constexpr (everySectionBusy)
        {
            line.z1[v] = z1;
            line.z2[v] = z2;
        }
        else
        {
            // Section s has a sample at passes skew × s .. numSamples + skew × s − 1.
            const auto busy = Lanes::bothOf (Lanes::notLessThan (pass, line.section[v]),
                                             Lanes::lessThan (pass, Lanes::add (passesEnd, line.section[v])));
            line.z1[v] = Lanes::select (busy, z1, line.z1[v]);
            line.z2[v] = Lanes::select (busy, z2, line.z2[v]);
        }

        return Lanes::toFloat (y);
    }

    template <bool everySectionBusy>
    // `previous` holds what the sections put out `skew` passes ago and gets
    // this pass's outputs.
    static void pass (Line& line, F (&previous)[vectorSlots], float* const* channels, int i, int numSamples) noexcept
    {
        const auto fresh = i < numSamples ? Lanes::template freshInput<C> (channels, i) : Lanes::zeroFloats();
        const auto first = Lanes::template shiftRows<C> (previous[vectors - 1], fresh);
        const auto passIndex = Lanes::broadcast ((double) i);
        const auto passesEnd = Lanes::broadcast ((double) numSamples);

        for (int v = vectors - 1; v > 0; --v)
            previous[v] = step<everySectionBusy> (line, v, previous[v - 1], passIndex, passesEnd);

        previous[0] = step<everySectionBusy> (line, 0, first, passIndex, passesEnd);

        if (i >= lineDelay)
        {
            alignas (64) float out[(std::size_t) width];
            Lanes::storeFloats (out, previous[outputVector]);

            for (int c = 0; c < C; ++c)
                channels[c][i - lineDelay] = out[outputRow * C + c];
        }

    }

    static void run (BiquadSection (*sections)[kCascadeSections], float* const* channels, int numSamples) noexcept
    {
        if (numSamples < 1)
            return;

        Line line;
        load (sections, line);
        static_assert (skew == 2);
        F even[vectorSlots], odd[vectorSlots];
        for (int v = 0; v < vectors; ++v)
            even[v] = odd[v] = Lanes::zeroFloats();

        // Passes go in pairs so that each of the two output sets stays in
        // registers.
        const auto runPasses = [&] (auto everySectionBusy, int& i, int end)
        {
            constexpr bool busy = decltype (everySectionBusy)::value;

            for (; i < end && (i & 1) != 0; ++i)
                pass<busy> (line, odd, channels, i, numSamples);

            for (; i + 1 < end; i += 2)
            {
                pass<busy> (line, even, channels, i, numSamples);
                pass<busy> (line, odd, channels, i + 1, numSamples);
            }

            for (; i < end; ++i)
                pass<busy> (line, (i & 1) != 0 ? odd : even, channels, i, numSamples);
        };

        const auto total = numSamples + lineDelay;
        int i = 0;
        runPasses (std::false_type {}, i, total < lineDelay ? total : lineDelay);
        runPasses (std::true_type {}, i, numSamples);
        runPasses (std::false_type {}, i, total);

        save (line, sections);
    }
};

// y = x / (1 + (s x)^2)^(3/8) with s the slope of x's sign (NaN takes the
// positive one), in double precision, the power built from three square
// roots: `width` samples at a time, then one at a time.
template <typename Lanes>
void saturate (float* samples, int numSamples, double slopePositive, double slopeNegative) noexcept
{
    const auto curve = [] (auto lanes, auto x, auto positive, auto negative, auto one)
    {
        using L = decltype (lanes);
        const auto slope = L::select (L::lessThan (x, L::zero()), negative, positive);
        const auto u = L::mul (slope, x);
        const auto r = L::sqrt (L::sqrt (L::sqrt (L::add (one, L::mul (u, u)))));
        return L::mul (x, L::div (one, L::mul (L::mul (r, r), r)));
    };

    int i = 0;
    {
        const auto positive = Lanes::broadcast (slopePositive), negative = Lanes::broadcast (slopeNegative);
        const auto one = Lanes::broadcast (1.0);

        for (; i + Lanes::width <= numSamples; i += Lanes::width)
            Lanes::storeFloats (samples + i, Lanes::toFloat (curve (Lanes {}, Lanes::toDouble (Lanes::loadFloats (samples + i)),
                                                                   positive, negative, one)));
    }

    for (; i < numSamples; ++i)
        samples[i] = ScalarToneLanes::toFloat (curve (ScalarToneLanes {}, ScalarToneLanes::toDouble (samples[i]),
                                                      slopePositive, slopeNegative, 1.0));
}

namespace
{
// Each channel gets the other times nextGain() added, sample by sample from
// `start` on, with fused multiply-adds (the builtin: a library inline built
// for one level could be the copy every level calls).
template <typename NextGain>
void crossfeedEach (float* left, float* right, int start, int numSamples, NextGain&& nextGain) noexcept
{
    for (int i = start; i < numSamples; ++i)
    {
        const auto gain = nextGain();
        const auto l = left[i], r = right[i];
        left[i] = __builtin_fmaf (gain, r, l);
        right[i] = __builtin_fmaf (gain, l, r);
    }
}
} // namespace
} // namespace vk::kernels

namespace vk::kernels
{
// The cascade kernel of a level whose vectors hold both channels.
template <typename Lanes>
void cascadeOneOrTwo (BiquadSection (*sections)[kCascadeSections], int numChannels, float* const* channels, int numSamples) noexcept
{
    if (numChannels >= 2)
        Cascade<Lanes, 2>::run (sections, channels, numSamples);
    else
        Cascade<Lanes, 1>::run (sections, channels, numSamples);
}
} // namespace vk::kernels
