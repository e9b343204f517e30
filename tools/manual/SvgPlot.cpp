/*
 * Builds a line chart as SVG text, appending one element after another to a string. Values pass
 * through position(), which maps an axis range onto a pixel range, and then through number(),
 * which writes them compactly. Later elements cover earlier ones, so the order is background,
 * grid, frame and then curves with their legend.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vk::manual
{
namespace
{
constexpr double kWidth = 640.0, kHeight = 360.0;
// Margins around the plot area, which is left with 444 by 272 units. The right one is wide because
// it holds the legend.
constexpr double kLeft = 64.0, kRight = 132.0, kTop = 36.0, kBottom = 52.0;
constexpr const char* kColours[] { "#c0392b", "#d4a017", "#2e86c1", "#1e8449" };

// Rounds to one decimal and drops a trailing ".0", so 64.0 becomes "64". A small negative such as
// -0.04 prints as "-0.0", shrinks to "-0" and is returned as "0".
std::string number (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", value);
    std::string s (text);
    if (s.size() > 2 && s.compare (s.size() - 2, 2, ".0") == 0)
        s.resize (s.size() - 2);
    return s == "-0" ? "0" : s;
}

std::string tickLabel (double value)
{
    if (std::abs (value) >= 1000.0)
        return number (value / 1000.0) + "k";
    // The typographic minus is for labels only; coordinates go through number() directly because
    // SVG needs the ASCII hyphen.
    return value < 0.0 ? "\u2212" + number (-value) : number (value);
}

double position (const Axis& axis, double value, double from, double to)
{
    // Values outside the axis are drawn on its edge instead of outside the frame. This also keeps
    // zero and negative values away from the logarithm, provided the minimum is positive. For
    // example, 200 on a logarithmic axis from 20 to 20000 gives t = 1/3, which between 64 and 508
    // lands at 212.
    const auto clamped = std::clamp (value, axis.minimum, axis.maximum);
    const auto t = axis.logarithmic ? std::log (clamped / axis.minimum) / std::log (axis.maximum / axis.minimum)
                                    : (clamped - axis.minimum) / (axis.maximum - axis.minimum);
    return from + t * (to - from);
}
} // namespace

std::string plotSvg (const char* title, const Axis& x, const Axis& y, const std::vector<Curve>& curves)
{
    const auto plotRight = kWidth - kRight, plotBottom = kHeight - kBottom;
    const auto px = [&] (double v) { return number (position (x, v, kLeft, plotRight)); };
    // The bottom is passed first because SVG's y grows downwards, so larger values end up higher.
    const auto py = [&] (double v) { return number (position (y, v, plotBottom, kTop)); };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + number (kWidth) + " " + number (kHeight)
                    + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    // Titles and labels are inserted unescaped, so they must already be valid as XML text.
    svg += "<text x=\"" + number (kLeft) + "\" y=\"22\" font-size=\"14\" font-weight=\"600\">" + title + "</text>\n";

    for (auto tick : x.ticks)
        svg += "<line x1=\"" + px (tick) + "\" x2=\"" + px (tick) + "\" y1=\"" + number (kTop) + "\" y2=\"" + number (plotBottom)
             + "\" stroke=\"#ddd\"/><text x=\"" + px (tick) + "\" y=\"" + number (plotBottom + 16)
             + "\" text-anchor=\"middle\">" + tickLabel (tick) + "</text>\n";
    // py returns text, so it is parsed back to move the label 4 units down, which centres it
    // roughly on its grid line.
    for (auto tick : y.ticks)
        svg += "<line x1=\"" + number (kLeft) + "\" x2=\"" + number (plotRight) + "\" y1=\"" + py (tick) + "\" y2=\"" + py (tick)
             + "\" stroke=\"#ddd\"/><text x=\"" + number (kLeft - 6) + "\" y=\"" + number (std::stod (py (tick)) + 4)
             + "\" text-anchor=\"end\">" + tickLabel (tick) + "</text>\n";

    svg += "<rect x=\"" + number (kLeft) + "\" y=\"" + number (kTop) + "\" width=\"" + number (plotRight - kLeft) + "\" height=\""
         + number (plotBottom - kTop) + "\" fill=\"none\" stroke=\"#555\"/>\n";
    svg += "<text x=\"" + number ((kLeft + plotRight) / 2) + "\" y=\"" + number (kHeight - 12) + "\" text-anchor=\"middle\">" + x.title + "</text>\n";
    svg += "<text transform=\"translate(16 " + number ((kTop + plotBottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">" + y.title + "</text>\n";

    for (size_t c = 0; c < curves.size(); ++c)
    {
        // Colours repeat from the fifth curve on.
        const auto* colour = kColours[c % std::size (kColours)];
        svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" + std::string (colour) + "\" points=\"";
        for (const auto& p : curves[c].points)
            svg += px (p.x) + "," + py (p.y) + " ";
        svg += "\"/>\n";

        // Legend rows are 20 units apart from the top of the plot area: 48 for the first curve, 68
        // for the second.
        const auto legendY = kTop + 12 + 20 * (double) c;
        svg += "<line x1=\"" + number (plotRight + 12) + "\" x2=\"" + number (plotRight + 36) + "\" y1=\"" + number (legendY - 4)
             + "\" y2=\"" + number (legendY - 4) + "\" stroke-width=\"2\" stroke=\"" + colour + "\"/><text x=\""
             + number (plotRight + 42) + "\" y=\"" + number (legendY) + "\">" + curves[c].label + "</text>\n";
    }

    return svg + "</svg>\n";
}
} // namespace vk::manual
