// Frames on a real server, made directly on a screen set up in this
// process: the layout of both title bar styles and of the resize bar, the
// painting of the three states with solid, gradient and image textures read
// back from the server, the title text placement, the button press loop,
// the title and resize bar callbacks through the dispatcher, and the title
// balloon.
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/extensions/XTest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "client/balloon.h"
#include "client/framewin.h"
#include "config/font.h"
#include "config/options.h"
#include "config/preferences.h"
#include "config/texture.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "raster/lumra.h"
#include "toolkit/ostrel.h"

namespace {

// gtest builds a new fixture for each test, but the toolkit and the window contexts belong to the
// process, so the static flag lets only the first SetUp run them. The name and the argument array
// are static too and so outlive the call.
void initToolkitOnce()
{
    static bool done = false;
    if (done)
        return;
    static char name[] = "framewin_test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    KVInitializeApplication("Corvane", &argc, argv);
    wCreateContexts();
    done = true;
}

// One set of counters belongs to each FrameTest object, so every test starts from zero. A test
// compares them after pumping events to see which callback a press reached.
struct Calls {
    int clickLeft = 0, clickRight = 0, dblRight = 0, downTitle = 0, dblTitle = 0, downResize = 0;
};
// The frame callbacks are plain functions with no link to the fixture, so they find the running
// test's counters through this pointer. It is borrowed from FrameTest::counts, set in SetUp and
// null again after TearDown; a callback fired outside that span would dereference null.
Calls *calls;

void onClickLeft(CoreWindow *, void *, XEvent *)
{
    calls->clickLeft++;
}
void onClickRight(CoreWindow *, void *, XEvent *)
{
    calls->clickRight++;
}
void onDblRight(CoreWindow *, void *, XEvent *)
{
    calls->dblRight++;
}
void onDownTitle(CoreWindow *, void *, XEvent *)
{
    calls->downTitle++;
}
void onDblTitle(CoreWindow *, void *, XEvent *)
{
    calls->dblTitle++;
}
void onDownResize(CoreWindow *, void *, XEvent *)
{
    calls->downResize++;
}

// Fixture for frames made without a window manager process. A test calls init() once with its
// options, makes frames with frame(), and then either reads the windows back from the server or
// sends XTEST input and pumps events. The order matters: frame() takes textures, GC and font from
// the screen that init() stores.
class FrameTest : public testkit::WmGlobalsTest {
  public:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        // The temporary home has to exist before init() is called, because userOptions() writes
        // the options file through it.
        home.emplace();
        initToolkitOnce();
        wPreferences.flags = 0;
        // Options read only at start-up keep the last test's values.
        wPreferences.new_style = 0;
        wPreferences.use_save_unders = 0;
        calls = &counts;
    }
    void TearDown() override
    {
        // Frames go first, while the screen they borrow textures, colours, GC and font from still
        // has them. A test that destroys a frame itself must take it out of this list beforehand,
        // or it would be destroyed twice.
        for (FrameWindow *f : frames)
            wFrameWindowDestroy(f);
        // The toolkit outlives the test, so a timer left registered could fire for this screen
        // while a later test pumps events. The checks on scr are needed because a test of pure
        // arithmetic never calls init().
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        if (scr && scr->balloon)
            wBalloonHide(scr);
        if (scr)
            wOptionsReleaseScreen(scr);
        // Cleared only after the frames are gone, so callbacks have valid counters for as long as
        // a frame exists.
        calls = nullptr;
        WmGlobalsTest::TearDown();
    }
    void userOptions(const std::string &entries)
    {
        // The entries are wrapped in braces to form one dictionary, so callers pass just "Key =
        // value;" pairs. The temporary stream closes at the end of the statement, which puts the
        // whole text in the file before the screen is set up.
        std::ofstream(home->userDefaults("Corvane")) << "{" << entries << "}";
    }
    // Writes the options before wScreenInit, since the screen's textures, colours and balloon
    // depend on them; options written later would not be in the screen a test gets. The result is
    // also stored in the global wScreen.
    ManagedScreen *init(const std::string &entries = "")
    {
        userOptions(entries);
        scr = wScreenInit(DefaultScreen(dpy));
        wScreen = scr;
        // A screen lives as long as the process, as in the program.
        static auto *screens = new std::vector<ManagedScreen *>;
        // The vector is allocated once and never deleted, so the screens stay reachable after the
        // fixture that made them is gone.
        screens->push_back(scr);
        return scr;
    }
    // The height given here is that of the inner area: with 100 and a title bar of 22 the frame
    // window becomes 122 high, and a resize bar adds 8 more. The frame is recorded for TearDown,
    // so the caller only borrows the pointer.
    FrameWindow *frame(int x, int y, int width, int height, int flags, bool map = true)
    {
        // The frame receives the address of the screen's font and GC fields, not their current
        // values. Replacing scr->title_font later therefore reaches frames that already exist.
        FrameWindow *f = wFrameWindowCreate(
            scr, 0, x, y, width, height, flags, scr->window_title_texture, &scr->resizebar_texture,
            scr->window_title_pixel, &scr->window_title_gc, &scr->title_font);
        f->on_click_left = onClickLeft;
        f->on_click_right = onClickRight;
        f->on_dblclick_right = onDblRight;
        f->on_mousedown_titlebar = onDownTitle;
        f->on_dblclick_titlebar = onDblTitle;
        f->on_mousedown_resizebar = onDownResize;
        frames.push_back(f);
        if (map) {
            XMapWindow(dpy, f->core->window);
            // The round trip makes sure the Expose events caused by mapping are in the local queue
            // before the loop below looks for them. A frame postpones painting until its first
            // Expose, so without this step pixel reads would find nothing painted.
            XSync(dpy, False);
            // The first exposures paint the frame, as in the event loop.
            XEvent ev;
            // Only Expose events are taken out here; other kinds stay queued for a later pump().
            while (XCheckTypedEvent(dpy, Expose, &ev))
                wDispatchEvent(&ev);
        }
        return f;
    }
    // Computed separately from wFrameTitleHeight, so that the layout checks do not depend on the
    // function under test.
    int titleHeight() const { return scr->title_font->height + 8; }

