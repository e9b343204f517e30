// Opens the editor of the built VST3 and LV2 bundles in a host window under
// X, as a host does, and uses it as a user would: real clicks through the X
// server, the page's drawing read back from the screen. What the plug-ins
// and their web children write to the standard error is watched too: a
// framework assertion there fails the test it happened in.
#include "support/GuiTestRunner.h"
#include "support/ScopedEnvironment.h"
#include "support/WebChildren.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <mutex>
#include <random>
#include <spawn.h>
#include <sys/syscall.h>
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

//==============================================================================
// The standard error of this program and of every process it starts goes
// through a pipe read here: lines are passed on, framework assertions
// counted. The plug-ins have their own copy of the framework, whose
// assertions reach no logger of this program.
class StandardErrorWatch
{
public:
    static StandardErrorWatch& instance()
    {
        static StandardErrorWatch watch;
        return watch;
    }

    // The assertions seen so far, once everything written before this call
    // has been read.
    juce::StringArray assertions()
    {
        std::unique_lock lock (mutex);
        const auto marker = ++markersSent;
        const auto line = "\x01" + std::to_string (marker) + "\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line.data(), line.size());
        seen.wait_for (lock, 5s, [&] { return markersRead >= marker; });
        return found;
    }

private:
    StandardErrorWatch()
    {
        int ends[2];

        if (pipe2 (ends, O_CLOEXEC) != 0)
            return;

        original = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        dup2 (ends[1], STDERR_FILENO);   // inherited by every child, unlike the pipe's own ends
        close (ends[1]);
        reader = std::thread ([this, in = ends[0]] { read (in); });
        reader.detach();
    }

    void read (int in)
    {
        std::string pending;
        char buffer[4096];

        for (;;)
        {
            const auto n = ::read (in, buffer, sizeof (buffer));

            if (n <= 0)
                return;

            pending.append (buffer, (size_t) n);

            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                handleLine (pending.substr (0, end + 1));
                pending.erase (0, end + 1);
            }
        }
    }

    void handleLine (const std::string& line)
    {
        std::lock_guard lock (mutex);

        if (line[0] == '\x01')
        {
            markersRead = std::stoi (line.substr (1));
            seen.notify_all();
            return;
        }

        [[maybe_unused]] const auto written = ::write (original, line.data(), line.size());

        if (line.find ("JUCE Assertion failure") != std::string::npos)
            found.add (juce::String (line).trim());
    }

    std::mutex mutex;
    std::condition_variable seen;
    int original = STDERR_FILENO, markersSent = 0, markersRead = 0;
    juce::StringArray found;
    std::thread reader;
};

// Every test here fails when a plug-in, a web child or a host this program
// started asserted while it ran.
class WatchedTest : public testing::Test
{
protected:
    void SetUp() override { before = StandardErrorWatch::instance().assertions().size(); }

    void TearDown() override
    {
        const auto all = StandardErrorWatch::instance().assertions();
        juce::StringArray added;

        for (int i = before; i < all.size(); ++i)
            added.add (all[i]);

        EXPECT_TRUE (added.isEmpty()) << added.joinIntoString ("\n");
    }

private:
    int before = 0;
};

//==============================================================================
// The speed selector's cells on the 1024 x 704 panel (34 x 24 each), by index.
struct Cell
{
    const char* label;
    int left, top;

    juce::Point<float> centre() const { return { (float) left + 17.0f, (float) top + 12.0f }; }
    juce::Point<float> clearOfLabel() const { return { (float) left + 3.0f, (float) top + 12.0f }; }
};

constexpr Cell kSpeedCells[] { { "3.75", 83, 574 }, { "7.5", 119, 574 }, { "15", 155, 574 }, { "30", 191, 574 } };

float normalisedSpeed (int index) { return (float) index / 3.0f; }

// The input gain knob's centre on the panel; 160 px of travel cover its 48 dB.
constexpr juce::Point<float> kInputGainKnob { 192.0f, 284.0f };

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

