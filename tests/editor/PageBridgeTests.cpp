/*
 * Drives a page bridge without a browser or a message loop: the bridge's callbacks write into a
 * log, and its timer is called by hand so that time is a count of ticks. Page reports go in as
 * events and are checked against raw parameter values, while scripts, opened addresses and host
 * notifications are checked as text. Most cases build a fresh fixture and first run past the
 * opening ticks, in which the bridge sends scripts unprompted. The shared oversampling link
 * belongs to the whole process and outlives a fixture, so cases relying on it publish or clear its
 * state first.
 */
#include <gtest/gtest.h>

#include "editor/BridgeConversions.h"
#include "editor/PageBridge.h"
#include "editor/MakerLinks.h"
#include "editor/WebUiEditor.h"
#include "link/LinkTestSupport.h"
#include "plugin/OsGlobalLink.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <BinaryData.h>

#include <cstdlib>
#include <thread>

namespace
{
// Everything the bridge does to the page and the desktop, in order.
struct PageLog
{
    int navigations = 0;
    juce::StringArray scripts;
    juce::StringArray opened;   // "url:<address>" or "file:<path>"

    // Matches by prefix because snapshots and meter scripts carry changing values after a fixed
    // guard, while the fixed scripts can be passed whole.
    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& s : scripts)
            n += s.startsWith (prefix) ? 1 : 0;
        return n;
    }

    int snapshots() const { return count ("if(window.VK&&VK.setParam)"); }
    int meters() const { return count ("if(window.VK&&VK.setVU)"); }
};

struct Bridged
{
    // The callbacks capture this, so the fixture must stay where it was built; a copied or moved
    // one would leave the bridge logging into the old object.
    Bridged()
        : bridge (processor, { [this] { ++log.navigations; },
                               [this] (const juce::String& s) { evaluate (s); },
                               [this] (const juce::URL& u) { log.opened.add ("url:" + u.toString (true)); },
                               [this] (const juce::File& f) { log.opened.add ("file:" + f.getFullPathName()); },
                               [this] { return showing; } })
    {
        processor.prepareToPlay (48000.0, 512);
    }

    // One block of a sine at the given peak level through the processor, so
    // that the meters read something new.
    void playBlock (float peak)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, peak * std::sin (0.13f * (float) i));

        // Eight blocks of 512 samples at 48 kHz are about 85 ms. The same buffer goes through each
        // time, so after the first pass the input is the previous pass's output.
        for (int i = 0; i < 8; ++i)   // past the meters' 50 ms average
            processor.processBlock (buffer, midi);
    }

    // As the page does: once it has mounted, it answers every snapshot.
    void evaluate (const juce::String& script)
    {
        // Logged before the answer below, so whatever the bridge sends in response comes after the
        // snapshot that caused it.
        log.scripts.add (script);

        // The answer re-enters the bridge while it is still inside its own call to evaluate. An
        // unmounted page stays silent, which is how the bridge can tell that its values have not
        // been shown.
        if (mounted && script.startsWith ("if(window.VK&&VK.setParam)"))
            send (vk::page::kSnapshotShownBind, 0);
    }

    void send (const juce::String& bind, const juce::var& value)
    {
        // The var made from this pointer takes a reference and frees the object with its last
        // owner, so there is no delete here.
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("bind", bind);
        payload->setProperty ("value", value);
        bridge.handlePageEvent (juce::var (payload));
    }

    // Stands in for the timer: n calls are n ticks, however long they take, which keeps the counts
    // in the tests exact.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            bridge.timerCallback();
    }

    // Past the windows that send the scripts and snapshots on their own.
    void runPastTheWindows()
    {
        // One tick beyond the last scripted one, so the next script in the emptied log has a cause
        // in the test itself. A page that is not mounted is still sent scripts after this.
        tick (vk::PageBridge::kLastScriptTick + 1);
        log = {};
    }

    float raw (const char* id) { return test::getRaw (processor, id); }

    // Members are destroyed from the last to the first, so the bridge goes before the processor,
    // log and flags that it and its callbacks refer to. Keep it declared last.
    FerrotoneProcessor processor;
    PageLog log;
    bool showing = true;
    bool mounted = true;
    vk::PageBridge bridge;
};

// The exact text matters: the order of the values, two decimals for some and whole numbers for
// others, and the closing event by which the page reports that it has shown them. The escaped
// bytes are the UTF-8 multiplication sign.
juce::String defaultsSnapshot()
{
    return juce::String::fromUTF8 (
        "if(window.VK&&VK.setParam){VK.setParam('input.gain',0.00);VK.setParam('output.gain',0.00);"
        "VK.setParam('tape.crosstalk',70.00);VK.setParam('tape.noise',0.00);VK.setParam('tape.wear',0.00);"
        "VK.setParam('tape.hiss',true);VK.setParam('tape.speed',15.00);VK.setParam('tape.format',2.00);"
        "VK.setParam('tape.flux',355);VK.setParam('tape.drive',1);VK.setParam('vu.ref',-18);"
        "VK.setParam('os.live','4\xc3\x97');VK.setParam('os.render','16\xc3\x97');VK.setParam('os.global',false);"
        "window.__JUCE__.backend.emitEvent('vkparam',{bind:'__shown__',value:0});}");
}
} // namespace

