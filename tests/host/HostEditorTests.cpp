// Opens the editor of the built VST3 and LV2 bundles in a host window under
// X, as a host does, and uses it as a user would: real clicks through the X
// server, the page's drawing read back from the screen.
#include "support/GuiTestRunner.h"
#include "support/WebChildren.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

namespace
{
using guitest::onMessageThread;
using guitest::waitFor;
using namespace std::chrono_literals;

struct HostedFormat
{
    const char* formatName;
    const char* identifier;
};

std::ostream& operator<< (std::ostream& os, const HostedFormat& f) { return os << f.formatName; }

const HostedFormat kFormats[] { { "VST3", FERROTONE_VST3_BUNDLE }, { "LV2", FERROTONE_LV2_BUNDLE } };

// The speed selector's cells on the 1024 x 704 panel (34 x 24 each).
struct Cell
{
    const char* label;
    int left, top;

    juce::Point<int> centre() const { return { left + 17, top + 12 }; }
    juce::Point<int> clearOfLabel() const { return { left + 3, top + 12 }; }
};

constexpr Cell kSpeedCells[] { { "3.75", 83, 574 }, { "7.5", 119, 574 }, { "15", 155, 574 }, { "30", 191, 574 } };

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormatManager& formats, const HostedFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;

    for (auto* f : formats.getFormats())
        if (f->getName() == format.formatName)
            f->findAllTypesForFile (types, format.identifier);

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    return formats.createPluginInstance (*types[0], 48000.0, 512, error);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

// The X server of the test display, for screen reads and synthetic input.
class Screen
{
public:
    Screen() : display (XOpenDisplay (nullptr)) {}
    ~Screen() { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen() const { return display != nullptr; }

    juce::Colour pixel (juce::Point<int> at) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
        const auto value = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return juce::Colour ((juce::uint8) ((value >> 16) & 0xff), (juce::uint8) ((value >> 8) & 0xff), (juce::uint8) (value & 0xff));
    }

    void click (juce::Point<int> at) const
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, 20);
        XFlush (display);
    }

private:
    Display* display;
};

// The page's selected cells are drawn in its accent pink.
bool looksSelected (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > 120; }

// A loaded plug-in with audio running, as in a host's session: LV2 carries
// parameter changes between host and plug-in only in its audio calls.
class HostedEditor
{
public:
    explicit HostedEditor (const HostedFormat& format)
    {
        onMessageThread ([&]
        {
            formats.addDefaultFormats();
            plugin = loadPlugin (formats, format);

            if (plugin != nullptr)
                plugin->prepareToPlay (48000.0, 512);

            return 0;
        });

        if (plugin != nullptr)
        {
            audio = std::thread ([this] { runAudio(); });

            // The LV2 plug-in announces its values in its first blocks; the
            // framework's host applies them on the message thread later, so a
            // host change made before that would be overwritten.
            waitFor ([this] { return blocksRun > 4; });
            onMessageThread ([] { return 0; });
        }
    }

    ~HostedEditor()
    {
        stopAudio = true;
        if (audio.joinable())
            audio.join();

        onMessageThread ([this] { window = nullptr; plugin = nullptr; return 0; });
    }

    bool loaded() const { return plugin != nullptr; }

    void open()
    {
        onMessageThread ([this]
        {
            window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (false);
            window->setTitleBarHeight (0);
            window->setContentOwned (plugin->createEditorIfNeeded(), true);
            window->setTopLeftPosition (0, 0);
            window->setVisible (true);
            return 0;
        });
    }

    // A host change, then a few blocks so that the plug-in has taken it in.
    void set (const char* name, float normalised)
    {
        onMessageThread ([&] { parameterNamed (*plugin, name)->setValueNotifyingHost (normalised); return 0; });
        const auto after = blocksRun + 4;
        waitFor ([&] { return blocksRun > after; });
        onMessageThread ([] { return 0; });
    }