// What the host hears of one of its plug-in's parameters, from any thread:
// "begin", "value" (one for a run of values) and "end", in order.
class HeardChanges final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HeardChanges (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HeardChanges() override { parameter.removeListener (this); }

    juce::String sequence() const
    {
        const std::lock_guard lock (mutex);
        return heard.joinIntoString (" ");
    }

    void clear()
    {
        const std::lock_guard lock (mutex);
        heard.clear();
    }

private:
    void parameterValueChanged (int, float) override { add ("value"); }
    void parameterGestureChanged (int, bool starting) override { add (starting ? "begin" : "end"); }

    void add (const juce::String& what)
    {
        const std::lock_guard lock (mutex);

        if (what != "value" || heard[heard.size() - 1] != "value")
            heard.add (what);
    }

    juce::AudioProcessorParameter& parameter;
    mutable std::mutex mutex;
    juce::StringArray heard;
};

//==============================================================================
// The X server of the test display, for screen reads and synthetic input.
class Screen
{
public:
    Screen() : display (XOpenDisplay (nullptr)) {}
    ~Screen() { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen() const { return display != nullptr; }

    bool contains (juce::Point<int> at) const
    {
        return at.x >= 0 && at.y >= 0 && at.x < DisplayWidth (display, DefaultScreen (display))
            && at.y < DisplayHeight (display, DefaultScreen (display));
    }

    juce::Colour pixel (juce::Point<int> at) const
    {
        if (! contains (at))
            return {};

        auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
        const auto value = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return juce::Colour ((juce::uint8) ((value >> 16) & 0xff), (juce::uint8) ((value >> 8) & 0xff), (juce::uint8) (value & 0xff));
    }

    void press (juce::Point<int> at) const
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
    }

    // Moves the pointer there in steps, as a hand does, each step a moment
    // after the last.
    void moveTo (juce::Point<int> from, juce::Point<int> to, int steps) const
    {
        for (int i = 1; i <= steps; ++i)
        {
            const auto at = from + (to - from) * i / steps;
            XTestFakeMotionEvent (display, -1, at.x, at.y, 30);
        }

        XFlush (display);
    }

    void release() const
    {
        XTestFakeButtonEvent (display, 1, False, 30);
        XFlush (display);
    }

    void click (juce::Point<int> at) const
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, 20);
        XFlush (display);
    }

    // The top-level window of a process, by the _NET_WM_PID it sets.
    Window windowOf (int pid) const
    {
        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (pidAtom == None || XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
                && data != nullptr && items == 1 && (int) *reinterpret_cast<unsigned long*> (data) == pid)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }

            if (data != nullptr)
                XFree (data);
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    juce::Point<int> centreOf (Window window) const
    {
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;

        if (window == 0 || ! XGetWindowAttributes (display, window, &attributes))
            return {};

        XTranslateCoordinates (display, window, DefaultRootWindow (display), attributes.width / 2, attributes.height / 2, &x, &y, &child);
        return { x, y };
    }

    // The window's size and the minimum and maximum sizes it asks the window
    // manager for ("WxH min WxH max WxH", "none" for a limit it does not set).
    juce::String sizeAndLimits (Window window) const
    {
        XWindowAttributes attributes;
        XSizeHints hints {};
        long supplied = 0;

        if (window == 0 || ! XGetWindowAttributes (display, window, &attributes) || ! XGetWMNormalHints (display, window, &hints, &supplied))
            return "no window";

        const auto size = [] (bool set, int w, int h) { return set ? juce::String (w) + "x" + juce::String (h) : juce::String ("none"); };
        return size (true, attributes.width, attributes.height)
             + " min " + size ((hints.flags & PMinSize) != 0, hints.min_width, hints.min_height)
             + " max " + size ((hints.flags & PMaxSize) != 0, hints.max_width, hints.max_height);
    }

private:
    Display* display;
};

// The page's selected cells are drawn in its accent pink.
bool looksSelected (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > 120; }

//==============================================================================
// A loaded plug-in, as in a host's session, on an audio thread of its own
// that plays silence or a signal whose level changes from block to block
// (LV2 carries parameter changes between host and plug-in only in its audio
// calls), or is stopped.
class HostedEditor
{
public:
    enum class Audio { stopped, silence, changingLevels };