    // Geometry relative to the parent; width 0 when the window is gone.
    struct Geo {
        int x = 0, y = 0, width = 0, height = 0;
        bool mapped = false;
    };
    Geo geo(CoreWindow *core)
    {
        Geo g;
        XWindowAttributes a;
        // A null part and a failed query both give the all-zero record, so a test can ask about a
        // part that was never created.
        if (core && XGetWindowAttributes(dpy, core->window, &a)) {
            // IsUnviewable counts as mapped: a button whose own map request was made is reported
            // as mapped even if an ancestor is not on the screen.
            g = {a.x, a.y, a.width, a.height, a.map_state != IsUnmapped};
        }
        return g;
    }
    unsigned long pixel(CoreWindow *core, int x, int y)
    {
        // Drawing requests of this process may still be buffered; the sync has the server carry
        // them out before the pixel is read.
        XSync(dpy, False);
        return testkit::readPixelRGB(dpy, core->window, x, y);
    }
    // Packs a rendered pixel as 0xRRGGBB, the form pixel() returns, so the two compare directly.
    // The planes are stored row by row without padding: in an image 301 wide, x 3 and y 2 is entry
    // 2 * 301 + 3 = 605.
    static unsigned long rgb(const RImage *image, int x, int y)
    {
        size_t i = (size_t)y * image->width + (size_t)x;
        return ((unsigned long)image->data[0][i] << 16) | ((unsigned long)image->data[1][i] << 8) |
               image->data[2][i];
    }

    // Runs the event loop as the window manager would, for ms.
    void pump(int ms) { testkit::pumpEvents(dpy, ms); }

    Window wmParent(CoreWindow *core)
    {
        Window r, parent = None, *children = nullptr;
        // XQueryTree allocates the list of children even though only the parent is wanted, so it
        // has to be freed. If the query fails, the result stays None.
        unsigned n = 0;
        if (XQueryTree(dpy, core->window, &r, &parent, &children, &n) && children)
            XFree(children);
        return parent;
    }

    // Pixels of the colour within the rectangle of a window.
    int countColour(CoreWindow *core, int x0, int y0, int x1, int y1, unsigned long colour)
    {
        XSync(dpy, False);
        // The rectangle runs from x0, y0 up to but not including x1, y1, and must lie within the
        // window, or the server refuses the request. Without an image the loop is skipped and the
        // count is 0.
        XImage *img = XGetImage(dpy, core->window, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0),
                                AllPlanes, ZPixmap);
        int n = 0;
        // The mask drops bits above the 24 colour bits, which may hold padding. The match is
        // exact, so blended shades of the colour are not counted.
        for (int x = 0; img && x < x1 - x0; x++)
            for (int y = 0; y < y1 - y0; y++)
                n += (XGetPixel(img, x, y) & 0xffffff) == colour;
        if (img)
            XDestroyImage(img);
        return n;
    }

    // Takes window coordinates and turns them into root coordinates, which the fake motion needs.
    // Screen -1 means the one the pointer is on.
    void moveTo(CoreWindow *core, int x, int y)
    {
        Window child;
        int rx, ry;
        XTranslateCoordinates(dpy, core->window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
        XSync(dpy, False);
    }
    // The delay applies to the release alone. Both events are sent before any of this process's
    // event handling runs, so a button's press loop finds the release on its way.
    void click(unsigned button, int delayMs = 0)
    {
        XTestFakeButtonEvent(dpy, button, True, 0);
        XTestFakeButtonEvent(dpy, button, False, delayMs);
        XSync(dpy, False);
    }

    // Optional because it must be created in SetUp, after the base fixture's own, and not together
    // with the object.
    std::optional<testkit::TempHome> home;
    ManagedScreen *scr = nullptr;
    std::vector<FrameWindow *> frames;
    Calls counts;
};

// ---- layout ----

TEST_F(FrameTest, TitleHeightButtonSizeAndCornerArithmetic)
{
    EXPECT_EQ(wFrameTitleHeight(14), 22);
    wPreferences.new_style = 0;
    EXPECT_EQ(wFrameButtonSize(22), 15);
    wPreferences.new_style = 1;
    EXPECT_EQ(wFrameButtonSize(22), 22);
    wPreferences.new_style = 0;
    // The expected values follow two rules, both capped at 28. At creation the corner is half of
    // the width less 20, never below 0: 75 gives 55 / 2 = 27, 30 gives 5, 10 gives 0. On a resize
    // it is half the width: 75 gives 37, 10 gives 5. The cap starts at 76, where (76 - 20) / 2 is
    // exactly 28.
    struct {
        int width;
        bool created;
        int corner;
    } cases[] = {{200, true, 28}, {76, false, 28}, {75, true, 27}, {75, false, 37},
                 {30, true, 5},   {20, true, 0},   {10, true, 0},  {10, false, 5}};
    for (auto &c : cases)
        EXPECT_EQ(wFrameCornerWidth(c.width, c.created), c.corner) << c.width << " " << c.created;
}

// One width and the buttons expected to be visible at it. Both buttons are always requested; left
// and right say what should be mapped. Giving the width in title heights keeps the thresholds
// right whatever font the server supplies: 3 and -1 mean one pixel short of three title heights.
struct LayoutCase {
    bool newStyle;
    int widthInTitles; // frame width in title bar heights, plus extra pixels
    int extra;
    bool left, right;
};

class FrameLayoutTest : public FrameTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FrameLayoutTest, ButtonsAndTitleBarFollowTheWidth)
{
    const LayoutCase &c = GetParam();
    init(c.newStyle ? "NewStyle = YES;" : "NewStyle = NO;");
    // Confirms that the option was taken from the file; otherwise a case could check the layout of
    // the wrong style.
    ASSERT_EQ(wPreferences.new_style, c.newStyle);
    const int t = titleHeight();
    const int w = c.widthInTitles * t + c.extra;
    FrameWindow *f = frame(10, 20, w, 100, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON);
    ASSERT_EQ(f->top_width, t);
    EXPECT_EQ(f->bottom_width, 0);
    EXPECT_EQ(geo(f->core).height, 100 + t);
    EXPECT_EQ(geo(f->core).width, w);

