// Focus and window actions with the real window manager on a private
// server: the three focus modes by clicks and pointer crossings (XTEST),
// the input models and WM_TAKE_FOCUS, focus cycling by window id, shading,
// maximizing, closing, stacking levels, raising and lowering, transients
// kept above their owners, and restack requests of clients.
#include "testkit/capture.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/window.h"
#include "config/preferences.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"

namespace {

// ---- without the window manager: records on a private server ----

class ActionsUnit : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        testkit::WmGlobalsTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        wCreateContexts();
        scr = ManagedScreen{};
        scr.root_win = DefaultRootWindow(dpy);
        scr.root_colormap = DefaultColormap(dpy, DefaultScreen(dpy));
        scr.scr_width = 1024;
        scr.scr_height = 768;
        ::wScreen = &scr;
    }
    void TearDown() override
    {
        for (auto &r : records) {
            XDeleteContext(dpy, r->cw.client_win, window_context);
            XDestroyWindow(dpy, r->cw.client_win);
        }
        records.clear();
        testkit::WmGlobalsTest::TearDown();
    }

    struct Record {
        ClientWindow cw{};
        FrameWindow frame{};
    };

    // A window record of the screen's list, mapped on workspace 0, for a
    // real X window (with its own colormap when given).
    ClientWindow *window(Colormap colormap = None)
    {
        auto r = std::make_unique<Record>();
        XSetWindowAttributes a;
        a.colormap = colormap;
        Visual *visual = DefaultVisual(dpy, DefaultScreen(dpy));
        r->cw.client_win = XCreateWindow(dpy, scr.root_win, 0, 0, 10, 10, 0, CopyFromParent,
                                         InputOutput, visual, colormap ? CWColormap : 0, &a);
        r->cw.screen = &scr;
        r->cw.frame = &r->frame;
        r->cw.flags = WFLAG_MAPPED;
        // As managing records it: the window's own, else its parent's.
        r->cw.colormap = colormap != None ? colormap : DefaultColormap(dpy, DefaultScreen(dpy));
        r->cw.client_descriptor.parent_type = WCLASS_WINDOW;
        r->cw.client_descriptor.parent = &r->cw;
        XSaveContext(dpy, r->cw.client_win, window_context,
                     reinterpret_cast<XPointer>(&r->cw.client_descriptor));
        ClientWindow *wwin = &r->cw;
        wwin->next = scr.focused_window;
        if (scr.focused_window)
            scr.focused_window->prev = wwin;
        scr.focused_window = wwin;
        records.push_back(std::move(r));
        return wwin;
    }

    Colormap installed()
    {
        int n = 0;
        Colormap *list = XListInstalledColormaps(dpy, scr.root_win, &n);
        Colormap c = n > 0 ? list[0] : None;
        if (list)
            XFree(list);
        return c;
    }

    ManagedScreen scr{};
    std::vector<std::unique_ptr<Record>> records;
};

TEST_F(ActionsUnit, FocusCycleOrderIsTheClientWindowIdOrder)
{
    // Ids 30, 10, 20 (as the records name them) with 20 focused: next
    // gives 30 then 10; previous from 20 gives 10, from 10 wraps to 30.
    ClientWindow *w30 = window(), *w10 = window(), *w20 = window();
    Window real[3] = {w30->client_win, w10->client_win, w20->client_win};
    w30->client_win = 30;
    w10->client_win = 10;
    w20->client_win = 20;
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, true), w30);
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w30, true), w10);
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, false), w10);
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w10, false), w30);
    // Nothing focused: next is the smallest id, previous the largest.
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, nullptr, true), w10);
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, nullptr, false), w30);

    // Windows that cannot take the focus, or stay out of the window list,
    // are no candidates; an internal window in the list always is.
    w30->window_flags |= WATTR_NO_FOCUSABLE;
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, true), w10);
    w10->window_flags |= WATTR_SKIP_WINDOW_LIST;
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, true), nullptr);
    w10->flags3 |= WFLAG3_INTERNAL_WINDOW;
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, true), w10);
    w10->frame->workspace = 1; // another workspace
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, true), nullptr);
    w10->flags = WFLAG_SHADED; // shaded counts, miniaturized does not
    w10->frame->workspace = 0;
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, false), w10);
    w10->flags |= WFLAG_MINIATURIZED;
    EXPECT_EQ(wWindowFocusCycleTarget(&scr, w20, false), nullptr);

    w30->client_win = real[0];
    w10->client_win = real[1];
    w20->client_win = real[2];
}

TEST(ActionsSpeeds, TheSpeedTable)
{
    const struct {
        int code, steps;
        long shade, unshade;
    } cases[] = {{SPEED_ULTRAFAST, 5, 0, 0},
                 {SPEED_FAST, 10, 0, 0},
                 {SPEED_MEDIUM, 15, 0, 0},
                 {SPEED_SLOW, 30, 0, 0},
                 {SPEED_ULTRASLOW, 20, 10000, 6666},
                 {-3, 5, 0, 0},
                 {99, 20, 10000, 6666}};
    for (const auto &c : cases) {
        const WShadeSpeed *s = wShadeSpeedFor(c.code);
        EXPECT_EQ(s->steps, c.steps) << c.code;
        EXPECT_EQ(s->shade_delay, c.shade) << c.code;
        EXPECT_EQ(s->unshade_delay, c.unshade) << c.code;
    }
}

