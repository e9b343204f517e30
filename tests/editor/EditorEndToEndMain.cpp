// The plug-in's editor in a real web view, as the Standalone shows it: each
// test opens a WebUiEditor in a desktop window and drives the page through
// the web view, reading the page's state back with evaluated scripts.
#include "editor/WebUiEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/GuiTestRunner.h"
#include "support/ProcessorHelpers.h"
#include "support/ScopedEnvironment.h"
#include "support/PageEvaluation.h"
#include "support/WebChildren.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <csignal>

namespace
{
using guitest::onMessageThread;
using guitest::waitFor;
using namespace std::chrono_literals;

// The window's content, holding the editor as a host's editor window does:
// at a host scale the editor is transformed and the host sizes its window to
// the scaled editor.
struct EditorHolder final : public juce::Component
{
    // Takes ownership of the editor. Adding it as a child does not, which is why the unique_ptr
    // below is needed.
    explicit EditorHolder (juce::AudioProcessorEditor* e) : editor (e)
    {
        addAndMakeVisible (*editor);
        fitEditor();
    }

    // The bounds in the parent include the editor's transform, whereas its own width and height
    // stay at the logical size. Call this again after every scale change.
    void fitEditor() { setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// A processor made and destroyed on the message thread, as hosts do.
using HostedProcessor = guitest::MessageThreadOwned<FerrotoneProcessor>;

// One processor and its editor in a window on the desktop.
class OpenEditor
{
public:
    // Components have to be made on the message thread. The lambda uses this object's members, and
    // the processor must outlive the window, so tests declare the processor first.
    explicit OpenEditor (FerrotoneProcessor& p) : processor (p)
    {
        onMessageThread ([this]
        {
            window = std::make_unique<juce::DocumentWindow> ("Ferrotone", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (true);
            // The window owns the holder and the holder owns the editor, so dropping the window
            // destroys all three. The true makes the window follow the holder's size, which lets
            // fitEditor resize the window as well.
            window->setContentOwned (new EditorHolder (processor.createEditor()), true);
            window->setVisible (true);
            return 0;
        });
    }

    ~OpenEditor() { close(); }

    // May run twice, once from a test and once from the destructor; setting an empty pointer to
    // null again does nothing. The accessors below need an open window, so they must not be used
    // after this.
    void close()
    {
        onMessageThread ([this] { window = nullptr; return 0; });
    }

    void setWindowVisible (bool visible)
    {
        onMessageThread ([&] { window->setVisible (visible); return 0; });
    }

    void setScaleFactor (float scale)
    {
        onMessageThread ([&]
        {
            auto* holder = dynamic_cast<EditorHolder*> (window->getContentComponent());
            holder->editor->setScaleFactor (scale);
            // Has to follow the scale change, since the holder takes its size from the transformed
            // bounds.
            holder->fitEditor();
            return 0;
        });
    }

    juce::AudioProcessorEditor* editor() const { return dynamic_cast<EditorHolder*> (window->getContentComponent())->editor.get(); }

    juce::WebBrowserComponent* browser() const
    {
        // Relies on the web view being the editor's first child; a child added before it would
        // make this cast return null.
        return dynamic_cast<juce::WebBrowserComponent*> (editor()->getChildComponent (0));
    }

    juce::var evaluate (const juce::String& script) { return guitest::evaluateInPage (*browser(), script); }

    bool waitForPage()
    {
        // Generous: a loaded machine may take seconds to start the web engine.
        return waitFor ([this] { return evaluate ("typeof window.VK==='object'&&typeof VK.setParam==='function'") == juce::var (true); }, 30s);
    }

    // The selector ends up inside a double-quoted script string, so it may contain single quotes
    // but no double ones. A missing element reads as an empty string, which lets callers poll
    // while the page is still building.
    juce::String text (const juce::String& selector)
    {
        return evaluate ("(function(){var e=document.querySelector(\"" + selector + "\");return e?e.textContent:'';})()").toString();
    }

    juce::String selectedSpeed() { return text (".selector[data-tip='tape.speed'] .cell.sel"); }

    void click (const juce::String& selector, const juce::String& cellText)
    {
        // Takes the first element whose whole text equals cellText. If there is none nothing is
        // clicked and no error is raised; the test then fails later, where it waits for the
        // parameter.
        evaluate ("(function(){var c=[].slice.call(document.querySelectorAll(\"" + selector + "\"))"
                  ".filter(function(e){return e.textContent===\"" + cellText + "\";})[0];"
                  "if(c)c.click();return !!c;})()");
    }

    // A vertical mouse drag on a knob, `pixels` upwards.
    void dragKnob (const juce::String& name, int pixels)
    {
        // The press goes to the knob, the moves and the release go to the window. Screen y grows
        // downwards, so dy is subtracted to drag upwards: 40 pixels give moves at 20 and 40 above
        // the centre and a release at 40.
        evaluate ("(function(){var k=document.querySelector(\".knob[data-knob='" + name + "'] .knob-svg\");"
                  "var r=k.getBoundingClientRect(),x=r.left+r.width/2,y=r.top+r.height/2;"
                  "function ev(t,dy,on){on.dispatchEvent(new MouseEvent(t,{bubbles:true,cancelable:true,clientX:x,clientY:y-dy,button:0,buttons:1}));}"
                  "ev('mousedown',0,k);ev('mousemove'," + juce::String (pixels / 2) + ",window);"
                  "ev('mousemove'," + juce::String (pixels) + ",window);ev('mouseup'," + juce::String (pixels) + ",window);return true;})()");
    }

    float raw (const char* id) { return onMessageThread ([&] { return test::getRaw (processor, id); }); }

    // Counts, in the page, the calls the native side makes: meter readings,
    // parameter values (14 for each snapshot) and visibility changes.
    void countNativeCalls()
    {
        // Wraps the page's functions and passes every call on, so the page keeps working while it
        // is counted. VK must already exist, so wait for the page first. VK.setVisible may be
        // undefined, hence the check before it is called. Visibility is kept as a string of 1 and
        // 0 to preserve the order: hidden twice and then shown reads 001.
        evaluate ("(function(){var n=window.__nativeCalls={vu:0,param:0,visible:''};"
                  "var vu=VK.setVU,param=VK.setParam,visible=VK.setVisible;"
                  "VK.setVU=function(){n.vu++;return vu.apply(VK,arguments);};"
                  "VK.setParam=function(){n.param++;return param.apply(VK,arguments);};"
                  "VK.setVisible=function(v){n.visible+=v?'1':'0';if(visible)return visible.apply(VK,arguments);};"
                  "return true;})()");
    }

    // Gives a number for vu and param and a string for visible.
    juce::var nativeCalls (const char* kind) { return evaluate (juce::String ("window.__nativeCalls.") + kind); }

private:
    FerrotoneProcessor& processor;
    std::unique_ptr<juce::DocumentWindow> window;
};

//==============================================================================
TEST (EditorInAWebView, MountsThePageAndShowsTheSettingsItOpensWith)
{
    HostedProcessor processor;
    test::setRaw (processor, "speed", 1.0f);
    test::setRaw (processor, "inputGain", -6.0f);

    OpenEditor open (processor);
    onMessageThread ([&]
    {
        EXPECT_EQ (open.editor()->getWidth(), 1024);
        EXPECT_EQ (open.editor()->getHeight(), 704);
        EXPECT_EQ (open.browser()->getBounds(), open.editor()->getLocalBounds());
        EXPECT_FALSE (open.editor()->getWantsKeyboardFocus());
        EXPECT_FALSE (open.browser()->getWantsKeyboardFocus());
        return 0;
    });

    ASSERT_TRUE (open.waitForPage());
    EXPECT_TRUE (waitFor ([&] { return open.selectedSpeed() == juce::String::fromUTF8 ("7\xc2\xbd"); }))
        << "shown: " << open.selectedSpeed();
    EXPECT_EQ (open.evaluate ("document.characterSet").toString(), "UTF-8");
    EXPECT_TRUE (waitFor ([&] { return open.evaluate ("document.querySelectorAll('#vk-embedfix').length").toString() == "1"; }));
    EXPECT_EQ (open.evaluate ("window.open('https://example.invalid/')===null"), juce::var (true));
}

TEST (EditorInAWebView, ControlsOnThePageWriteTheParameters)
{
    HostedProcessor processor;
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());

    // The bridge script routes the page's reports only once it has run.
    ASSERT_TRUE (waitFor ([&] { return (bool) open.evaluate ("VK.onParam.toString().indexOf('vkparam')>=0"); }));

    open.click (".selector[data-tip='tape.speed'] .cell", juce::String::fromUTF8 ("7\xc2\xbd"));
    EXPECT_TRUE (waitFor ([&] { return juce::exactlyEqual (open.raw ("speed"), 1.0f); })) << open.raw ("speed");

    open.dragKnob ("inputGain", 40);
    EXPECT_TRUE (waitFor ([&] { return open.raw ("inputGain") > 3.0f; })) << open.raw ("inputGain");
}

TEST (EditorInAWebView, AHostChangeAfterTheOpeningWindowsShowsOnThePage)
{
    HostedProcessor processor;
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());

    // Past the 60 ticks in which the editor sends snapshots and scripts anyway.
    std::this_thread::sleep_for (2500ms);
    std::thread automation ([&] { test::setRaw (processor, "speed", 3.0f); });
    automation.join();

    EXPECT_TRUE (waitFor ([&] { return open.selectedSpeed() == "30"; }, 5s)) << "shown: " << open.selectedSpeed();
}

TEST (EditorInAWebView, EvaluationResultsReachTheirOwnCallbacksWhileTheMetersRun)
{
    HostedProcessor processor;
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());

