/*
 * Checks how a live/render pair travels between the store file, the process-wide link, its rack
 * and the processors that follow it. publish clamps the pair, stores it under the next serial and
 * updates the rack; poll adopts a readable stored pair whose serial differs from the link's own; a
 * processor picks up the rack at its next block. The link is created once per process, so its
 * serial and change count run on from test to test and are compared with values taken beforehand.
 * Cases about creation or several writers start the peer program instead.
 */
#include <gtest/gtest.h>

#include "link/LinkTestSupport.h"
#include "link/StressRule.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <climits>
#include <utility>
#include <vector>

namespace
{
using vk::OsGlobalLink;
using vk::OsRack;
using Pair = std::pair<int, int>;

Pair rack()
{
    return { OsRack::global().live.load(), OsRack::global().render.load() };
}

int changeCount()
{
    return OsGlobalLink::instance().changeCount.load();
}

int lastSerial()
{
    return OsGlobalLink::instance().getLastSerial();
}

// Takes the values as text so that a test can also store what no integer write would produce, such
// as "fast" or "2.5".
std::string storeText (const juce::String& serial, const juce::String& live, const juce::String& render)
{
    return ("osGlobalSerial=" + serial + "\nosGlobalLive=" + live + "\nosGlobalRender=" + render + "\n").toStdString();
}

// An instance with "osGlobal" on, in real time or rendering offline.
struct FollowingInstance
{
    explicit FollowingInstance (bool offline)
    {
        auto* global = processor.parameters.getParameter (vk::param::kOsGlobal);
        global->setValueNotifyingHost (1.0f);
        processor.setNonRealtime (offline);
        processor.prepareToPlay (48000.0, 64);
    }

    // Runs a silent block before reading the index, because a block is the point at which the
    // instance takes up the shared choice.
    int indexAfterNextBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return processor.getOsIndex();
    }

    FerrotoneProcessor processor;
};

class OsGlobalLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The store is emptied before the link can be created, so a link made here finds nothing
        // to adopt.
        linktest::clearStore();
        OsGlobalLink::ensureCreated();
    }
};
} // namespace