TEST_F(ActionsUnit, ColormapsOfTheListAndTheWindowAndBlocking)
{
    Visual *visual = DefaultVisual(dpy, DefaultScreen(dpy));
    Colormap own = XCreateColormap(dpy, scr.root_win, visual, AllocNone);
    Colormap sub = XCreateColormap(dpy, scr.root_win, visual, AllocNone);
    ClientWindow *wwin = window(own);
    ClientWindow *other = window(sub);

    wColormapInstallForWindow(&scr, wwin);
    XSync(dpy, False);
    EXPECT_EQ(installed(), own);
    EXPECT_EQ(wColormapCurrentWindow(), wwin);

    // A window listed in WM_COLORMAP_WINDOWS before the client: the first
    // listed ends up installed.
    Window list[2] = {other->client_win, wwin->client_win};
    wwin->cmap_windows = list;
    wwin->cmap_window_no = 2;
    wColormapInstallForWindow(&scr, wwin);
    XSync(dpy, False);
    EXPECT_EQ(installed(), sub);
    // Without the client in its list, its own colormap comes last.
    wwin->cmap_window_no = 1;
    wColormapInstallForWindow(&scr, wwin);
    XSync(dpy, False);
    EXPECT_EQ(installed(), own);

    // Blocking installs the root's; requests meanwhile wait for the last
    // unblock.
    wColormapBlock();
    wColormapBlock();
    XSync(dpy, False);
    EXPECT_EQ(installed(), scr.root_colormap);
    wwin->cmap_window_no = 0;
    wColormapInstallForWindow(&scr, other);
    XSync(dpy, False);
    EXPECT_EQ(installed(), scr.root_colormap);
    wColormapUnblock();
    XSync(dpy, False);
    EXPECT_EQ(installed(), scr.root_colormap);
    wColormapUnblock();
    XSync(dpy, False);
    EXPECT_EQ(installed(), sub);
    wColormapUnblock(); // unbalanced: ignored
    wColormapInstallForWindow(&scr, nullptr);
    XSync(dpy, False);
    EXPECT_EQ(installed(), scr.root_colormap);
    EXPECT_EQ(wColormapCurrentWindow(), nullptr);

    // A window that goes away while current is never touched again.
    wColormapInstallForWindow(&scr, other);
    XDeleteContext(dpy, other->client_win, window_context);
    EXPECT_EQ(wColormapCurrentWindow(), nullptr);
    wColormapReinstall();
    XSaveContext(dpy, other->client_win, window_context,
                 reinterpret_cast<XPointer>(&other->client_descriptor));
    wwin->cmap_windows = nullptr;
    XFreeColormap(dpy, own);
    XFreeColormap(dpy, sub);
}