    // The editor evaluates its meter script, without a callback, every tick.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (open.evaluate (juce::String (i) + "*2").toString(), juce::String (i * 2));
}

TEST (EditorInAWebView, AnEditorClosedBeforeItsSixteenthTickNeverLoadsThePage)
{
    HostedProcessor processor;
    OpenEditor open (processor);
    std::this_thread::sleep_for (200ms);
    EXPECT_EQ (open.evaluate ("location.href").toString(), "about:blank");
    open.close();
    EXPECT_TRUE (waitFor ([] { return webtest::webChildren().isEmpty(); }, 3s));
}

TEST (EditorInAWebView, OpeningAndClosingFiftyTimesLeavesNoChildAndNoGrowth)
{
    HostedProcessor processor;
    const auto cycle = [&]
    {
        OpenEditor open (processor);
        ASSERT_TRUE (open.waitForPage());
    };

    for (int i = 0; i < 5; ++i)
        cycle();

    const auto settled = webtest::residentKilobytes();

    for (int i = 0; i < 50; ++i)
        cycle();

    EXPECT_TRUE (waitFor ([] { return webtest::webChildren().isEmpty(); }, 3s)) << webtest::webChildren().joinIntoString (", ");
    const auto grown = webtest::residentKilobytes() - settled;
    RecordProperty ("rss_growth_kB", std::to_string (grown));
    EXPECT_LT (grown, 8 * 1024) << "resident memory grew by " << grown << " kB over 50 openings";
}

// A signal whose level changes from block to block, so that the meters
// always have a new reading to send.
class ChangingLevels
{
public:
    explicit ChangingLevels (FerrotoneProcessor& p) : processor (p)
    {
        // Preparing must be finished before the audio thread calls processBlock for the first
        // time.
        onMessageThread ([this] { processor.prepareToPlay (48000.0, 512); return 0; });
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; ! stop; ++block)
            {
                // Eight levels in turn, from 0.05 for block 0 to 0.33 for block 7, and then from
                // the start again.
                const auto gain = 0.05f + 0.04f * (float) (block % 8);

                for (int i = 0; i < 512; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, gain * std::sin (0.06f * (float) i));

                // The processor writes its output into the same buffer, which is why the sine is
                // filled in afresh for every block.
                processor.processBlock (buffer, midi);
                // Close to real time: 512 samples at 48 kHz last 10.7 ms.
                std::this_thread::sleep_for (10ms);
            }
        });
    }

    // The order matters: join would wait forever without the flag, and destroying a thread that
    // has not been joined ends the program.
    ~ChangingLevels()
    {
        stop = true;
        audio.join();
    }