    explicit HostedEditor (const HostedFormat& format, Audio audioToPlay = Audio::silence)
        : playing (audioToPlay)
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
            audio = std::thread ([this] { runAudio(); });
    }

    ~HostedEditor()
    {
        stopAudio = true;
        if (audio.joinable())
            audio.join();

        onMessageThread ([this] { window = nullptr; plugin = nullptr; return 0; });
    }

    bool loaded() const { return plugin != nullptr; }

    void play (Audio what) { playing = what; }

    void open (juce::Point<int> topLeft = {})
    {
        onMessageThread ([this, topLeft]
        {
            if (window != nullptr)
                return 0;

            window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (false);
            window->setTitleBarHeight (0);
            window->setContentOwned (plugin->createEditorIfNeeded(), true);
            window->setTopLeftPosition (topLeft);
            window->setVisible (true);
            return 0;
        });
    }

    void close() { onMessageThread ([this] { window = nullptr; return 0; }); }

    bool isOpen() { return onMessageThread ([this] { return window != nullptr; }); }

    void setWindowVisible (bool visible)
    {
        onMessageThread ([&]
        {
            window->setVisible (visible);

            // The framework sends its X requests with its next round trip,
            // which this one is: the window is mapped or unmapped now.
            juce::Desktop::getMousePosition();
            return 0;
        });
    }

    // The host's content scale, as a host gives it to its plug-in's view.
    void setScaleFactor (float s)
    {
        scale = s;
        onMessageThread ([&]
        {
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window->getContentComponent()))
                editor->setScaleFactor (s);

            return 0;
        });
    }

    // The host's editor for the plug-in's view, in the host's pixels.
    juce::Rectangle<int> editorBounds() { return onMessageThread ([this] { return window->getContentComponent()->getLocalBounds(); }); }

    // A host change, as a host's automation or control makes it.
    void set (const char* name, float normalised)
    {
        onMessageThread ([&] { parameterNamed (*plugin, name)->setValueNotifyingHost (normalised); return 0; });
    }

    void restore (const juce::MemoryBlock& state)
    {
        onMessageThread ([&] { plugin->setStateInformation (state.getData(), (int) state.getSize()); return 0; });
    }

    juce::MemoryBlock save()
    {
        return onMessageThread ([this] { juce::MemoryBlock state; plugin->getStateInformation (state); return state; });
    }

    juce::AudioProcessorParameter& parameter (const char* name) { return *parameterNamed (*plugin, name); }

    // The value the host sees.
    float get (const char* name)
    {
        return onMessageThread ([&] { return parameterNamed (*plugin, name)->getValue(); });
    }

    // The host's saved state as text, and a state text restored, as the
    // framework's LV2 host saves and loads them.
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

    // A point of the panel on the screen: the editor's view is the panel at
    // the host's scale.
    juce::Point<int> onScreen (juce::Point<float> onPanel)
    {
        return onMessageThread ([&] { return window->getContentComponent()->localPointToGlobal ((onPanel * scale).roundToInt()); });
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

        for (int block = 0; ! stopAudio; ++block)
        {
            if (playing != Audio::stopped)
            {
                const auto gain = playing == Audio::changingLevels ? 0.05f + 0.04f * (float) (block % 8) : 0.0f;

                for (int i = 0; i < 512; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, gain * std::sin (0.06f * (float) i));

                plugin->processBlock (buffer, midi);
            }

            std::this_thread::sleep_for (10ms);
        }
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::DocumentWindow> window;
    std::atomic<Audio> playing;
    std::atomic<bool> stopAudio { false };
    std::thread audio;
    float scale = 1.0f;
};

//==============================================================================
// The web child that the plug-in starts: the framework's helper program,
// not a copy of the host forked without exec.
int webHelper()
{
    for (const auto& process : webtest::webChildren())
        if (process.contains ("juce_linux_subprocess"))
            return process.getIntValue();

    return 0;
}

// The web child once its engine has started its web process.
bool webViewIsUp()
{
    return webHelper() > 0 && webtest::descendantsOf (webHelper()).joinIntoString (" ").contains ("WebKitWebProcess");
}

juce::Array<int> descriptorsOf (int pid)
{
    juce::Array<int> fds;

    for (const auto& entry : juce::File ("/proc/" + juce::String (pid) + "/fd").findChildFiles (juce::File::findFiles, false))
        fds.add (entry.getFileName().getIntValue());

    fds.sort();
    return fds;
}

juce::String describeDescriptor (int pid, int fd)
{
    return juce::String (fd) + "=" + juce::File ("/proc/" + juce::String (pid) + "/fd/" + juce::String (fd)).getLinkedTarget().getFileName();
}

// This process's direct children, defunct ones included.
int childCount()
{
    int count = 0;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (entry.getFileName().getIntValue() > 0 && webtest::parentOf (entry) == (int) getpid())
            ++count;

    return count;
}

