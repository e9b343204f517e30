// The editor's cost in a real web view: how long the page takes to come up
// (from the editor's construction and from the start of its navigation to
// the page's window.VK, median of 10 openings, with the share of the editor's
// fixed wait before it navigates), how long the Standalone takes from its
// launch to the first frame that shows the panel (median of 5), the
// descriptors this process holds around 21 openings, and what an open editor
// costs in CPU with silence, a steady tone and a moving programme (all three
// unless --programmes says otherwise), shown and hidden (this process without
// its audio thread, and each of the web view's processes, over 10 s, as a
// share of one core), and beside them the engine's own floor in the same
// web view, the rectangles of the panel's moving frame filled plainly there
// (benchmarks/webview/areas.html) and the panel's moving parts alone there
// (least.html). Then, for each count of instances given (1, 4 and
// 16 unless --instances says otherwise), a session of that many processors in
// this process with every editor open: the time from each editor's
// construction to its panel, the proportional set size (PSS) of this process
// and of the web view's processes by role, and the CPU of them all, with the
// editors shown, hidden, and 15 s after they were hidden.
#include "editor/WebUiEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessageThread.h"
#include "support/PageEvaluation.h"
#include "support/ScopedEnvironment.h"
#include "support/WebChildren.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <spawn.h>
#include <sys/wait.h>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

namespace
{
using guitest::onMessageThread;
using guitest::waitFor;
using guitest::evaluateInPage;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Window
{
    explicit Window (FerrotoneProcessor& processor)
    {
        onMessageThread ([&]
        {
            window = std::make_unique<juce::DocumentWindow> ("Ferrotone", juce::Colours::black, 0);
            window->setContentOwned (processor.createEditor(), true);
            window->setVisible (true);
            return 0;
        });
    }

    ~Window() { onMessageThread ([this] { window = nullptr; return 0; }); }

    juce::WebBrowserComponent& browser()
    {
        return *dynamic_cast<juce::WebBrowserComponent*> (window->getContentComponent()->getChildComponent (0));
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time (user + system) in seconds of a process or of one of its threads.
double cpuSecondsIn (const juce::String& stat)
{
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    // After the name: state is field 0, utime field 11, stime field 12.
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

double cpuSeconds (const juce::String& statPath)
{
    return cpuSecondsIn (juce::File (statPath).loadFileAsString());
}

// A process of the web view by what it does: the framework's web child, the
// engine's network and web processes.
juce::String roleOf (const juce::String& process)
{
    const auto name = process.fromFirstOccurrenceOf ("/", true, false).fromLastOccurrenceOf ("/", false, false)
                             .upToFirstOccurrenceOf (" ", false, false);
    return name.startsWith ("WebKit") ? name : juce::String ("web child");
}

// CPU seconds of this process without its audio thread, then of each web process.
std::vector<std::pair<juce::String, double>> cpuByProcess (int audioThread)
{
    std::vector<std::pair<juce::String, double>> cpu {
        { "host", cpuSeconds ("/proc/self/stat") - cpuSeconds ("/proc/self/task/" + juce::String (audioThread) + "/stat") }
    };

    for (const auto& child : webtest::webChildren())
        cpu.emplace_back (roleOf (child), cpuSeconds ("/proc/" + child.upToFirstOccurrenceOf (" ", false, false) + "/stat"));

    return cpu;
}

void measureOpening (FerrotoneProcessor& processor)
{
    std::vector<double> fromConstruction, fromNavigation;

    for (int run = 0; run < 10; ++run)
    {
        const auto start = Clock::now();
        Window open (processor);

        if (! waitFor ([&] { return evaluateInPage (open.browser(), "typeof window.VK==='object'") == juce::var (true); }, 30s, 5ms))
        {
            std::cout << "the page did not come up\n";
            return;
        }

        fromConstruction.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        // The page's clock starts with its navigation.
        fromNavigation.push_back ((double) evaluateInPage (open.browser(), "performance.now()"));
    }

    const auto toVk = median (fromConstruction), afterNavigation = median (fromNavigation);
    std::cout << "construction to window.VK, median of 10: " << juce::roundToInt (toVk) << " ms, of which "
              << juce::roundToInt (toVk - afterNavigation) << " ms (" << juce::roundToInt (100.0 * (toVk - afterNavigation) / toVk)
              << " %) before the navigation (the editor's fixed wait of 16 ticks, nominally 528 ms)\n"
              << "navigation to window.VK, median of 10:   " << juce::roundToInt (afterNavigation) << " ms"
              << " (upper bound: read when first seen)\n";
}

int descriptorCount()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFiles);
}

void measureDescriptors (FerrotoneProcessor& processor)
{
    const auto before = descriptorCount();
    int afterFirst = 0;

    for (int i = 0; i < 21; ++i)
    {
        {
            Window open (processor);
            waitFor ([&] { return evaluateInPage (open.browser(), "typeof window.VK==='object'") == juce::var (true); }, 30s);
        }

        if (i == 0)
            afterFirst = descriptorCount();
    }

    std::cout << "descriptors of this process: " << before << " before any editor, " << afterFirst << " after one opening, "
              << descriptorCount() << " after 21\n";
}

// The time from the Standalone's launch to the first moment the pixel at the
// centre of its window is neither black nor the web view's empty
// background: the panel is drawn.
void measureStandaloneLaunch (const char* standalone)
{
    auto* display = standalone != nullptr ? XOpenDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return;

    // A home of its own, so that the Standalone's settings file lands there.
    const auto home = juce::File::createTempFile ("home");
    home.createDirectory();
    const auto homeVariable = "HOME=" + home.getFullPathName();
    std::vector<char*> environment { const_cast<char*> (homeVariable.toRawUTF8()) };

    for (char** e = environ; *e != nullptr; ++e)
        if (! juce::String (*e).startsWith ("HOME="))
            environment.push_back (*e);

    environment.push_back (nullptr);

    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);

    // Whether a window of the process shows something at its centre that is
    // neither black nor the web view's empty background.
    const auto panelIsDrawn = [display, pidAtom] (pid_t pid)
    {
        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;
        bool drawn = false;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return false;

        for (unsigned int i = 0; i < count && ! drawn; ++i)
        {
            XWindowAttributes a;

            if (! XGetWindowAttributes (display, children[i], &a) || a.map_state != IsViewable || a.width < 1000)
                continue;

            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            const auto ours = XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format,
                                                  &items, &after, &data) == Success
                              && data != nullptr && items == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == pid;

            if (data != nullptr)
                XFree (data);

            if (! ours)
                continue;

            if (auto* image = XGetImage (display, children[i], a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap))
            {
                const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
                drawn = pixel != 0 && pixel != 0x1b1b1b;
                XDestroyImage (image);
            }
        }

        if (children != nullptr)
            XFree (children);

        return drawn;
    };