    float get (const char* name)
    {
        return onMessageThread ([&] { return parameterNamed (*plugin, name)->getValue(); });
    }

    juce::String savedState()
    {
        return onMessageThread ([this]
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            return state.toString();
        });
    }

    void restore (const juce::String& state)
    {
        onMessageThread ([&] { plugin->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8()); return 0; });
    }

    // A point of the panel on the screen.
    juce::Point<int> onScreen (juce::Point<int> onPanel)
    {
        return onMessageThread ([&] { return window->getContentComponent()->localPointToGlobal (onPanel); });
    }

    juce::String selectedSpeed (const Screen& screen)
    {
        juce::StringArray selected;

        for (const auto& cell : kSpeedCells)
            if (looksSelected (screen.pixel (onScreen (cell.clearOfLabel()))))
                selected.add (cell.label);

        return selected.joinIntoString ("+");
    }

private:
    void runAudio()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (! stopAudio)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            ++blocksRun;
            std::this_thread::sleep_for (10ms);
        }
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::DocumentWindow> window;
    std::atomic<bool> stopAudio { false };
    std::atomic<int> blocksRun { 0 };
    std::thread audio;
};

// The web child that the plug-in starts: the framework's helper program,
// not a copy of the host forked without exec.
juce::StringArray webHelpers()
{
    juce::StringArray helpers;

    for (const auto& process : webtest::webChildren())
        if (process.contains ("_juce_linux_subprocess"))
            helpers.add (process);

    return helpers;
}

class HostEditor : public testing::TestWithParam<HostedFormat> {};

TEST_P (HostEditor, ShowsThePageFollowsTheHostAndWritesWhatTheUserClicks)
{
    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());

    host.set ("Speed", 1.0f);   // 30 ips, before the editor opens
    host.open();

    EXPECT_TRUE (waitFor ([] { return ! webHelpers().isEmpty(); }))
        << "web children: " << webtest::webChildren().joinIntoString (" | ");
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "30"; }, 30s)) << host.selectedSpeed (screen);

    // Past the opening windows, a change from the host still shows.
    std::this_thread::sleep_for (2500ms);
    host.set ("Speed", 0.0f);
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "3.75"; }, 5s)) << host.selectedSpeed (screen);

    screen.click (host.onScreen (kSpeedCells[1].centre()));
    EXPECT_TRUE (waitFor ([&] { return std::abs (host.get ("Speed") - 1.0f / 3.0f) < 1.0e-4f; })) << host.get ("Speed");
}

// Another host process with the editor open, until it is killed.
class HostWithEditor
{
public:
    explicit HostWithEditor (const char* formatName)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        const char* argv[] { self.toRawUTF8(), "--open-editor", formatName, nullptr };