    const int size = c.newStyle ? t : t - 7;
    Geo bar = geo(f->titlebar), lb = geo(f->left_button), rb = geo(f->right_button);
    EXPECT_EQ(lb.mapped, c.left);
    EXPECT_EQ(rb.mapped, c.right);
    // The sizes are checked for hidden buttons too: a button that does not fit is unmapped but
    // keeps its window and its size.
    EXPECT_EQ(lb.width, size);
    EXPECT_EQ(rb.width, size);
    EXPECT_EQ(bar.height, t);
    if (c.newStyle) {
        // Buttons are children of the frame at its ends; the bar between them.
        EXPECT_EQ(wmParent(f->left_button), f->core->window);
        EXPECT_EQ(lb.x, 0);
        EXPECT_EQ(lb.y, 0);
        // The parts cover the frame width plus one pixel and touch without a gap. With a title
        // height of 22 and a width of 88, the bar starts at 22 and is 89 - 44 = 45 wide, so it
        // ends at 67, where the right button begins.
        EXPECT_EQ(rb.x, w - size + 1);
        EXPECT_EQ(bar.x, c.left ? size : 0);
        EXPECT_EQ(bar.width, w + 1 - (c.left ? size : 0) - (c.right ? size : 0));
    } else {
        EXPECT_EQ(wmParent(f->left_button), f->titlebar->window);
        EXPECT_EQ(bar.x, 0);
        // In this style the buttons lie on top of the bar, so its width does not depend on them.
        // With a title height of 22 they are 15 in size, 3 pixels from the top and 3 from either
        // end of the frame.
        EXPECT_EQ(bar.width, w + 1);
        EXPECT_EQ(lb.x, 3);
        EXPECT_EQ(lb.y, (t - size) / 2);
        EXPECT_EQ(rb.x, w - size - 3);
        EXPECT_EQ(rb.y, (t - size) / 2);
    }
}

// The cases come in pairs around each threshold: the exact multiple at which a button still fits,
// and one pixel less, at which it disappears. The left button is the first to go as the frame
// narrows.
INSTANTIATE_TEST_SUITE_P(
    Widths, FrameLayoutTest,
    ::testing::Values(
        // Old style: the left button needs 3 title heights, the right one 2.
        LayoutCase{false, 5, 0, true, true}, LayoutCase{false, 3, 0, true, true},
        LayoutCase{false, 3, -1, false, true}, LayoutCase{false, 2, 0, false, true},
        LayoutCase{false, 2, -1, false, false},
        // New style: the left button needs 4 title heights.
        LayoutCase{true, 5, 0, true, true}, LayoutCase{true, 4, 0, true, true},
        LayoutCase{true, 4, -1, false, true}, LayoutCase{true, 2, -1, false, false}));

TEST_F(FrameTest, ResizingShowsAndHidesButtonsAndMovesTheRightOne)
{
    init();
    const int t = titleHeight();
    FrameWindow *f =
        frame(0, 0, 5 * t, 50, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON | WFF_RESIZEBAR);
    const int size = t - 7;
    // This width lies between two and three title heights, so only the right button fits. The
    // height of 80 is the outer one, bars included, which puts the resize bar at 72. That bar is
    // as wide as the frame, while the title bar is one pixel wider.
    wFrameWindowResize(f, 2 * t + 3, 80);
    EXPECT_FALSE(geo(f->left_button).mapped);
    EXPECT_TRUE(geo(f->right_button).mapped);
    EXPECT_EQ(geo(f->right_button).x, 2 * t + 3 - size - 3);
    EXPECT_EQ(geo(f->titlebar).width, 2 * t + 4);
    EXPECT_EQ(geo(f->resizebar).y, 80 - RESIZEBAR_HEIGHT);
    EXPECT_EQ(geo(f->resizebar).width, 2 * t + 3);

    // Here 40 is the inner height, and the bars are added to it: with a title height of 22 the
    // frame becomes 70 high and the resize bar starts at 62.
    wFrameWindowResizeInternal(f, 6 * t, 40);
    EXPECT_TRUE(geo(f->left_button).mapped);
    EXPECT_EQ(geo(f->right_button).x, 6 * t - size - 3);
    EXPECT_EQ(geo(f->core).height, 40 + t + RESIZEBAR_HEIGHT);
    EXPECT_EQ(geo(f->resizebar).y, 40 + t);

    // A hidden button stays hidden whatever the width.
    wFrameWindowHideButton(f, WFF_RIGHT_BUTTON);
    EXPECT_FALSE(geo(f->right_button).mapped);
    // The width leaves ample room for both buttons, so the right one can only stay away because it
    // was hidden explicitly. Fitting and hiding are separate conditions, and a button has to pass
    // both.
    wFrameWindowResize(f, 8 * t, 60);
    EXPECT_FALSE(geo(f->right_button).mapped);
    wFrameWindowShowButton(f, WFF_RIGHT_BUTTON);
    EXPECT_TRUE(geo(f->right_button).mapped);
}

TEST_F(FrameTest, ResizeBarAndItsCornersAtCreationAndResize)
{
    init();
    FrameWindow *f = frame(0, 0, 60, 50, WFF_RESIZEBAR);
    EXPECT_EQ(f->top_width, 0);
    EXPECT_EQ(f->bottom_width, RESIZEBAR_HEIGHT);
    EXPECT_EQ(f->titlebar, nullptr);
    EXPECT_EQ(geo(f->core).height, 50 + RESIZEBAR_HEIGHT);
    EXPECT_EQ(geo(f->resizebar).y, 50);
    EXPECT_EQ(geo(f->resizebar).width, 60);
    EXPECT_EQ(geo(f->resizebar).height, RESIZEBAR_HEIGHT);
    EXPECT_EQ(f->resizebar_corner_width, 20);
    // The width stays 60, but the resize rule now applies instead of the creation rule, so the
    // corner goes from (60 - 20) / 2 = 20 to 60 / 2 = 30.
    wFrameWindowResize(f, 60, 58);
    EXPECT_EQ(f->resizebar_corner_width, 30);
    wFrameWindowResize(f, 300, 58);
    EXPECT_EQ(f->resizebar_corner_width, 28);
}

