#pragma once

// Numbers of the tape choices, indexed by the choice index of "speed",
// "format", "flux" and "drive".
namespace vk::tape
{
    inline constexpr float kSpeedIps[4]      { 3.75f, 7.5f, 15.0f, 30.0f };
    inline constexpr float kBumpHz[4]        { 28.0f, 38.0f, 55.0f, 110.0f };
    inline constexpr float kBumpDb[4]        { 2.6f, 2.0f, 1.4f, 0.9f };
    inline constexpr float kCornerHz[4]      { 7500.0f, 12000.0f, 18200.0f, 24000.0f };
    inline constexpr float kFloorSpeedDb[4]  { -5.0f, -2.0f, 0.0f, 1.0f };

    inline constexpr float kFormatIn[4]      { 2.0f, 1.0f, 0.5f, 0.25f };
    inline constexpr float kFloorBaseDb[4]   { -64.0f, -61.0f, -57.0f, -52.0f };

    inline constexpr float kFluxNwb[3]       { 250.0f, 355.0f, 510.0f };
    inline constexpr float kKneeDbFS[3]      { -11.0f, -8.0f, -4.8f };

    inline constexpr float kDriveDb[3]       { 0.0f, 3.0f, 6.0f };

    inline constexpr int kNumSpeeds  = 4;
    inline constexpr int kNumFormats = 4;
    inline constexpr int kNumFluxes  = 3;
    inline constexpr int kNumDrives  = 3;
} // namespace vk::tape