        if (posix_spawn (&pid, argv[0], nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = 0;

        waitFor ([this] { return helperPid() > 0; }, 20s);
        helper = helperPid();
    }

    ~HostWithEditor()
    {
        kill();
        if (helper > 0 && webtest::isAlive (helper))
            ::kill (helper, SIGKILL);
    }

    void kill()
    {
        if (pid > 0 && ::kill (pid, SIGKILL) == 0)
            waitpid (pid, nullptr, 0);
    }

    // The framework's web helper among this host's own descendants.
    int helperPid() const
    {
        for (const auto& process : webtest::descendantsOf (pid))
            if (process.contains ("_juce_linux_subprocess"))
                return process.upToFirstOccurrenceOf (" ", false, false).getIntValue();

        return 0;
    }

    pid_t pid = 0;
    int helper = 0;
};

// A host that dies with the editor open takes the web child with it.
TEST_P (HostEditor, AKilledHostLeavesNoWebChildBehind)
{
    HostWithEditor host (GetParam().formatName);
    ASSERT_GT (host.helper, 0) << webtest::webChildren().joinIntoString (" | ");

    std::this_thread::sleep_for (1s);
    host.kill();

    EXPECT_TRUE (waitFor ([&] { return ! webtest::isAlive (host.helper); }, 2s)) << "web helper " << host.helper;
}

// A user's machine may have only the runtime packages, which install the
// versioned library names alone.
TEST (HostEditorLibraries, TheWebViewOpensItsLibrariesByTheirVersionedNames)
{
    const auto log = juce::File::createTempFile ("dlopen.log");
    setenv ("FERROTONE_DLOPEN_LOG", log.getFullPathName().toRawUTF8(), 1);
    setenv ("LD_PRELOAD", FERROTONE_DLOPEN_RECORDER, 1);
    {
        HostWithEditor host ("VST3");
        unsetenv ("LD_PRELOAD");
        ASSERT_GT (host.helper, 0);
    }
    unsetenv ("FERROTONE_DLOPEN_LOG");

    juce::StringArray opened;
    opened.addLines (log.loadFileAsString());
    log.deleteFile();

    for (const auto* name : { "libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0", "libsoup-3.0.so.0",
                              "libgtk-3.so.0", "libglib-2.0.so.0" })
    {
        EXPECT_TRUE (opened.contains (name)) << name;
        EXPECT_FALSE (opened.contains (juce::String (name).dropLastCharacters (2))) << name << " without its version";
    }
}

// The child process of the test above: a host with the editor open, until killed.
void openEditorUntilKilled (const HostedFormat& format)
{
    HostedEditor host (format);
    host.open();

    for (;;)
        std::this_thread::sleep_for (1s);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostEditor, testing::ValuesIn (kFormats),
                          [] (const auto& info) { return std::string (info.param.formatName); });

// An LV2 state with the plug-in's own state and no port values, as a session
// saved before the parameters had ports holds: the framework's host saves its
// states as text, with the plug-in's state under the key "...:StateString".
juce::String lv2StateWithoutPortValues (const juce::String& savedByTheHost, const juce::String& pluginStateText)
{
    // The plug-in's URI, from the key of its state in what the host saved.
    const auto prefix = savedByTheHost.upToLastOccurrenceOf (":StateString>", false, false)
                                      .fromLastOccurrenceOf ("<", false, false);

    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "<urn:ferrotone-test:state> a pset:Preset ;\n"
           "  lv2:appliesTo <" + prefix + "> ;\n"
           "  state:state [ <" + prefix + ":StateString> \"" + pluginStateText + "\" ] .\n";
}

// The plug-in's state blob with these parameter values, in the framework's text form.
juce::String pluginStateText (std::initializer_list<std::pair<const char*, double>> values)
{
    juce::XmlElement params ("PARAMS");

    for (const auto& [id, value] : values)
    {
        auto* param = params.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (params, blob);
    return blob.toBase64Encoding();
}

// Such a state leaves the host's ports where they were, and only the plug-in
// knows its values: the open editor hands them to the host.
TEST (HostEditorLv2, HandsTheHostTheValuesOfAStateWithoutPortValues)
{
    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    HostedEditor host (kFormats[1]);
    ASSERT_TRUE (host.loaded());
    host.open();

    host.restore (lv2StateWithoutPortValues (host.savedState(), pluginStateText ({ { "wear", 42.5 }, { "speed", 0.0 } })));

    EXPECT_TRUE (waitFor ([&] { return std::abs (host.get ("Wear") - 0.425f) < 1.0e-4f && host.get ("Speed") == 0.0f; }, 10s))
        << "wear " << host.get ("Wear") << ", speed " << host.get ("Speed");
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "3.75"; }, 30s)) << host.selectedSpeed (screen);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 3 && juce::String (argv[1]) == "--open-editor")
        for (const auto& format : kFormats)
            if (juce::String (argv[2]) == format.formatName)
                return guitest::main (argc, argv, [format] { openEditorUntilKilled (format); return 0; });

    return guitest::main (argc, argv);
}