TEST_F(FrameTest, PartsComeAndGoKeepingTheInnerArea)
{
    init();
    const int t = titleHeight();
    FrameWindow *f = frame(0, 0, 200, 100, 0);
    EXPECT_EQ(geo(f->core).height, 100);
    EXPECT_EQ(f->top_width, 0);
    EXPECT_EQ(f->titlebar, nullptr);
    EXPECT_EQ(f->resizebar, nullptr);

    // Adding bars enlarges the frame around the inner 100 pixels. The left button is not among the
    // flags, so it must remain null and not merely hidden.
    wFrameWindowUpdateParts(f, WFF_TITLEBAR | WFF_RIGHT_BUTTON | WFF_RESIZEBAR);
    EXPECT_EQ(f->top_width, t);
    EXPECT_EQ(geo(f->core).height, 100 + t + RESIZEBAR_HEIGHT);
    ASSERT_NE(f->right_button, nullptr);
    EXPECT_EQ(f->left_button, nullptr);
    EXPECT_TRUE(f->flags.has_titlebar && f->flags.has_right_button && f->flags.has_resizebar);

    // The window id is saved because the part's record is gone after the update. The id is then
    // used to check that the descriptor lookup no longer finds the destroyed title bar, as a late
    // event for it would try to.
    Window bar = f->titlebar->window;
    wFrameWindowUpdateParts(f, WFF_RESIZEBAR);
    EXPECT_EQ(f->titlebar, nullptr);
    EXPECT_EQ(f->right_button, nullptr);
    EXPECT_EQ(f->top_width, 0);
    EXPECT_EQ(geo(f->core).height, 100 + RESIZEBAR_HEIGHT);
    EXPECT_EQ(wDescriptorFor(bar), nullptr);
}

TEST_F(FrameTest, ANewTitleFontChangesTheTitleBarHeight)
{
    init();
    FrameWindow *f =
        frame(0, 0, 300, 100, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON | WFF_RESIZEBAR);
    ManagedFont *old = scr->title_font;
    ManagedFont *big = wLoadFont(dpy, "-*-*-medium-r-normal--24-*");
    ASSERT_NE(big, nullptr);
    // With equal heights the rest of the test would pass without any change of layout.
    ASSERT_NE(big->height, old->height);
    scr->title_font = big;
    // The part flags are the same as before, so what is tested is that existing parts are laid out
    // again for the new font. The button size follows as height + 8 - 7, which is height + 1.
    wFrameWindowUpdateParts(f, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON | WFF_RESIZEBAR);
    EXPECT_EQ(f->top_width, big->height + 8);
    EXPECT_EQ(geo(f->titlebar).height, big->height + 8);
    EXPECT_EQ(geo(f->right_button).width, big->height + 1);
    EXPECT_EQ(geo(f->core).height, 100 + big->height + 8 + RESIZEBAR_HEIGHT);
    EXPECT_EQ(geo(f->resizebar).y, 100 + big->height + 8);
    // The screen's own font goes back before the other is freed, so that neither the screen nor
    // the frame, which reads the same field, is left pointing to a freed font during TearDown.
    scr->title_font = old;
    wFreeFont(dpy, big);
}

// ---- painting ----

struct PaintCase {
    // Also the source of the test's name, with characters other than letters and digits replaced,
    // so two cases must not differ in such characters alone.
    const char *name;
    const char *texture; // FTitleBack
    bool newStyle;
    // Checked before any pixel is compared, so a texture that was parsed as another kind fails the
    // case at once.
    int type; // the texture type it parses to
};

class FramePaintTest : public FrameTest, public ::testing::WithParamInterface<PaintCase> {};

// The title bar (and in the new style the buttons) show the texture rendered
// at the frame width + 1 with a raised bevel: pixels compared with the same
// texture rendered here.
TEST_P(FramePaintTest, TitleBarShowsTheRenderedTexture)
{
    const PaintCase &c = GetParam();
    std::string dir = home->home() + "/pix";
    // Absolute paths are looked up below X11ROOT: the image is in both.
    for (const std::string &d : {dir, home->x11root() + dir}) {
        // Both directories must exist before the image is written, since an output stream does not
        // create them.
        ASSERT_EQ(system(("mkdir -p '" + d + "'").c_str()), 0);
        // A 4x4 image of four coloured quarters.
        std::ofstream(d + "/q.xpm") << "/* XPM */\nstatic char *q[] = {\"4 4 4 1\",\"r c #ff0000\","
                                       "\"g c #00ff00\",\"b c #0000ff\",\"w c #ffffff\",\"rrgg\","
                                       "\"rrgg\",\"bbww\",\"bbww\"};\n";
    }
    init(std::string("PixmapPath = (\"") + dir + "\"); FTitleBack = " + c.texture +
         "; UTitleColor = black; FTitleColor = white; NewStyle = " + (c.newStyle ? "YES" : "NO") +
         ";");
    Texture *texture = scr->window_title_texture[WS_FOCUSED];
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->type, c.type) << c.name;
    const int t = titleHeight();
    const int w = 300;
    FrameWindow *f = frame(0, 0, w, 60, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON);
    // The case's texture is set for the focused state only, so the frame has to be in that state
    // before its pixels are read.
    wFrameWindowChangeState(f, WS_FOCUSED);
    RImage *expect = wTextureRenderImage(texture, w + 1, t, WREL_RAISED);
    ASSERT_NE(expect, nullptr);
    const int size = wFrameButtonSize(t);
    // Converts columns of the full image to columns of the bar. In the new style the bar starts
    // behind the left button: with a title height of 22, image column 60 is bar column 38, and
    // column 3 falls on the button and is skipped.
    int barX = c.newStyle ? size : 0;
    // Points off the text (the title is empty) and off the buttons.
    for (int x : {3, 60, 150, 250}) {
        for (int y : {3, t / 2, t - 4}) {
            int bx = x - barX;
            if (bx < 0 || bx >= geo(f->titlebar).width)
                continue;
            // In the old style the buttons are inside the bar, so reading there would return
            // button pixels. With a size of 15, column 3 is left out and 60, 150 and 250 remain.
            if (!c.newStyle && (x < size + 4 || x > w - size - 4))
                continue;
            EXPECT_EQ(pixel(f->titlebar, bx, y), rgb(expect, x, y))
                << c.name << " at " << x << "," << y;
        }
    }
    if (c.newStyle) {
        // The end squares of the same image behind the buttons, where the
        // button image does not cover them.
        EXPECT_EQ(pixel(f->left_button, 2, 2), rgb(expect, 2, 2)) << c.name;
        // The right button begins at image column w + 1 - size, so its column size - 3 is column w
        // - 2 of the image, 298 for a width of 300.
        EXPECT_EQ(pixel(f->right_button, size - 3, 2), rgb(expect, w - 2, 2)) << c.name;
    }
    RDestroyImage(expect);
}

