// Hostile input: broken samples and broken parameter values, as a faulty
// upstream plug-in or a broken host would send them.
#include "stress/StressSupport.h"

#include <functional>
#include <limits>

using namespace stress;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::unique_ptr<ObservedProcessor> makePrepared (bool offline = false, int liveIndex = 2)
{
    auto processor = std::make_unique<ObservedProcessor>();
    processor->setNonRealtime (offline);
    test::setRaw (*processor, vk::param::kOsLive, (float) liveIndex);

    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

juce::AudioBuffer<float> cleanBlock (juce::int64 position)
{
    juce::AudioBuffer<float> block (2, kBlock);
    fillSignal (block, position, kRate);
    return block;
}

juce::AudioBuffer<float> blockOf (const std::function<float (int channel, int sample)>& sampleAt)
{
    juce::AudioBuffer<float> block (2, kBlock);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            block.setSample (c, i, sampleAt (c, i));

    return block;
}

// The clean blocks after a hostile one go through without the guard. When the
// hostile block tripped it and nothing else was broken, the processor restarted
// from a fresh prepare, so its clean blocks must be exactly a fresh instance's.
void expectNextCleanBlocksNormal (ObservedProcessor& processor, int tripsBefore, bool freshAfterTrip, const std::string& where)
{
    const auto tripped = freshAfterTrip && processor.guardTrips > tripsBefore;
    const auto tripsAfterHostileBlock = processor.guardTrips;
    auto fresh = makePrepared (processor.isNonRealtime(), (int) test::getRaw (processor, vk::param::kOsLive));
    AudioReport report, freshReport;

    for (int k = 0; k < 3; ++k)
    {
        auto block = cleanBlock (k * kBlock);
        auto reference = block;
        processChecked (processor, block, report);
        processChecked (*fresh, reference, freshReport);

        if (tripped)
        {
            EXPECT_TRUE (test::sameBits (block, reference)) << where << ": clean block " << k << " differs from a fresh instance's";
        }
    }

    EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
    EXPECT_EQ (processor.guardTrips, tripsAfterHostileBlock) << where << ": a clean block tripped the guard";

    for (const auto side : { 0, 1 })
    {
        EXPECT_TRUE (std::isfinite (processor.getInputMeter().getLevelDb (side))) << where;
        EXPECT_TRUE (std::isfinite (processor.getOutputMeter().getLevelDb (side))) << where;
    }
}

// The output of a hostile block may be silenced by the guard, but never broken.
void expectBoundedOutput (const juce::AudioBuffer<float>& block, const std::string& where)
{
    AudioReport report;
    report.calls = 1;
    report.inspect (block);
    EXPECT_EQ (report.badSamples, 0u) << where << ": " << report.describe();
}
} // namespace

TEST (HostileInput, BrokenSamplesLeaveTheOutputFiniteAndTheNextCleanBlockNormal)
{
    const auto denormal = std::numeric_limits<float>::denorm_min();

    struct Case { const char* name; std::function<float (int, int)> sample; bool mayTrip; };
    const Case cases[] {
        { "NaN everywhere",          [] (int, int) { return kNaN; }, true },
        { "one NaN",                 [] (int c, int i) { return c == 1 && i == 300 ? kNaN : 0.1f; }, true },
        { "+infinity",               [] (int, int) { return kInf; }, true },
        { "-infinity",               [] (int, int) { return -kInf; }, true },
        { "infinities alternating",  [] (int, int i) { return i % 2 == 0 ? kInf : -kInf; }, true },
        { "1e30",                    [] (int, int) { return 1.0e30f; }, true },
        { "1e30 alternating",        [] (int, int i) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; }, true },
        { "largest float",           [] (int, int) { return std::numeric_limits<float>::max(); }, true },
        { "smallest denormal",       [=] (int, int i) { return i % 2 == 0 ? denormal : -denormal; }, false },
        { "denormals near normal",   [] (int, int i) { return (float) (i + 1) * 1.0e-40f; }, false },
    };

    for (const auto offline : { false, true })
        for (const auto& c : cases)
        {
            const auto where = std::string (c.name) + (offline ? ", offline" : ", real time");
            auto processor = makePrepared (offline);
            AudioReport lead;
            processSignal (*processor, 2, kRate, kBlock, 4, lead);
            const auto tripsBefore = processor->guardTrips;

            auto hostile = blockOf (c.sample);
            juce::MidiBuffer midi;
            processor->processBlock (hostile, midi);
            expectBoundedOutput (hostile, where);

            if (! c.mayTrip)
            {
                EXPECT_EQ (processor->guardTrips, tripsBefore) << where << ": tripped the guard";
            }

            expectNextCleanBlocksNormal (*processor, tripsBefore, true, where);
        }
}