// Listed windows found gone leave the record when the colormaps are
// installed; the living ones stay in their order.
TEST_F(ActionsUnit, ColormapWindowsFoundGoneLeaveTheList)
{
    Visual *visual = DefaultVisual(dpy, DefaultScreen(dpy));
    Colormap sub = XCreateColormap(dpy, scr.root_win, visual, AllocNone);
    ClientWindow *wwin = window();
    XSetWindowAttributes a;
    a.colormap = sub;
    Window inner = XCreateWindow(dpy, wwin->client_win, 0, 0, 5, 5, 0, CopyFromParent, InputOutput,
                                 visual, CWColormap, &a);
    Window gone[2];
    for (Window &g : gone) {
        g = XCreateSimpleWindow(dpy, scr.root_win, 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(dpy, g);
    }
    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Window *list = static_cast<Window *>(malloc(4 * sizeof(Window)));
    list[0] = gone[0], list[1] = inner, list[2] = gone[1], list[3] = wwin->client_win;
    wwin->cmap_windows = list;
    wwin->cmap_window_no = 4;
    wColormapInstallForWindow(&scr, wwin);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    ASSERT_EQ(wwin->cmap_window_no, 2);
    EXPECT_EQ(wwin->cmap_windows[0], inner);
    EXPECT_EQ(wwin->cmap_windows[1], wwin->client_win);
    EXPECT_EQ(installed(), sub);
    wColormapInstallForWindow(&scr, nullptr);
    free(wwin->cmap_windows);
    wwin->cmap_windows = nullptr;
    wwin->cmap_window_no = 0;
    XFreeColormap(dpy, sub);
}

TEST_F(ActionsUnit, ColormapNotifyPutsTheCurrentWindowsColormapBack)
{
    Visual *visual = DefaultVisual(dpy, DefaultScreen(dpy));
    Colormap own = XCreateColormap(dpy, scr.root_win, visual, AllocNone);
    Colormap fresh = XCreateColormap(dpy, scr.root_win, visual, AllocNone);
    ClientWindow *wwin = window(own);
    XSelectInput(dpy, wwin->client_win, ColormapChangeMask);
    wColormapInstallForWindow(&scr, wwin);
    XSync(dpy, False);
    ASSERT_EQ(installed(), own);

    auto nextNotify = [&](XEvent &ev) {
        return testkit::waitFor(
            [&] { return XCheckTypedWindowEvent(dpy, wwin->client_win, ColormapNotify, &ev); });
    };
    XEvent ev;
    while (XCheckTypedWindowEvent(dpy, wwin->client_win, ColormapNotify, &ev))
        ;
    // Someone else installs another colormap: the window's comes back.
    XInstallColormap(dpy, scr.root_colormap);
    ASSERT_TRUE(nextNotify(ev));
    EXPECT_EQ(ev.xcolormap.state, ColormapUninstalled);
    wColormapHandleNotify(wwin, &ev.xcolormap);
    XSync(dpy, False);
    EXPECT_EQ(installed(), own);

    // The client gives its window a new colormap: that one is installed.
    while (XCheckTypedWindowEvent(dpy, wwin->client_win, ColormapNotify, &ev))
        ;
    XSetWindowColormap(dpy, wwin->client_win, fresh);
    ASSERT_TRUE(nextNotify(ev));
    EXPECT_TRUE(ev.xcolormap.c_new);
    wColormapHandleNotify(wwin, &ev.xcolormap);
    XSync(dpy, False);
    EXPECT_EQ(installed(), fresh);

    XSelectInput(dpy, wwin->client_win, NoEventMask);
    wColormapInstallForWindow(&scr, nullptr);
    XFreeColormap(dpy, own);
    XFreeColormap(dpy, fresh);
}

TEST_F(ActionsUnit, RefreshExposesEveryWindow)
{
    Window w = XCreateSimpleWindow(dpy, scr.root_win, 10, 10, 50, 50, 0, 0, 0);
    XSelectInput(dpy, w, ExposureMask);
    XMapWindow(dpy, w);
    XEvent ev;
    ASSERT_TRUE(testkit::waitFor([&] { return XCheckTypedWindowEvent(dpy, w, Expose, &ev); }));
    while (XCheckTypedWindowEvent(dpy, w, Expose, &ev))
        ;
    wRefreshDesktop(&scr);
    EXPECT_TRUE(testkit::waitFor([&] { return XCheckTypedWindowEvent(dpy, w, Expose, &ev); }));
    XDestroyWindow(dpy, w);
}

TEST_F(ActionsUnit, ZoomAnimationLeavesTheScreenAsItWas)
{
    Window w = XCreateSimpleWindow(dpy, scr.root_win, 0, 0, 300, 300, 0, 0, 0x336699);
    XMapWindow(dpy, w);
    XGCValues gcv;
    gcv.function = GXxor;
    gcv.foreground = WhitePixel(dpy, DefaultScreen(dpy));
    gcv.subwindow_mode = IncludeInferiors;
    scr.frame_gc = XCreateGC(dpy, scr.root_win, GCFunction | GCForeground | GCSubwindowMode, &gcv);
    XSync(dpy, False);
    XImage *before = XGetImage(dpy, w, 0, 0, 300, 300, AllPlanes, ZPixmap);
    wZoomAnimation(&scr, 20, 20, 200, 150, 250, 250, 40, 40);
    XSync(dpy, False);
    XImage *after = XGetImage(dpy, w, 0, 0, 300, 300, AllPlanes, ZPixmap);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    int differ = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 300; x++)
            differ += XGetPixel(before, x, y) != XGetPixel(after, x, y);
    EXPECT_EQ(differ, 0);
    XDestroyImage(before);
    XDestroyImage(after);
    XFreeGC(dpy, scr.frame_gc);
    XDestroyWindow(dpy, w);
}

// ---- with the window manager ----

using testkit::ClientSpec;
using testkit::TestClient;

class ActionsWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        testkit::ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        // Start with the pointer where no window will be.
        move(1010, 750);
    }

    void move(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    void click(int button = 1)
    {
        XTestFakeButtonEvent(dpy, (unsigned)button, True, 0);
        XTestFakeButtonEvent(dpy, (unsigned)button, False, 0);
        XSync(dpy, False);
    }
    void tap(KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
    }

    // A client at a user-given position, so that placement leaves it there.
    static ClientSpec at(int x, int y, unsigned width = 200, unsigned height = 100,
                         const std::string &instance = "test")
    {
        ClientSpec spec;
        spec.x = x;
        spec.y = y;
        spec.width = width;
        spec.height = height;
        spec.instance = instance;
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = (int)width;
        hints.height = (int)height;
        spec.normalHints = hints;
        return spec;
    }

    std::unique_ptr<TestClient> managed(const ClientSpec &spec)
    {
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c)) << "not managed";
        return c;
    }

    Window focus()
    {
        Window w = None;
        int revert;
        XGetInputFocus(dpy, &w, &revert);
        return w;
    }
    bool waitFocus(Window w, int timeoutMs = 3000)
    {
        return testkit::waitFor([&] { return focus() == w; }, timeoutMs);
    }

    // Points at the middle of a client's window and clicks there.
    void clickInto(const TestClient &c)
    {
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, c.window(), x, y));
        XWindowAttributes a = c.attributes();
        move(x + a.width / 2, y + a.height / 2);
        click();
    }
    void pointInto(const TestClient &c)
    {
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, c.window(), x, y));
        XWindowAttributes a = c.attributes();
        move(x + a.width / 2, y + a.height / 2);
    }

    // The client takes the focus by the pointer in sloppy focus mode; the
    // pointer then goes back to the bare root, which keeps the focus.
    void focusByPointer(const TestClient &c)
    {
        pointInto(c);
        ASSERT_TRUE(waitFocus(c.window())) << "focus 0x" << std::hex << focus();
        move(1010, 750);
    }

    // The client takes the focus by a click in click-to-focus mode. The
    // focus moves before the window manager is done with the click: it
    // then takes the click grab back on the window that had the focus, and
    // a click that comes sooner would go to that client alone.
    void focusByClick(const TestClient &c)
    {
        clickInto(c);
        ASSERT_TRUE(waitFocus(c.window())) << "focus 0x" << std::hex << focus();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }

    // The position of a frame in the root's stacking order (higher is
    // nearer the top), or -1.
    int stackIndex(Window frame)
    {
        std::vector<Window> children = testkit::rootChildren(dpy);
        auto it = std::find(children.begin(), children.end(), frame);
        return it == children.end() ? -1 : (int)(it - children.begin());
    }
    bool above(const TestClient &a, const TestClient &b)
    {
        return stackIndex(a.frame()) > stackIndex(b.frame());
    }
    bool waitAbove(const TestClient &a, const TestClient &b)
    {
        return testkit::waitFor([&] { return above(a, b); }, 3000);
    }
    // The frames in this order, top first (the window manager may pass
    // through other orders on the way: a client's restack, then its own).
    bool waitOrder(const std::vector<const TestClient *> &top)
    {
        return testkit::waitFor(
            [&] {
                for (size_t i = 0; i + 1 < top.size(); i++)
                    if (!above(*top[i], *top[i + 1]))
                        return false;
                return true;
            },
            3000);
    }

    // A WM_PROTOCOLS message of the given protocol received by the client.
    bool waitProtocol(const TestClient &c, const char *protocol, Time *time = nullptr,
                      int timeoutMs = 3000)
    {
        Atom wanted = testkit::atom(dpy, protocol);
        Atom protocols = testkit::atom(dpy, "WM_PROTOCOLS");
        return testkit::waitFor(
            [&] {
                XEvent ev;
                while (XCheckTypedWindowEvent(dpy, c.window(), ClientMessage, &ev)) {
                    if (ev.xclient.message_type == protocols && ev.xclient.format == 32 &&
                        (Atom)ev.xclient.data.l[0] == wanted) {
                        if (time)
                            *time = (Time)ev.xclient.data.l[1];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
};

// ---- focus modes ----

TEST_F(ActionsWm, ClickToFocusFollowsClicksNotThePointer)
{
    ASSERT_TRUE(startWith("{FocusMode = manual;}"));
    auto a = managed(at(50, 50));
    auto b = managed(at(500, 300));
    focusByClick(*b);
    // Crossing into another window does not move the focus.
    pointInto(*a);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_NE(focus(), a->window());
    EXPECT_EQ(focus(), b->window());
    focusByClick(*a);
    focusByClick(*b);
}

// A client whose WM_COLORMAP_WINDOWS lists window 0, a window that is
// gone and ids no window can have, over and over: the focus changes that
// install its colormaps stay quiet, and the manager goes on managing.
TEST_F(ActionsWm, HostileColormapWindowsKeepTheLogShortAndTheManagerWorking)
{
    ASSERT_TRUE(startWith("{FocusMode = manual; ColormapMode = manual;}"));
    Window dead = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(dpy, dead);
    XSync(dpy, False);
    std::vector<long> ids;
    for (int i = 0; i < 1024; i++) // 4 kB of 32-bit items
        ids.push_back(i % 3 == 0   ? 0
                      : i % 3 == 1 ? (long)dead
                                   : (long)(0xe0000000ul | (unsigned)i));
    testkit::RawProperty list{"WM_COLORMAP_WINDOWS", "WINDOW", 32, {}};
    list.bytes.assign(reinterpret_cast<const unsigned char *>(ids.data()),
                      reinterpret_cast<const unsigned char *>(ids.data() + ids.size()));
    ClientSpec hostile = at(50, 50);
    hostile.raw.push_back(list);
    auto a = managed(hostile);
    auto b = managed(at(500, 300));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // What the start wrote (such as missing font sets) is not counted.
    size_t before = wm.err().size();
    for (int i = 0; i < 10; i++) {
        focusByClick(*a);
        focusByClick(*b);
    }
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    std::string written = wm.err().substr(std::min(before, wm.err().size()));
    EXPECT_LE(testkit::splitLines(written).size(), 4u) << written.substr(0, 2000);
    auto c = managed(at(300, 500));
    EXPECT_TRUE(testkit::isManaged(dpy, c->window()));
}

struct PointerModeCase {
    const char *mode;
    bool rootKeepsFocus;
};

class PointerFocusWm : public ActionsWm, public ::testing::WithParamInterface<PointerModeCase> {};

TEST_P(PointerFocusWm, EnteringAFrameFocusesItAndTheRootDependsOnTheMode)
{
    const PointerModeCase &c = GetParam();
    ASSERT_TRUE(startWith(std::string("{FocusMode = ") + c.mode + ";}"));
    auto a = managed(at(50, 50));
    auto b = managed(at(500, 300));
    pointInto(*a);
    EXPECT_TRUE(waitFocus(a->window()));
    pointInto(*b);
    EXPECT_TRUE(waitFocus(b->window()));
    move(950, 20); // the bare root
    if (c.rootKeepsFocus) {
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_NE(focus(), (Window)None);
        EXPECT_EQ(focus(), b->window());
    } else {
        EXPECT_TRUE(testkit::waitFor([&] {
            Window f = focus();
            return f != b->window() && f != a->window();
        }));
    }
    pointInto(*a);
    EXPECT_TRUE(waitFocus(a->window()));
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerFocusWm,
                         ::testing::Values(PointerModeCase{"auto", false},
                                           PointerModeCase{"semiauto", true}),
                         [](const auto &info) { return std::string(info.param.mode); });

TEST_F(ActionsWm, TheOwnerOfTheFocusedTransientIsMarked)
{
    ASSERT_TRUE(
        startWith("{FocusMode = semiauto; FTitleBack = (solid, \"#ff0000\"); "
                  "UTitleBack = (solid, \"#0000ff\"); PTitleBack = (solid, \"#00ff00\");}"));
    auto owner = managed(at(50, 50, 300, 200));
    ClientSpec spec = at(450, 80, 200, 100, "dialog");
    spec.transientFor = owner->window();
    auto dialog = managed(spec);
    auto other = managed(at(450, 400, 200, 100));
    // The colour of a title bar, left of its text and right of its button.
    auto title = [&](const TestClient &c) {
        XSync(dpy, False);
        return testkit::readPixelRGB(dpy, c.frame(), 25,
                                     testkit::titleHeightOf(dpy, c.window()) / 2);
    };
    auto waitTitle = [&](const TestClient &c, unsigned long rgb) {
        return testkit::waitFor([&] { return title(c) == rgb; }, 3000);
    };
    const unsigned long focused = 0xff0000, unfocused = 0x0000ff, owning = 0x00ff00;

    focusByPointer(*dialog);
    EXPECT_TRUE(waitTitle(*dialog, focused));
    EXPECT_TRUE(waitTitle(*owner, owning)) << std::hex << title(*owner);
    EXPECT_TRUE(waitTitle(*other, unfocused));

    // The owner itself takes the focus: no longer marked as owner.
    focusByPointer(*owner);
    EXPECT_TRUE(waitTitle(*owner, focused));
    EXPECT_TRUE(waitTitle(*dialog, unfocused));

    focusByPointer(*dialog);
    EXPECT_TRUE(waitTitle(*owner, owning));
    // Another window: neither is marked.
    focusByPointer(*other);
    EXPECT_TRUE(waitTitle(*other, focused));
    EXPECT_TRUE(waitTitle(*dialog, unfocused));
    EXPECT_TRUE(waitTitle(*owner, unfocused)) << std::hex << title(*owner);
}

TEST_F(ActionsWm, AutoRaiseRaisesTheEnteredFrameAfterTheDelay)
{
    ASSERT_TRUE(startWith("{FocusMode = auto; RaiseDelay = 100;}"));
    auto a = managed(at(50, 50, 300, 200));
    auto b = managed(at(200, 120, 300, 200)); // overlaps a, above it
    ASSERT_TRUE(above(*b, *a));
    move(60, 60); // a part of a that b does not cover
    EXPECT_TRUE(waitFocus(a->window()));
    EXPECT_TRUE(waitAbove(*a, *b));
}

// ---- input models ----

struct InputModelCase {
    const char *name;
    bool input;
    bool takeFocus;
    bool clientGetsFocus;
};

class InputModelWm : public ActionsWm, public ::testing::WithParamInterface<InputModelCase> {};

TEST_P(InputModelWm, FocusGoesByTheInputHintAndTakeFocusIsSent)
{
    const InputModelCase &m = GetParam();
    ASSERT_TRUE(startWith("{FocusMode = semiauto;}"));
    auto other = managed(at(600, 400));
    focusByPointer(*other);

    ClientSpec spec = at(50, 50);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = m.input ? True : False;
    spec.wmHints = hints;
    if (m.takeFocus)
        spec.protocols = {"WM_TAKE_FOCUS", "WM_DELETE_WINDOW"};
    auto c = managed(spec);
    pointInto(*c);

    Time time = 0;
    if (m.takeFocus) {
        EXPECT_TRUE(waitProtocol(*c, "WM_TAKE_FOCUS", &time));
        EXPECT_NE(time, (Time)CurrentTime) << "WM_TAKE_FOCUS must carry the event's time";
    } else {
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_FALSE(waitProtocol(*c, "WM_TAKE_FOCUS", nullptr, 0));
    }
    if (m.clientGetsFocus) {
        EXPECT_TRUE(waitFocus(c->window()));
    } else {
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        // Globally active clients set the focus themselves; no-input
        // clients never get it. Either way the old window lost it.
        EXPECT_NE(focus(), c->window());
    }
}

INSTANTIATE_TEST_SUITE_P(Models, InputModelWm,
                         ::testing::Values(InputModelCase{"Passive", true, false, true},
                                           InputModelCase{"NoInput", false, false, false},
                                           InputModelCase{"LocallyActive", true, true, true},
                                           InputModelCase{"GloballyActive", false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- focus cycling ----

TEST_F(ActionsWm, FocusCyclingGoesByClientWindowIds)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; FocusNextKey = F6; FocusPrevKey = F7;}"));
    // Created in id order, mapped in another order: the ids decide.
    auto low = std::make_unique<TestClient>(dpy, at(50, 50));
    auto mid = std::make_unique<TestClient>(dpy, at(300, 50));
    auto high = std::make_unique<TestClient>(dpy, at(550, 50));
    ASSERT_LT(low->window(), mid->window());
    ASSERT_LT(mid->window(), high->window());
    for (TestClient *c : {high.get(), low.get(), mid.get()}) {
        c->map();
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitManaged(*c));
    }
    move(1010, 750);
    focusByPointer(*mid);

    tap(XK_F6);
    EXPECT_TRUE(waitFocus(high->window()));
    tap(XK_F6); // past the largest id: the smallest
    EXPECT_TRUE(waitFocus(low->window()));
    tap(XK_F7); // before the smallest: the largest
    EXPECT_TRUE(waitFocus(high->window()));
    tap(XK_F7);
    EXPECT_TRUE(waitFocus(mid->window()));
}

TEST_F(ActionsWm, FocusCyclingSkipsUnfocusableWindowsAndRaisesWithCirculateRaise)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; FocusNextKey = F6; CirculateRaise = YES;}",
                          "{skip = {Unfocusable = YES;};}"));
    auto a = managed(at(50, 50, 300, 200));
    auto skipped = managed(at(100, 100, 300, 200, "skip"));
    auto c = managed(at(150, 150, 300, 200));
    move(1010, 750);
    focusByPointer(*c);
    tap(XK_F6); // past the largest: the smallest that can take the focus
    EXPECT_TRUE(waitFocus(a->window()));
    EXPECT_TRUE(waitAbove(*a, *c));
    EXPECT_TRUE(waitAbove(*a, *skipped));
}

