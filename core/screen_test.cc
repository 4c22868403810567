// Screen set-up on a real server: the root take-over and its failure, what
// the root window advertises, the GCs and auxiliary windows, the icon size
// bounds, the panel logo, the three-dot image and the defaults watch.
#include "testkit/capture.h"
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "config/font.h"
#include "config/options.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/screen.h"
#include "platform/proplist/proplist.h"
#include "toolkit/ostrel.h"

namespace {

// The static guard makes the toolkit set-up happen once per process, however many tests run, and
// later calls return at once. The name and argument array are static too, so they outlive this
// call whatever the toolkit keeps of them.
void initToolkitOnce()
{
    static bool done = false;
    if (done)
        return;
    static char name[] = "screen_test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    KVInitializeApplication("Corvane", &argc, argv);
    done = true;
}

// True when a connection of its own may select mask on the root window
// (SubstructureRedirect and ButtonPress are granted to one client only).
bool otherClientMaySelect(const std::string &display, long mask)
{
    // A connection that cannot be opened gives the same answer as a refused one. The caller needs
    // a reachable server for the result to speak about the mask.
    Display *other = XOpenDisplay(display.c_str());
    if (!other)
        return false;
    // A lambda without captures is needed to convert to the plain function pointer Xlib expects,
    // so the result has to travel through a static variable. It keeps its value between calls and
    // is therefore cleared each time.
    static bool refused;
    refused = false;
    // Xlib has one error handler per process, and the default one ends the program on a protocol
    // error. While this one is installed, BadAccess is recorded and other errors are dropped.
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *e) {
        if (e->error_code == BadAccess)
            refused = true;
        return 0;
    });
    XSelectInput(other, DefaultRootWindow(other), mask);
    // XSelectInput is only queued, and a refusal comes back later as an error event. The round
    // trip brings that error in while the temporary handler is still installed; restoring the
    // handler first would let BadAccess reach the previous one.
    XSync(other, False);
    XSetErrorHandler(previous);
    // Closing the connection also gives up the selection it may have won, so a successful probe
    // leaves the root free for wScreenInit or for the next probe.
    XCloseDisplay(other);
    return !refused;
}

// Fixture for tests that set up a screen. A test first writes the option files it needs, then
// calls init(), because wScreenInit reads the defaults domains while it runs.
class ScreenTest : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        home.emplace();
        initToolkitOnce();
        // wPreferences is global to the process, so flags set by an earlier test's options would
        // otherwise carry over into this one.
        wPreferences.flags = 0;
    }
    void TearDown() override
    {
        // The screen record is not freed here, so its pending timer has to be removed by hand.
        // Left in place, it could fire while a later test runs the toolkit's loop and would then
        // work on this test's screen.
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        // The option tables keep which colours they allocated; the next
        // test's screen starts from none.
        if (scr)
            wOptionsReleaseScreen(scr);
        WmGlobalsTest::TearDown();
    }
    // The user's Corvane domain with the given entries.
    void userOptions(const std::string &entries)
    {
        // The text is written in property list form, so each entry ends with a semicolon, as in
        // "IconSize = 12;". A second call replaces the file instead of adding to it. The temporary
        // stream closes at the end of the statement, which puts the content on disk before init()
        // reads it.
        std::ofstream(home->userDefaults("Corvane")) << "{" << entries << "}";
    }
    // The shipped window attributes and images in the global tree.
    void installShippedData()
    {
        std::string src = testkit::sourceDir() + "/data/";
        std::string global = home->x11root() + "/XFree86/lib/X11/";
        // Paths are in single quotes for the shell, but the *.xpm pattern stands outside them so
        // that it still expands. A failing assertion leaves only this helper, not the calling
        // test.
        ASSERT_EQ(
            system(("mkdir -p '" + global + "Corvane/Defaults' '" + global + "pixmaps' && cp '" +
                    src + "Defaults/KVWindowAttributes' '" + global + "Corvane/Defaults/' && cp '" +
                    src + "Pixmaps/'*.xpm '" + global + "pixmaps/'")
                       .c_str()),
            0);
    }
    ManagedScreen *init()
    {
        scr = wScreenInit(DefaultScreen(dpy));
        // The global wScreen is set as well as the fixture's member, but only after wScreenInit
        // has returned.
        wScreen = scr;
        // A screen lives as long as the process, as in the program.
        allScreens().push_back(scr);
        return scr;
    }
    static std::vector<ManagedScreen *> &allScreens()
    {
        // The vector is allocated and never deleted, so the screens stay reachable through this
        // static pointer even at exit. A leak checker then does not count them as lost.
        static auto *screens = new std::vector<ManagedScreen *>;
        return *screens;
    }
    // Filled in SetUp, after the base class is ready, so each test starts from a new home
    // directory without option files of an earlier test.
    std::optional<testkit::TempHome> home;
    ManagedScreen *scr = nullptr;
};