INSTANTIATE_TEST_SUITE_P(
    Textures, FramePaintTest,
    ::testing::Values(
        PaintCase{"solid", "(solid, \"#c03020\")", false, WTEX_SOLID},
        PaintCase{"hgradient", "(hgradient, red, blue)", false, WTEX_HGRADIENT},
        PaintCase{"vgradient", "(vgradient, red, blue)", false, WTEX_VGRADIENT},
        PaintCase{"dgradient", "(dgradient, \"#ff0000\", \"#00ff00\")", false, WTEX_DGRADIENT},
        PaintCase{"mhgradient", "(mhgradient, black, red, green, blue)", false, WTEX_MHGRADIENT},
        PaintCase{"mvgradient", "(mvgradient, black, red, yellow)", false, WTEX_MVGRADIENT},
        PaintCase{"mdgradient", "(mdgradient, black, white, blue)", false, WTEX_MDGRADIENT},
        PaintCase{"tpixmap", "(tpixmap, q.xpm, black)", false, WTEX_PIXMAP},
        PaintCase{"spixmap", "(spixmap, q.xpm, black)", false, WTEX_PIXMAP},
        PaintCase{"cpixmap", "(cpixmap, q.xpm, \"#203040\")", false, WTEX_PIXMAP},
        PaintCase{"new style solid", "(solid, \"#c03020\")", true, WTEX_SOLID},
        PaintCase{"new style hgradient", "(hgradient, red, blue)", true, WTEX_HGRADIENT},
        PaintCase{"new style tpixmap", "(tpixmap, q.xpm, black)", true, WTEX_PIXMAP}),
    [](const ::testing::TestParamInfo<PaintCase> &info) {
        std::string n = info.param.name;
        // gtest accepts only letters, digits and underscores in these names, so "new style solid"
        // becomes new_style_solid. The cast is needed because isalnum is undefined for negative
        // char values.
        for (char &ch : n)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return n;
    });

// The three states each show their own texture and title colour.
TEST_F(FrameTest, ThreeStatesShowTheirTexturesAndTitleColours)
{
    init("FTitleBack = (solid, \"#ff0000\"); UTitleBack = (hgradient, \"#0000ff\", \"#00ffff\"); "
         "PTitleBack = (solid, \"#00ff00\"); FTitleColor = white; UTitleColor = black; "
         "PTitleColor = \"#ffff00\"; TitleJustify = left;");
    const int t = titleHeight();
    FrameWindow *f = frame(0, 0, 400, 60, WFF_TITLEBAR | WFF_RESIZEBAR);
    wFrameWindowChangeTitle(f, "MMMMMMMM");
    // A background of 0 marks the gradient, which has no single colour to compare. The loop then
    // compares two columns instead: blue and cyan differ only in the green channel, which has to
    // grow from left to right.
    struct {
        int state;
        unsigned long back, text;
    } cases[] = {{WS_FOCUSED, 0xff0000, 0xffffff},
                 {WS_PFOCUSED, 0x00ff00, 0xffff00},
                 {WS_UNFOCUSED, 0, 0x000000}};
    for (auto &c : cases) {
        wFrameWindowChangeState(f, c.state);
        EXPECT_EQ(f->flags.state, (unsigned)c.state);
        if (c.back)
            EXPECT_EQ(pixel(f->titlebar, 300, t / 2), c.back) << c.state;
        else // the gradient: blue at the left, cyan at the right
            EXPECT_LT(pixel(f->titlebar, 20, t / 2) & 0xff00,
                      pixel(f->titlebar, 380, t / 2) & 0xff00);
        // The rectangle covers the start of the left-aligned title, which begins 6 pixels in as
        // there are no buttons. The background samples lie further right, from column 300 on,
        // clear of the text.
        EXPECT_GT(countColour(f->titlebar, 6, 4, 120, t - 3, c.text), 10) << c.state;
    }
}

TEST_F(FrameTest, ResizeBarLinesAndSolidTitleRelief)
{
    init("FTitleBack = (solid, \"#808080\"); UTitleBack = (solid, \"#808080\");");
    const int t = titleHeight();
    FrameWindow *f = frame(0, 0, 200, 60, WFF_TITLEBAR | WFF_RESIZEBAR);
    wFrameWindowChangeState(f, WS_FOCUSED);
    Texture *rb = scr->resizebar_texture;
    ASSERT_NE(rb, nullptr);
    // X colours have 16 bits per channel; the upper 8 of each are packed as 0xRRGGBB to compare
    // with the pixels read.
    unsigned long light =
        ((rb->light.red >> 8) << 16) | ((rb->light.green >> 8) << 8) | (rb->light.blue >> 8);
    unsigned long back =
        ((rb->color.red >> 8) << 16) | ((rb->color.green >> 8) << 8) | (rb->color.blue >> 8);
    const int cw = f->resizebar_corner_width;
    EXPECT_EQ(pixel(f->resizebar, 50, 0), 0u);    // dark top row
    EXPECT_EQ(pixel(f->resizebar, 50, 1), light); // light second row
    EXPECT_EQ(pixel(f->resizebar, 50, 4), back);
    // Each corner handle is set off by a dark column followed by a light one. For a corner of 28
    // in a width of 200 these are 28 and 29 on the left, 170 and 171 on the right, which leaves 28
    // columns outside the pair at both ends.
    EXPECT_EQ(pixel(f->resizebar, cw, 4), 0u);
    EXPECT_EQ(pixel(f->resizebar, cw + 1, 4), light);
    EXPECT_EQ(pixel(f->resizebar, 200 - cw - 2, 4), 0u);
    EXPECT_EQ(pixel(f->resizebar, 200 - cw - 1, 4), light);
    // The raised bevel of a solid title bar: light top-left, dark bottom.
    Texture *title = scr->window_title_texture[WS_FOCUSED];
    unsigned long tlight = ((title->light.red >> 8) << 16) | ((title->light.green >> 8) << 8) |
                           (title->light.blue >> 8);
    EXPECT_EQ(pixel(f->titlebar, 100, 0), tlight);
    EXPECT_EQ(pixel(f->titlebar, 100, t - 1), 0u);
}