    std::vector<double> launches;

    for (int run = 0; run < 5; ++run)
    {
        const char* argv[] { standalone, nullptr };
        pid_t pid = 0;
        const auto start = Clock::now();

        if (posix_spawn (&pid, standalone, nullptr, nullptr, const_cast<char**> (argv), environment.data()) != 0)
            break;

        if (waitFor ([&] { return panelIsDrawn (pid); }, 30s, 5ms))
            launches.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());

        kill (pid, SIGINT);
        waitpid (pid, nullptr, 0);
    }

    XCloseDisplay (display);
    home.deleteRecursively();

    if (! launches.empty())
        std::cout << "Standalone launch to the first frame with the panel, median of " << launches.size() << ": "
                  << juce::roundToInt (median (launches)) << " ms\n";
}

// CPU of this process (without its audio thread) and of each web process
// over 10 s, as shares of one core.
juce::String cpuOver10Seconds (int audioThread)
{
    const auto before = cpuByProcess (audioThread);
    std::this_thread::sleep_for (10s);
    const auto after = cpuByProcess (audioThread);

    double total = 0.0;
    juce::String parts;

    for (size_t i = 0; i < std::min (before.size(), after.size()); ++i)
    {
        const auto share = 100.0 * (after[i].second - before[i].second) / 10.0;
        total += share;
        parts << " " << after[i].first << " " << juce::String (share, 2) << " %;";
    }

    return juce::String (total, 2) + " % of one core (" + parts.trimCharactersAtEnd (";").trim() + ")";
}