TEST_F(ScreenTest, TakesOverTheRootWithTheFullEventMask)
{
    // Shows that the root is free beforehand; without this, the refusals checked after init()
    // could have another cause.
    ASSERT_TRUE(otherClientMaySelect(server.display(), SubstructureRedirectMask));
    init();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->root_win, &a));
    // StructureNotify: the server tells of changed monitors by a
    // ConfigureNotify of the root itself.
    const long wanted = SubstructureRedirectMask | SubstructureNotifyMask | ColormapChangeMask |
                        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                        EnterWindowMask | LeaveWindowMask | PointerMotionMask | StructureNotifyMask;
    // your_event_mask holds what this connection selected, not what other clients did. The
    // comparison is for equality, so an extra event bit fails the test just as a missing one does.
    EXPECT_EQ(a.your_event_mask, wanted);
    EXPECT_FALSE(otherClientMaySelect(server.display(), SubstructureRedirectMask));
    EXPECT_FALSE(otherClientMaySelect(server.display(), ButtonPressMask));

    EXPECT_EQ(scr->root_win, DefaultRootWindow(dpy));
    EXPECT_EQ(scr->scr_width, 1024);
    EXPECT_EQ(scr->scr_height, 768);
    EXPECT_EQ(scr->root_depth, DefaultDepth(dpy, 0));
    ASSERT_NE(scr->rcontext, nullptr);
    ASSERT_NE(scr->wmscreen, nullptr);
    // The drawing fields have to mirror the raster context and not the root window, since the
    // context may use another visual and depth than the root's default.
    EXPECT_EQ(scr->w_win, scr->rcontext->drawable);
    EXPECT_EQ(scr->w_visual, scr->rcontext->visual);
    EXPECT_EQ(scr->w_depth, scr->rcontext->depth);
    EXPECT_EQ(scr->w_colormap, scr->rcontext->colormap);
    EXPECT_EQ(scr->black_pixel, scr->rcontext->blackPixel);
    EXPECT_EQ(scr->white_pixel, scr->rcontext->whitePixel);
    EXPECT_EQ(scr->gray_pixel, KVColorPixel(KVGrayColor(scr->wmscreen)));
    EXPECT_EQ(scr->darkgray_pixel, KVColorPixel(KVDarkGrayColor(scr->wmscreen)));
    EXPECT_TRUE(scr->flags & SCREEN_SUPPORTS_TIFF);
    ASSERT_NE(scr->domain, nullptr);
    ASSERT_NE(scr->root_menu_domain, nullptr);
    ASSERT_NE(scr->window_attributes_domain, nullptr);
    EXPECT_STREQ(scr->domain->name, "Corvane");
    EXPECT_STREQ(scr->root_menu_domain->name, "KVRootMenu");
    EXPECT_STREQ(scr->window_attributes_domain->name, "KVWindowAttributes");
}