juce::int64 readCallsOf (int pid)
{
    const auto io = juce::File ("/proc/" + juce::String (pid) + "/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("syscr:", false, false).trim().getLargeIntValue();
}

class HostEditor : public WatchedTest, public testing::WithParamInterface<HostedFormat> {};

TEST_P (HostEditor, ShowsThePageFollowsTheHostAndWritesWhatTheUserClicks)
{
    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());

    host.set ("Speed", 1.0f);   // 30 ips, before the editor opens
    host.open();

    EXPECT_TRUE (waitFor ([] { return webHelper() > 0; })) << "web children: " << webtest::webChildren().joinIntoString (" | ");
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "30"; }, 30s)) << host.selectedSpeed (screen) << ", host sees " << host.get ("Speed");

    // Past the opening windows, a change from the host still shows.
    std::this_thread::sleep_for (2500ms);
    host.set ("Speed", 0.0f);
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "3.75"; }, 5s)) << host.selectedSpeed (screen);

    screen.click (host.onScreen (kSpeedCells[1].centre()));
    EXPECT_TRUE (waitFor ([&] { return std::abs (host.get ("Speed") - 1.0f / 3.0f) < 1.0e-4f; })) << host.get ("Speed");
}

// A host records a plug-in's own changes in its touch and latch modes only
// inside the plug-in's gestures: a drag on a knob is one, a click another,
// and closing the editor mid-drag ends the drag's.
TEST_P (HostEditor, ADragAndAClickAreOneGestureEachAndClosingMidDragEndsIt)
{
    Screen screen;
    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());
    HeardChanges gain (host.parameter ("Input Gain")), speed (host.parameter ("Speed"));

    host.open();
    ASSERT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 30s)) << host.selectedSpeed (screen);
    std::this_thread::sleep_for (2500ms);   // past the opening windows, whose snapshots the page reports nothing of
    gain.clear();
    speed.clear();

    // 40 px up: +12 dB.
    const auto knob = host.onScreen (kInputGainKnob);
    screen.press (knob);
    screen.moveTo (knob, knob - juce::Point<int> (0, 40), 8);
    screen.release();
    EXPECT_TRUE (waitFor ([&] { return gain.sequence() == "begin value end" && std::abs (host.get ("Input Gain") - 0.75f) < 1.0e-3f; }, 5s))
        << gain.sequence() << ", host sees " << host.get ("Input Gain");

    screen.click (host.onScreen (kSpeedCells[1].centre()));
    EXPECT_TRUE (waitFor ([&] { return speed.sequence() == "begin value end"; }, 5s)) << speed.sequence();

    // The editor closes with the button still held.
    gain.clear();
    screen.press (knob);
    screen.moveTo (knob, knob + juce::Point<int> (0, 20), 4);
    EXPECT_TRUE (waitFor ([&] { return gain.sequence().startsWith ("begin value"); }, 5s)) << gain.sequence();
    host.close();
    screen.release();
    EXPECT_TRUE (waitFor ([&] { return gain.sequence() == "begin value end"; }, 5s)) << gain.sequence();
}

juce::String listDescriptors (int pid, const juce::Array<int>& fds)
{
    juce::StringArray listed;

    for (auto fd : fds)
        listed.add (describeDescriptor (pid, fd));

    return listed.joinIntoString (" ");
}

TEST_P (HostEditor, OpeningAndClosingTwentyTimesLeavesNoDescriptorAndNoChild)
{
    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());

    const auto cycle = [&]
    {
        host.open();
        EXPECT_TRUE (waitFor (webViewIsUp)) << webtest::webChildren().joinIntoString (" | ");
        host.close();
    };

    // The first editor connects the plug-in's copy of the framework to the
    // display, for as long as the plug-in is loaded.
    const auto beforeAnyEditor = descriptorsOf (getpid()).size();
    cycle();
    const auto before = descriptorsOf (getpid());
    const auto childrenBefore = childCount();

    for (int i = 0; i < 20; ++i)
        cycle();

    const auto after = descriptorsOf (getpid());
    RecordProperty ("descriptors", (juce::String ((int) beforeAnyEditor) + " before any editor, " + juce::String (before.size())
                                    + " after one, " + juce::String (after.size()) + " after 21").toStdString());

    EXPECT_EQ (after, before) << "before: " << listDescriptors (getpid(), before) << "\nafter: " << listDescriptors (getpid(), after);
    EXPECT_EQ (childCount(), childrenBefore) << webtest::webChildren().joinIntoString (" | ");
}