private:
    FerrotoneProcessor& processor;
    // Atomic because the test's thread writes it while the audio thread reads it.
    std::atomic<bool> stop { false };
    std::thread audio;
};

TEST (EditorInAWebView, AHiddenEditorSendsNothingAndShowsTheHostsChangesWhenShownAgain)
{
    HostedProcessor processor;
    ChangingLevels levels (processor);
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());
    open.countNativeCalls();

    EXPECT_TRUE (waitFor ([&] { return (int) open.nativeCalls ("vu") > 5; })) << "the meters run while shown";

    open.setWindowVisible (false);
    ASSERT_TRUE (waitFor ([&] { return open.nativeCalls ("visible").toString().startsWith ("0"); })) << open.nativeCalls ("visible").toString();
    EXPECT_TRUE (waitFor ([&] { return open.evaluate ("document.visibilityState").toString() == "hidden"; }))
        << "the web view itself is hidden";

    const auto vuWhenHidden = (int) open.nativeCalls ("vu");
    const auto paramsWhenHidden = (int) open.nativeCalls ("param");
    test::setRaw (processor, "speed", 3.0f);   // from the host, while nobody looks
    std::this_thread::sleep_for (700ms);       // about 20 ticks of the editor's timer

    EXPECT_EQ ((int) open.nativeCalls ("vu"), vuWhenHidden);
    EXPECT_EQ ((int) open.nativeCalls ("param"), paramsWhenHidden);
    EXPECT_NE (open.selectedSpeed(), "30");

    open.setWindowVisible (true);
    EXPECT_TRUE (waitFor ([&] { return open.selectedSpeed() == "30"; })) << "shown: " << open.selectedSpeed();
    EXPECT_TRUE (open.nativeCalls ("visible").toString().matchesWildcard ("*01", false)
                 && open.nativeCalls ("visible").toString().containsOnly ("01"))
        << "hidden (repeated while the opening windows run), then shown once: " << open.nativeCalls ("visible").toString();
    EXPECT_EQ (open.evaluate ("document.visibilityState").toString(), "visible");
    EXPECT_TRUE (waitFor ([&] { return (int) open.nativeCalls ("vu") > vuWhenHidden; }));
}

