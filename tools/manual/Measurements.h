#pragma once

#include <vector>

// What the manual's figures show, measured on the plug-in's processor as a
// host runs it (48 kHz, real time, the default oversampling).
namespace vk::manual
{
struct Point
{
    double x, y;
};

struct Curve
{
    const char* label;
    std::vector<Point> points;
};

inline constexpr double kSampleRate = 48000.0;

// Gain in dB against frequency at -30 dBFS, one curve per tape speed.
std::vector<Curve> responseBySpeed();

// Hiss level in dBFS per third of an octave with silence in, one curve per
// tape width.
std::vector<Curve> hissByWidth();

// Output level against input level of a 1 kHz tone in dBFS, one curve per
// reference flux.
std::vector<Curve> saturationByFlux();
} // namespace vk::manual