// A second take-over of the same root ends the process with the fatal
// message and status 1 before anything else happens.
TEST_F(ScreenTest, SecondTakeOverIsFatal)
{
    init();
    // The take-over ends the process, so it runs in a child whose status and error output can be
    // examined afterwards.
    testkit::ChildResult child = testkit::inChild([&] {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        ::dpy = XOpenDisplay(server.display().c_str());
        // Statuses 3 and 4 differ from the expected 1, so a failed connection or a take-over that
        // wrongly succeeds cannot pass for the fatal exit. _exit skips the exit handlers and
        // static destructors of the test program.
        if (!::dpy)
            _exit(3);
        wScreenInit(DefaultScreen(::dpy));
        _exit(4); // not reached when the take-over fails
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_NE(child.err.find("fatal error: it seems that there already is a window manager "
                             "running"),
              std::string::npos)
        << child.err;
    // The first manager still holds the root.
    EXPECT_FALSE(otherClientMaySelect(server.display(), SubstructureRedirectMask));
}

TEST_F(ScreenTest, DisabledWorkspaceMouseActionsLeaveRootClicksToOthers)
{
    userOptions("DisableWSMouseActions = YES;");
    init();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->root_win, &a));
    // Both button bits have to be absent, while redirection and key presses stay selected. As
    // ButtonPress is exclusive to one client, dropping it is what lets the second connection below
    // select it.
    EXPECT_EQ(a.your_event_mask & (ButtonPressMask | ButtonReleaseMask), 0);
    EXPECT_TRUE(a.your_event_mask & SubstructureRedirectMask);
    EXPECT_TRUE(a.your_event_mask & KeyPressMask);
    EXPECT_TRUE(otherClientMaySelect(server.display(), ButtonPressMask));
}

TEST_F(ScreenTest, AdvertisesProtocolsOnTheRoot)
{
    init();
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(
        testkit::getProperty(dpy, scr->root_win, "_CORVANE_WM_PROTOCOLS", type, format, bytes));
    EXPECT_EQ(type, XA_ATOM);
    EXPECT_EQ(format, 32);
    // Xlib hands out format 32 data as an array of long, whatever the size of long. Where long has
    // 8 bytes, two atoms make 16 bytes and not 8. The size is asserted before the cast so that
    // reading both elements stays in bounds.
    ASSERT_EQ(bytes.size(), 2 * sizeof(long));
    const long *atoms = reinterpret_cast<const long *>(bytes.data());
    EXPECT_EQ((Atom)atoms[0], testkit::atom(dpy, "_CORVANE_MENU"));
    EXPECT_EQ((Atom)atoms[1], testkit::atom(dpy, "_CORVANE_WM_FUNCTION"));
}

// One configured value with the size that results. The text in option goes into the defaults file
// as it stands, including quotes where a case has them.
struct IconSizeCase {
    const char *option; // value of IconSize, or null for none
    int used;
    bool warned;
};

class IconSizeTest : public ScreenTest, public ::testing::WithParamInterface<IconSizeCase> {};