// Whether two descriptors, of this process and of another, are one open file
// (one inherited from the other), as the kernel tells.
std::optional<bool> sameOpenFile (int pid, int fd, int ownFd)
{
    const auto result = syscall (SYS_kcmp, (pid_t) getpid(), (pid_t) pid, KCMP_FILE, ownFd, fd);

    if (result < 0)
        return std::nullopt;

    return result == 0;
}

TEST_P (HostEditor, TheWebChildHoldsNoneOfTheHostsDescriptors)
{
    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.open();
    ASSERT_TRUE (waitFor (webViewIsUp));

    const auto helper = webHelper();
    const auto helpers = descriptorsOf (helper);
    RecordProperty ("web_child_descriptors", listDescriptors (helper, helpers).toStdString());

    if (! sameOpenFile (helper, 0, 0).has_value())
        GTEST_SKIP() << "the kernel does not compare descriptors here (kcmp)";

    juce::StringArray shared;

    for (auto fd : helpers)
        for (auto own : descriptorsOf (getpid()))
            if (fd > 2 && sameOpenFile (helper, fd, own).value_or (false))
                shared.add (describeDescriptor (helper, fd) + " is the host's " + describeDescriptor (getpid(), own));

    EXPECT_TRUE (shared.isEmpty()) << shared.joinIntoString ("\n") << "\nweb child: " << listDescriptors (helper, helpers);
}

// A host (Ardour, for one) hides the editor's window and keeps the editor;
// then nothing goes to the page, and the web child has nothing to read.
TEST_P (HostEditor, AHiddenEditorGoesQuietAndShowsTheHostsChangesWhenShownAgain)
{
    Screen screen;
    HostedEditor host (GetParam(), HostedEditor::Audio::changingLevels);
    ASSERT_TRUE (host.loaded());
    host.open();
    ASSERT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 30s)) << host.selectedSpeed (screen);
    std::this_thread::sleep_for (2s);   // past the opening windows

    const auto helper = webHelper();
    const auto readsOver = [&] (std::chrono::milliseconds period)
    {
        const auto start = readCallsOf (helper);
        std::this_thread::sleep_for (period);
        return readCallsOf (helper) - start;
    };

    const auto readsShown = readsOver (1s);
    host.setWindowVisible (false);
    std::this_thread::sleep_for (1500ms);   // the engine tidies up once after its view is hidden
    const auto readsHidden = readsOver (1s);
    host.set ("Speed", normalisedSpeed (3));
    std::this_thread::sleep_for (300ms);

    RecordProperty ("web_child_reads_per_second", ("shown " + juce::String (readsShown) + ", hidden " + juce::String (readsHidden)).toStdString());
    EXPECT_GT (readsShown, 30) << "the meters change every tick while shown";
    EXPECT_LT (readsHidden * 10, readsShown) << "hidden " << readsHidden << ", shown " << readsShown;

    host.setWindowVisible (true);
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "30"; }, 5s)) << host.selectedSpeed (screen);
}

// Hidden for longer than its grace period (shortened here from about ten
// seconds), the editor lets the web child and the engine's processes go; shown
// again, it is dark until its new page is up, and the page shows what the
// host changed meanwhile and writes what the user clicks.
TEST_P (HostEditor, AnEditorHiddenPastItsGracePeriodLetsItsWebChildGoAndComesBackCurrent)
{
    const test::ScopedEnvironment shortGrace ("FERROTONE_EDITOR_RELEASE_MS", "300");
    Screen screen;
    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.open();
    ASSERT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 30s)) << host.selectedSpeed (screen);
    const auto childrenShown = childCount();

    host.setWindowVisible (false);
    EXPECT_TRUE (waitFor ([] { return webtest::webChildren().isEmpty(); }, 10s)) << webtest::webChildren().joinIntoString (" | ");
    EXPECT_EQ (childCount(), childrenShown - 1) << "the web child is reaped";

    host.set ("Speed", normalisedSpeed (3));
    host.setWindowVisible (true);

    // Until the new page draws its panel, the view shows the page's dark
    // background, never a white or black frame.
    const auto panelCentre = host.onScreen ({ 512.0f, 352.0f });
    juce::Array<juce::Colour> seen;
    EXPECT_TRUE (waitFor ([&]
    {
        seen.addIfNotAlreadyThere (screen.pixel (panelCentre));
        return host.selectedSpeed (screen) == "30";
    }, 30s)) << host.selectedSpeed (screen);

    for (const auto colour : seen)
        EXPECT_LT (colour.getBrightness(), 0.9f) << colour.toDisplayString (false);

    EXPECT_TRUE (webViewIsUp());
    screen.click (host.onScreen (kSpeedCells[1].centre()));
    EXPECT_TRUE (waitFor ([&] { return std::abs (host.get ("Speed") - 1.0f / 3.0f) < 1.0e-4f; })) << host.get ("Speed");
}

