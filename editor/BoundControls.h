#pragma once

#include "plugin/Parameters.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

// Every control the page reports, one row each: its bind path, the parameter
// it writes (none for an action), how the page's value becomes the
// parameter's, and how the parameter's value goes back to the page. The rows
// with a parameter come first, in the order a snapshot sends them; the page's
// own bind map (ui/src/logic/state.js) is held to this table by a page test.
namespace vk::page
{
    enum class FromPage { asFloat, truth, nearestSpeed, nearestFormat, nearestFlux, driveLabel, referenceMatch,
                          osToken, globalSwitch, openManual, openSite };

    enum class ToPage { none, fixed, truth, speedIps, formatInches, fluxNwb, driveIndex, referenceLabel,
                        liveToken, renderToken };

    struct BoundControl
    {
        const char* bind;
        const char* parameterId;
        FromPage fromPage;
        ToPage toPage;
    };

    inline constexpr BoundControl kBoundControls[] {
        { "input.gain",     param::kInputGain,  FromPage::asFloat,        ToPage::fixed },
        { "output.gain",    param::kOutputGain, FromPage::asFloat,        ToPage::fixed },
        { "tape.crosstalk", param::kCrosstalk,  FromPage::asFloat,        ToPage::fixed },
        { "tape.noise",     param::kNoiseTrim,  FromPage::asFloat,        ToPage::fixed },
        { "tape.wear",      param::kWear,       FromPage::asFloat,        ToPage::fixed },
        { "tape.hiss",      param::kHiss,       FromPage::truth,          ToPage::truth },
        { "tape.speed",     param::kSpeed,      FromPage::nearestSpeed,   ToPage::speedIps },
        { "tape.format",    param::kFormat,     FromPage::nearestFormat,  ToPage::formatInches },
        { "tape.flux",      param::kFlux,       FromPage::nearestFlux,    ToPage::fluxNwb },
        { "tape.drive",     param::kDrive,      FromPage::driveLabel,     ToPage::driveIndex },
        { "vu.ref",         param::kVuRef,      FromPage::referenceMatch, ToPage::referenceLabel },
        { "os.live",        param::kOsLive,     FromPage::osToken,        ToPage::liveToken },
        { "os.render",      param::kOsRender,   FromPage::osToken,        ToPage::renderToken },
        { "os.global",      param::kOsGlobal,   FromPage::globalSwitch,   ToPage::truth },
        { "help.manual",    nullptr,            FromPage::openManual,     ToPage::none },
        { "brand.site",     nullptr,            FromPage::openSite,       ToPage::none },
    };

    // The rows that carry a parameter: every parameter, once.
    inline constexpr std::size_t kNumBoundParameters = (std::size_t) param::kCount;

    constexpr bool parametersComeFirstAndEachOnce()
    {
        for (std::size_t i = 0; i < std::size (kBoundControls); ++i)
            if ((kBoundControls[i].parameterId != nullptr) != (i < kNumBoundParameters))
                return false;

        for (const auto& spec : param::kAll)
        {
            int rows = 0;

            for (const auto& control : kBoundControls)
                if (control.parameterId != nullptr && std::string_view (control.parameterId) == spec.id)
                    ++rows;

            if (rows != 1)
                return false;
        }

        return true;
    }

    static_assert (parametersComeFirstAndEachOnce());

    // The row of a bind path, or nullptr.
    inline const BoundControl* findBoundControl (const juce::String& bind)
    {
        for (const auto& control : kBoundControls)
            if (bind == control.bind)
                return &control;

        return nullptr;
    }
} // namespace vk::page