//==============================================================================
TEST (PageServing, ThePageForTheRootAndPathsWithoutAFileNameNothingForFileNames)
{
    // The served bytes are compared with the embedded page in full, so a cut or a changed byte
    // fails as well as a wrong type.
    const juce::MemoryBlock page (BinaryData::Ferrotone_embed_html, (size_t) BinaryData::Ferrotone_embed_htmlSize);

    // What counts is a dot in the last segment: "/a.b/page" has one in its folder only and still
    // gets the page.
    for (const auto* path : { "/", "", "/index", "/a.b/page" })
    {
        const auto resource = WebUiEditor::provide (path);
        ASSERT_TRUE (resource.has_value()) << path;
        EXPECT_EQ (resource->mimeType, "text/html") << path;
        EXPECT_EQ (juce::MemoryBlock (resource->data.data(), resource->data.size()), page) << path;
    }

    for (const auto* path : { "/favicon.ico", "/app.js", "notes.txt" })
        EXPECT_FALSE (WebUiEditor::provide (path).has_value()) << path;
}

//==============================================================================
TEST (PageEvents, FloatsAreClampedByTheirParametersAndNotANumberWritesNothing)
{
    // Text is read as a number, true counts as 1, and the result is held to the parameter's range:
    // 999 becomes 24 and -5 becomes 0. An infinite or huge value ends at the limit, while one that
    // is not a number is dropped.
    const struct { const char* bind; const char* id; juce::var value; float expected; } cases[] {
        { "input.gain",     "inputGain",  3.5,       3.5f },
        { "input.gain",     "inputGain",  999,       24.0f },
        { "output.gain",    "outputGain", "-7.3",    -7.3f },
        { "tape.crosstalk", "crosstalk",  -5,        0.0f },
        { "tape.noise",     "noiseTrim",  true,      1.0f },
        { "tape.wear",      "wear",       "abc",     0.0f },
        { "tape.wear",      "wear",       1.0e300,   100.0f },
        { "input.gain",     "inputGain",  "1e2147483648", 24.0f },  // an exponent past int
        { "input.gain",     "inputGain",  "nan",     0.0f },      // unchanged from the default
        { "input.gain",     "inputGain",  juce::var(), 0.0f },
    };

    for (const auto& c : cases)
    {
        // A new fixture per case starts from the defaults, so "unchanged" can be told by the
        // default value.
        Bridged b;
        b.send (c.bind, c.value);
        EXPECT_NEAR (b.raw (c.id), c.expected, 1.0e-5f) << c.bind << " " << c.value.toString();
    }
}

// JavaScript writes numbers below 1e21 with all their digits; 2^64 + 5 must
// not come back as 5.
TEST (PageEvents, AnEventCarryingANumberTooLongForAnIntegerReadsAsThatNumber)
{
    Bridged b;
    // A value wrapped to 5 would lie within the gain's range and pass the clamp unnoticed. Read
    // properly it is far above the range and lands on 24, and its negative on -24.
    b.bridge.handlePageEvent (juce::JSON::parse (R"({"bind":"input.gain","value":18446744073709551621})"));
    EXPECT_EQ (b.raw ("inputGain"), 24.0f);
    b.bridge.handlePageEvent (juce::JSON::parse (R"({"bind":"input.gain","value":-18446744073709551621})"));
    EXPECT_EQ (b.raw ("inputGain"), -24.0f);
}

TEST (PageEvents, TruthValues)
{
    // Text is on for exactly "true" or "1", with case counting, so "TRUE" is off. Numbers are on
    // when they are not zero, so 0.5 is on without rounding.
    const struct { juce::var value; bool on; } cases[] {
        { true, true }, { false, false }, { "true", true }, { "1", true }, { "yes", false }, { "TRUE", false },
        { "0", false }, { 0.5, true }, { 0, false }, { juce::var(), false },
    };

    for (const auto& c : cases)
    {
        Bridged b;
        // Starts from the opposite state, so that an event which wrote nothing would fail.
        test::setRaw (b.processor, "hiss", c.on ? 0.0f : 1.0f);
        b.send ("tape.hiss", c.value);
        EXPECT_EQ (b.raw ("hiss"), c.on ? 1.0f : 0.0f) << c.value.toString();
    }
}