// ---- shading ----

struct ShadeCase {
    const char *name;
    const char *options;
};

class ShadeWm : public ActionsWm, public ::testing::WithParamInterface<ShadeCase> {};

TEST_P(ShadeWm, ShadeLeavesTheTitleBarAndUnshadeRestores)
{
    ASSERT_TRUE(startWith(std::string("{FocusMode = semiauto; ShadeKey = F8; ") +
                          GetParam().options + "}"));
    auto c = managed(at(100, 100, 240, 160));
    testkit::Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), before));
    int title = testkit::titleHeightOf(dpy, c->window());
    ASSERT_GT(title, 0);
    focusByPointer(*c);

    tap(XK_F8);
    EXPECT_TRUE(c->waitForState(IconicState));
    EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, c->window()); }));
    testkit::Geometry shaded;
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), shaded) &&
               (int)shaded.height == title - 1;
    })) << "frame height "
        << shaded.height << ", title " << title;
    EXPECT_EQ(shaded.x, before.x);
    EXPECT_EQ(shaded.y, before.y);
    EXPECT_EQ(shaded.width, before.width);
    // Still managed: in its frame, not withdrawn.
    EXPECT_EQ(c->frame(), testkit::topLevelOf(dpy, c->window()));
    EXPECT_NE(c->parent(), root);
    EXPECT_TRUE(testkit::isMapped(dpy, c->frame()));

    tap(XK_F8);
    EXPECT_TRUE(c->waitForState(NormalState));
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, c->window()); }));
    testkit::Geometry after;
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), after) && after.height == before.height;
    }));
    testkit::Geometry client;
    ASSERT_TRUE(testkit::geometryOf(dpy, c->window(), client));
    EXPECT_EQ(client.y, title);
    EXPECT_EQ(client.width, 240u);
    EXPECT_EQ(client.height, 160u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ShadeWm,
                         ::testing::Values(ShadeCase{"NoAnimation", "DisableAnimations = YES;"},
                                           ShadeCase{"UltraSlow", "ShadeSpeed = ultraslow;"},
                                           ShadeCase{"Medium", "ShadeSpeed = medium;"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- maximizing ----

TEST_F(ActionsWm, MaximizeFillsTheScreenAndRestoreGivesTheOldGeometryBack)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MaximizeKey = F9; VMaximizeKey = F10;}"));
    auto c = managed(at(100, 120, 240, 160));
    testkit::Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), before));
    int title = testkit::titleHeightOf(dpy, c->window());
    focusByPointer(*c);

    tap(XK_F9);
    testkit::Geometry g;
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), g) && g.x == 0 && g.y == 0 &&
               g.width == 1022 && g.height == 766;
    })) << g.x
        << "," << g.y << " " << g.width << "x" << g.height;
    testkit::Geometry client;
    ASSERT_TRUE(testkit::geometryOf(dpy, c->window(), client));
    EXPECT_EQ(client.width, 1022u);
    EXPECT_EQ((int)client.height, 766 - title - 8);

    tap(XK_F9); // maximized: restored
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), g) && g.x == before.x &&
               g.y == before.y && g.width == before.width && g.height == before.height;
    })) << g.x
        << "," << g.y << " " << g.width << "x" << g.height;

    tap(XK_F10); // vertically only: x and width stay
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), g) && g.x == before.x && g.y == 0 &&
               g.width == before.width && g.height == 766;
    })) << g.x
        << "," << g.y << " " << g.width << "x" << g.height;
    tap(XK_F10);
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), g) && g.y == before.y &&
               g.height == before.height;
    }));
}

