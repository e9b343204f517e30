// The processor driven by a byte stream: the first bytes choose the rate,
// layout, mode and prepared block size; the rest is a list of commands that
// change parameters (as a host does, or broken raw values), process blocks of
// chosen sizes and samples, and prepare again.
#include "FuzzSupport.h"

#include "support/ProcessorHelpers.h"

#include <algorithm>

namespace
{
constexpr double kRates[] { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };

// Keeps each input quick, so that the fuzzer tries many of them.
constexpr int kMaxSamplesPerInput = 8192;

struct Session
{
    test::ObservedProcessor processor;
    double rate = 48000;
    int channels = 2, blockSize = 512;
    // After a raw value written behind the parameters (for the rest of the
    // input) or samples that are not ordinary audio (until the next prepare)
    // the guard may step in.
    bool brokenParameters = false, hostileSamples = false;

    bool isHostile() const noexcept { return brokenParameters || hostileSamples; }

    void prepare()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        hostileSamples = false;
    }
};

void fillBlock (juce::AudioBuffer<float>& block, fuzz::ByteReader& bytes, bool rawSamples, bool& hostile)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            if (rawSamples)
            {
                const auto x = bytes.rawFloat();
                hostile = hostile || ! std::isfinite (x) || std::abs (x) > 1.0f;
                block.setSample (c, i, x);
            }
            else
            {
                block.setSample (c, i, (float) (std::int16_t) bytes.word() / 32768.0f);
            }
        }
}

void processOneBlock (Session& session, fuzz::ByteReader& bytes, int& samplesLeft)
{
    const auto kind = bytes.byte();
    const auto size = std::min ({ 1 + (int) (bytes.word() % (unsigned) session.blockSize), samplesLeft });
    samplesLeft -= size;

    juce::AudioBuffer<float> block (session.channels, size);
    fillBlock (block, bytes, (kind & 1) != 0, session.hostileSamples);

    const auto tripsBefore = session.processor.guardTrips;
    juce::MidiBuffer midi;
    session.processor.processBlock (block, midi);

    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (const auto y = block.getSample (c, i); ! std::isfinite (y) || std::abs (y) > 1000.0f)
                fuzz::fail ("an output sample is not finite or beyond 1000");

    if (! session.isHostile() && session.processor.guardTrips != tripsBefore)
        fuzz::fail ("the guard tripped on ordinary audio with ordinary parameter values");
}

void setParameter (Session& session, fuzz::ByteReader& bytes)
{
    auto& parameters = session.processor.getParameters();
    auto* parameter = parameters[bytes.byte() % parameters.size()];
    parameter->setValueNotifyingHost (bytes.unit());
}

void storeBrokenRawValue (Session& session, fuzz::ByteReader& bytes)
{
    auto& parameters = session.processor.getParameters();
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[bytes.byte() % parameters.size()]);
    session.processor.parameters.getRawParameterValue (parameter->getParameterID())->store (bytes.rawFloat());
    session.brokenParameters = true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteReader bytes (data, size);
    Session session;
    session.rate = kRates[bytes.byte() % std::size (kRates)];
    session.channels = 1 + bytes.byte() % 2;
    session.blockSize = 1 + bytes.word() % 1024;
    session.processor.setNonRealtime ((bytes.byte() & 1) != 0);
    test::setLayout (session.processor, session.channels);
    session.prepare();

    int samplesLeft = kMaxSamplesPerInput;

    while (! bytes.atEnd() && samplesLeft > 0)
    {
        switch (bytes.byte() % 8)
        {
            case 0: case 1: case 2: processOneBlock (session, bytes, samplesLeft); break;
            case 3: case 4:         setParameter (session, bytes); break;
            case 5:                 storeBrokenRawValue (session, bytes); break;
            case 6:                 session.processor.setNonRealtime (! session.processor.isNonRealtime()); break;
            default:                session.prepare(); break;
        }
    }

    return 0;
}