TEST (PageEvents, NearestEntryConversionsKeepTheDefaultOnATie)
{
    // The speeds are 3.75, 7.5, 15 and 30. 11.25 lies midway between 7.5 and 15 and goes to 15,
    // the default; 5.625 lies between two others and takes the lower index. "abc" reads as 0,
    // whose nearest speed is 3.75. Formats run downwards, 2, 1, 0.5 and 0.25, so 0.75 gives index
    // 1.
    const struct { const char* bind; const char* id; juce::var value; int index; } cases[] {
        { "tape.speed", "speed", 7.5, 1 },   { "tape.speed", "speed", 11.25, 2 }, { "tape.speed", "speed", 100, 3 },
        { "tape.speed", "speed", "abc", 0 }, { "tape.speed", "speed", 5.625, 0 }, { "tape.speed", "speed", 22.5, 2 },
        { "tape.speed", "speed", "3.75", 0 },
        { "tape.format", "format", 0.75, 1 }, { "tape.format", "format", 1.5, 0 }, { "tape.format", "format", 0.375, 2 },
        { "tape.format", "format", 0.25, 3 },
        { "tape.flux", "flux", 302.5, 1 }, { "tape.flux", "flux", 432.5, 1 }, { "tape.flux", "flux", 250, 0 },
        { "tape.flux", "flux", 9999, 2 },
    };

    for (const auto& c : cases)
    {
        Bridged b;
        b.send (c.bind, c.value);
        EXPECT_EQ ((int) b.raw (c.id), c.index) << c.bind << " " << c.value.toString();
    }

    // Every comparison with a NaN is false, so a nearest search finds no winner; the conversions
    // must then give the default index, not one out of range.
    EXPECT_EQ (vk::tape::speedIndex (std::numeric_limits<float>::quiet_NaN()), 2);
    EXPECT_EQ (vk::tape::formatIndex (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (vk::tape::fluxIndex (std::numeric_limits<float>::quiet_NaN()), 1);
}

TEST (PageEvents, DriveByFirstLetterOrLeadingInteger)
{
    // The first letter decides in either case, so "Lx" is low. Otherwise the leading integer is
    // clamped to 0..2: "7" gives 2 and "-3" gives 0. The default is 1, so the zeros for "" and "Q"
    // are written values and not untouched ones.
    const struct { juce::var value; int index; } cases[] {
        { "LOW", 0 }, { "low", 0 }, { "Lx", 0 }, { "MID", 1 }, { "high", 2 }, { "H", 2 }, { 2, 2 }, { "1", 1 },
        { "7", 2 }, { "-3", 0 }, { "", 0 }, { "Q", 0 }, { "99999999999999999999", 2 },
    };

    for (const auto& c : cases)
    {
        Bridged b;
        b.send ("tape.drive", c.value);
        EXPECT_EQ ((int) b.raw ("drive"), c.index) << c.value.toString();
    }
}

TEST (PageEvents, ReferenceLevelMatchesALabelOrWritesNothing)
{
    // The fraction is cut off before the match, so -24.9 selects -24, but -19 is no label and is
    // not moved to the nearest one.
    const struct { juce::var value; int index; } cases[] {
        { -24, 2 }, { -24.9, 2 }, { "-30", 4 }, { -18, 0 }, { -19, 3 }, { 1.0e300, 3 }, { "x", 3 },
    };

    for (const auto& c : cases)
    {
        Bridged b;
        // Index 3 is not the default, so a value without a label must leave 3 in place, and a fall
        // back to the default would show up as 0.
        test::setRaw (b.processor, "vuRef", 3.0f);
        b.send ("vu.ref", c.value);
        EXPECT_EQ ((int) b.raw ("vuRef"), c.index) << c.value.toString();
    }
}

TEST (OversamplingTokens, ConvertBetweenPageTokensAndIndices)
{
    // The index is the power of two, rounded down for factors in between: 12 lies between 8 and 16
    // and gives 3. Both the letter x and the multiplication sign are accepted, and text without a
    // number gives 0.
    const struct { const char* token; int index; } toIndex[] {
        { "Off", 0 }, { "1x", 0 }, { "2x", 1 }, { "16x", 4 }, { "16\xc3\x97", 4 }, { "128x", 7 },
        { "3x", 1 }, { "12x", 3 }, { "", 0 },
    };

    for (const auto& c : toIndex)
        EXPECT_EQ (vk::os::tokenToIndex (juce::String::fromUTF8 (c.token)), c.index) << c.token;

    EXPECT_EQ (vk::os::indexToToken ("Off"), "Off");
    EXPECT_EQ (vk::os::indexToToken ("2x"), juce::String::fromUTF8 ("2\xc3\x97"));
    EXPECT_EQ (vk::os::indexToToken ("128x"), juce::String::fromUTF8 ("128\xc3\x97"));
}

TEST (PageEvents, OversamplingTokensSelectTheirIndexClampedByTheParameter)
{
    // 128 converts to index 7 for both choices, but the live parameter ends at 4, that is 16
    // times, while the render one takes 7. A bare number works like a token.
    const struct { const char* bind; const char* id; juce::var value; int index; } cases[] {
        { "os.live", "osLive", juce::String::fromUTF8 ("16\xc3\x97"), 4 },
        { "os.live", "osLive", juce::String::fromUTF8 ("128\xc3\x97"), 4 },
        { "os.live", "osLive", "Off", 0 },
        { "os.render", "osRender", "Off", 0 },
        { "os.render", "osRender", "64x", 6 },
        { "os.render", "osRender", 128, 7 },
    };

    for (const auto& c : cases)
    {
        Bridged b;
        b.send (c.bind, c.value);
        EXPECT_EQ ((int) b.raw (c.id), c.index) << c.bind << " " << c.value.toString();
    }
}

TEST (PageEvents, UnknownPathsActionsOnlyAndMalformedPayloadsChangeNothing)
{
    Bridged b;
    const auto before = vk::page::readParamValues (b.processor.parameters);

    // Binds match whole and with case: a capital letter or an extra segment makes a different,
    // unknown path.
    for (const auto* bind : { "brand.click", "help.tooltips", "__warmup__", "", "Input.gain", "input.gain.x" })
        b.send (bind, 5);

    // Payloads that are not objects have no bind to read: a plain string, an array and an empty
    // var must each be passed over without touching a parameter.
    b.bridge.handlePageEvent (juce::var ("input.gain"));
    b.bridge.handlePageEvent (juce::var (juce::Array<juce::var> { "input.gain", 5 }));
    b.bridge.handlePageEvent (juce::var());

    EXPECT_EQ (vk::page::readParamValues (b.processor.parameters), before);
    EXPECT_TRUE (b.log.scripts.isEmpty());
    EXPECT_TRUE (b.log.opened.isEmpty());
}

TEST (PageEvents, TheManualOpensFromTheFirstDataFolderThatHasItElseTheSite)
{
    // This only picks an unused name; the folders come into being when a case creates a manual
    // below them.
    const auto root = juce::File::createTempFile ("manual");
    const auto userData = root.getChildFile ("user"), systemData = root.getChildFile ("system");
    const auto manualIn = [] (const juce::File& data)
    {
        return data.getChildFile ("VELDMARK/Documentation/Ferrotone User Manual.pdf");
    };

    const auto site = "url:" + vk::maker::siteUrl().toString (true);
    EXPECT_TRUE (site.endsWith ("/?from=ferrotone")) << site;

    setenv ("XDG_DATA_HOME", userData.getFullPathName().toRawUTF8(), 1);
    // The relative entry comes first on purpose: it must not keep the search from reaching the
    // system folder behind it. Environment variables hold for the whole process, so they are
    // cleared again at the end.
    setenv ("XDG_DATA_DIRS", ("relative/share:" + systemData.getFullPathName()).toRawUTF8(), 1);

    const struct { const char* name; bool inUser, inSystem; juce::String opened; } cases[] {
        { "nowhere",          false, false, site },
        { "system only",      false, true,  "file:" + manualIn (systemData).getFullPathName() },
        { "user and system",  true,  true,  "file:" + manualIn (userData).getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // Removes the previous case's files, or a manual left in one folder would answer for the
        // next case.
        root.deleteRecursively();
        if (c.inUser)   manualIn (userData).create();
        if (c.inSystem) manualIn (systemData).create();

        // Built after the files are in place, so it makes no difference whether the folders are
        // searched on construction or on the event.
        Bridged b;
        b.send ("help.manual", 0);
        EXPECT_EQ (b.log.opened, juce::StringArray { c.opened }) << c.name;
    }

    // A folder in the manual's place is not the manual.
    root.deleteRecursively();
    manualIn (userData).createDirectory();
    Bridged b;
    b.send ("help.manual", 0);
    b.send ("brand.site", 0);
    // With a folder in the manual's place the search falls through to the site, so the manual and
    // the site link open the same address.
    EXPECT_EQ (b.log.opened, (juce::StringArray { site, site }));

    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_DATA_DIRS");
    root.deleteRecursively();
}

//==============================================================================
TEST (PageScripts, SnapshotAtDefaultsAndAtAnotherState)
{
    Bridged b;
    b.bridge.syncUiFromParams();
    // The page answers during the call, and that answer must not lead to a second snapshot.
    ASSERT_EQ (b.log.scripts.size(), 1);
    EXPECT_EQ (b.log.scripts[0], defaultsSnapshot());
    EXPECT_FALSE (b.log.scripts[0].contains ("help.tooltips"));

    // Moves all fourteen parameters in the snapshot off their defaults, most to an end of their
    // range. The noise trim of -0.04 has to print as 0.00, without a minus sign.
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "inputGain", -3.5f }, { "outputGain", 12.0f }, { "crosstalk", 0.0f }, { "noiseTrim", -0.04f },
             { "wear", 100.0f }, { "hiss", 0.0f }, { "speed", 0.0f }, { "format", 3.0f }, { "flux", 2.0f },
             { "drive", 2.0f }, { "vuRef", 4.0f }, { "osLive", 0.0f }, { "osRender", 7.0f }, { "osGlobal", 1.0f } })
        test::setRaw (b.processor, id, value);

    b.bridge.syncUiFromParams();
    EXPECT_EQ (b.log.scripts[1], juce::String::fromUTF8 (
        "if(window.VK&&VK.setParam){VK.setParam('input.gain',-3.50);VK.setParam('output.gain',12.00);"
        "VK.setParam('tape.crosstalk',0.00);VK.setParam('tape.noise',0.00);VK.setParam('tape.wear',100.00);"
        "VK.setParam('tape.hiss',false);VK.setParam('tape.speed',3.75);VK.setParam('tape.format',0.25);"
        "VK.setParam('tape.flux',510);VK.setParam('tape.drive',2);VK.setParam('vu.ref',-30);"
        "VK.setParam('os.live','Off');VK.setParam('os.render','128\xc3\x97');VK.setParam('os.global',true);"
        "window.__JUCE__.backend.emitEvent('vkparam',{bind:'__shown__',value:0});}"));
}