TEST_P(IconSizeTest, BoundsTheSizeAndAdvertisesIt)
{
    const IconSizeCase &c = GetParam();
    if (c.option)
        userOptions(std::string("IconSize = ") + c.option + ";");
    testkit::OutputCapture capture;
    init();
    std::string err = capture.finish();
    EXPECT_EQ(wPreferences.icon_size, c.used);
    // Rebuilds the number the message should show. For the quoted case, adding 1 skips the opening
    // quote, so atoi reads -5 and stops at the closing one. A null option gives 0, which serves
    // only to check that no such warning appears.
    std::string warning = "icon size is configured to " +
                          std::to_string(c.option ? atoi(c.option + (c.option[0] == '"')) : 0) +
                          ", but it's too small. Using 16, instead";
    EXPECT_EQ(err.find(warning) != std::string::npos, c.warned) << err;

    XIconSize *sizes = nullptr;
    int count = 0;
    // Reads the icon size property back from the root as any client would. With a minimum of 1, a
    // step of 1 and the used size as maximum, every size up to that bound is offered. Xlib
    // allocates the array, hence the XFree.
    ASSERT_TRUE(XGetIconSizes(dpy, scr->root_win, &sizes, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sizes->min_width, 1);
    EXPECT_EQ(sizes->min_height, 1);
    EXPECT_EQ(sizes->max_width, c.used);
    EXPECT_EQ(sizes->max_height, c.used);
    EXPECT_EQ(sizes->width_inc, 1);
    EXPECT_EQ(sizes->height_inc, 1);
    XFree(sizes);

    Window root;
    int x, y;
    unsigned w, h, border, depth;
    // The dock shadow is created with the bounded icon size, not the configured one: with IconSize
    // 12 it is 16 pixels wide.
    ASSERT_TRUE(XGetGeometry(dpy, scr->dock_shadow, &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ((int)w, c.used);
    EXPECT_EQ((int)h, c.used);
}

// The cases cover both bounds. 12 and -5 are raised to 16 with a warning, 16 itself passes
// silently, no option gives 64, and 100000 is cut to 512 without the warning about small sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, IconSizeTest,
                         ::testing::Values(IconSizeCase{"12", 16, true},
                                           IconSizeCase{"16", 16, false},
                                           IconSizeCase{nullptr, 64, false},
                                           IconSizeCase{"\"-5\"", 16, true},
                                           IconSizeCase{"100000", 512, false}));

struct VisualCase {
    int depth;
    int visualClass;
};

class ScreenVisualTest : public ScreenTest, public ::testing::WithParamInterface<VisualCase> {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions o;
        o.width = 800;
        o.height = 600;
        o.depth = GetParam().depth;
        o.visualClass = GetParam().visualClass;
        return o;
    }
};

// Colormapped and shallow servers get the same screen: the raster
// context's visual for every window of ours, colours that read back right.
TEST_P(ScreenVisualTest, SetsUpOnTheServersVisual)
{
    init();
    // Confirms that the server really runs at the requested depth; otherwise the case would pass
    // without having tried its visual.
    EXPECT_EQ(DefaultDepth(dpy, 0), GetParam().depth);
    EXPECT_EQ(scr->w_depth, scr->rcontext->depth); // the raster context may pick a deeper visual
    EXPECT_EQ(scr->scr_width, 800);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->dock_shadow, &a));
    EXPECT_EQ(a.depth, scr->w_depth);
    EXPECT_EQ(a.visual, scr->w_visual);
    // XGetImage on a window fails with BadMatch unless the window is viewable, so the shadow is
    // mapped and raised before its pixel is read.
    XMapRaised(dpy, scr->dock_shadow);
    XSync(dpy, False);
    XImage *img = XGetImage(dpy, scr->dock_shadow, 3, 3, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // Compares raw pixel values, not RGB, because on a colormapped visual the number standing for
    // white depends on the colormap.
    EXPECT_EQ(XGetPixel(img, 0, 0), scr->white_pixel);
    XDestroyImage(img);

    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->geometry_display, &a));
    EXPECT_EQ(a.visual, scr->w_visual);
    Pixmap pixmap, mask;
    // On success both pixmaps belong to the caller, which is why they are freed at the end of the
    // test.
    ASSERT_TRUE(wScreenDrawDockDots(scr, 64, &pixmap, &mask));
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    ASSERT_TRUE(XGetGeometry(dpy, pixmap, &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ((int)depth, scr->w_depth);
    XFreePixmap(dpy, pixmap);
    XFreePixmap(dpy, mask);
}

INSTANTIATE_TEST_SUITE_P(Visuals, ScreenVisualTest,
                         ::testing::Values(VisualCase{24, TrueColor}, VisualCase{16, TrueColor},
                                           VisualCase{8, PseudoColor}, VisualCase{8, StaticGray}));

TEST_F(ScreenTest, GraphicsContextsAsTheDrawingNeedsThem)
{
    init();
    GC all[] = {scr->draw_gc,       scr->menu_title_gc, scr->window_title_gc, scr->info_text_gc,
                scr->menu_entry_gc, scr->select_gc,     scr->disabled_gc,     scr->icon_title_gc,
                scr->frame_gc,      scr->line_gc,       scr->copy_gc,         scr->stipple_gc,
                scr->dash_gc,       scr->clip_title_gc};
    for (GC gc : all) {
        ASSERT_NE(gc, nullptr);
        XGCValues v;
        ASSERT_TRUE(XGetGCValues(dpy, gc, GCGraphicsExposures, &v));
        // With graphics exposures on, every XCopyArea from a GC would send GraphicsExpose or
        // NoExpose events that nobody here wants.
        EXPECT_FALSE(v.graphics_exposures);
    }
    XGCValues v;
    ASSERT_TRUE(XGetGCValues(dpy, scr->frame_gc,
                             GCFunction | GCSubwindowMode | GCLineWidth | GCForeground, &v));
    // Drawing with xor twice restores what was there, so a frame can be erased by drawing it
    // again. IncludeInferiors lets it run across child windows; by default they would clip it.
    EXPECT_EQ(v.function, GXxor);
    EXPECT_EQ(v.subwindow_mode, IncludeInferiors);
    EXPECT_EQ(v.line_width, 1);
    EXPECT_EQ(v.foreground, WhitePixel(dpy, 0));
    ASSERT_TRUE(XGetGCValues(dpy, scr->line_gc,
                             GCFunction | GCCapStyle | GCSubwindowMode | GCForeground, &v));
    EXPECT_EQ(v.function, GXxor);
    EXPECT_EQ(v.cap_style, CapRound);
    EXPECT_EQ(v.subwindow_mode, IncludeInferiors);
    EXPECT_EQ(v.foreground, scr->line_pixel);
    // Xor with 0 changes nothing: 0x5A ^ 0 is still 0x5A. A zero line pixel would therefore make
    // the lines invisible.
    EXPECT_NE(scr->line_pixel, 0u);
    ASSERT_TRUE(XGetGCValues(dpy, scr->dash_gc, GCLineStyle | GCForeground | GCBackground, &v));
    // LineDoubleDash paints the gaps in the background colour instead of leaving them out, so both
    // colours of this GC matter.
    EXPECT_EQ(v.line_style, LineDoubleDash);
    EXPECT_EQ(v.foreground, scr->white_pixel);
    EXPECT_EQ(v.background, scr->black_pixel);
    ASSERT_TRUE(XGetGCValues(dpy, scr->stipple_gc, GCFillStyle | GCStipple | GCForeground, &v));
    // FillStippled paints only where the stipple has a 1 and leaves the other pixels alone, which
    // makes the checker below cover every second pixel.
    EXPECT_EQ(v.fill_style, FillStippled);
    EXPECT_EQ(v.stipple, scr->stipple);
    ASSERT_TRUE(XGetGCValues(dpy, scr->copy_gc, GCForeground | GCBackground, &v));
    EXPECT_EQ(v.foreground, scr->white_pixel);
    EXPECT_EQ(v.background, scr->black_pixel);

    // The stipple is the 2x2 checker 10 / 01.
    XImage *img = XGetImage(dpy, scr->stipple, 0, 0, 2, 2, 1, XYPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 0, 0), 1u);
    EXPECT_EQ(XGetPixel(img, 1, 0), 0u);
    EXPECT_EQ(XGetPixel(img, 0, 1), 0u);
    EXPECT_EQ(XGetPixel(img, 1, 1), 1u);
    XDestroyImage(img);
}

