/*
 * Drives the plug-in's processor with synthetic signals and turns its output into curves in
 * decibels. Each curve gets a newly prepared processor, so no state carries over from one setting
 * to the next. For response and saturation, a row of sine tones goes through in one run and each
 * tone's level is read back by correlation at its own frequency. For hiss, silence goes in and the
 * averaged spectrum of the output is summed into bands. Both ways skip the first part of the
 * output, where the processor is still settling.
 */
#include "Measurements.h"

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <utility>

namespace vk::manual
{
namespace
{
constexpr int kBlockSize = 512;
constexpr int kSettleSamples = 4800;     // 100 ms: smoothers and filters settle
constexpr int kMeasureSamples = 9600;    // 200 ms: four cycles at 20 Hz
constexpr double kResponseLevelDb = -30.0;

using Setting = std::pair<const char*, float>;

// A stereo processor prepared with the given settings on top of a plain
// signal path: no hiss, crosstalk or wear, drive Low.
std::unique_ptr<FerrotoneProcessor> preparedProcessor (std::initializer_list<Setting> settings)
{
    auto processor = std::make_unique<FerrotoneProcessor>();
    test::makeQuiet (*processor);

    // Applied after makeQuiet so that a setting can override the quiet value, as hissByWidth does
    // when it turns the hiss back on.
    for (const auto& setting : settings)
        test::setRaw (*processor, setting.first, setting.second);

    // Set before prepareToPlay so that the processor is already in real-time mode when it
    // prepares.
    processor->setNonRealtime (false);
    processor->prepareToPlay (kSampleRate, kBlockSize);
    return processor;
}

// Runs the same signal through both channels in host-sized blocks and
// returns channel 0 of the output.
std::vector<float> process (FerrotoneProcessor& processor, const std::vector<float>& input)
{
    juce::AudioBuffer<float> buffer (2, (int) input.size());
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom (channel, 0, input.data(), (int) input.size());

    const auto output = test::processInBlocks (processor, buffer, { kBlockSize });
    return { output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples() };
}

// The level is that of the sine's peak, so 0 dB gives an amplitude of 1 and -30 dB about 0.0316.
// Each tone starts at phase zero.
std::vector<float> tone (double frequency, double levelDb, int length)
{
    std::vector<float> samples ((size_t) length);
    const auto amplitude = std::pow (10.0, levelDb / 20.0);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequency * (double) i / kSampleRate));

    return samples;
}

// The level in dBFS of the component at `frequency`: a Hann-windowed
// correlation over `length` samples.
double levelAt (const float* samples, int length, double frequency)
{
    std::complex<double> sum;
    double windowSum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        // The Hann window falls to zero at both ends, which keeps a tone that doesn't fit a whole
        // number of cycles from leaking into the result. The divisor requires a length above 1.
        const auto window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (length - 1));
        const auto phase = 2.0 * std::numbers::pi * frequency * i / kSampleRate;
        sum += window * (double) samples[i] * std::polar (1.0, -phase);
        windowSum += window;
    }

    // A sine of amplitude A correlates to A / 2 times the window's sum, so the factor 2 gives back
    // A, and a -30 dB tone passed unchanged reads -30. The floor of 1e-9 keeps the logarithm
    // finite and limits the result to -180 dB.
    return 20.0 * std::log10 (std::max (2.0 * std::abs (sum) / windowSum, 1.0e-9));
}

// Plays each tone (x: frequency, y: level in dBFS) in turn and returns the
// output level of each.
std::vector<double> measureTones (FerrotoneProcessor& processor, const std::vector<Point>& tones)
{
    constexpr int toneLength = kSettleSamples + kMeasureSamples;
    // The processor must already be prepared, as preparedProcessor leaves it, for this to be the
    // latency in use.
    const auto latency = (size_t) processor.getLatencySamples();

    std::vector<float> input;
    for (const auto& t : tones)
    {
        const auto samples = tone (t.x, t.y, toneLength);
        input.insert (input.end(), samples.begin(), samples.end());
    }
    // Trailing silence pushes the delayed end of the last tone out of the processor; without it
    // the last measuring window would run past the output.
    input.resize (input.size() + latency, 0.0f);

    const auto output = process (processor, input);

    std::vector<double> levels;
    for (size_t n = 0; n < tones.size(); ++n)
        levels.push_back (levelAt (output.data() + n * toneLength + kSettleSamples + latency, kMeasureSamples, tones[n].x));

    return levels;
}

// Both ends are included, so count must be at least 2. From 20 to 20000 in 31 values, each is
// 1000^(1/30), about 1.26 times the one before: ten per decade.
std::vector<double> logSpaced (double from, double to, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back (from * std::pow (to / from, (double) i / (count - 1)));
    return values;
}