TEST (PageScripts, MeterValuesInVuAgainstTheReference)
{
    using vk::page::meterScript;
    // The expected figures are the mean of a channel's pair of levels, plus 3, minus the
    // reference. For -10 and -14 against -18 that is -12 + 3 + 18 = 9.0, and silence at -120 gives
    // -99.0.
    EXPECT_EQ (meterScript (-120.0f, -120.0f, -120.0f, -120.0f, -18), "if(window.VK&&VK.setVU)VK.setVU(-99.0,-99.0);");
    EXPECT_EQ (meterScript (-20.0f, -20.0f, -10.0f, -14.0f, -18), "if(window.VK&&VK.setVU)VK.setVU(1.0,9.0);");
    EXPECT_EQ (meterScript (-33.0f, -33.0f, -30.0f, -30.0f, -30), "if(window.VK&&VK.setVU)VK.setVU(0.0,3.0);");
}

//==============================================================================
TEST (PageSchedule, NavigationAtCallback16ThenMetersScriptsAndSnapshotsInTheirWindows)
{
    Bridged b;

    // One tick short of the navigation; nothing may be sent before there is a page to take it.
    b.tick (15);
    EXPECT_EQ (b.log.navigations, 0);
    EXPECT_TRUE (b.log.scripts.isEmpty());

    b.tick();
    EXPECT_EQ (b.log.navigations, 1);
    EXPECT_TRUE (b.log.scripts.isEmpty());

    // Scripts begin on the tick after the navigation, and the meters go first.
    b.tick();
    ASSERT_FALSE (b.log.scripts.isEmpty());
    EXPECT_EQ (b.log.scripts[0], "if(window.VK&&VK.setVU)VK.setVU(-99.0,-99.0);");

    // Far beyond the opening windows, so these are final totals: one navigation for good, and
    // repeated scripts that have stopped although the ticks go on.
    b.tick (1000);
    EXPECT_EQ (b.log.navigations, 1);
    EXPECT_EQ (b.log.snapshots(), 15);
    EXPECT_EQ (b.log.scripts.indexOf (vk::page::kBridgeScript) >= 0, true);
    EXPECT_EQ (b.log.count (vk::page::kBridgeScript), 44);
    EXPECT_EQ (b.log.count (vk::page::kEmbedFixScript), 44);
    // Silence throughout: every tick while the page may still be mounting,
    // then the unchanged reading once a second.
    using vk::PageBridge;
    // The ticks run so far: 16 up to the navigation, one more, then 1000. The whole-number
    // division counts the full refresh periods since the last scripted tick.
    const auto lastTick = PageBridge::kNavigationTick + 1 + 1000;
    EXPECT_EQ (b.log.meters(), (PageBridge::kLastScriptTick - PageBridge::kNavigationTick)
                                   + (lastTick - PageBridge::kLastScriptTick) / PageBridge::kMeterRefreshTicks);
}