// Past its grace period (shortened here), a hidden editor holds no web view
// and no process; shown again, it opens a page that shows the parameters as
// they are and writes what the page reports.
TEST (EditorInAWebView, AnEditorHiddenPastItsGracePeriodLetsItsPageGoAndOpensACurrentOne)
{
    const test::ScopedEnvironment shortGrace ("FERROTONE_EDITOR_RELEASE_MS", "200");
    HostedProcessor processor;
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());

    open.setWindowVisible (false);
    EXPECT_TRUE (waitFor ([&] { return onMessageThread ([&] { return open.browser() == nullptr; }); }));
    EXPECT_TRUE (waitFor ([] { return webtest::webChildren().isEmpty(); })) << webtest::webChildren().joinIntoString (" | ");

    test::setRaw (processor, "speed", 3.0f);
    open.setWindowVisible (true);
    EXPECT_TRUE (waitFor ([&] { return onMessageThread ([&] { return open.browser() != nullptr; }); }));
    ASSERT_TRUE (open.waitForPage());
    EXPECT_TRUE (waitFor ([&] { return open.selectedSpeed() == "30"; })) << open.selectedSpeed();

    ASSERT_TRUE (waitFor ([&] { return (bool) open.evaluate ("VK.onParam.toString().indexOf('vkparam')>=0"); }));
    open.click (".selector[data-tip='tape.speed'] .cell", juce::String::fromUTF8 ("7\xc2\xbd"));
    EXPECT_TRUE (waitFor ([&] { return juce::exactlyEqual (open.raw ("speed"), 1.0f); })) << open.raw ("speed");
}

