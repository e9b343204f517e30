#pragma once

// Numbers of the tape choices, indexed by the choice index of "speed",
// "format", "flux" and "drive". A page test reads this header as text, each
// table as a float array sized by its count and each count as an int with its
// value (ui/test/unit/tables.test.js): keep that shape.
namespace vk::tape
{
    inline constexpr int kNumSpeeds  = 4;
    inline constexpr int kNumFormats = 4;
    inline constexpr int kNumFluxes  = 3;
    inline constexpr int kNumDrives  = 3;

    inline constexpr float kSpeedIps[kNumSpeeds]      { 3.75f, 7.5f, 15.0f, 30.0f };
    inline constexpr float kBumpHz[kNumSpeeds]        { 28.0f, 38.0f, 55.0f, 110.0f };
    inline constexpr float kBumpDb[kNumSpeeds]        { 2.6f, 2.0f, 1.4f, 0.9f };
    inline constexpr float kCornerHz[kNumSpeeds]      { 7500.0f, 12000.0f, 18200.0f, 24000.0f };
    inline constexpr float kFloorSpeedDb[kNumSpeeds]  { -5.0f, -2.0f, 0.0f, 1.0f };

    inline constexpr float kFormatIn[kNumFormats]     { 2.0f, 1.0f, 0.5f, 0.25f };
    inline constexpr float kFloorBaseDb[kNumFormats]  { -64.0f, -61.0f, -57.0f, -52.0f };

    inline constexpr float kFluxNwb[kNumFluxes]       { 250.0f, 355.0f, 510.0f };
    inline constexpr float kKneeDbFS[kNumFluxes]      { -11.0f, -8.0f, -4.8f };

    inline constexpr float kDriveDb[kNumDrives]       { 0.0f, 3.0f, 6.0f };

    // The defaults of the tape parameters ("speed", "format", "flux", "drive",
    // "crosstalk"): the parameter list takes them from here, and the tape
    // model holds them until its first settings arrive.
    inline constexpr int kDefaultSpeed  = 2;    // 15 ips
    inline constexpr int kDefaultFormat = 0;    // 2 in
    inline constexpr int kDefaultFlux   = 1;    // 355 nWb/m
    inline constexpr int kDefaultDrive  = 1;    // Mid
    inline constexpr float kDefaultCrosstalk = 70.0f;
} // namespace vk::tape
