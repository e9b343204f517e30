// The LV2 bundle's editor in a GTK 3 host built on Debian's lilv and suil,
// embedded as jalv embeds it (suil's X11-in-GTK3 wrapper), at GTK window and
// text scales (what GDK_SCALE and GDK_DPI_SCALE or Xft.dpi set), with and
// without a ui:scaleFactor. The sizes are read back from GTK and X, the
// page's zoom from the screen.
#include "UridMap.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Runs GTK's main loop (and so the UI's idle calls) until the condition
// holds or the time is up.
bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        while (gtk_events_pending())
            gtk_main_iteration_do (FALSE);

        g_usleep (10000);
    }

    return true;
}

struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& o) const { return width == o.width && height == o.height; }
};

std::ostream& operator<< (std::ostream& os, const Size& s) { return os << s.width << "x" << s.height; }

Display* xDisplay() { return GDK_DISPLAY_XDISPLAY (gdk_display_get_default()); }

Window firstChildOf (Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (window == 0 || XQueryTree (xDisplay(), window, &root, &parent, &children, &count) == 0)
        return 0;

    const auto child = count > 0 ? children[0] : 0;
    XFree (children);
    return child;
}

// The colour of a point of a window, as the screen shows it.
unsigned long screenPixel (Window window, int x, int y)
{
    auto* display = xDisplay();
    const auto root = DefaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, root, x, y, &rootX, &rootY, &child);

    auto* image = XGetImage (display, root, rootX, rootY, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return 0;

    const auto value = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    return value;
}

// The page's selected cells are drawn in its accent pink.
bool looksSelected (unsigned long rgb)
{
    const auto red = (int) ((rgb >> 16) & 0xff), green = (int) ((rgb >> 8) & 0xff);
    return red > green + 60 && red > 120;
}

// The selected 15 in/s cell of the speed selector, clear of its label, and
// the panel's far corner, on the 1024 x 704 panel.
constexpr int kSelectedSpeedX = 158, kSelectedSpeedY = 586;
constexpr int kCornerX = 1020, kCornerY = 700;

// A host window with the plug-in's UI in it, as jalv opens it.
class GtkHost
{
public:
    GtkHost (int gtkScale, double textDpi, float scaleFactor) : scale (scaleFactor)
    {
        gdk_x11_display_set_window_scale (gdk_display_get_default(), gtkScale);
        gdk_screen_set_resolution (gdk_screen_get_default(), textDpi);

        auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (FERROTONE_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, FERROTONE_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr || ! instantiatePlugin())
            return;

        window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
        instantiateUi();

        if (ui == nullptr)
            return;

        widget = GTK_WIDGET (suil_instance_get_widget (ui));
        gtk_container_add (GTK_CONTAINER (window), widget);
        gtk_widget_show_all (window);
    }

    ~GtkHost()
    {
        if (ui != nullptr)
            suil_instance_free (ui);

        if (window != nullptr)
            gtk_widget_destroy (window);

        runUntil ([] { return ! gtk_events_pending(); }, 2s);

        if (instance != nullptr)
            lilv_instance_free (instance);

        if (suilHost != nullptr)
            suil_host_free (suilHost);

        lilv_world_free (world);
    }

    bool opened() const { return widget != nullptr; }

    // The size the host's GTK gave the UI, in its logical pixels.
    Size allocation() const
    {
        GtkAllocation a {};
        gtk_widget_get_allocation (widget, &a);
        return { a.width, a.height };
    }

    // The plug-in's own window in suil's plug, in physical pixels.
    Size pluginWindow() const
    {
        XWindowAttributes attributes {};
        const auto window = pluginWindowId();

        if (window == 0 || XGetWindowAttributes (xDisplay(), window, &attributes) == 0)
            return {};

        return { attributes.width, attributes.height };
    }

    // Whether the panel shows at this zoom: the selected cell and the far
    // corner where the panel at that zoom has them.
    bool showsPanelAt (float zoom) const
    {
        const auto window = pluginWindowId();
        return window != 0
            && looksSelected (screenPixel (window, (int) (kSelectedSpeedX * zoom), (int) (kSelectedSpeedY * zoom)))
            && screenPixel (window, (int) (kCornerX * zoom), (int) (kCornerY * zoom)) != 0;
    }

private:
    Window pluginWindowId() const
    {
        auto* gdkWindow = widget != nullptr ? gtk_widget_get_window (widget) : nullptr;
        return gdkWindow != nullptr ? firstChildOf (firstChildOf (GDK_WINDOW_XID (gdkWindow))) : 0;
    }