// Two instances' editors open side by side in one host: one web child
// serves both, each page shows its own instance's settings, a click in one
// reaches its own instance alone, and closing one leaves the other working.
TEST_P (HostEditor, EditorsOfTwoInstancesShareOneWebChildAndEachWritesItsOwnParameters)
{
    Screen screen;
    HostedEditor left (GetParam()), right (GetParam());
    ASSERT_TRUE (left.loaded() && right.loaded());
    right.set ("Speed", normalisedSpeed (3));
    left.open();
    right.open ({ 1100, 0 });

    const auto both = [&] { return left.selectedSpeed (screen) + " " + right.selectedSpeed (screen); };
    ASSERT_TRUE (waitFor ([&] { return both() == "15 30"; }, 30s)) << both();
    EXPECT_EQ (webtest::countWebChildrenNamed ("juce_linux_subprocess"), 1) << webtest::webChildren().joinIntoString (" | ");
    EXPECT_EQ (webtest::countWebChildrenNamed ("WebKitWebProcess"), 1) << webtest::webChildren().joinIntoString (" | ");

    screen.click (left.onScreen (kSpeedCells[1].centre()));
    EXPECT_TRUE (waitFor ([&] { return std::abs (left.get ("Speed") - normalisedSpeed (1)) < 1.0e-4f; })) << left.get ("Speed");
    EXPECT_TRUE (waitFor ([&] { return both() == "7.5 30"; }, 5s)) << both();
    EXPECT_EQ (right.get ("Speed"), normalisedSpeed (3));

    left.close();
    screen.click (right.onScreen (kSpeedCells[0].centre()));
    EXPECT_TRUE (waitFor ([&] { return right.get ("Speed") == 0.0f; })) << right.get ("Speed");
    EXPECT_TRUE (waitFor ([&] { return right.selectedSpeed (screen) == "3.75"; }, 5s)) << right.selectedSpeed (screen);
    EXPECT_EQ (webtest::countWebChildrenNamed ("juce_linux_subprocess"), 1) << webtest::webChildren().joinIntoString (" | ");
}

// A web child that dies (killed here, as a crash would end it) leaves the
// host running and its editor showing the page's dark background; the editor
// opened next starts a new child and works.
TEST_P (HostEditor, AKilledWebChildLeavesTheHostRunningAndTheNextOpeningWorks)
{
    Screen screen;
    HostedEditor host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.open();
    ASSERT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 30s)) << host.selectedSpeed (screen);

    const auto helper = webHelper();
    ASSERT_GT (helper, 0);
    ::kill (helper, SIGKILL);

    const auto panelCentre = host.onScreen ({ 512.0f, 352.0f });
    EXPECT_TRUE (waitFor ([&] { return screen.pixel (panelCentre) == juce::Colour (0xff1b1b1b); }, 5s))
        << screen.pixel (panelCentre).toDisplayString (false);

    host.close();
    host.open();
    EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 30s)) << host.selectedSpeed (screen);
    EXPECT_NE (webHelper(), helper);
    screen.click (host.onScreen (kSpeedCells[3].centre()));
    EXPECT_TRUE (waitFor ([&] { return host.get ("Speed") == 1.0f; })) << host.get ("Speed");
}

// A VST3 host gives its content scale to the plug-in's view; the editor is
// the panel at that scale, exactly filled.
class HostScale : public WatchedTest {};