// A page that mounts after the opening windows (a busy machine, several
// pages loading in one web process) gets its scripts and the values all the
// same, and from the snapshot it answers on only what changes.
TEST (PageSchedule, APageThatMountsLateGetsScriptsAndValuesUntilItShowsThem)
{
    Bridged b;
    // The bridge is not told of this flag; it can notice only that its snapshots go unanswered.
    b.mounted = false;
    test::setRaw (b.processor, "speed", 3.0f);
    b.tick (200);

    // Without an answer nothing winds down: ticks 17 to 200 each send a snapshot and the bridge
    // script, which makes 184 of both.
    EXPECT_EQ (b.log.snapshots(), 200 - 16);
    EXPECT_EQ (b.log.count (vk::page::kBridgeScript), 200 - 16);

    b.mounted = true;
    b.tick();
    // Index 3 is 30 ips, set before the page existed to receive it. This is the snapshot the page
    // answers, and that answer ends the repeats.
    EXPECT_TRUE (b.log.scripts[b.log.scripts.size() - 1].contains ("VK.setParam('tape.speed',30.00)"));

    b.log = {};
    b.tick (100);
    EXPECT_EQ (b.log.snapshots(), 0);
    EXPECT_EQ (b.log.count (vk::page::kBridgeScript), 0);

    test::setRaw (b.processor, "speed", 0.0f);
    // With the page up to date a changed parameter is what brings a snapshot, and one is enough.
    b.tick();
    EXPECT_EQ (b.log.snapshots(), 1);
}

// Hidden while it mounts, a page is sent nothing until it shows.
TEST (PageSchedule, AHiddenPageThatHasNotMountedIsSentNoScriptsPastTheWindows)
{
    Bridged b;
    b.mounted = false;
    b.showing = false;
    // The bridge script is still sent to a hidden page during the opening windows, so those are
    // run out and the log emptied first.
    b.tick (vk::PageBridge::kLastScriptTick + 1);
    b.log = {};

    b.tick (100);
    EXPECT_EQ (b.log.snapshots(), 0);
    EXPECT_EQ (b.log.count (vk::page::kBridgeScript), 0);

    b.showing = true;
    // The first visible tick resumes the sending to a page that has not answered yet: one snapshot
    // and one bridge script on that tick.
    b.tick();
    EXPECT_EQ (b.log.snapshots(), 1);
    EXPECT_EQ (b.log.count (vk::page::kBridgeScript), 1);
}

TEST (PageSchedule, AMeterReadingIsSentWhenItChangesAndOnlyThen)
{
    Bridged b;
    b.runPastTheWindows();

    b.playBlock (0.25f);
    b.tick();
    ASSERT_EQ (b.log.meters(), 1);
    const auto reading = b.log.scripts[0];
    // Makes sure the level reached the meters; a reading stuck at silence would otherwise pass the
    // comparisons below.
    EXPECT_NE (reading, vk::page::meterScript (-120.0f, -120.0f, -120.0f, -120.0f, -18));

    // The refresh counts from the last send, so one tick less than the period must stay quiet and
    // the next one sends.
    b.tick (vk::PageBridge::kMeterRefreshTicks - 1);
    EXPECT_EQ (b.log.meters(), 1) << "an unchanged reading is not sent again";
    b.tick();
    ASSERT_EQ (b.log.meters(), 2) << "but once a second";
    EXPECT_EQ (b.log.scripts[1], reading);
    b.log = {};

    b.playBlock (0.5f);
    b.tick();
    ASSERT_EQ (b.log.meters(), 1);
    EXPECT_NE (b.log.scripts[0], reading);

    // A new reference changes what the page shows for the same level.
    test::setRaw (b.processor, "vuRef", 4.0f);
    // No audio has run since the last tick, so it is the text of the script that is compared, and
    // not the level alone.
    b.tick();
    EXPECT_EQ (b.log.meters(), 2);
}

TEST (PageSchedule, WithGlobalOnTheFirstLoadedCallbackAdoptsAndSendsTwoSnapshots)
{
    // Published before the bridge exists, as by an instance opened earlier. The values differ from
    // the defaults 2 and 4, so adopting them is visible.
    vk::OsGlobalLink::publish (1, 5);

    Bridged b;
    test::setRaw (b.processor, "osGlobal", 1.0f);
    b.tick (16);
    EXPECT_EQ (b.log.snapshots(), 0);

    b.tick();
    // The adoption sends its own snapshot on top of the one due on this tick; the two are not
    // merged into one.
    EXPECT_EQ (b.log.snapshots(), 2);
    EXPECT_EQ ((int) b.raw ("osLive"), 1);
    EXPECT_EQ ((int) b.raw ("osRender"), 5);
}