//==============================================================================
juce::int64 pssKilobytes (const juce::String& pid)
{
    const auto rollup = juce::File ("/proc/" + pid + "/smaps_rollup").loadFileAsString();
    return rollup.fromFirstOccurrenceOf ("\nPss:", false, false).trim().getLargeIntValue();
}

// "host 120.0 MB; 4 web child 80.0 MB; ...; children ... in N processes".
juce::String pssByRole()
{
    std::map<juce::String, std::pair<int, juce::int64>> roles;
    juce::int64 children = 0;
    const auto processes = webtest::webChildren();

    for (const auto& child : processes)
    {
        const auto kb = pssKilobytes (child.upToFirstOccurrenceOf (" ", false, false));
        auto& role = roles[roleOf (child)];
        ++role.first;
        role.second += kb;
        children += kb;
    }

    const auto mb = [] (juce::int64 kb) { return juce::String ((double) kb / 1024.0, 1) + " MB"; };
    juce::String text = "host " + mb (pssKilobytes ("self"));

    for (const auto& [name, role] : roles)
        text << "; " << role.first << " " << name << " " << mb (role.second);

    return text + "; children " + mb (children) + " in " + juce::String (processes.size()) + " processes";
}

// This process and all the web view's processes together, over 10 s. A
// process that ends meanwhile (a released page's) is left out, one that
// starts counts from its start.
juce::String treeCpuOver10Seconds()
{
    const auto cpuByPid = []
    {
        std::map<juce::String, double> cpu { { "self", cpuSeconds ("/proc/self/stat") } };

        // A process that has ended since it was listed has no times to read:
        // it counts as ended, not as one that used none.
        for (const auto& child : webtest::webChildren())
        {
            const auto pid = child.upToFirstOccurrenceOf (" ", false, false);

            if (const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString(); stat.isNotEmpty())
                cpu[pid] = cpuSecondsIn (stat);
        }

        return cpu;
    };

    const auto before = cpuByPid();
    std::this_thread::sleep_for (10s);
    double used = 0.0;

    for (const auto& [pid, seconds] : cpuByPid())
        used += seconds - (before.count (pid) > 0 ? before.at (pid) : 0.0);

    return juce::String (100.0 * used / 10.0, 2) + " % of one core";
}

juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
}

// A session of this many instances in one process, without audio: every
// editor opened one after the other, then all hidden, as a host that keeps
// closed editors does.
void measureSession (int instances)
{
    // Destroyed in reverse: the windows first, then the processors.
    std::vector<std::unique_ptr<guitest::MessageThreadOwned<FerrotoneProcessor>>> processors;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<double> toPanel;

    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (std::make_unique<guitest::MessageThreadOwned<FerrotoneProcessor>>());
        onMessageThread ([&] { (*processors.back())->prepareToPlay (48000.0, 512); return 0; });
    }

    for (auto& processor : processors)
    {
        const auto start = Clock::now();
        windows.push_back (std::make_unique<Window> (*processor));

        if (! waitFor ([&] { return evaluateInPage (windows.back()->browser(), "typeof window.VK==='object'") == juce::var (true); }, 60s, 5ms))
        {
            std::cout << instances << " instances: editor " << windows.size() << " did not come up\n";
            return;
        }

        toPanel.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    std::this_thread::sleep_for (3s);   // past the opening windows
    const std::vector<double> further (toPanel.begin() + 1, toPanel.end());

    std::cout << instances << " instances (load " << loadAverage() << "): construction to window.VK, first "
              << juce::roundToInt (toPanel.front()) << " ms"
              << (further.empty() ? juce::String() : ", further (median) " + juce::String (juce::roundToInt (median (further))) + " ms")
              << "\n  shown:  PSS " << pssByRole() << "; CPU over 10 s " << treeCpuOver10Seconds() << "\n";

    onMessageThread ([&] { for (auto& w : windows) w->window->setVisible (false); return 0; });
    std::cout << "  hidden: CPU over 10 s " << treeCpuOver10Seconds() << "\n";
    std::this_thread::sleep_for (5s);   // 15 s after all were hidden
    std::cout << "  15 s after all were hidden (load " << loadAverage() << "): PSS " << pssByRole()
              << "; CPU over 10 s " << treeCpuOver10Seconds() << "\n";
}

