// The audio thread processing while another thread writes parameters, reads
// the meters, or saves and restores the state, as hosts and editors do.
#include "stress/StressSupport.h"

#include <atomic>
#include <thread>

using namespace stress;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Runs `calls` processing calls on a thread of its own once `control` has
// started, while `control` keeps going on the calling thread until the audio
// thread is done.
template <typename Control>
AudioReport processAlongside (FerrotoneProcessor& processor, int calls, Control&& control)
{
    std::atomic<bool> controlStarted { false }, audioDone { false };
    AudioReport report;

    std::thread audio ([&]
    {
        while (! controlStarted.load())
            std::this_thread::yield();

        processSignal (processor, 2, kRate, kBlock, calls, report);
        audioDone.store (true);
    });

    for (int step = 0; ! audioDone.load(); ++step)
    {
        control (step);
        controlStarted.store (true);
    }

    audio.join();
    return report;
}

std::unique_ptr<ObservedProcessor> makePrepared()
{
    auto processor = std::make_unique<ObservedProcessor>();
    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

// Every parameter's raw value, in host order.
std::vector<float> rawValues (FerrotoneProcessor& processor)
{
    std::vector<float> values;

    for (const auto& spec : vk::param::kAll)
        values.push_back (test::getRaw (processor, spec.id));

    return values;
}

bool holdsEveryParameter (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    if (xml == nullptr || xml->getTagName() != "PARAMS")
        return false;

    for (const auto& spec : vk::param::kAll)
        if (xml->getChildByAttribute ("id", spec.id) == nullptr)
            return false;

    return true;
}
} // namespace

TEST (HostConcurrency, ParametersWrittenAndMetersReadFromAnotherThreadWhileProcessing)
{
    auto processor = makePrepared();
    auto& parameters = processor->getParameters();
    juce::Random random (7);
    int unreadableLevels = 0;

    const auto report = processAlongside (*processor, rounds (600), [&] (int)
    {
        // Any parameter to any value a host can send, the oversampling
        // choices and the shared-choice switch included.
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->setValueNotifyingHost (random.nextFloat());

        for (const auto* meter : { &processor->getInputMeter(), &processor->getOutputMeter() })
            for (const auto side : { 0, 1 })
                if (! std::isfinite (meter->getLevelDb (side)))
                    ++unreadableLevels;
    });

    EXPECT_TRUE (report.isClean()) << report.describe();
    EXPECT_EQ (processor->guardTrips, 0);
    EXPECT_EQ (unreadableLevels, 0);
}

TEST (HostConcurrency, StateSavedAndRestoredWhileProcessing)
{
    // Two states far apart, the oversampling choice among the differences, so
    // that every restore changes what the audio thread reads.
    auto processor = makePrepared();
    juce::MemoryBlock plain, coloured;
    processor->getStateInformation (plain);

    for (const auto& [id, value] : { std::pair { vk::param::kSpeed, 0.0f }, { vk::param::kDrive, 2.0f }, { vk::param::kWear, 90.0f }, { vk::param::kInputGain, 12.0f },
                                     { vk::param::kOsLive, 4.0f }, { vk::param::kCrosstalk, 100.0f }, { vk::param::kHiss, 0.0f }, { vk::param::kFlux, 2.0f } })
        test::setRaw (*processor, id, value);

    processor->getStateInformation (coloured);
    const auto colouredValues = rawValues (*processor);
    int malformedSaves = 0;

    const auto report = processAlongside (*processor, rounds (400), [&] (int step)
    {
        const auto& next = step % 2 == 0 ? plain : coloured;
        processor->setStateInformation (next.getData(), (int) next.getSize());

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        if (! holdsEveryParameter (saved))
            ++malformedSaves;
    });

    EXPECT_TRUE (report.isClean()) << report.describe();
    EXPECT_EQ (processor->guardTrips, 0);
    EXPECT_EQ (malformedSaves, 0);

    processor->setStateInformation (coloured.getData(), (int) coloured.getSize());
    EXPECT_EQ (rawValues (*processor), colouredValues);
}
