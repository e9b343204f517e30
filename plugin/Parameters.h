#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/OversamplerDesign.h"
#include "dsp/TapeTables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <string_view>

// The fourteen parameters: IDs, display names, ranges, choices and defaults,
// in host order. Everything that names, builds or reads a parameter takes it
// from here.
namespace vk::param
{
inline constexpr const char* kInputGain  = "inputGain";
inline constexpr const char* kOutputGain = "outputGain";
inline constexpr const char* kSpeed      = "speed";
inline constexpr const char* kFormat     = "format";
inline constexpr const char* kFlux       = "flux";
inline constexpr const char* kDrive      = "drive";
inline constexpr const char* kCrosstalk  = "crosstalk";
inline constexpr const char* kNoiseTrim  = "noiseTrim";
inline constexpr const char* kHiss       = "hiss";
inline constexpr const char* kWear       = "wear";
inline constexpr const char* kVuRef      = "vuRef";
inline constexpr const char* kOsLive     = "osLive";
inline constexpr const char* kOsRender   = "osRender";
inline constexpr const char* kOsGlobal   = "osGlobal";

struct Range
{
    float minimum, maximum;
};

inline constexpr Range kGainDb      { -24.0f, 24.0f };
inline constexpr Range kNoiseTrimDb { -12.0f, 12.0f };
inline constexpr Range kAmount      { 0.0f, 100.0f };

inline constexpr const char* kSpeedChoices[]    { "3.75 ips", "7.5 ips", "15 ips", "30 ips" };
inline constexpr const char* kFormatChoices[]   { "2 in", "1 in", "1/2 in", "1/4 in" };
inline constexpr const char* kFluxChoices[]     { "250 nWb/m", "355 nWb/m", "510 nWb/m" };
inline constexpr const char* kDriveChoices[]    { "Low", "Mid", "High" };
inline constexpr const char* kVuRefChoices[]    { "-18", "-21", "-24", "-27", "-30" };
inline constexpr const char* kOsLiveChoices[]   { "Off", "2x", "4x", "8x", "16x" };
inline constexpr const char* kOsRenderChoices[] { "Off", "2x", "4x", "8x", "16x", "32x", "64x", "128x" };

// A choice index reads a table entry or picks an oversampler: the lists
// must have exactly as many entries.
static_assert (std::size (kSpeedChoices)    == tape::kNumSpeeds);
static_assert (std::size (kFormatChoices)   == tape::kNumFormats);
static_assert (std::size (kFluxChoices)     == tape::kNumFluxes);
static_assert (std::size (kDriveChoices)    == tape::kNumDrives);
static_assert (std::size (kOsLiveChoices)   == os::kMaxLiveIndex + 1);
static_assert (std::size (kOsRenderChoices) == os::kMaxRenderIndex + 1);

enum class Kind { number, choice, toggle };

struct Spec
{
    const char* id;
    const char* name;
    Kind kind;
    Range range;                   // numbers only
    const char* const* choices;    // choices only
    int numChoices;
    float defaultValue;            // raw: the number, the choice index, 0 or 1
    bool choosesOversampling;
};

constexpr Spec number (const char* id, const char* name, Range range, float defaultValue)
{
    return { id, name, Kind::number, range, nullptr, 0, defaultValue, false };
}

template <std::size_t numChoices>
constexpr Spec choice (const char* id, const char* name, const char* const (&choices)[numChoices], int defaultIndex,
                       bool choosesOversampling = false)
{
    return { id, name, Kind::choice, {}, choices, (int) numChoices, (float) defaultIndex, choosesOversampling };
}

constexpr Spec toggle (const char* id, const char* name, bool defaultOn, bool choosesOversampling = false)
{
    return { id, name, Kind::toggle, {}, nullptr, 0, defaultOn ? 1.0f : 0.0f, choosesOversampling };
}

inline constexpr Spec kAll[] {
    number (kInputGain,  "Input Gain",  kGainDb, 0.0f),
    number (kOutputGain, "Output Gain", kGainDb, 0.0f),
    choice (kSpeed,  "Speed",  kSpeedChoices,  tape::kDefaultSpeed),
    choice (kFormat, "Format", kFormatChoices, tape::kDefaultFormat),
    choice (kFlux,   "Flux",   kFluxChoices,   tape::kDefaultFlux),
    choice (kDrive,  "Drive",  kDriveChoices,  tape::kDefaultDrive),
    number (kCrosstalk, "Crosstalk", kAmount, tape::kDefaultCrosstalk),
    number (kNoiseTrim, "Noise", kNoiseTrimDb, 0.0f),
    toggle (kHiss, "Hiss", true),
    number (kWear, "Wear", kAmount, 0.0f),
    choice (kVuRef,    "0 VU Ref",  kVuRefChoices, 0),
    choice (kOsLive,   "OS Live",   kOsLiveChoices, 2, true),
    choice (kOsRender, "OS Render", kOsRenderChoices, 4, true),
    toggle (kOsGlobal, "OS Global", false, true),
};

inline constexpr int kCount = (int) std::size (kAll);

// The parameter with this ID, or nullptr.
const Spec* find (juce::StringRef id);

// The position in kAll of the parameter with this ID, or -1.
constexpr int indexOf (std::string_view id) noexcept
{
    for (int i = 0; i < kCount; ++i)
        if (id == kAll[i].id)
            return i;

    return -1;
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

// Every parameter's raw value, looked up once: raw[kSpeed] finds its place
// while compiling and reads a pointer from an array on the audio thread.
class RawValues
{
public:
    explicit RawValues (juce::AudioProcessorValueTreeState& state);

    // An ID that names no parameter does not compile.
    struct Id
    {
        consteval Id (const char* id) : index (indexOf (id))
        {
            if (index < 0)
                namesNoParameter();
        }

        int index;

    private:
        static void namesNoParameter() {}
    };

    const std::atomic<float>& operator[] (Id id) const noexcept { return *values[(size_t) id.index]; }

private:
    std::array<std::atomic<float>*, (size_t) kCount> values {};
};

//==============================================================================
// Reading raw values on the audio thread. Hosts may write anything behind the
// parameter objects, NaN and infinities included.

// Truncation toward zero that survives NaN (as 0) and huge values.
inline int truncateChoice (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    return (int) std::clamp (value, -1.0e6f, 1.0e6f);
}

// A choice index truncated toward zero and clamped to 0..numChoices - 1; NaN
// counts as the first choice.
inline int choiceIndex (float value, int numChoices) noexcept
{
    if (! (value >= 0.0f))
        return 0;

    if (value >= (float) (numChoices - 1))
        return numChoices - 1;

    return (int) value;
}

// A level within its parameter's range (NaN as 0 dB): a smoother must never
// be left at a value that no ramp can come back from.
inline float levelDb (const std::atomic<float>& raw, Range range) noexcept
{
    const auto db = raw.load();
    return std::isnan (db) ? 0.0f : std::clamp (db, range.minimum, range.maximum);
}

inline bool isOn (const std::atomic<float>& raw) noexcept
{
    return raw.load() >= 0.5f;
}
} // namespace vk::param
