#include "plugin/PluginProcessor.h"

#include "plugin/OsGlobalLink.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

// The oversampler bank: one oversampler per factor, built at prepare, the
// choice between them at every block, the round trip through the chosen one
// and the latency the processor reports for the largest.

namespace
{
// The oversampled length of one round trip: pieces of the host block up to
// this length keep the work block in the cache. A piece is never shorter
// than 64 host samples, which is a whole number of model chunks at any
// factor.
constexpr size_t kOsPieceWork = 8192;
constexpr size_t kOsShortestPiece = vk::Ferrotone::kChunkLength / 2;

int roundLatency (float latency) noexcept
{
    return (int) std::nearbyint (latency);
}
} // namespace

void FerrotoneProcessor::buildOversamplers (int samplesPerBlock)
{
    osChannels = std::max (1, getTotalNumInputChannels());

    for (int k = 1; k <= vk::os::kNumSlots; ++k)
    {
        auto fresh = std::make_unique<vk::Oversampler> (osChannels, k);
        fresh->initProcessing (samplesPerBlock);
        fresh->reset();
        oversamplers[(size_t) k - 1] = std::move (fresh);
    }
}

int FerrotoneProcessor::largestOsLatency() const noexcept
{
    return std::min (vk::os::kMaxLatency, (int) std::lround (oversamplers.back()->getLatencyInSamples()));
}

void FerrotoneProcessor::selectOs()
{
    const auto followsShared = vk::param::isOn (raw[vk::param::kOsGlobal]);

    int candidate = 0;

    if (followsShared)
    {
        auto& rack = vk::OsRack::global();
        const auto live = rack.live.load();
        const auto render = rack.render.load();

        if (live != lastLive || render != lastRender || ! lastWasGlobal)
        {
            rack.live.store (std::clamp (live, 0, vk::os::kMaxLiveIndex));
            rack.render.store (std::clamp (render, 0, vk::os::kMaxRenderIndex));
        }

        lastLive = live;
        lastRender = render;
        lastWasGlobal = true;

        candidate = isNonRealtime() ? std::clamp (rack.render.load(), 0, vk::os::kMaxRenderIndex)
                                    : std::clamp (rack.live.load(), 0, vk::os::kMaxLiveIndex);
    }
    else
    {
        const auto live = vk::param::truncateChoice (raw[vk::param::kOsLive].load());
        const auto render = vk::param::truncateChoice (raw[vk::param::kOsRender].load());
        lastLive = live;
        lastRender = render;
        lastWasGlobal = false;

        candidate = isNonRealtime() ? std::clamp (render, 0, vk::os::kMaxRenderIndex)
                                    : std::clamp (live, 0, vk::os::kMaxLiveIndex);
    }

    if (candidate != 0 && candidate != osIndex)
        if (auto& slot = oversamplers[(size_t) candidate - 1])
            slot->reset();

    osIndex = candidate;
}

vk::Oversampler* FerrotoneProcessor::selectedOversampler() const noexcept
{
    return osIndex > 0 ? oversamplers[(size_t) osIndex - 1].get() : nullptr;
}

int FerrotoneProcessor::currentOsLatency() const noexcept
{
    const auto* oversampler = selectedOversampler();
    return oversampler != nullptr ? roundLatency (oversampler->getLatencyInSamples()) : 0;
}

void FerrotoneProcessor::runTapeModel (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::dsp::AudioBlock<float> hostBlock (buffer);

    if (osIndex == 0)
    {
        tape.process (hostBlock);
        return;
    }

    auto* oversampler = selectedOversampler();

    if (oversampler == nullptr)
        return;

    const auto channels = std::min (hostBlock.getNumChannels(), (size_t) osChannels);
    auto hostChannels = hostBlock.getSubsetChannelBlock (0, channels);

    // The work block of a whole host block outgrows the cache at high factors,
    // so the round trip goes piece by piece. The output is the same: every
    // stage carries its state across pieces, and the model's chunks fall
    // where they would in one pass.
    const auto pieceLength = std::max (kOsShortestPiece, kOsPieceWork >> osIndex);

    for (size_t start = 0; start < hostChannels.getNumSamples(); start += pieceLength)
    {
        auto piece = hostChannels.getSubBlock (start, std::min (pieceLength, hostChannels.getNumSamples() - start));
        auto work = oversampler->processSamplesUp (piece);

        if (work.getNumSamples() == 0)
            return;

        tape.process (work.getSubsetChannelBlock (0, channels));
        oversampler->processSamplesDown (piece);
    }
}