TEST_F (OsGlobalLinkTest, PublishStoresTheClampedPairWithTheNextSerial)
{
    // Live is held to 0..4 and render to 0..7, each by itself: 9, -2 becomes 4, 0, and -1, 8
    // becomes 0, 7.
    const struct { int live, render; Pair stored; } cases[] {
        { 9, -2, { 4, 0 } }, { 3, 5, { 3, 5 } }, { -1, 8, { 0, 7 } }, { 4, 7, { 4, 7 } }, { 0, 0, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto serialBefore = lastSerial();
        const auto countBefore = changeCount();

        OsGlobalLink::publish (c.live, c.render);

        const auto stored = linktest::storedEntries();
        const auto caseName = juce::String (c.live) + ", " + juce::String (c.render);
        EXPECT_EQ (rack(), c.stored) << caseName;
        EXPECT_EQ (stored["osGlobalLive"], juce::String (c.stored.first)) << caseName;
        EXPECT_EQ (stored["osGlobalRender"], juce::String (c.stored.second)) << caseName;
        EXPECT_EQ (stored["osGlobalSerial"], juce::String (serialBefore + 1)) << caseName;
        EXPECT_EQ (lastSerial(), serialBefore + 1) << caseName;
        EXPECT_EQ (changeCount(), countBefore + 1) << caseName;
    }

    // The stored serial now equals the link's own, so the poll must find nothing new.
    const auto countBefore = changeCount();
    OsGlobalLink::poll();
    EXPECT_EQ (changeCount(), countBefore) << "its own publication is not adopted again";
}

TEST_F (OsGlobalLinkTest, SerialsCountOnPastTheLargestInt)
{
    linktest::writeStoreBytes (storeText (juce::String (INT_MAX), "1", "1"));
    OsGlobalLink::poll();
    ASSERT_EQ (lastSerial(), INT_MAX);

    OsGlobalLink::publish (2, 3);

    // 2147483647 + 1 wraps to -2147483648. A later publication can thus have the smaller serial,
    // so comparing serials by size would not tell which one is newer.
    EXPECT_EQ (lastSerial(), INT_MIN);
    EXPECT_EQ (linktest::storedEntries()["osGlobalSerial"], juce::String (INT_MIN));
}

TEST_F (OsGlobalLinkTest, ReadSharedStopsAtTheFirstValueItCannotRead)
{
    // No case stores this value, so an output still holding it was not written. Serial is read
    // first, then live, then render: with render missing, serial and live come back as 7 and 2
    // while render stays -99.
    constexpr int unset = -99;
    const struct { const char* name; std::string text; bool read; int serial, live, render; } cases[] {
        { "all three", "osGlobalSerial=7\nosGlobalLive=2\nosGlobalRender=5\n", true, 7, 2, 5 },
        { "live is text", "osGlobalSerial=7\nosGlobalLive=fast\nosGlobalRender=5\n", false, 7, unset, unset },
        { "render missing", "osGlobalSerial=7\nosGlobalLive=2\n", false, 7, 2, unset },
        { "serial is a fraction", "osGlobalSerial=7.5\nosGlobalLive=2\nosGlobalRender=5\n", false, unset, unset, unset },
        { "nothing stored", "", false, unset, unset, unset },
    };

    for (const auto& c : cases)
    {
        // No poll or synchronise stands between this write and readShared, so readShared has to
        // pick up the file's current content by itself.
        linktest::writeStoreBytes (c.text);
        int serial = unset, live = unset, render = unset;

        EXPECT_EQ (OsGlobalLink::readShared (live, render, serial), c.read) << c.name;
        EXPECT_EQ (serial, c.serial) << c.name;
        EXPECT_EQ (live, c.live) << c.name;
        EXPECT_EQ (render, c.render) << c.name;
    }
}

TEST_F (OsGlobalLinkTest, InstancesInOneProcessFollowAPublicationAtTheirNextBlock)
{
    FollowingInstance playing (false), rendering (true);
    playing.indexAfterNextBlock();
    rendering.indexAfterNextBlock();

    const struct { int live, render, realtimeIndex, offlineIndex; } cases[] {
        { 3, 5, 3, 5 }, { 9, -2, 4, 0 }, { 0, 7, 0, 7 }, { 2, 1, 2, 1 },
    };

    for (const auto& c : cases)
    {
        const auto countBefore = changeCount();
        OsGlobalLink::publish (c.live, c.render);

        const auto caseName = juce::String (c.live) + ", " + juce::String (c.render);
        EXPECT_EQ (changeCount(), countBefore + 1) << caseName << ": an editor sees the change at its next tick";
        EXPECT_EQ (playing.indexAfterNextBlock(), c.realtimeIndex) << caseName;
        EXPECT_EQ (rendering.indexAfterNextBlock(), c.offlineIndex) << caseName;
    }
}

TEST_F (OsGlobalLinkTest, TextInASharedValueFailsEveryPollUntilANumberIsStored)
{
    // The last text is 2 to the power of 32: cut down to 32 bits it would turn into 0, a valid
    // live value, so it has to be refused as too large.
    for (const auto* badLive : { "fast", "2.5", "4294967296" })
    {
        OsGlobalLink::publish (1, 2);
        const auto serialBefore = lastSerial();
        const auto countBefore = changeCount();
        const auto nextSerial = juce::String (serialBefore + 1);

        // The serial is one past ours, so the poll sees something new and only the unreadable live
        // value stands in the way of adoption.
        linktest::writeStoreBytes (storeText (nextSerial, badLive, "3"));

        // One poll is not enough: if a failed poll remembered the new serial, the next one would
        // take the store as already known, and the number stored below under the same serial would
        // not be adopted.
        for (int poll = 0; poll < 3; ++poll)
        {
            OsGlobalLink::poll();
            EXPECT_EQ (rack(), Pair (1, 2)) << badLive << ", poll " << poll;
            EXPECT_EQ (lastSerial(), serialBefore) << badLive << ", poll " << poll;
            EXPECT_EQ (changeCount(), countBefore) << badLive << ", poll " << poll;
        }

        linktest::writeStoreBytes (storeText (nextSerial, "2", "3"));
        OsGlobalLink::poll();
        EXPECT_EQ (rack(), Pair (2, 3)) << badLive << " replaced by a number";
        EXPECT_EQ (lastSerial(), serialBefore + 1) << badLive << " replaced by a number";
        EXPECT_EQ (changeCount(), countBefore + 1) << badLive << " replaced by a number";
    }
}

TEST_F (OsGlobalLinkTest, AnotherProcessPublicationIsAdoptedAtTheNextPollUnlessItsSerialIsOurs)
{
    // With our serial at 10, an offset of 0 leaves 10 in the store and the peer publishes 11,
    // which is adopted. An offset of -1 leaves 9, so the peer publishes 10, which looks like our
    // own publication and is ignored although the pair differs.
    const struct { const char* name; int storedSerialOffset; bool adopted; } cases[] {
        { "serial one past ours", 0, true },
        { "serial equal to ours", -1, false },
    };

    for (const auto& c : cases)
    {
        OsGlobalLink::publish (1, 2);
        const auto ours = lastSerial();

        // The other process counts on from whatever serial it finds stored.
        vk::prefs::writeInt ("osGlobalSerial", ours + c.storedSerialOffset);
        // The peer is another process and sees only the file, which the write reaches at this
        // call.
        vk::prefs::synchronise();

        const auto peer = linktest::runPeer (linktest::storeFolder(), { "publish", "3", "6" });
        ASSERT_TRUE (peer.finished && peer.exitCode == 0) << c.name << ": " << peer.output;
        ASSERT_EQ (peer.values["serial"], juce::String (ours + c.storedSerialOffset + 1)) << c.name;

        const auto countBefore = changeCount();
        OsGlobalLink::poll();

        EXPECT_EQ (rack(), c.adopted ? Pair (3, 6) : Pair (1, 2)) << c.name;
        EXPECT_EQ (lastSerial(), c.adopted ? ours + 1 : ours) << c.name;
        EXPECT_EQ (changeCount(), countBefore + (c.adopted ? 1 : 0)) << c.name;
    }
}

// Adoption at creation happens once in a process, so each case runs in a new peer with a folder of
// its own, named after the case.
TEST (OsGlobalLinkCreation, ANewProcessAdoptsWhatIsStoredWhenTheLinkIsCreated)
{
    const struct { const char* name; std::string store; int realtimeIndex, offlineIndex; Pair rack; int changeCount; } cases[] {
        { "nothing-stored", {}, 0, 0, { 0, 0 }, 0 },
        { "a-publication", storeText ("3", "2", "6"), 2, 6, { 2, 6 }, 1 },
        { "out-of-range", storeText ("3", "9", "-3"), 4, 0, { 4, 0 }, 1 },
        { "text-value", storeText ("3", "x", "6"), 0, 0, { 0, 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto folder = linktest::freshFolder (c.name);

        if (! c.store.empty())
            linktest::writeStoreBytes (c.store, folder);

        const auto peer = linktest::runPeer (folder, { "select" });
        ASSERT_TRUE (peer.finished && peer.exitCode == 0) << c.name << ": " << peer.output;

        EXPECT_EQ (peer.values["realtimeIndex"], juce::String (c.realtimeIndex)) << c.name;
        EXPECT_EQ (peer.values["offlineIndex"], juce::String (c.offlineIndex)) << c.name;
        EXPECT_EQ (peer.values["live"], juce::String (c.rack.first)) << c.name;
        EXPECT_EQ (peer.values["render"], juce::String (c.rack.second)) << c.name;
        EXPECT_EQ (peer.values["changeCount"], juce::String (c.changeCount)) << c.name;
    }
}

TEST (OsGlobalLinkCreation, ConcurrentFirstCallsCreateOneLinkThatReadsTheStoreOnce)
{
    const auto folder = linktest::freshFolder ("concurrent");
    linktest::writeStoreBytes (storeText ("4", "1", "5"), folder);

    // One run can miss a race, so it is repeated. The peer publishes nothing here, so the same
    // store, with serial 4, serves every run.
    for (int run = 0; run < 4; ++run)
    {
        const auto peer = linktest::runPeer (folder, { "create-concurrently", "16" });
        ASSERT_TRUE (peer.finished && peer.exitCode == 0) << "run " << run << ": " << peer.output;

        EXPECT_EQ (peer.values["distinctLinks"], "1") << "run " << run;
        EXPECT_EQ (peer.values["changeCount"], "1") << "run " << run;
        EXPECT_EQ (peer.values["serial"], "4") << "run " << run;
        EXPECT_EQ (peer.values["live"], "1") << "run " << run;
        EXPECT_EQ (peer.values["render"], "5") << "run " << run;
    }
}

TEST (OsGlobalLinkShutdown, ProgramsThatShutJuceDownExitWithoutAnAssertion)
{
    const struct { const char* name; juce::StringArray command; } cases[] {
        { "link peer", { FERROTONE_LINK_PEER, linktest::freshFolder ("shutdown").getFullPathName(), "publish", "1", "1" } },
        { "render tool", { FERROTONE_RENDER_TOOL, "--list-params" } },
    };

    for (const auto& c : cases)
    {
        juce::ChildProcess program;
        ASSERT_TRUE (program.start (c.command)) << c.name;
        // The output is drained before waiting, since a child that fills the pipe would block and
        // not end.
        const auto output = program.readAllProcessOutput();
        ASSERT_TRUE (program.waitForProcessToFinish (60000)) << c.name;

        EXPECT_EQ (program.getExitCode(), 0u) << c.name;
        // Without a debugger a failed JUCE assertion is logged and the program carries on, so the
        // exit code alone would not show it.
        EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << c.name << ": " << output;
    }
}

TEST_F (OsGlobalLinkTest, ManyProcessesPublishingAndPollingAtOnceNeverSeeATornValue)
{
    constexpr int numPeers = 6;
    // Puts a pair that fits the rule in the store before any reader starts: SetUp emptied it, and
    // reading an empty store would count as a failure.
    linktest::publishNext();

    std::vector<std::unique_ptr<juce::ChildProcess>> peers;

    for (int p = 0; p < numPeers; ++p)
    {
        peers.push_back (linktest::startPeer (linktest::storeFolder(), { "stress", "2500" }));
        ASSERT_NE (peers.back(), nullptr);
    }

    // This process polls and reads alongside them until they are done.
    linktest::StressCounts here;
    const auto anyRunning = [&]
    {
        return std::any_of (peers.begin(), peers.end(), [] (const auto& peer) { return peer->isRunning(); });
    };

    // The round limit ends the loop even if a peer keeps running. This process no longer publishes
    // here, so it acts purely as a reader.
    for (int round = 0; round < 1000000 && anyRunning(); ++round)
    {
        OsGlobalLink::poll();
        here.readOnce();
    }

    // Serial 13 goes with 3, 5 and serial 12 with 2, 4, so a read that mixes the two, such as 3, 4
    // under 13, counts as a mismatch.
    EXPECT_TRUE (here.isClean()) << "this process: reads " << here.reads << ", failures " << here.failures
                                 << ", mismatches " << here.mismatches;

    for (auto& peer : peers)
    {
        // A peer exits with 1 if any of its own reads failed or did not match, so its exit code
        // carries its verdict on the store.
        const auto result = linktest::finishPeer (peer.get());
        EXPECT_TRUE (result.finished && result.exitCode == 0) << result.output;
        EXPECT_GT (result.values["reads"].getIntValue(), 0) << result.output;
    }
}