TEST_F(ScreenTest, AuxiliaryWindowsAndTheFocusHolder)
{
    init();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->no_focus_win, &a));
    EXPECT_EQ(a.c_class, InputOnly);
    EXPECT_TRUE(a.override_redirect);
    // A window can hold the input focus only while it is viewable, so this one has to be mapped.
    // At -10 with a width of 4 it spans -10 to -7 and never shows on the screen.
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.x, -10);
    EXPECT_EQ(a.y, -10);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 4);
    // Key events go to the focus window while no client has the focus, so this window has to
    // select them itself.
    EXPECT_EQ(a.your_event_mask, KeyPressMask | KeyReleaseMask);
    Window focus;
    int revert;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, scr->no_focus_win);
    EXPECT_EQ(revert, RevertToParent);

    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->geometry_display, &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_TRUE(a.save_under);
    EXPECT_EQ(a.border_width, 1);
    EXPECT_EQ(a.map_state, IsUnmapped);
    EXPECT_EQ(a.width, scr->geometry_display_width);
    EXPECT_EQ(a.height, scr->geometry_display_height);
    ASSERT_NE(scr->info_text_font, nullptr);
    // One and a half text lines in integer arithmetic: a font height of 15 gives 45 / 2 = 22.
    EXPECT_EQ(scr->geometry_display_height, scr->info_text_font->height * 3 / 2);
    // The sample is 7 bytes long, and the window must be wider than its drawn width so that such a
    // text fits with room to spare.
    EXPECT_GT(scr->geometry_display_width,
              XmbTextEscapement(scr->info_text_font->font_set, "-8888 x", 7));

    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->dock_shadow, &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_TRUE(a.save_under);

    ASSERT_TRUE(XGetWindowAttributes(dpy, scr->clip_balloon, &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_TRUE(a.save_under);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 10);
    EXPECT_EQ(a.your_event_mask, ButtonPressMask);

    // The dock shadow shows white where it is mapped.
    XMapRaised(dpy, scr->dock_shadow);
    XSync(dpy, False);
    EXPECT_EQ(testkit::readPixelRGB(dpy, scr->dock_shadow, 5, 5), 0xFFFFFFu);
}