// The power of each FFT bin, averaged over frames of a Hann window, scaled
// so that a band's bins add up to the band's power.
std::vector<double> powerSpectrum (const std::vector<float>& samples, int order)
{
    const int size = 1 << order;
    // Samples beyond the last whole frame are ignored, and fewer than one frame gives an all-zero
    // spectrum.
    const int frames = (int) samples.size() / size;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);

    // Twice the FFT size, as the in-place transform needs the room. Filling it with ones first
    // makes the windowing call write out the window itself, whose squares are summed for the
    // scaling below.
    std::vector<float> frame ((size_t) size * 2, 1.0f);
    window.multiplyWithWindowingTable (frame.data(), (size_t) size);
    double windowPower = 0.0;
    for (int i = 0; i < size; ++i)
        windowPower += (double) frame[(size_t) i] * frame[(size_t) i];

    std::vector<double> power ((size_t) size / 2 + 1, 0.0);
    for (int f = 0; f < frames; ++f)
    {
        // The transform has overwritten the frame with its result, so it is cleared before the
        // next block is copied in.
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (samples.begin() + (std::ptrdiff_t) f * size, size, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        // White noise of power P has a mean squared magnitude of P * windowPower in each bin.
        // Dividing by size * windowPower and doubling for the negative frequencies leaves 2P /
        // size, which adds up to P over size / 2 bins. Bin 0 is skipped, so a DC offset doesn't
        // count.
        for (size_t k = 1; k < power.size(); ++k)
            power[k] += 2.0 * (double) frame[k] * frame[k] / (size * windowPower * frames);
    }

    return power;
}
} // namespace

std::vector<Curve> responseBySpeed()
{
    std::vector<Point> tones;
    for (auto frequency : logSpaced (20.0, 20000.0, 31))
        tones.push_back ({ frequency, kResponseLevelDb });

    std::vector<Curve> curves;
    // The index serves both as the raw parameter value and as the index of the label, so the two
    // must keep the same order.
    for (int speed = 0; speed < tape::kNumSpeeds; ++speed)
    {
        auto processor = preparedProcessor ({ { param::kSpeed, (float) speed } });
        const auto levels = measureTones (*processor, tones);

        // Curve holds only the pointer, so the label's text must outlive the returned curves.
        Curve curve { param::kSpeedChoices[speed], {} };
        for (size_t n = 0; n < tones.size(); ++n)
            curve.points.push_back ({ tones[n].x, levels[n] - kResponseLevelDb });
        curves.push_back (std::move (curve));
    }

    return curves;
}

std::vector<Curve> saturationByFlux()
{
    std::vector<Point> tones;
    // Steps of 2 are exact in floating point, so the loop does reach 12 and gives 22 tones. Those
    // above 0 dBFS go in unclipped, as the samples are floats.
    for (double level = -30.0; level <= 12.0; level += 2.0)
        tones.push_back ({ 1000.0, level });

    std::vector<Curve> curves;
    for (int flux = 0; flux < tape::kNumFluxes; ++flux)
    {
        // The drive is set explicitly because preparedProcessor would otherwise leave it at Low.
        auto processor = preparedProcessor ({ { param::kFlux, (float) flux }, { param::kDrive, (float) tape::kDefaultDrive } });
        const auto levels = measureTones (*processor, tones);

        Curve curve { param::kFluxChoices[flux], {} };
        for (size_t n = 0; n < tones.size(); ++n)
            curve.points.push_back ({ tones[n].y, levels[n] });
        curves.push_back (std::move (curve));
    }

    return curves;
}

std::vector<Curve> hissByWidth()
{
    constexpr int order = 14, frames = 8;
    // This is a sixth of an octave, about 1.122: the reach of a band to each side of its centre,
    // which makes the whole band a third of an octave wide.
    const auto thirdOfAnOctave = std::pow (2.0, 1.0 / 6.0);

    std::vector<Curve> curves;
    for (int width = 0; width < tape::kNumFormats; ++width)
    {
        auto processor = preparedProcessor ({ { param::kFormat, (float) width }, { param::kHiss, 1.0f } });
        const auto output = process (*processor, std::vector<float> ((size_t) (kSettleSamples + (frames << order)), 0.0f));
        // Dropping the settling part leaves exactly 8 frames of 16384 samples.
        const auto power = powerSpectrum ({ output.begin() + kSettleSamples, output.end() }, order);

        Curve curve { param::kFormatChoices[width], {} };
        for (auto centre : logSpaced (25.0, 16000.0, 29))
        {
            double band = 0.0;
            for (size_t k = 1; k < power.size(); ++k)
            {
                const auto frequency = (double) k * kSampleRate / (1 << order);
                // The half-open range keeps a bin on the upper edge out of the band. Bins are
                // about 2.93 Hz apart, so the lowest band, 22.3 to 28.1 Hz around 25 Hz, holds
                // just bins 8 and 9 (23.4 and 26.4 Hz).
                if (frequency >= centre / thirdOfAnOctave && frequency < centre * thirdOfAnOctave)
                    band += power[k];
            }
            // The floor keeps the logarithm finite at -200 dB when a band holds no power.
            curve.points.push_back ({ centre, 10.0 * std::log10 (std::max (band, 1.0e-20)) });
        }
        curves.push_back (std::move (curve));
    }

    return curves;
}
} // namespace vk::manual