// ---- the title text ----

// The leftmost and rightmost columns of the title bar holding the text colour.
std::pair<int, int> textSpan(Display *dpy, CoreWindow *bar, unsigned long colour)
{
    // The rest of this function scans columns from left to right, so the first match fixes the
    // start and the last one the end; a colour that is not found gives -1 for both. The two
    // outermost rows at top and bottom are left out to keep the bevel from being mistaken for
    // text.
    XSync(dpy, False);
    XImage *img = XGetImage(dpy, bar->window, 0, 0, (unsigned)bar->width, (unsigned)bar->height,
                            AllPlanes, ZPixmap);
    int lo = -1, hi = -1;
    for (int x = 0; img && x < bar->width; x++)
        for (int y = 2; y < bar->height - 2; y++)
            if ((XGetPixel(img, x, y) & 0xffffff) == colour) {
                if (lo < 0)
                    lo = x;
                hi = x;
            }
    if (img)
        XDestroyImage(img);
    return {lo, hi};
}

TEST_F(FrameTest, TitleJustifiedBetweenTheMarginsAndClipped)
{
    init("FTitleBack = (solid, black); FTitleColor = \"#ff00ff\";");
    const int t = titleHeight();
    const int size = t - 7;
    const char *title = "Justified";
    int tw = XmbTextEscapement(scr->title_font->font_set, title, (int)strlen(title));
    // Beside a button the margin is size + 9: 3 pixels, the button and 6 more; without one it is
    // 6. Text is centred between the margins, not in the bar. For a size of 15 and a text 60 wide,
    // equal margins give (301 - 60) / 2 = 120, while the right button alone gives 6 + (301 - 6 -
    // 24 - 60) / 2 = 111.
    struct {
        int justify;
        int flags;
        int expectLo; // expected start of the text; -1: right end given instead
        int expectHi;
    } cases[] = {
        {WTJ_LEFT, WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON, size + 9, -1},
        {WTJ_LEFT, 0, 6, -1},
        {WTJ_RIGHT, WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON, -1, 301 - size - 9},
        {WTJ_RIGHT, 0, -1, 301 - 6},
        {WTJ_CENTER, WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON, (301 - tw) / 2, -1},
        {WTJ_CENTER, WFF_RIGHT_BUTTON, 6 + (301 - 6 - (size + 9) - tw) / 2, -1},
    };
    int row = 0;
    for (auto &c : cases) {
        FrameWindow *f = frame(0, 60 * row++, 300, 40, WFF_TITLEBAR | c.flags);
        // Set before the state and the title change, since their repainting is what draws the text
        // in the new place.
        f->flags.justification = (unsigned)c.justify;
        wFrameWindowChangeState(f, WS_FOCUSED);
        wFrameWindowChangeTitle(f, title);
        auto [lo, hi] = textSpan(dpy, f->titlebar, 0xff00ff);
        ASSERT_GE(lo, 0);
        // Glyphs may start or end a pixel or two inside their advance.
        if (c.expectLo >= 0) {
            EXPECT_NEAR(lo, c.expectLo, 2) << c.justify << " " << c.flags;
        } else {
            EXPECT_NEAR(hi, c.expectHi, 3) << c.justify << " " << c.flags;
        }
        EXPECT_FALSE(f->flags3.incomplete_title);
    }

    // A title wider than the bar is drawn up to the bar's end and marked.
    FrameWindow *f = frame(400, 0, 120, 40, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON);
    f->flags.justification = WTJ_LEFT;
    wFrameWindowChangeState(f, WS_FOCUSED);
    EXPECT_TRUE(wFrameWindowChangeTitle(f, "A very long title that cannot fit at all"));
    // The same text again is no change, so the result is false. Below, null after a title counts
    // as a change and null after null does not.
    EXPECT_FALSE(wFrameWindowChangeTitle(f, "A very long title that cannot fit at all"));
    EXPECT_TRUE(f->flags3.incomplete_title);
    auto [lo, hi] = textSpan(dpy, f->titlebar, 0xff00ff);
    EXPECT_GE(hi, 110);
    (void)lo;
    EXPECT_TRUE(wFrameWindowChangeTitle(f, "ok"));
    EXPECT_FALSE(f->flags3.incomplete_title);
    EXPECT_TRUE(wFrameWindowChangeTitle(f, nullptr));
    EXPECT_FALSE(wFrameWindowChangeTitle(f, nullptr));
}

TEST_F(FrameTest, NewStyleTitleMarginsAreSixPixels)
{
    init("NewStyle = YES; FTitleBack = (solid, black); FTitleColor = \"#ff00ff\";");
    const int t = titleHeight();
    FrameWindow *f = frame(0, 0, 300, 40, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON);
    wFrameWindowChangeState(f, WS_FOCUSED);
    f->flags.justification = WTJ_LEFT;
    wFrameWindowChangeTitle(f, "Left");
    auto [lo, hi] = textSpan(dpy, f->titlebar, 0xff00ff);
    EXPECT_NEAR(lo, 6, 2);
    (void)hi;
    // Incomplete beyond the bar width - 12.
    int bar = f->titlebar->width;
    EXPECT_EQ(bar, 301 - 2 * t);
    std::string text = "M";
    // The loop stops at the first run of letters that is too wide; dropping one letter gives the
    // longest that fits. The two texts tested are thus one letter apart on either side of the
    // limit. With a title height of 22 the bar is 257 wide and the limit 245.
    while (XmbTextEscapement(scr->title_font->font_set, text.c_str(), (int)text.size()) <= bar - 12)
        text += "M";
    text.pop_back();
    wFrameWindowChangeTitle(f, text.c_str());
    EXPECT_FALSE(f->flags3.incomplete_title);
    text += "M";
    wFrameWindowChangeTitle(f, text.c_str());
    EXPECT_TRUE(f->flags3.incomplete_title);
}