TEST_F(ScreenTest, PanelLogoFromTheShippedWindowAttributes)
{
    // Has to precede init(), which looks up the logo during set-up.
    installShippedData();
    testkit::OutputCapture capture;
    init();
    std::string err = capture.finish();
    // The warning for a missing panel image contains the word "logo", so its absence shows that
    // the image was found and loaded.
    EXPECT_EQ(err.find("logo"), std::string::npos) << err;
    KVPixmap *logo = KVGetApplicationIconImage(scr->wmscreen);
    ASSERT_NE(logo, nullptr);
    // 64 is also the icon size in use when no IconSize is configured, as here.
    EXPECT_EQ(KVGetPixmapSize(logo).width, 64u);
    EXPECT_NE(KVGetPixmapMaskXID(logo), 0u); // rendered with a mask
}

TEST_F(ScreenTest, MissingPanelLogoOnlyWarns)
{
    // "Logo.KVPanel" is the first key wScreenSeamPanelLogoImage tries, so its file name is taken
    // without looking further. The file is not found along the icon path, the function warns and
    // returns null, and the set-up adds its own warning and carries on.
    std::ofstream(home->userDefaults("KVWindowAttributes"))
        << "{ \"Logo.KVPanel\" = { Icon = \"nowhere.xpm\"; }; }";
    testkit::OutputCapture capture;
    init();
    std::string err = capture.finish();
    EXPECT_NE(err.find("could not find icon file \"nowhere.xpm\""), std::string::npos) << err;
    EXPECT_NE(err.find("warning: could not load logo image for panels"), std::string::npos) << err;
    EXPECT_EQ(KVGetApplicationIconImage(scr->wmscreen), nullptr);
}

