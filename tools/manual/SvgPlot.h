#pragma once

#include "Measurements.h"

#include <string>
#include <vector>

namespace vk::manual
{
struct Axis
{
    const char* title;
    double minimum, maximum;
    std::vector<double> ticks;
    bool logarithmic = false;
};

// A line chart of the curves as a standalone SVG document: grid, tick labels,
// axis titles and a legend with each curve's label.
std::string plotSvg (const char* title, const Axis& x, const Axis& y, const std::vector<Curve>& curves);
} // namespace vk::manual