// ---- buttons ----

TEST_F(FrameTest, ButtonImagesComeFromTheScreenAndAreShared)
{
    init();
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(scr->button_images[i], nullptr) << i;
        EXPECT_TRUE(scr->button_images[i]->flags & MPIXMAP_SHARED);
        EXPECT_NE(scr->button_images[i]->mask, (Pixmap)None);
    }
    FrameWindow *f = frame(0, 0, 300, 40, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON);
    // The right button gets two images in turn, so a shared image is also replaced while in use.
    // The check after the frame's destruction covers both ways an image could wrongly be freed.
    wFrameWindowChangeButtonImage(f, WFF_LEFT_BUTTON, scr->button_images[WBUT_ICONIFY]);
    wFrameWindowChangeButtonImage(f, WFF_RIGHT_BUTTON, scr->button_images[WBUT_CLOSE]);
    wFrameWindowChangeButtonImage(f, WFF_RIGHT_BUTTON, scr->button_images[WBUT_KILL]);
    // The image shows: some pixel of the button differs from its background.
    CoreWindow *b = f->right_button;
    unsigned long corner = pixel(b, b->width / 2, 1);
    int differ = 0;
    for (int x = 2; x < b->width - 2; x++)
        for (int y = 2; y < b->height - 2; y++)
            differ += pixel(b, x, y) != corner;
    EXPECT_GT(differ, 3);
    // Destroying the frame leaves the shared images intact.
    frames.clear();
    wFrameWindowDestroy(f);
    Window root;
    int x, y;
    unsigned w, h, bw, d;
    EXPECT_TRUE(
        XGetGeometry(dpy, scr->button_images[WBUT_KILL]->image, &root, &x, &y, &w, &h, &bw, &d));
}

TEST_F(FrameTest, ClientPixmapIsWrappedNotTakenOverAndAVanishedOneIsRefused)
{
    init();
    // The pixmap belongs to the test. With the client flag set, destroying the record must leave
    // it alive, which the geometry request then shows; the test frees it afterwards.
    Pixmap p = XCreatePixmap(dpy, scr->root_win, 10, 5, scr->w_depth);
    ManagedPixmap *mp = wFramePixmapWrap(scr, p, None, MPIXMAP_CLIENT_IMAGE);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->width, 10);
    EXPECT_EQ(mp->height, 5);
    EXPECT_EQ(mp->depth, scr->w_depth);
    wFramePixmapDestroy(mp);
    Window root;
    int x, y;
    unsigned w, h, bw, d;
    EXPECT_TRUE(XGetGeometry(dpy, p, &root, &x, &y, &w, &h, &bw, &d));
    XFreePixmap(dpy, p);
    XSync(dpy, False);
    // Xlib's default handler ends the process on an error, and asking about a freed pixmap causes
    // one. With the quiet handler the request just fails and the wrap returns null.
    XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    EXPECT_EQ(wFramePixmapWrap(scr, p, None, MPIXMAP_CLIENT_IMAGE), nullptr);
    // Makes errors of requests already sent arrive while the quiet handler is still installed.
    XSync(dpy, False);
    XSetErrorHandler(old);
}

// Pressing a button paints it pressed (white with a black outline) while the
// pointer is inside; releasing inside clicks, releasing outside does not.
TEST_F(FrameTest, ButtonPressLoopClicksOnlyWhenReleasedInside)
{
    init("FTitleBack = (solid, \"#4060a0\"); DoubleClickTime = 500;");
    FrameWindow *f = frame(100, 100, 300, 40, WFF_TITLEBAR | WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON);
    wFrameWindowChangeState(f, WS_FOCUSED);
    XSync(dpy, False);

    // Static because the timer callbacks are lambdas without captures, passed as plain function
    // pointers; they have no other way to reach the fixture or the button. For the same reason
    // they use the global display.
    static unsigned long pressedPixel;
    static FrameTest *self;
    static CoreWindow *button;
    self = this;

    // Click inside the left button.
    button = f->left_button;
    moveTo(button, 4, 4);
    // Only the press is sent now. The release comes from the timer, so the button is still held
    // down when its picture is read, and the press loop has to keep serving timers for the test to
    // get on.
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XSync(dpy, False);
    // While the loop runs, a timer reads the pressed picture, then releases.
    KVAddTimerHandler(
        100,
        [](void *) {
            pressedPixel = self->pixel(button, 1, 1);
            XTestFakeButtonEvent(::dpy, 1, False, 0);
            XFlush(::dpy);
        },
        nullptr);
    pump(600);
    EXPECT_EQ(pressedPixel, 0xffffffu);
    EXPECT_EQ(counts.clickLeft, 1);
    EXPECT_EQ(counts.clickRight, 0);
    EXPECT_NE(pixel(button, 1, 1), 0xffffffu); // released again

    // Press on the close button, leave it, release outside: no click.
    button = f->right_button;
    moveTo(button, 4, 4);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XSync(dpy, False);
    KVAddTimerHandler(
        100,
        [](void *) {
            // The pointer leaves the button while it is still pressed, so the release happens over
            // the title bar. It must count neither as a click nor as a press of the title bar.
            self->moveTo(self->frames[0]->titlebar, 150, 5);
            pressedPixel = self->pixel(button, 1, 1);
            XTestFakeButtonEvent(::dpy, 1, False, 0);
            XFlush(::dpy);
        },
        nullptr);
    // Running for 600 ms also takes the test past the 500 ms double-click time, so the abandoned
    // press does not pair with the click that follows.
    pump(600);
    EXPECT_EQ(counts.clickRight, 0);
    EXPECT_EQ(counts.clickLeft, 1);
    EXPECT_EQ(counts.downTitle, 0);

    // A click, then a second press of the close button within the
    // double-click time: clicked once, then the double-click callback.
    moveTo(button, 4, 4);
    click(1);
    pump(300);
    EXPECT_EQ(counts.clickRight, 1);
    // About 300 ms after the previous press and so within the double-click time: this press goes
    // to the double-click callback in place of the click callback, whose count stays at 1.
    click(1);
    pump(300);
    EXPECT_EQ(counts.dblRight, 1);
    EXPECT_EQ(counts.clickRight, 1);
}