//==============================================================================
TEST (SharedOversampling, APickOnOnePagePublishesAndTheOtherInstanceAdoptsIt)
{
    // Empties the store, so that choices published by earlier tests cannot be adopted while the
    // three fixtures run through their opening ticks.
    linktest::clearStore();
    Bridged picking, following, independent;
    test::setRaw (picking.processor, "osGlobal", 1.0f);
    test::setRaw (following.processor, "osGlobal", 1.0f);

    for (auto* b : { &picking, &following, &independent })
        b->runPastTheWindows();

    // Compared as a difference because the process has a single link, whose serial carries on from
    // whatever was published before.
    const auto serial = vk::OsGlobalLink::instance().getLastSerial();
    // Index 7 takes two ways: the parameter holds it to 4 for this instance, and it is also
    // published for the others.
    picking.send ("os.live", juce::String::fromUTF8 ("128\xc3\x97"));
    EXPECT_EQ ((int) picking.raw ("osLive"), 4);
    EXPECT_EQ (vk::OsGlobalLink::instance().getLastSerial(), serial + 1);
    EXPECT_EQ (vk::OsRack::global().live.load(), 4) << "the link clamps the published 7";

    picking.send ("os.render", "32x");
    EXPECT_EQ (vk::OsRack::global().render.load(), 5);

    // Adoption happens on a bridge's own tick, so the two picks made in between arrive together
    // and cost the follower one snapshot.
    for (auto* b : { &following, &independent })
        b->tick();

    EXPECT_EQ ((int) following.raw ("osLive"), 4);
    EXPECT_EQ ((int) following.raw ("osRender"), 5);
    EXPECT_EQ (following.log.snapshots(), 1);

    EXPECT_EQ ((int) independent.raw ("osLive"), 2) << "osGlobal off leaves the choices alone";
    EXPECT_EQ (independent.log.snapshots(), 0);

    // Another process publishes; the next poll and tick bring it in.
    const auto peer = linktest::runPeer (linktest::storeFolder(), { "publish", "1", "3" });
    // The peer must have finished before the poll, or there might be nothing new in the store to
    // read.
    ASSERT_TRUE (peer.finished && peer.exitCode == 0) << peer.output;
    // A publish from another process reaches the store alone. The poll brings it into this
    // process's link, and then the tick into the parameters; without the poll the tick would find
    // the old choice.
    vk::OsGlobalLink::poll();
    following.tick();
    EXPECT_EQ ((int) following.raw ("osLive"), 1);
    EXPECT_EQ ((int) following.raw ("osRender"), 3);

    // Switching the option on from the page adopts at once.
    independent.send ("os.global", true);
    // No tick comes between the event and this check, so the adoption has to happen inside the
    // event itself.
    EXPECT_EQ ((int) independent.raw ("osLive"), 1);
    EXPECT_EQ ((int) independent.raw ("osRender"), 3);
    EXPECT_EQ (independent.log.snapshots(), 1);

    independent.send ("os.global", false);
    EXPECT_EQ (independent.raw ("osGlobal"), 0.0f);
    // Leaving the shared choice keeps the adopted values and does not bring back those from
    // before.
    EXPECT_EQ ((int) independent.raw ("osLive"), 1);
}

//==============================================================================
TEST (FollowingTheHost, ChangesFromElsewhereShowWithinTwoTicksPageReportsAreNotEchoed)
{
    Bridged b;
    b.runPastTheWindows();

    b.tick (10);
    EXPECT_EQ (b.log.snapshots(), 0) << "nothing changed";

    // Host automation from another thread, as a host's audio thread does it.
    std::thread automation ([&] { test::setRaw (b.processor, "inputGain", 6.0f); });
    // Joined before ticking, so the write is complete and the tick limit measures the bridge and
    // not the thread's start.
    automation.join();
    b.tick (2);
    ASSERT_EQ (b.log.snapshots(), 1);
    EXPECT_TRUE (b.log.scripts.joinIntoString ("").contains ("VK.setParam('input.gain',6.00);"));

    // A knob drag and a speed click: written, never sent back.
    b.log = {};
    for (auto gain : { 1.0f, 1.5f, 2.25f })
    {
        // The value came from the page, which shows it already. Sending it back could pull a knob
        // under the user's hand to an older position.
        b.send ("input.gain", gain);
        b.tick();
    }
    b.send ("tape.speed", 7.5);
    // Clamped to 24 on the way in, and even this difference from what the page sent is not
    // returned as a snapshot.
    b.send ("input.gain", 999);
    b.tick (5);
    EXPECT_EQ (b.raw ("speed"), 1.0f);
    EXPECT_EQ (b.log.snapshots(), 0);

    // A state load changing several parameters in one tick gives one snapshot.
    juce::MemoryBlock state;
    {
        // A second processor makes a real state block, and is gone before the block is loaded.
        FerrotoneProcessor other;
        test::setRaw (other, "wear", 40.0f);
        test::setRaw (other, "flux", 2.0f);
        other.getStateInformation (state);
    }
    b.processor.setStateInformation (state.getData(), (int) state.getSize());
    b.tick (3);
    EXPECT_EQ (b.log.snapshots(), 1);
}