    bool instantiatePlugin()
    {
        const auto intType = urids.map (LV2_ATOM__Int);
        pluginOptions = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &one },
                          { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlockLength },
                          { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        pluginFeatures = { { LV2_URID__map, &urids.mapFeature },
                           { LV2_OPTIONS__options, pluginOptions.data() },
                           { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        const auto features = listOf (pluginFeatures);
        instance = lilv_plugin_instantiate (plugin, 48000.0, features.data());
        return instance != nullptr;
    }

    void instantiateUi()
    {
        auto* uis = lilv_plugin_get_uis (plugin);
        const auto* found = lilv_uis_get (uis, lilv_uis_begin (uis));

        uiOptions.clear();

        if (scale > 0.0f)
            uiOptions.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), sizeof (float), urids.map (LV2_ATOM__Float), &scale });

        uiOptions.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        uiFeatures = { { LV2_URID__map, &urids.mapFeature },
                       { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) },
                       { LV2_OPTIONS__options, uiOptions.data() } };
        const auto features = listOf (uiFeatures);

        auto* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (found)), nullptr);
        auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (found)), nullptr);

        suilHost = suil_host_new ([] (void*, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, nullptr, nullptr);
        ui = suil_instance_new (suilHost, this, LV2_UI__Gtk3UI, FERROTONE_LV2_URI, lilv_node_as_uri (lilv_ui_get_uri (found)),
                                LV2_UI__X11UI, bundlePath, binaryPath, features.data());

        lilv_free (bundlePath);
        lilv_free (binaryPath);
        lilv_uis_free (uis);
    }

    static std::vector<const LV2_Feature*> listOf (const std::vector<LV2_Feature>& features)
    {
        std::vector<const LV2_Feature*> list;

        for (const auto& f : features)
            list.push_back (&f);

        list.push_back (nullptr);
        return list;
    }

    float scale;
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    SuilHost* suilHost = nullptr;
    SuilInstance* ui = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* widget = nullptr;

    UridMap urids;
    std::int32_t one = 1, maxBlockLength = 512;
    std::vector<LV2_Options_Option> pluginOptions, uiOptions;
    std::vector<LV2_Feature> pluginFeatures, uiFeatures;
};

struct ScaleCase
{
    int gtkScale;
    double textDpi;
    float scaleFactor; // 0: the host gives none
    Size logical;      // the host's allocation
    float zoom;        // the page's, in the window's physical pixels
};

std::ostream& operator<< (std::ostream& os, const ScaleCase& c)
{
    return os << "GTK scale " << c.gtkScale << " at " << c.textDpi << " dpi, ui:scaleFactor " << c.scaleFactor;
}

class GtkHostScale : public testing::TestWithParam<ScaleCase> {};

// The page keeps its 1024 x 704 panel and is zoomed to fill the window the
// host gave the UI: under a GTK window scale the host gives 1024 x 704 of its
// logical pixels and the page is zoomed by that scale; a text scale (1.5 at
// 144 dpi) zooms it further, in a window the host makes that much larger; a
// host that gives a scale factor is served at that factor as before.
TEST_P (GtkHostScale, TheEditorFillsTheHostsWindowAtItsScale)
{
    const auto& c = GetParam();
    GtkHost host (c.gtkScale, c.textDpi, c.scaleFactor);
    ASSERT_TRUE (host.opened());

    const Size physical { (int) (1024 * c.zoom), (int) (704 * c.zoom) };
    const Size hostsPhysical { c.logical.width * c.gtkScale, c.logical.height * c.gtkScale };

    EXPECT_TRUE (runUntil ([&] { return host.showsPanelAt (c.zoom); }, 30s))
        << "window " << host.pluginWindow() << ", host gave " << host.allocation();
    EXPECT_EQ (host.allocation(), c.logical);
    EXPECT_EQ (host.pluginWindow(), physical);
    EXPECT_EQ (physical, hostsPhysical) << "the window fills what the host gave it";
}

INSTANTIATE_TEST_SUITE_P (Scales, GtkHostScale,
                          testing::Values (ScaleCase { 1, 96.0, 0.0f, { 1024, 704 }, 1.0f },
                                           ScaleCase { 2, 96.0, 0.0f, { 1024, 704 }, 2.0f },
                                           ScaleCase { 1, 144.0, 0.0f, { 1536, 1056 }, 1.5f },
                                           ScaleCase { 1, 96.0, 1.5f, { 1536, 1056 }, 1.5f },
                                           ScaleCase { 1, 144.0, 2.0f, { 2048, 1408 }, 2.0f }));
} // namespace

int main (int argc, char* argv[])
{
    // suil's X11-in-GTK3 wrapper needs GTK on X.
    setenv ("GDK_BACKEND", "x11", 1);
    testing::InitGoogleTest (&argc, argv);

    if (! GTEST_FLAG_GET (list_tests) && ! gtk_init_check (&argc, &argv))
    {
        std::cerr << "no display\n";
        return 1;
    }

    return RUN_ALL_TESTS();
}