TEST_F(FrameTest, TitleBarAndResizeBarPressesReachTheirCallbacks)
{
    init("DoubleClickTime = 400;");
    FrameWindow *f = frame(100, 100, 300, 40, WFF_TITLEBAR | WFF_RESIZEBAR);
    moveTo(f->titlebar, 150, 5);
    click(1);
    // The pumps of 100 ms keep successive clicks well within the 400 ms double-click time. What
    // decides between the two callbacks below is then the number of clicks and the button, not
    // slowness.
    pump(100);
    EXPECT_EQ(counts.downTitle, 1);
    click(1);
    pump(100);
    EXPECT_EQ(counts.dblTitle, 1);
    EXPECT_EQ(counts.downTitle, 1);
    // A third click starts a new pair.
    click(1);
    pump(100);
    EXPECT_EQ(counts.downTitle, 2);
    // Another button is no double click of the first.
    click(3);
    pump(100);
    EXPECT_EQ(counts.downTitle, 3);
    EXPECT_EQ(counts.dblTitle, 1);

    moveTo(f->resizebar, 150, 4);
    click(1);
    pump(100);
    EXPECT_EQ(counts.downResize, 1);
}

// ---- the title balloon ----

TEST_F(FrameTest, IncompleteTitleGetsABalloonAfterTheDelay)
{
    init("WindowTitleBalloons = YES;");
    // The balloon exists only with the option on; the later checks read its window and text
    // directly.
    ASSERT_NE(scr->balloon, nullptr);
    // Named for its text: this frame is the narrower of the two, which is why its title does not
    // fit.
    FrameWindow *longer = frame(200, 300, 100, 40, WFF_TITLEBAR | WFF_RIGHT_BUTTON);
    FrameWindow *shorter = frame(200, 500, 300, 40, WFF_TITLEBAR | WFF_RIGHT_BUTTON);
    const char *text = "A title far too long for its small title bar";
    wFrameWindowChangeTitle(longer, text);
    wFrameWindowChangeTitle(shorter, "Short");
    ASSERT_TRUE(longer->flags3.incomplete_title);
    ASSERT_FALSE(shorter->flags3.incomplete_title);

    auto balloonMapped = [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, scr->balloon->window, &a) && a.map_state == IsViewable;
    };
    moveTo(shorter->titlebar, 50, 5);
    // Longer than the delay of 1000 ms, so a balloon for the complete title would have appeared by
    // now.
    pump(1300);
    EXPECT_FALSE(balloonMapped());

    moveTo(longer->titlebar, 30, 5);
    pump(500);
    EXPECT_FALSE(balloonMapped()); // not before the delay
    // Together with the 500 ms before, this makes 1400 ms, past the delay.
    pump(900);
    ASSERT_TRUE(balloonMapped());
    EXPECT_STREQ(scr->balloon->text, text);
    // Measured in the info text font, in which the balloon is drawn, and not in the title font
    // that decided whether the title fits.
    int tw = XmbTextEscapement(scr->info_text_font->font_set, text, (int)strlen(text));
    int bw, bh;
    wBalloonSize(tw, scr->info_text_font->height, &bw, &bh);
    Geo g;
    {
        XWindowAttributes a;
        XGetWindowAttributes(dpy, scr->balloon->window, &a);
        g = {a.x, a.y, a.width, a.height, true};
    }
    EXPECT_EQ(g.width, bw);
    EXPECT_EQ(g.height, bh);
    // Above the title bar, starting at its centre (frame at 200, border 1).
    EXPECT_EQ(g.y, 301 - bh);
    EXPECT_EQ(g.x, 201 + longer->titlebar->width / 2);

    // A press hides it.
    click(1);
    pump(100);
    EXPECT_FALSE(balloonMapped());

    // Shown again after leaving and coming back; it goes with its frame.
    moveTo(shorter->titlebar, 50, 5);
    // Lets the departure be handled before the pointer returns, so that coming back starts a new
    // wait.
    pump(50);
    moveTo(longer->titlebar, 30, 5);
    pump(1300);
    ASSERT_TRUE(balloonMapped());
    // Taken off the list first, as the frame is destroyed here and not in TearDown. No events are
    // pumped afterwards: the balloon has to be gone by the time the destruction is done.
    frames.erase(std::find(frames.begin(), frames.end(), longer));
    wFrameWindowDestroy(longer);
    XSync(dpy, False);
    EXPECT_FALSE(balloonMapped());
}

TEST_F(FrameTest, BalloonTextsAndSizes)
{
    // The text returned is allocated and the caller frees it. The second name is put in brackets
    // only if both are given, one name alone is used as it is, and with neither the result is
    // null.
    char *t = wBalloonAppIconText("xterm", "XTerm");
    EXPECT_STREQ(t, "xterm (XTerm)");
    free(t);
    t = wBalloonAppIconText(nullptr, "XTerm");
    EXPECT_STREQ(t, "XTerm");
    free(t);
    t = wBalloonAppIconText("xterm", nullptr);
    EXPECT_STREQ(t, "xterm");
    free(t);
    EXPECT_EQ(wBalloonAppIconText(nullptr, nullptr), nullptr);
    int w, h;
    // The numbers fit this rule: the body is the font height plus 4, at least 16, and 12 more are
    // added below it. The width is the text plus 16, but no less than the body height. So a text 2
    // wide in a font 20 high gives a body of 24, and the width is raised from 18 to 24.
    wBalloonSize(100, 14, &w, &h);
    EXPECT_EQ(w, 116);
    EXPECT_EQ(h, 18 + 12);
    wBalloonSize(0, 10, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16 + 12);
    wBalloonSize(2, 20, &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24 + 12);
}

} // namespace
