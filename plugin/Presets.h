#pragma once

#include <array>
#include <iterator>
#include <string_view>

// The factory presets: starting points a musician picks by name in a host's
// program or preset menu and in the render tool. Each sets every parameter.
// Nothing here needs the framework, so that the host tests can read the table.
namespace vk::presets
{
struct Preset
{
    const char* name;
    const char* purpose;
    float inputGain, outputGain;             // dB
    int speed, format, flux, drive;          // choice indices
    float crosstalk, noiseTrim;              // amount, dB
    bool hiss;
    float wear;                              // amount
    int vuRef, osLive, osRender;             // choice indices
    bool osGlobal;
};

// Choice indices: speed 0 3.75 / 1 7.5 / 2 15 / 3 30 ips; format 0 2 / 1 1 /
// 2 1/2 / 3 1/4 in; flux 0 250 / 1 355 / 2 510 nWb/m; drive 0 Low / 1 Mid /
// 2 High; vuRef 0 = -18 dBFS; osLive and osRender 0 Off, k = 2^k x.
// The first is the plug-in's defaults, which a fresh instance starts with.
inline constexpr Preset kAll[] {
    // name                  purpose
    //   in    out   spd fmt flx drv  xtalk noise  hiss  wear  vu live rndr global
    { "Studio Default",      "The factory settings: a 2-inch multitrack at 15 ips, aligned at 355 nWb/m.",
       0.0f,  0.0f,  2,  0,  1,  1,  70.0f,  0.0f, true,   0.0f, 0,  2,  4, false },
    { "Clean Mastering",     "A finished mix through a 1/2-inch master deck: widest band, most headroom, barely any hiss.",
       0.0f,  0.0f,  3,  2,  2,  0,  10.0f, -12.0f, true,  0.0f, 0,  3,  4, false },
    { "Warm Mix Bus",        "Glue for a whole mix: gentle saturation and the 15 ips head bump on a 1/2-inch two-track.",
       0.0f,  0.0f,  2,  2,  1,  1,  40.0f, -3.0f, true,   5.0f, 0,  2,  4, false },
    { "Pushed Drum Bus",     "Drums driven into early-saturating tape: transients rounded off, the kick thickened by the bump.",
       3.0f, -3.0f,  2,  0,  0,  2,  60.0f,  0.0f, true,   0.0f, 0,  3,  5, false },
    { "Dark Vocal Warmth",   "A vocal at 7.5 ips on 1-inch tape: harsh top and sibilance softened, a little movement.",
       0.0f,  0.0f,  1,  1,  1,  1,  20.0f, -6.0f, true,   8.0f, 0,  2,  4, false },
    { "Hot Guitars and Bass", "Loud, dense saturation for distorted guitars and bass: high-output tape hit hard.",
       4.0f, -4.0f,  2,  0,  2,  2,  50.0f,  0.0f, true,   0.0f, 0,  3,  5, false },
    { "Track Polish",        "For every track of a mix: a touch of 30 ips tape and no hiss to pile up, light on the processor.",
       0.0f,  0.0f,  3,  0,  1,  0,  20.0f,  0.0f, false,  0.0f, 0,  1,  3, false },
    { "Vintage 8-Track",     "A 1-inch eight-track at 7.5 ips on older tape: soft top, early saturation, bleed, some wobble.",
       0.0f,  0.0f,  1,  1,  0,  1,  90.0f,  3.0f, true,  30.0f, 0,  2,  4, false },
    { "Worn Cassette",       "Lo-fi demo-tape character: dull, hissy, crowded and wobbly.",
       2.0f, -2.0f,  0,  3,  0,  2, 100.0f,  6.0f, true,  65.0f, 0,  2,  4, false },
    { "Seasick Wow",         "Wow and flutter as an effect: deep, slow pitch drift on otherwise clean tape.",
       0.0f,  0.0f,  0,  0,  1,  0,  70.0f, -6.0f, true, 100.0f, 0,  2,  4, false },
};

inline constexpr int kCount = (int) std::size (kAll);

// One parameter's raw value in a preset, by parameter ID.
struct Setting
{
    const char* id;
    float value;
};

// In the parameter set's order (Presets.cpp checks it against the set).
inline constexpr int kNumSettings = 14;

constexpr std::array<Setting, kNumSettings> settingsOf (const Preset& preset)
{
    return { {
        { "inputGain",  preset.inputGain },
        { "outputGain", preset.outputGain },
        { "speed",      (float) preset.speed },
        { "format",     (float) preset.format },
        { "flux",       (float) preset.flux },
        { "drive",      (float) preset.drive },
        { "crosstalk",  preset.crosstalk },
        { "noiseTrim",  preset.noiseTrim },
        { "hiss",       preset.hiss ? 1.0f : 0.0f },
        { "wear",       preset.wear },
        { "vuRef",      (float) preset.vuRef },
        { "osLive",     (float) preset.osLive },
        { "osRender",   (float) preset.osRender },
        { "osGlobal",   preset.osGlobal ? 1.0f : 0.0f },
    } };
}

// The preset with this name, ignoring letter case, or nullptr.
const Preset* find (std::string_view name);
} // namespace vk::presets
