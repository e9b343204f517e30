// Times an LV2 plug-in at 48 kHz, stereo, 512-sample blocks with its default
// parameters and prints its cost as a fraction of one core ("cost 0.0281"), or
// "missing <reason>" with exit code 2 when it cannot be loaded.
#include <juce_audio_processors/juce_audio_processors.h>

#include "../BenchSignal.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kSignalSeconds = 10;
constexpr int kRepetitions = 7;

std::unique_ptr<juce::AudioPluginInstance> loadPeer (juce::AudioPluginFormatManager& formats,
                                                     const juce::String& uri, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;

    // The URI goes to the LV2 format in place of a file path, and other formats are not asked
    // about it.
    for (auto* format : formats.getFormats())
        if (format->getName() == "LV2")
            format->findAllTypesForFile (found, uri);

    if (found.isEmpty())
    {
        error = "no LV2 plug-in with the URI " + uri;
        return {};
    }

    return formats.createPluginInstance (*found.getFirst(), kRate, kBlockSize, error);
}

// Seconds of processing time per second of audio, for one pass over the signal.
double timePass (juce::AudioPluginInstance& peer, const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    std::chrono::duration<double> spent {};

    // Just whole blocks run: a signal of 480000 samples holds 937 blocks of 512, and the last 256
    // samples are left out.
    for (int start = 0; start + kBlockSize <= signal.getNumSamples(); start += kBlockSize)
    {
        // processBlock works in place, so without a fresh copy the plug-in would be fed its own
        // output. The copy stays outside the timed span.
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal, c, start, kBlockSize);

        const auto began = std::chrono::steady_clock::now();
        peer.processBlock (block, midi);
        spent += std::chrono::steady_clock::now() - began;
        // A plug-in may write MIDI into this buffer, which would otherwise come back as input to
        // the next block.
        midi.clear();
    }

    return spent.count() / (signal.getNumSamples() / kRate);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: ferrotone_peer_bench LV2-URI\n";
        return 1;
    }

    // Declared before the formats and the plug-in so that it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::String error;
    auto peer = loadPeer (formats, argv[1], error);

    if (peer == nullptr)
    {
        std::cout << "missing " << error << std::endl;
        return 2;
    }

    peer->setPlayConfigDetails (2, 2, kRate, kBlockSize);
    peer->prepareToPlay (kRate, kBlockSize);

    if (peer->getTotalNumInputChannels() < 2 || peer->getTotalNumOutputChannels() < 2)
    {
        std::cout << "missing a stereo layout" << std::endl;
        return 2;
    }

    const auto signal = bench::makeSignal (2, kRate, (int) kRate * kSignalSeconds);
    // A plug-in with more than two outputs gets a wider buffer. timePass refills the first two
    // channels alone, so the others are cleared here.
    juce::AudioBuffer<float> block (std::max (2, peer->getTotalNumOutputChannels()), kBlockSize);
    block.clear();

    // This result is dropped, which keeps first-run costs such as cold caches out of the figures.
    timePass (*peer, signal, block);

    std::vector<double> costs;
    for (int k = 0; k < kRepetitions; ++k)
        costs.push_back (timePass (*peer, signal, block));

    // With seven sorted costs, index 3 is the median, so one pass slowed by other work on the
    // machine does not shift the result.
    std::sort (costs.begin(), costs.end());
    peer->releaseResources();

    std::cout << "cost " << costs[costs.size() / 2] << std::endl;
    return 0;
}