// Several instances' editors open at once: one web child serves them all,
// each page shows its own instance's settings and writes its own parameters,
// and closing one leaves the others working.
TEST (EditorInAWebView, EditorsOpenAtOnceShareOneWebChildAndEachKeepsToItsOwnInstance)
{
    const juce::String speeds[] { juce::String::fromUTF8 ("3\xc2\xbe"), juce::String::fromUTF8 ("7\xc2\xbd"), "15", "30" };
    std::array<HostedProcessor, 3> processors;
    std::vector<std::unique_ptr<OpenEditor>> editors;

    for (size_t i = 0; i < processors.size(); ++i)
    {
        test::setRaw (processors[i], "speed", (float) i);
        editors.push_back (std::make_unique<OpenEditor> (processors[i]));
    }

    for (auto& editor : editors)
        ASSERT_TRUE (editor->waitForPage());

    EXPECT_EQ (webtest::webChildPids().size(), 1) << webtest::webChildren().joinIntoString (" | ");
    EXPECT_EQ (webtest::countWebChildrenNamed ("WebKitWebProcess"), 1) << "the views are related: one web process draws them all";

    for (size_t i = 0; i < editors.size(); ++i)
        EXPECT_TRUE (waitFor ([&] { return editors[i]->selectedSpeed() == speeds[i]; })) << i << ": " << editors[i]->selectedSpeed();

    const auto clickSpeed = [] (OpenEditor& editor, const juce::String& cell)
    {
        ASSERT_TRUE (waitFor ([&] { return (bool) editor.evaluate ("VK.onParam.toString().indexOf('vkparam')>=0"); }));
        editor.click (".selector[data-tip='tape.speed'] .cell", cell);
    };

    clickSpeed (*editors[1], speeds[3]);
    EXPECT_TRUE (waitFor ([&] { return juce::exactlyEqual (editors[1]->raw ("speed"), 3.0f); })) << editors[1]->raw ("speed");
    EXPECT_EQ (editors[0]->raw ("speed"), 0.0f);
    EXPECT_EQ (editors[2]->raw ("speed"), 2.0f);

    editors.erase (editors.begin());

    test::setRaw (processors[2], "speed", 0.0f);
    EXPECT_TRUE (waitFor ([&] { return editors[1]->selectedSpeed() == speeds[0]; })) << editors[1]->selectedSpeed();
    clickSpeed (*editors[0], speeds[2]);
    EXPECT_TRUE (waitFor ([&] { return juce::exactlyEqual (editors[0]->raw ("speed"), 2.0f); })) << editors[0]->raw ("speed");
    EXPECT_EQ (editors[1]->raw ("speed"), 0.0f);
    EXPECT_EQ (webtest::webChildPids().size(), 1) << webtest::webChildren().joinIntoString (" | ");
}

// Hidden past its grace period (shortened here), an editor lets its view go
// while another keeps the web child; the child goes with the last view, and
// the next showing starts a new one whose page is current.
TEST (EditorInAWebView, TheWebChildGoesWithTheLastViewAndTheNextShowingStartsAnother)
{
    const test::ScopedEnvironment shortGrace ("FERROTONE_EDITOR_RELEASE_MS", "200");
    HostedProcessor first, second;
    OpenEditor openFirst (first), openSecond (second);
    ASSERT_TRUE (openFirst.waitForPage());
    ASSERT_TRUE (openSecond.waitForPage());
    const auto helper = webtest::webChildPids()[0];

    openFirst.setWindowVisible (false);
    EXPECT_TRUE (waitFor ([&] { return onMessageThread ([&] { return openFirst.browser() == nullptr; }); }));
    test::setRaw (second, "speed", 3.0f);
    EXPECT_TRUE (waitFor ([&] { return openSecond.selectedSpeed() == "30"; })) << openSecond.selectedSpeed();
    EXPECT_EQ (webtest::webChildPids()[0], helper);

    openSecond.setWindowVisible (false);
    EXPECT_TRUE (waitFor ([] { return webtest::webChildren().isEmpty(); })) << webtest::webChildren().joinIntoString (" | ");

    test::setRaw (first, "speed", 3.0f);
    openFirst.setWindowVisible (true);
    EXPECT_TRUE (waitFor ([&] { return onMessageThread ([&] { return openFirst.browser() != nullptr; }); }));
    ASSERT_TRUE (openFirst.waitForPage());
    EXPECT_TRUE (waitFor ([&] { return openFirst.selectedSpeed() == "30"; })) << openFirst.selectedSpeed();
    EXPECT_EQ (webtest::webChildPids().size(), 1) << webtest::webChildren().joinIntoString (" | ");
}