//==============================================================================
TEST (HiddenPage, NothingIsSentWhileHiddenAndTheFirstTickShownBringsThePageUpToDate)
{
    // Gives the link a known choice to start from, whatever an earlier test published.
    vk::OsGlobalLink::publish (1, 2);
    Bridged b;
    test::setRaw (b.processor, "osGlobal", 1.0f);
    b.runPastTheWindows();

    b.showing = false;
    // The page is told once that it is hidden, and that script is the sole traffic of this tick.
    b.tick();
    EXPECT_EQ (b.log.scripts, juce::StringArray { vk::page::visibilityScript (false) });

    // The host changes things, the meters move and another instance picks a
    // shared oversampling choice, all while nobody looks.
    b.log = {};
    test::setRaw (b.processor, "speed", 3.0f);
    b.playBlock (0.3f);
    // Published within this process, so the link has it at once and no poll is needed.
    vk::OsGlobalLink::publish (3, 6);
    b.tick (100);
    EXPECT_TRUE (b.log.scripts.isEmpty()) << b.log.scripts.joinIntoString ("\n");
    // Hiding stops the scripts but not the following: the processor's sound must match the shared
    // choice even with no page to show it.
    EXPECT_EQ ((int) b.raw ("osLive"), 3) << "the instance still follows the shared choice";

    b.showing = true;
    b.tick();
    // A hundred hidden ticks with several changes collapse into three scripts: visibility, one
    // meter reading and one snapshot. Visibility comes first, so the page knows it is shown before
    // the values arrive.
    ASSERT_EQ (b.log.scripts.size(), 3) << b.log.scripts.joinIntoString ("\n");
    EXPECT_EQ (b.log.scripts[0], vk::page::visibilityScript (true));
    EXPECT_EQ (b.log.meters(), 1);
    EXPECT_EQ (b.log.snapshots(), 1);
    EXPECT_TRUE (b.log.scripts.joinIntoString ("").contains ("VK.setParam('tape.speed',30.00);"));
    EXPECT_TRUE (b.log.scripts.joinIntoString ("").contains (juce::String::fromUTF8 ("VK.setParam('os.live','8\xc3\x97');")));

    b.tick (10);
    EXPECT_EQ (b.log.scripts.size(), 3) << "up to date: nothing more";
}

TEST (HiddenPage, AnEditorHiddenWhileThePageMountsKeepsTellingItUntilTheOpeningWindowsClose)
{
    Bridged b;
    b.showing = false;
    b.tick (vk::PageBridge::kLastScriptTick + 20);

    // A page still loading may miss a script sent once, so it is told on each tick from the one
    // after the navigation up to the last scripted one.
    EXPECT_EQ (b.log.count (vk::page::visibilityScript (false)), vk::PageBridge::kLastScriptTick - vk::PageBridge::kNavigationTick);
    EXPECT_EQ (b.log.count (vk::page::kBridgeScript), 44) << "the page's controls still get routed";
    EXPECT_EQ (b.log.snapshots(), 0);
    EXPECT_EQ (b.log.meters(), 0);

    // Nothing was shown to the page while it was hidden, so its values and meters are both due on
    // this first visible tick.
    b.showing = true;
    b.tick();
    EXPECT_EQ (b.log.snapshots(), 1);
    EXPECT_EQ (b.log.meters(), 1);
}

//==============================================================================
// The page reports a pushed speed or format back, a round trip later; the
// host or the user may have moved on by then.
TEST (FollowingTheHost, APageEchoOfARecentSnapshotDoesNotUndoANewerChange)
{
    Bridged b;
    b.runPastTheWindows();

    test::setRaw (b.processor, "speed", 3.0f);
    // Sends 30 to the page, which makes a report of 30 over the next ticks count as a possible
    // echo.
    b.tick();
    ASSERT_EQ (b.log.snapshots(), 1);   // 30 ips on its way to the page

    test::setRaw (b.processor, "speed", 0.0f);   // the host again, before the page answered
    // Equals the value just pushed and arrives within the echo time, so it is taken for the page's
    // answer and not written. Written, it would undo the host's 3.75.
    b.send ("tape.speed", 30);                    // the page's echo of that snapshot
    EXPECT_EQ (b.raw ("speed"), 0.0f) << "the host's newer value stands";

    b.tick();
    EXPECT_EQ (b.log.snapshots(), 2);
    EXPECT_TRUE (b.log.scripts.joinIntoString ("").contains ("VK.setParam('tape.speed',3.75);"));

    // A click on the page crossing a snapshot: the click is written, the
    // snapshot's echo is not, and the page is shown the clicked value.
    b.log = {};
    // The last snapshot carried 3.75, so 7.5 cannot be its echo and is written, while the 3.75
    // that follows matches it and is ignored.
    b.send ("tape.speed", 7.5);
    b.send ("tape.speed", 3.75);
    EXPECT_EQ (b.raw ("speed"), 1.0f);
    // A value from the page is normally not sent back, but here the snapshot may have moved the
    // control off the click, so the page has to be shown 7.5 again.
    b.tick();
    ASSERT_EQ (b.log.snapshots(), 1);
    EXPECT_TRUE (b.log.scripts.joinIntoString ("").contains ("VK.setParam('tape.speed',7.50);"));

    // Long after the last snapshot, every report is the user's own.
    b.tick (vk::PageBridge::kEchoTicks + 1);
    // 7.5 was also the last value pushed, but more than the echo time ago, so it is now written as
    // a choice of the user. The 15 before it moves the speed away, which makes that write visible.
    b.send ("tape.speed", 15);
    b.send ("tape.speed", 7.5);
    EXPECT_EQ (b.raw ("speed"), 1.0f);
    b.send ("tape.format", 2);
    EXPECT_EQ (b.raw ("format"), 0.0f);
}