// What the benchmark plays through the processor while the editor is open.
enum class Programme { silence, steady, moving };

constexpr std::pair<const char*, Programme> programmeNames[] {
    { "silence", Programme::silence }, { "steady", Programme::steady }, { "moving", Programme::moving }
};

const char* describe (Programme programme)
{
    switch (programme)
    {
        case Programme::silence: return "silence";
        case Programme::steady:  return "a steady -18 dBFS sine (needles at rest)";
        case Programme::moving:  return "pink noise swinging 30 dB three times a second (needles and readouts moving)";
    }

    return "";
}

// One block of the programme at sample `position` (48 kHz), the same in both channels.
class ProgrammeSource
{
public:
    void fill (Programme programme, juce::AudioBuffer<float>& buffer, int64_t position)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / 48000.0;
            const auto sample = programme == Programme::steady   ? 0.125f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                              : programme == Programme::moving   ? swingingGain (t) * pinkNoise()
                                                                 : 0.0f;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
    }

private:
    // 0 dB down to -30 dB and back, three times a second.
    static float swingingGain (double t)
    {
        return juce::Decibels::decibelsToGain (-15.0f * (1.0f - (float) std::cos (2.0 * juce::MathConstants<double>::pi * 3.0 * t)));
    }

    // White noise through three one-pole low passes whose sum falls by about 3 dB an octave.
    float pinkNoise()
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        poles[0] = 0.99765f * poles[0] + 0.0990460f * white;
        poles[1] = 0.96300f * poles[1] + 0.2965164f * white;
        poles[2] = 0.57000f * poles[2] + 1.0526913f * white;
        return 0.1f * (poles[0] + poles[1] + poles[2] + 0.1848f * white);
    }

    juce::Random random { 1 };
    float poles[3] {};
};

// For each programme, what an open editor costs shown and hidden (its window unmapped).
void measureProgrammes (FerrotoneProcessor& processor, const std::vector<Programme>& programmes)
{
    std::atomic<bool> stop { false };
    std::atomic<int> audioThread { 0 };
    std::atomic<Programme> playing { programmes.front() };

    // The programme through the processor in real time, so the meters follow it.
    std::thread audio ([&]
    {
        audioThread = (int) gettid();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        ProgrammeSource source;

        for (int64_t position = 0; ! stop; position += buffer.getNumSamples())
        {
            source.fill (playing, buffer, position);
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (10667us);
        }
    });

    {
        // Hidden for 13 s here, within a grace period longer than that: the
        // cost of a page kept while hidden (the sessions below show it let go).
        const test::ScopedEnvironment longGrace ("FERROTONE_EDITOR_RELEASE_MS", "60000");
        Window open (processor);
        waitFor ([&] { return evaluateInPage (open.browser(), "typeof window.VK==='object'") == juce::var (true); }, 30s);

        for (const auto programme : programmes)
        {
            playing = programme;
            onMessageThread ([&] { open.window->setVisible (true); return 0; });
            std::this_thread::sleep_for (3s);   // past the opening windows, and the meters follow the programme

            std::cout << "open editor, " << describe (programme) << ", shown, 10 s: " << cpuOver10Seconds (audioThread) << "\n";

            onMessageThread ([&] { open.window->setVisible (false); return 0; });
            std::this_thread::sleep_for (3s);   // the engine tidies up once after its view is hidden

            std::cout << "the same editor hidden (its window unmapped, its page kept), 10 s: " << cpuOver10Seconds (audioThread) << "\n";
        }

        // Three pages shown in turn in this same web view while the moving
        // programme plays and the editor goes on sending its meter script
        // every tick: the engine's own floor, a blank dark page of the
        // editor's size moving one small box 30 times a second (it has no
        // meters to take the script); the rectangles the panel's moving
        // frame repaints, filled plainly at the panel's tick (what the
        // engine charges for that frame whatever is drawn into it); and the
        // least the panel's moving parts can cost, drawn alone on a plain
        // plate from the script's levels.
        playing = Programme::moving;
        const auto showPage = [&] (const char* path, const char* readyElement, const char* label)
        {
            onMessageThread ([&]
            {
                open.browser().goToURL (juce::URL (juce::File (path)).toString (false));
                return 0;
            });
            const auto ready = juce::String ("document.getElementById('") + readyElement + "')!==null";
            waitFor ([&] { return evaluateInPage (open.browser(), ready) == juce::var (true); }, 30s);
            std::this_thread::sleep_for (3s);
            std::cout << label << ", shown, 10 s: " << cpuOver10Seconds (audioThread) << "\n";
        };
        onMessageThread ([&] { open.window->setVisible (true); return 0; });
        showPage (FERROTONE_FLOOR_PAGE, "d", "the engine's floor in the same web view (benchmarks/webview/floor.html, the editor's meter script every tick)");
        showPage (FERROTONE_AREAS_PAGE, "readout", "the panel's moving frame filled plainly in the same web view (benchmarks/webview/areas.html: its rectangles every 50 ms, nothing drawn in them)");
        showPage (FERROTONE_LEAST_PAGE, "readout", "the panel's moving parts alone in the same web view (benchmarks/webview/least.html, driven by the editor's meter script)");
    }

    stop = true;
    audio.join();
}