TEST_F(ScreenTest, UnreadableDomainsAreReported)
{
    // Three states of a domain are told apart: an empty dictionary is valid and silent, the
    // unclosed brace cannot be parsed, and KVRootMenu has no user file at all. The last two lead
    // to the same message.
    std::ofstream(home->userDefaults("Corvane")) << "{}";
    std::ofstream(home->userDefaults("KVWindowAttributes")) << "{ broken";
    testkit::OutputCapture capture;
    init();
    std::string err = capture.finish();
    EXPECT_NE(err.find("could not read domain \"KVWindowAttributes\" from defaults database"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("could not read domain \"KVRootMenu\" from defaults database"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("could not read domain \"Corvane\""), std::string::npos) << err;
}

TEST_F(ScreenTest, DockDotsAreThreeMarksNearTheBottom)
{
    init();
    const int size = 32;
    Pixmap pixmap, mask;
    ASSERT_TRUE(wScreenDrawDockDots(scr, size, &pixmap, &mask));
    XImage *img = XGetImage(dpy, mask, 0, 0, size, size, 1, XYPixmap);
    ASSERT_NE(img, nullptr);
    int set = 0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // For size 32 the dots fill rows 26 and 27 and columns 4-5, 9-10 and 14-15. Each is
            // 2x2 and starts 5 pixels after the one before, so the mask has 3 * 4 = 12 bits set.
            bool dot = (y == size - 6 || y == size - 5) &&
                       ((x >= 4 && x < 6) || (x >= 9 && x < 11) || (x >= 14 && x < 16));
            EXPECT_EQ(XGetPixel(img, x, y) != 0, dot) << x << "," << y;
            set += XGetPixel(img, x, y) != 0;
        }
    EXPECT_EQ(set, 12);
    XDestroyImage(img);
    XFreePixmap(dpy, pixmap);
    XFreePixmap(dpy, mask);
}

TEST(BuiltinImages, ButtonsDecodeAndIndicatorsFitTheirBox)
{
    for (int i = 0; i < 4; i++) {
        // The decoder takes non-const strings, hence the cast. It is given no raster context, so
        // this test runs without a display.
        RImage *image = RCreateImageFromXPMData(nullptr, const_cast<char **>(wScreenButtonXpm[i]));
        ASSERT_NE(image, nullptr) << i << ": " << RErrorText;
        EXPECT_EQ(image->width, 10u);
        EXPECT_EQ(image->height, 10u);
        RDestroyImage(image);
    }
    // Nine bits a row: the high byte of every row uses bit 0 at most.
    for (int i = 0; i < 5; i++) {
        int set = 0;
        for (int row = 0; row < MENU_INDICATOR_SIZE; row++) {
            EXPECT_EQ(wScreenIndicatorBits[i][row * 2 + 1] & ~1, 0) << i << " row " << row;
            // A row of 9 pixels takes two bytes, which makes 18 for the 9 rows. With the least
            // significant bit first, the first byte holds columns 0 to 7 and bit 0 of the second
            // holds column 8. Both are counted to show that no indicator is nearly blank.
            set += __builtin_popcount(wScreenIndicatorBits[i][row * 2]) +
                   __builtin_popcount(wScreenIndicatorBits[i][row * 2 + 1]);
        }
        EXPECT_GT(set, 8) << i;
    }
}

// The first check of the defaults domains runs after 3000 ms: an edited
// user file is taken in then, never earlier.
TEST_F(ScreenTest, DefaultsWatchIsArmedForTheFirstCheck)
{
    init();
    ASSERT_NE(scr->defaults_timer, nullptr);
    // The watch holds the same domain pointers as the screen, so what a check reloads becomes
    // visible through the screen's own fields.
    EXPECT_EQ(scr->defaults_watch.domain, scr->domain);
    EXPECT_EQ(scr->defaults_watch.window_attributes_domain, scr->window_attributes_domain);
    EXPECT_EQ(scr->defaults_watch.root_menu_domain, scr->root_menu_domain);
    EXPECT_EQ(scr->defaults_watch.client_data, scr);

    auto start = std::chrono::steady_clock::now();
    // Written only after init() has read the domains, so the entry can get into the dictionary
    // only through a later check.
    std::ofstream(home->userDefaults("KVWindowAttributes"))
        << "{ Edited = { NoTitlebar = Yes; }; }";

    // Wake the toolkit's loop now and then so that it runs its timers.
    Window tick = XCreateSimpleWindow(dpy, scr->root_win, 0, 0, 1, 1, 0, 0, 0);
    auto reloaded = [&] {
        // The dictionary is fetched anew on each call, since a reload may put another one in its
        // place. It may also be null, which counts as not yet reloaded.
        proplist_t d = scr->window_attributes_domain->dictionary;
        if (!d)
            return false;
        proplist_t key = PLMakeString("Edited");
        bool found = PLGetDictionaryEntry(d, key) != nullptr;
        PLRelease(key);
        return found;
    };
    bool seen = testkit::waitFor(
        [&] {
            XClientMessageEvent m;
            memset(&m, 0, sizeof m);
            m.type = ClientMessage;
            m.window = tick;
            m.format = 32;
            // KVNextEvent waits for an event, so each round first sends one. With an empty event
            // mask the server delivers it to the client that created the window, which is this
            // connection. The wait thus ends each round, and reloaded() is asked again until the
            // 10000 ms limit.
            XSendEvent(dpy, tick, False, NoEventMask, reinterpret_cast<XEvent *>(&m));
            XFlush(dpy);
            XEvent ev;
            KVNextEvent(dpy, &ev);
            return reloaded();
        },
        10000);
    ASSERT_TRUE(seen);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    // The timer was armed inside init(), a little before the clock was started, so slightly less
    // than 3000 ms may be measured. The bound leaves 100 ms for that.
    EXPECT_GE(elapsed, 2900);
    // The check armed itself again.
    EXPECT_NE(scr->defaults_timer, nullptr);
}

} // namespace