TEST_F (HostScale, AtEveryContentScaleThePageFillsTheVst3EditorsWindow)
{
    Screen screen;
    HostedEditor host (kFormats[0]);
    ASSERT_TRUE (host.loaded());
    host.open();
    ASSERT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 30s)) << host.selectedSpeed (screen);

    for (const auto scale : { 1.25f, 1.5f, 2.0f, 1.0f })
    {
        host.setScaleFactor (scale);
        const juce::Rectangle<int> expected { juce::roundToInt (1024 * scale), juce::roundToInt (704 * scale) };
        EXPECT_TRUE (waitFor ([&] { return host.editorBounds() == expected; }, 5s)) << scale << ": " << host.editorBounds().toString();

        const auto corner = host.onScreen ({ 1020.0f, 700.0f });
        ASSERT_TRUE (screen.contains (corner)) << "the display is too small for scale " << scale;

        // The selected cell where the panel at this scale has it, and the
        // panel reaching the window's far corner.
        EXPECT_TRUE (waitFor ([&] { return host.selectedSpeed (screen) == "15"; }, 5s)) << scale << ": " << host.selectedSpeed (screen);
        EXPECT_NE (screen.pixel (corner), juce::Colours::black) << scale;
    }
}

// A host that dies with the editor open takes the web child with it, and
// leaves nothing in the temporary folder.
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
            if (process.contains ("juce_linux_subprocess"))
                return process.getIntValue();

        return 0;
    }

    pid_t pid = 0;
    int helper = 0;
};

// The host gets a temporary folder of its own, where the plug-in must leave
// no file behind.
TEST_P (HostEditor, AKilledHostLeavesNoWebChildAndNoFileBehind)
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("host-tmp", {});
    ASSERT_TRUE (temporary.createDirectory());
    const test::ScopedEnvironment hostTemporary ("TMPDIR", temporary.getFullPathName().toRawUTF8());

    HostWithEditor host (GetParam().formatName);
    ASSERT_GT (host.helper, 0) << webtest::webChildren().joinIntoString (" | ");

    std::this_thread::sleep_for (1s);
    host.kill();

    EXPECT_TRUE (waitFor ([&] { return ! webtest::isAlive (host.helper); }, 2s)) << "web helper " << host.helper;

    // (The framework's LV2 hosting unpacks the LV2 specification there too:
    // the host's own leftovers, not the plug-in's.)
    juce::StringArray left;
    for (const auto& file : temporary.findChildFiles (juce::File::findFiles, false))
        left.add (file.getFileName());

    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (" ");
    temporary.deleteRecursively();
}

//==============================================================================
// A host changes a parameter at any moment: right after instantiating the
// plug-in, around a state restore, right before and after opening and
// closing the editor, with audio running or not. Whatever it races with,
// its last change is what the plug-in holds, what the host sees and what
// the page shows.
TEST_P (HostEditor, TheHostsLastChangeWinsWhateverItRacesWith)
{
    Screen screen;

    // The host's own saved states, one for each speed.
    std::vector<juce::MemoryBlock> states;
    {
        HostedEditor saving (GetParam());
        ASSERT_TRUE (saving.loaded());

        for (int speed = 0; speed < 4; ++speed)
        {
            saving.set ("Speed", normalisedSpeed (speed));
            ASSERT_TRUE (waitFor ([&] { return std::abs (saving.get ("Speed") - normalisedSpeed (speed)) < 1.0e-4f; }));
            std::this_thread::sleep_for (100ms);   // a few blocks: an LV2 plug-in takes the value in its audio calls
            states.push_back (saving.save());
        }
    }

    std::mt19937 random (18);
    const auto coin = [&] { return std::uniform_int_distribution<int> (0, 1) (random) == 1; };
    const auto anySpeed = [&] { return std::uniform_int_distribution<int> (0, 3) (random); };

    // An LV2 plug-in reads its host's ports only in its audio calls, so with
    // audio stopped it cannot know of a host change made after a state
    // restore, and the editor's hand-back of the restored values can win over
    // it: LV2 hosts run their plug-ins all the time, so the LV2 trials run
    // with audio.
    const auto readsHostOnlyInAudio = juce::String (GetParam().formatName) == "LV2";

    for (int trial = 0; trial < 6; ++trial)
    {
        const auto audio = trial % 2 == 0 || readsHostOnlyInAudio ? HostedEditor::Audio::silence
                                                                   : HostedEditor::Audio::stopped;
        HostedEditor host (GetParam(), audio);
        ASSERT_TRUE (host.loaded());

        int last = 2;
        juce::StringArray steps;
        const auto change = [&]
        {
            last = anySpeed();
            host.set ("Speed", normalisedSpeed (last));
            steps.add ("set " + juce::String (last));
        };
        const auto maybePause = [&]
        {
            if (coin())
                std::this_thread::sleep_for (std::chrono::milliseconds (std::uniform_int_distribution<int> (1, 120) (random)));
        };

        change();   // right after instantiation

        std::vector<std::function<void()>> events {
            [&] { last = anySpeed(); host.restore (states[(size_t) last]); steps.add ("restore " + juce::String (last)); },
            [&] { if (! host.isOpen()) { host.open(); steps.add ("open"); } },
            [&] { if (host.isOpen()) { host.close(); steps.add ("close"); } },
            [&] { if (! host.isOpen()) { host.open(); steps.add ("open"); } }
        };
        std::shuffle (events.begin() + 1, events.end(), random);

        for (auto& event : events)
        {
            if (coin()) change();
            maybePause();
            event();
            if (coin()) change();
            maybePause();
        }

        if (! host.isOpen())
        {
            host.open();
            steps.add ("open");
        }

        // An LV2 plug-in hears from its host only in its audio calls.
        host.play (HostedEditor::Audio::silence);

        const auto label = juce::String (kSpeedCells[last].label);
        const auto settled = waitFor ([&]
        {
            return std::abs (host.get ("Speed") - normalisedSpeed (last)) < 1.0e-4f && host.selectedSpeed (screen) == label;
        }, 30s);

        EXPECT_TRUE (settled) << "trial " << trial << (audio == HostedEditor::Audio::stopped ? " without" : " with") << " audio: "
                              << steps.joinIntoString (", ") << "; host sees " << host.get ("Speed") * 3.0f
                              << ", page shows " << host.selectedSpeed (screen);
    }
}

