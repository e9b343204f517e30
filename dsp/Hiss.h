#pragma once

#include <cmath>
#include <cstdint>

// The tape hiss source: one xorshift generator per channel, four of its
// outputs summed into a roughly Gaussian white-noise value.
namespace vk::hiss
{
inline constexpr std::uint32_t kSeeds[2] { 0x9e3779b9u, 0x85ebca6bu };

inline std::uint32_t nextNoise (std::uint32_t& state) noexcept
{
    auto x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// Sum of four uniform values on [-1, 1].
inline float noiseValue (std::uint32_t& state) noexcept
{
    double v = 0.0;

    for (int k = 0; k < 4; ++k)
        v += (double) nextNoise (state) * 2.0 / 4294967295.0 - 1.0;

    return (float) v;
}

// Four summed uniform values have an RMS of 2/sqrt(3); this gain makes the
// hiss RMS equal to the floor.
inline float gainForFloor (float floorDb) noexcept
{
    return (float) (std::pow (10.0, (double) floorDb / 20.0) * 0.8660254037844386);
}
} // namespace vk::hiss