// What the browser component itself draws where the web child's window
// would be.
juce::Colour colourUnderThePage (OpenEditor& open)
{
    return onMessageThread ([&]
    {
        auto* browser = open.browser();
        return browser->createComponentSnapshot (browser->getLocalBounds()).getPixelAt (512, 352);
    });
}

// A web child that dies (killed here, as a crash would end it) takes nothing
// else with it: its editor goes on running and shows the page's dark
// background, and the next editor opened starts a new child.
TEST (EditorInAWebView, AKilledWebChildLeavesItsEditorDarkAndTheNextOpeningWorks)
{
    HostedProcessor first, second;
    OpenEditor openFirst (first);
    ASSERT_TRUE (openFirst.waitForPage());
    const auto helper = webtest::webChildPids()[0];
    ASSERT_GT (helper, 0);

    ::kill (helper, SIGKILL);
    EXPECT_TRUE (waitFor ([&] { return onMessageThread ([&] { return openFirst.browser()->getNumChildComponents() == 0; }); }))
        << "the dead child's window is still embedded";
    EXPECT_EQ (colourUnderThePage (openFirst), juce::Colour (WebUiEditor::kBackgroundArgb)) << colourUnderThePage (openFirst).toDisplayString (false);

    // Meanwhile the first editor's timer sends to the dead child on every tick.
    OpenEditor openSecond (second);
    ASSERT_TRUE (openSecond.waitForPage());
    EXPECT_NE (webtest::webChildPids()[0], helper);
    test::setRaw (second, "speed", 3.0f);
    EXPECT_TRUE (waitFor ([&] { return openSecond.selectedSpeed() == "30"; })) << openSecond.selectedSpeed();
}

// At a host scale the page keeps its 1024 x 704 logical pixels (its inner
// size) while the web view (its outer size) has the scaled window's physical
// pixels: the engine zooms.
void expectPageZoomedToFill (OpenEditor& open, float scale)
{
    open.setScaleFactor (scale);
    const auto expected = "1024x704 in " + juce::String (juce::roundToInt (1024 * scale)) + "x"
                        + juce::String (juce::roundToInt (704 * scale));
    const auto page = [&] { return open.evaluate ("innerWidth+'x'+innerHeight+' in '+outerWidth+'x'+outerHeight").toString(); };

    EXPECT_TRUE (waitFor ([&] { return page() == expected; }, 5s)) << scale << ": " << page();
}

// The editor keeps its 1024 x 704 logical pixels at any host scale, and the
// page is zoomed to fill the scaled window.
TEST (EditorInAWebView, AtEveryHostScaleThePageKeepsItsSizeAndIsZoomedToFill)
{
    HostedProcessor processor;
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());

    for (const auto scale : { 1.25f, 1.5f, 2.0f, 1.0f })
    {
        expectPageZoomedToFill (open, scale);
        onMessageThread ([&]
        {
            EXPECT_EQ (open.editor()->getWidth(), 1024) << scale;
            EXPECT_EQ (open.editor()->getHeight(), 704) << scale;
            EXPECT_FALSE (open.editor()->isResizable()) << scale;
            return 0;
        });
    }
}
// A GTK desktop's GDK_SCALE reaches the web child with the environment; the
// page is still laid out in the editor's 1024 x 704 and zoomed only by the
// host's scale, not scaled a second time by the child's GTK.
TEST (EditorInAWebView, UnderAGtkScaleThePageIsZoomedOnlyByTheHostsScale)
{
    const test::ScopedEnvironment gtkScale ("GDK_SCALE", "2");
    HostedProcessor processor;
    OpenEditor open (processor);
    ASSERT_TRUE (open.waitForPage());

    for (const auto scale : { 1.0f, 2.0f })
    {
        expectPageZoomedToFill (open, scale);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    return guitest::main (argc, argv);
}