//==============================================================================
// A user's machine may have only the runtime packages, which install the
// versioned library names alone.
class HostEditorLibraries : public WatchedTest {};

TEST_F (HostEditorLibraries, TheWebViewOpensItsLibrariesByTheirVersionedNames)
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

//==============================================================================
// The Standalone's window has the editor's fixed size: it asks the window
// manager for equal minimum and maximum sizes. It quits (as on Ctrl+C)
// without an assertion.
class StandaloneWindow : public WatchedTest {};

TEST_F (StandaloneWindow, CannotBeResizedAndQuitsCleanly)
{
    Screen screen;
    const auto home = juce::File::createTempFile ("home");
    home.createDirectory();

    // Its own home, so that the Standalone's settings file lands there.
    juce::StringArray environment { "HOME=" + home.getFullPathName() };
    for (char** e = environ; *e != nullptr; ++e)
        if (! juce::String (*e).startsWith ("HOME="))
            environment.add (*e);

    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (const_cast<char*> (entry.toRawUTF8()));
    envp.push_back (nullptr);

    const char* argv[] { FERROTONE_STANDALONE_APP, nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, const_cast<char**> (argv), envp.data()), 0);

    // The main window, once it has the editor inside.
    juce::String limits;
    EXPECT_TRUE (waitFor ([&]
    {
        limits = screen.sizeAndLimits (screen.windowOf (pid));
        return limits.getIntValue() >= 1024;
    }, 20s)) << limits;

    const auto size = limits.upToFirstOccurrenceOf (" ", false, false);
    EXPECT_EQ (limits, size + " min " + size + " max " + size);

    // Quit with the page up, as a user would.
    EXPECT_TRUE (waitFor ([&]
    {
        const auto centre = screen.pixel (screen.centreOf (screen.windowOf (pid)));
        return centre != juce::Colours::black && centre != juce::Colour (0xff1b1b1bu);
    }, 20s));

    ::kill (pid, SIGINT);
    int status = 0;
    EXPECT_TRUE (waitFor ([&] { return waitpid (pid, &status, WNOHANG) == pid; }, 10s));
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    home.deleteRecursively();
}

// The child process of the tests above: a host with the editor open, until killed.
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
class HostEditorLv2 : public WatchedTest {};

TEST_F (HostEditorLv2, HandsTheHostTheValuesOfAStateWithoutPortValues)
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

    StandardErrorWatch::instance();
    return guitest::main (argc, argv);
}