TEST_F(ActionsWm, MaximizeKeepsToTheSizeHints)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MaximizeKey = F9;}"));
    ClientSpec spec = at(100, 120, 240, 160);
    spec.normalHints->flags |= PMaxSize | PResizeInc | PBaseSize;
    spec.normalHints->max_width = 500;
    spec.normalHints->max_height = 400;
    spec.normalHints->width_inc = 7;
    spec.normalHints->height_inc = 9;
    spec.normalHints->base_width = 2;
    spec.normalHints->base_height = 4;
    auto c = managed(spec);
    focusByPointer(*c);
    tap(XK_F9);
    testkit::Geometry g, client;
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::frameGeometryOf(dpy, c->window(), g) && g.x == 0 && g.y == 0; }));
    ASSERT_TRUE(testkit::geometryOf(dpy, c->window(), client));
    EXPECT_LE(client.width, 500u);
    EXPECT_LE(client.height, 400u);
    EXPECT_EQ((client.width - 2) % 7, 0u);
    EXPECT_EQ((client.height - 4) % 9, 0u);
    EXPECT_GT(client.width, 490u);
    EXPECT_GT(client.height, 390u);
}

TEST_F(ActionsWm, ShadedWindowIsUnshadedBeforeMaximizing)
{
    ASSERT_TRUE(startWith(
        "{FocusMode = semiauto; MaximizeKey = F9; ShadeKey = F8; DisableAnimations = YES;}"));
    auto c = managed(at(100, 120, 240, 160));
    focusByPointer(*c);
    tap(XK_F8);
    ASSERT_TRUE(c->waitForState(IconicState));
    tap(XK_F9);
    EXPECT_TRUE(c->waitForState(NormalState));
    testkit::Geometry g;
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), g) && g.height == 766 && g.width == 1022;
    }));
    EXPECT_TRUE(testkit::isMapped(dpy, c->window()));
}