TEST (HostileInput, FullScaleSquaresAtEveryDriveAndFluxStayWithinTheGuard)
{
    // Legitimate if brutal signals: the guard must never need to step in.
    struct Square { const char* name; int halfPeriod; };
    const Square squares[] { { "Nyquist", 1 }, { "3 kHz", 8 }, { "50 Hz", 480 } };

    for (int drive = 0; drive <= 2; ++drive)
        for (int flux = 0; flux <= 2; ++flux)
            for (const auto inputGain : { 0.0f, 24.0f })
            {
                ObservedProcessor processor;
                test::setRaw (processor, vk::param::kDrive, (float) drive);
                test::setRaw (processor, vk::param::kFlux, (float) flux);
                test::setRaw (processor, vk::param::kInputGain, inputGain);
                test::setRaw (processor, vk::param::kOutputGain, 24.0f);
                test::setRaw (processor, vk::param::kWear, 100.0f);
                processor.prepareToPlay (kRate, kBlock);
                AudioReport report;

                for (const auto& square : squares)
                    for (int k = 0; k < rounds (6); ++k)
                    {
                        auto block = blockOf ([&] (int, int i)
                        {
                            return ((k * kBlock + i) / square.halfPeriod) % 2 == 0 ? 1.0f : -1.0f;
                        });
                        processChecked (processor, block, report);
                    }

                const auto where = "drive " + std::to_string (drive) + ", flux " + std::to_string (flux)
                                 + ", input gain " + std::to_string ((int) inputGain) + " dB";
                EXPECT_TRUE (report.isClean()) << where << ": " << report.describe();
                EXPECT_EQ (processor.guardTrips, 0) << where;
            }
}

namespace
{
constexpr int kBrokenBlocks = 3;

// Writes `value` behind the parameter, processes a few blocks with it (after a
// prepare when asked), then puts the value right and checks the clean blocks
// after it.
void breakParameterThenRecover (const char* id, float value, bool prepareWhileBroken, int liveIndex)
{
    const auto where = std::string (id) + " = " + std::to_string (value) + ", live index " + std::to_string (liveIndex)
                     + (prepareWhileBroken ? ", before a prepare" : ", between calls");
    auto processor = makePrepared (false, liveIndex);
    AudioReport lead;
    processSignal (*processor, 2, kRate, kBlock, 2, lead);

    auto* raw = processor->parameters.getRawParameterValue (id);
    const auto good = raw->load();
    const auto tripsBefore = processor->guardTrips;
    raw->store (value);

    if (prepareWhileBroken)
        processor->prepareToPlay (kRate, kBlock);

    for (int k = 0; k < kBrokenBlocks; ++k)
    {
        auto hostile = cleanBlock (k * kBlock);
        juce::MidiBuffer midi;
        processor->processBlock (hostile, midi);
        expectBoundedOutput (hostile, where + ", block " + std::to_string (k));
    }

    // A recovery ran while the value was still broken, so the restart is not
    // from the clean values.
    raw->store (good);
    expectNextCleanBlocksNormal (*processor, tripsBefore, false, where);
}
} // namespace

// A broken host writes the raw values behind the parameter objects. Levels
// matter most: +inf or 1e30 dB (or a NaN trim) must not leave a gain or hiss
// smoother at an infinite or NaN value, or the ramp back to the corrected
// target would give NaN and the first clean block would trip the guard again.
// The tape model runs at the host rate and oversampled.
TEST (HostileInput, BrokenParameterValuesNeverReachTheOutputAndTheNextCleanBlocksAreNormal)
{
    const float brokenValues[] { kNaN, kInf, -kInf, 1.0e30f, -1.0e30f, 1.0e9f, -1.0e9f, -1.0f };

    for (const auto liveIndex : { 0, 2 })
        for (const auto prepareWhileBroken : { false, true })
            for (const auto& spec : vk::param::kAll)
                for (const auto value : brokenValues)
                    breakParameterThenRecover (spec.id, value, prepareWhileBroken, liveIndex);
}