// The programmes of "--programmes silence,steady,moving" (all of them when not given).
std::optional<std::vector<Programme>> programmesFromArguments (int argc, char* argv[])
{
    std::vector<Programme> programmes;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) != "--programmes")
            continue;

        for (const auto& name : juce::StringArray::fromTokens (i + 1 < argc ? argv[i + 1] : "", ",", {}))
        {
            const auto known = std::find_if (std::begin (programmeNames), std::end (programmeNames), [&] (const auto& p) { return name == p.first; });

            if (known == std::end (programmeNames))
            {
                std::cerr << "unknown programme '" << name << "' (known: silence, steady, moving)\n";
                return std::nullopt;
            }

            programmes.push_back (known->second);
        }
    }

    if (programmes.empty())
        for (const auto& [name, programme] : programmeNames)
            programmes.push_back (programme);

    return programmes;
}
} // namespace

// The session sizes of "--instances 1,4,16"; nothing when the list is wrong.
std::optional<std::vector<int>> sessionSizes (int argc, char* argv[])
{
    juce::String list ("1,4,16");

    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--instances")
            list = i + 1 < argc ? argv[i + 1] : "";

    std::vector<int> sizes;

    for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
    {
        if (item.isEmpty() || ! item.containsOnly ("0123456789") || item.getIntValue() <= 0)
            return std::nullopt;

        sizes.push_back (item.getIntValue());
    }

    if (sizes.empty())
        return std::nullopt;

    return sizes;
}

int main (int argc, char* argv[])
{
    const char* standalone = argc > 1 && ! juce::String (argv[1]).startsWith ("--") ? argv[1] : nullptr;
    const auto sizes = sessionSizes (argc, argv);
    const auto programmes = programmesFromArguments (argc, argv);

    if (! programmes.has_value())
        return 2;

    if (! sizes.has_value())
    {
        std::cerr << "usage: ferrotone_editor_bench [STANDALONE] [--programmes silence,steady,moving] [--instances N,N,...] (counts above 0, e.g. 1,4,16)\n";
        return 2;
    }

    return guitest::runApplication (argc, argv, [standalone, sizes, programmes]
    {
        guitest::MessageThreadOwned<FerrotoneProcessor> processor;
        onMessageThread ([&] { processor->prepareToPlay (48000.0, 512); return 0; });
        std::cout << "cpu: " << juce::SystemStats::getCpuModel() << ", " << juce::SystemStats::getNumCpus() << " cores\n";
        measureOpening (processor);
        measureStandaloneLaunch (standalone);
        measureDescriptors (processor);
        measureProgrammes (processor, *programmes);

        for (const auto instances : *sizes)
            measureSession (instances);

        return 0;
    });
}