// ---- miniaturizing, and hiding without applications ----

TEST_F(ActionsWm, MiniaturizeKeyIconifiesAndHideKeepsTheWindowShownWithoutApplications)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MiniaturizeKey = F12; HideKey = F4;}"));
    auto c = managed(at(100, 100));
    focusByPointer(*c);
    tap(XK_F4);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Nothing could bring a hidden window back: it stays as it was.
    EXPECT_NE(c->wmState(), IconicState);
    EXPECT_TRUE(testkit::isManaged(dpy, c->window()));
    EXPECT_TRUE(testkit::isMapped(dpy, c->window()));
    // Miniaturized, it goes into its miniwindow.
    tap(XK_F12);
    EXPECT_TRUE(c->waitForState(IconicState));
    EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, c->window()); }));
    EXPECT_NE(testkit::parentOf(dpy, c->window()), root); // still framed

    // A client that miniaturizes itself is asked to.
    ClientSpec spec = at(400, 300);
    spec.protocols = {"_CORVANE_WM_MINIATURIZE_WINDOW"};
    auto self = managed(spec);
    focusByPointer(*self);
    tap(XK_F12);
    EXPECT_TRUE(waitProtocol(*self, "_CORVANE_WM_MINIATURIZE_WINDOW"));
}

// ---- closing ----

TEST_F(ActionsWm, CloseSendsDeleteWindowOnlyToClientsThatTakeIt)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; CloseKey = F11;}"));
    ClientSpec spec = at(50, 50);
    spec.protocols = {"WM_DELETE_WINDOW"};
    auto polite = managed(spec);
    focusByPointer(*polite);
    tap(XK_F11);
    Time time = 0;
    EXPECT_TRUE(waitProtocol(*polite, "WM_DELETE_WINDOW", &time));
    EXPECT_NE(time, (Time)CurrentTime);

    // Without the protocol the key does nothing: no message, no kill.
    Display *own = server.open();
    ASSERT_NE(own, nullptr);
    {
        TestClient plain(own, at(400, 300));
        plain.map();
        XSync(own, False);
        ASSERT_TRUE(testkit::waitManaged(dpy, plain.window()));
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, plain.window(), x, y));
        move(x + 20, y + 20);
        ASSERT_TRUE(waitFocus(plain.window()));
        tap(XK_F11);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        XWindowAttributes a;
        EXPECT_TRUE(XGetWindowAttributes(dpy, plain.window(), &a));
        EXPECT_TRUE(testkit::isManaged(dpy, plain.window()));
    }
    XCloseDisplay(own);
}

// A client in a child process, so that killing its connection ends only
// the child: it maps a plain window (no WM_DELETE_WINDOW) and reports the
// window id through a pipe.
static pid_t startPlainClient(const std::string &display, Window *window)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Display *d = XOpenDisplay(display.c_str());
        if (!d)
            _exit(2);
        XSetIOErrorHandler([](Display *) -> int { _exit(0); });
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 200, 200, 100, 0, 0, 0);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = 300;
        hints.y = 200;
        XSetWMNormalHints(d, w, &hints);
        XMapWindow(d, w);
        XSync(d, False);
        unsigned long id = w;
        if (write(fds[1], &id, sizeof id) != (ssize_t)sizeof id)
            _exit(3);
        close(fds[1]);
        for (;;) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
    }
    close(fds[1]);
    unsigned long id = 0;
    if (read(fds[0], &id, sizeof id) != (ssize_t)sizeof id)
        id = 0;
    close(fds[0]);
    *window = (Window)id;
    return pid;
}