//==============================================================================
namespace
{
// What a host hears of the parameters: "begin <id>", "<id>=<plain value, 2 decimals>",
// "end <id>", in order.
struct HostLog final : private juce::AudioProcessorParameter::Listener
{
    // Listens to all parameters, so a notification for one the test did not expect also appears in
    // the log.
    explicit HostLog (FerrotoneProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // The parameters keep plain pointers to this listener, so it has to be removed before it goes.
    // Declare the log after the processor to have it destroyed first.
    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    juce::String joined() const { return events.joinIntoString (" "); }

private:
    // The host's callbacks give an index only. The cast is not checked, so each parameter of the
    // processor has to be a ranged one.
    juce::RangedAudioParameter& at (int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    void parameterValueChanged (int index, float normalised) override
    {
        // The host is given values from 0 to 1; converting back makes the log readable, so the
        // second speed appears as "speed=1.00".
        events.add (at (index).getParameterID() + "=" + juce::String (at (index).convertFrom0to1 (normalised), 2));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.add ((starting ? "begin " : "end ") + at (index).getParameterID());
    }

    FerrotoneProcessor& processor;

public:
    juce::StringArray events;
};

// True opens a gesture and false closes it. It takes the bridge itself, as one test holds a bridge
// without the fixture.
void sendGesture (vk::PageBridge& bridge, const juce::String& bind, const juce::var& begin)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("bind", bind);
    payload->setProperty ("begin", begin);
    bridge.handleGestureEvent (juce::var (payload));
}
} // namespace

TEST (PageGestures, TheHostHearsBeginValuesAndEndForADragAClickAndAReset)
{
    // Each pair is either "begin" or "end" with the bind it is for, or a bind with its value. The
    // reset sends 70, which is the default already, and the host must still hear it. Repeated
    // begins and ends are dropped, so the host gets balanced pairs.
    const struct { const char* name; std::vector<std::pair<juce::String, juce::var>> page; const char* host; } cases[] {
        { "drag", { { "begin", "input.gain" }, { "input.gain", 3 }, { "input.gain", 6.5 }, { "end", "input.gain" } },
          "begin inputGain inputGain=3.00 inputGain=6.50 end inputGain" },
        { "click", { { "begin", "tape.speed" }, { "tape.speed", 7.5 }, { "end", "tape.speed" } },
          "begin speed speed=1.00 end speed" },
        { "reset", { { "begin", "tape.crosstalk" }, { "tape.crosstalk", 70 }, { "end", "tape.crosstalk" } },
          "begin crosstalk crosstalk=70.00 end crosstalk" },
        { "a begin repeated, an end repeated", { { "begin", "tape.wear" }, { "begin", "tape.wear" }, { "tape.wear", 20 },
                                                 { "end", "tape.wear" }, { "end", "tape.wear" } },
          "begin wear wear=20.00 end wear" },
        { "an end with no begin, actions and the page's own switch",
          { { "end", "tape.hiss" }, { "begin", "help.manual" }, { "begin", "help.tooltips" }, { "begin", "bogus" },
            { "begin", "" } },
          "" },
        { "a page without gestures, as before", { { "tape.flux", 510 } }, "flux=2.00" },
    };

    for (const auto& c : cases)
    {
        Bridged b;
        // Attached once the fixture is built, so what happens during its construction stays out of
        // the log.
        HostLog host (b.processor);

        for (const auto& [what, value] : c.page)
        {
            if (what == "begin" || what == "end")
                sendGesture (b.bridge, value.toString(), what == "begin");
            else
                b.send (what, value);
        }

        EXPECT_EQ (host.joined(), juce::String (c.host)) << c.name;
    }
}

TEST (PageGestures, NoGestureOutlivesThePageHiddenLoadedAgainOrTheBridgeGone)
{
    FerrotoneProcessor processor;
    HostLog host (processor);
    bool showing = true;
    // Held by pointer so that the test can destroy it midway. The processor, log and flag are
    // declared earlier, since closing the bridge still sends notifications and the callback reads
    // the flag by reference.
    auto bridge = std::make_unique<vk::PageBridge> (processor, vk::PageBridge::Page {
        [] {}, [] (const juce::String&) {}, [] (const juce::URL&) {}, [] (const juce::File&) {}, [&] { return showing; } });

    // A drag under way when the page is loaded (the navigation ends it).
    sendGesture (*bridge, "tape.wear", true);
    // Runs up to and including the navigating tick, on which the gesture is still open; the next
    // tick closes it.
    for (int i = 0; i < vk::PageBridge::kNavigationTick; ++i)
        bridge->timerCallback();
    EXPECT_EQ (host.joined(), "begin wear");
    bridge->timerCallback();
    EXPECT_EQ (host.joined(), "begin wear end wear");

    // Hidden mid-drag.
    host.events.clear();
    sendGesture (*bridge, "input.gain", true);
    showing = false;
    // The first tick finds the page hidden and ends the gesture. The second shows that the end is
    // not sent twice.
    bridge->timerCallback();
    bridge->timerCallback();
    EXPECT_EQ (host.joined(), "begin inputGain end inputGain");

    // Closed mid-drag, two knobs held.
    host.events.clear();
    showing = true;
    // A tick with the page shown again, so that the next gestures start after the hidden state is
    // over.
    bridge->timerCallback();
    sendGesture (*bridge, "output.gain", true);
    sendGesture (*bridge, "tape.noise", true);
    // The destructor has to end both gestures while the processor is alive; a begin left open
    // would leave the host waiting for a release that cannot come.
    bridge = nullptr;
    EXPECT_EQ (host.joined(), "begin outputGain begin noiseTrim end outputGain end noiseTrim");
}

TEST (PageGestures, AdoptingTheSharedChoiceIsOneGesturePerChangedChoice)
{
    // The live choice differs from the default and the render one equals it, so one of the two has
    // something to change.
    vk::OsGlobalLink::publish (1, 4);
    Bridged b;
    b.runPastTheWindows();
    // Attached after the opening ticks, so nothing sent during them can enter the comparison.
    HostLog host (b.processor);

    // GLOBAL clicked on: its own gesture around the switch and the adoption,
    // which changes the live choice (2 to 1) and keeps the render one (4).
    sendGesture (b.bridge, "os.global", true);
    b.send ("os.global", true);
    sendGesture (b.bridge, "os.global", false);

    // The gesture of the live choice sits inside that of the switch, because the adoption runs
    // within the event. The render choice is already 4, so it has neither a gesture nor a value
    // here.
    EXPECT_EQ (host.joined(), "begin osGlobal osGlobal=1.00 begin osLive osLive=1.00 end osLive end osGlobal");
}