TEST_F(ActionsWm, CloseButtonDoubleClickKillsAClientWithoutDeleteWindow)
{
    ASSERT_TRUE(startWith("{FocusMode = manual;}"));
    Window w = None;
    pid_t pid = startPlainClient(server.display(), &w);
    ASSERT_GT(pid, 0);
    ASSERT_NE(w, None);
    ASSERT_TRUE(testkit::waitManaged(dpy, w));
    testkit::Geometry frame;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, frame));
    int title = testkit::titleHeightOf(dpy, w);
    // The close button sits at the right end of the title bar.
    move(frame.x + (int)frame.width - 10, frame.y + 1 + title / 2);
    click();
    click();
    int status = -1;
    bool ended = testkit::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the client was not killed";
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::framedWindowCount(dpy) == 0; }));
}

// ---- stacking ----

TEST_F(ActionsWm, KeepOnTopWindowsStayAboveRaisedNormalWindows)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; RaiseKey = F2; LowerKey = F3;}",
                          "{floater = {KeepOnTop = YES;};}"));
    auto floater = managed(at(100, 100, 300, 200, "floater"));
    auto normal = managed(at(150, 150, 300, 200));
    EXPECT_TRUE(above(*floater, *normal)) << "a new normal window goes below the floating one";

    // Focus and raise the normal window: it stays below.
    int x, y;
    ASSERT_TRUE(testkit::rootPositionOf(dpy, normal->window(), x, y));
    move(x + 280, y + 180); // a part of normal outside the floater
    ASSERT_TRUE(waitFocus(normal->window()));
    tap(XK_F2);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_FALSE(above(*normal, *floater));

    // The floater lowered stays above the normal windows all the same.
    focusByPointer(*floater);
    tap(XK_F3);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_FALSE(above(*normal, *floater));
}

TEST_F(ActionsWm, RaiseAndLowerWithinALevel)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; RaiseKey = F2; LowerKey = F3;}"));
    auto a = managed(at(100, 100, 300, 200));
    auto b = managed(at(500, 300, 300, 200));
    auto c = managed(at(50, 450, 200, 100));
    ASSERT_TRUE(above(*b, *a));
    focusByPointer(*a);
    tap(XK_F2);
    EXPECT_TRUE(waitAbove(*a, *b));
    EXPECT_TRUE(waitAbove(*a, *c));
    tap(XK_F3);
    EXPECT_TRUE(waitAbove(*b, *a));
    EXPECT_TRUE(waitAbove(*c, *a));
}

TEST_F(ActionsWm, OnTopTransientsKeepsTransientsAboveTheirOwners)
{
    ASSERT_TRUE(
        startWith("{FocusMode = semiauto; RaiseKey = F2; LowerKey = F3; OnTopTransients = YES;}"));
    auto owner = managed(at(100, 100, 300, 200));
    ClientSpec spec = at(150, 150, 150, 80, "dialog");
    spec.transientFor = owner->window();
    auto dialog = managed(spec);
    auto other = managed(at(400, 250, 300, 200));
    EXPECT_TRUE(above(*dialog, *owner));
    EXPECT_TRUE(above(*other, *dialog));

    // Raising the owner brings its transient along, above it.
    int x, y;
    ASSERT_TRUE(testkit::rootPositionOf(dpy, owner->window(), x, y));
    move(x + 20, y + 20);
    ASSERT_TRUE(waitFocus(owner->window()));
    tap(XK_F2);
    EXPECT_TRUE(waitAbove(*owner, *other));
    EXPECT_TRUE(waitAbove(*dialog, *owner));

    // Lowering the transient stops just above its owner.
    focusByPointer(*dialog);
    tap(XK_F3);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_FALSE(above(*owner, *dialog));
}

TEST_F(ActionsWm, ClientRestackRequestsAreHonouredWithinTheirLevel)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto;}", "{panel = {KeepOnTop = YES;};}"));
    auto panel = managed(at(600, 400, 200, 100, "panel"));
    auto a = managed(at(100, 100, 300, 200));
    auto b = managed(at(150, 150, 300, 200));
    ASSERT_TRUE(above(*b, *a));

    // XRaiseWindow of the client: its frame goes to the top of its level,
    // and not above the floating panel.
    XRaiseWindow(dpy, a->window());
    XSync(dpy, False);
    EXPECT_TRUE(waitOrder({panel.get(), a.get(), b.get()}));

    // A stack mode with a sibling: b directly above a again. The server
    // refuses a sibling that is not a real sibling, so clients send the
    // request to the root themselves.
    XEvent request{};
    request.xconfigurerequest.type = ConfigureRequest;
    request.xconfigurerequest.parent = root;
    request.xconfigurerequest.window = b->window();
    request.xconfigurerequest.above = a->window();
    request.xconfigurerequest.detail = Above;
    request.xconfigurerequest.value_mask = CWSibling | CWStackMode;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(dpy, False);
    EXPECT_TRUE(waitOrder({panel.get(), b.get(), a.get()}));

    // Lowering itself below everything keeps it in the stacking list.
    XLowerWindow(dpy, b->window());
    XSync(dpy, False);
    EXPECT_TRUE(waitOrder({panel.get(), a.get(), b.get()}));
}

} // namespace
