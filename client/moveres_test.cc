// Interactive move and resize: the arithmetic of the loops (geometry display
// places and texts, resize edges, the 20-pixel rule, the edge workspaces),
// and on the real window manager opaque moves by XTEST drags, clicks that
// move nothing, windows dragged off the screen, workspace switches at the
// right edge, the geometry display's modes, and resizes by the resize bar
// within the client's size hints.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "client/moveres.h"
#include "config/preferences.h"

namespace {

// ---- arithmetic ----

struct DisplayCase {
    int mode;
    int fx, fy, fw, fh;
    int want_x, want_y;
};

TEST(MoveResizeArithmetic, GeometryDisplayStandsWhereItsModeSays)
{
    // Screen 1000 x 800, display 100 x 20.
    const DisplayCase cases[] = {
        {WDIS_CENTER, 0, 0, 10, 10, 450, 390},
        {WDIS_CORNER, 500, 500, 10, 10, 1, 1},
        {WDIS_FLOATING, 300, 200, 200, 100, 350, 240},
        // floating near the edges: 1 pixel from left and top, 3 from right and bottom
        {WDIS_FLOATING, -300, -200, 200, 100, 1, 1},
        {WDIS_FLOATING, 990, 790, 200, 100, 897, 777},
    };
    for (const DisplayCase &c : cases) {
        int x, y;
        wGeometryDisplayPlace(c.mode, 1000, 800, 100, 20, c.fx, c.fy, c.fw, c.fh, &x, &y);
        EXPECT_EQ(x, c.want_x) << "mode " << c.mode;
        EXPECT_EQ(y, c.want_y) << "mode " << c.mode;
    }
}

TEST(MoveResizeArithmetic, DisplayTextsAndResizeCountsInIncrements)
{
    char text[64];
    wMoveDisplayText(text, sizeof text, 12, -7);
    EXPECT_STREQ(text, "+12  -7");
    wMoveDisplayText(text, sizeof text, 0, 0);
    EXPECT_STREQ(text, "+0  +0");
    wResizeDisplayText(text, sizeof text, 80, 24);
    EXPECT_STREQ(text, "80 x 24");

    XSizeHints hints = {};
    hints.base_width = 4;
    hints.base_height = 2;
    hints.width_inc = 10;
    hints.height_inc = 10;
    int wc, hc;
    wResizeDisplayCounts(&hints, 204, 102, &wc, &hc);
    EXPECT_EQ(wc, 20);
    EXPECT_EQ(hc, 10);
    // Increments of 0 from a broken client count as 1.
    hints.width_inc = 0;
    hints.height_inc = 0;
    wResizeDisplayCounts(&hints, 204, 102, &wc, &hc);
    EXPECT_EQ(wc, 200);
    EXPECT_EQ(hc, 100);
}

struct BarCase {
    const char *what;
    int press_x, width, dy;
    bool shift;
    int want;
};

TEST(MoveResizeArithmetic, ResizeBarPressChoosesTheEdges)
{
    const int c = 28;
    const BarCase cases[] = {
        {"left handle, vertical motion", 5, 300, 10, false, RESIZE_LEFT | RESIZE_BOTTOM},
        {"left handle, flat motion", 5, 300, 2, false, RESIZE_LEFT},
        {"right handle, vertical motion", 290, 300, -5, false, RESIZE_RIGHT | RESIZE_BOTTOM},
        {"right handle with Shift", 290, 300, 10, true, RESIZE_RIGHT},
        {"between the handles", 150, 300, 0, false, RESIZE_BOTTOM},
        {"between the handles with Shift", 150, 300, 10, true, RESIZE_BOTTOM},
        {"narrow frame, left half", 10, 50, 10, false, RESIZE_LEFT | RESIZE_BOTTOM},
        {"narrow frame, right, flat", 40, 50, 1, false, RESIZE_RIGHT},
    };
    for (const BarCase &b : cases)
        EXPECT_EQ(wResizeEdgesOnResizebar(b.press_x, b.width, c, b.dy, b.shift), b.want) << b.what;
}

TEST(MoveResizeArithmetic, ModifierPressOnTheClientChoosesTheQuarter)
{
    // 200 x 100 client.
    EXPECT_EQ(wResizeEdgesOnClient(10, 10, 200, 100, 5, 5), RESIZE_LEFT | RESIZE_TOP);
    EXPECT_EQ(wResizeEdgesOnClient(150, 80, 200, 100, 5, 5), RESIZE_RIGHT | RESIZE_BOTTOM);
    EXPECT_EQ(wResizeEdgesOnClient(150, 80, 200, 100, 1, 5), RESIZE_BOTTOM);
    EXPECT_EQ(wResizeEdgesOnClient(150, 10, 200, 100, 5, 1), RESIZE_RIGHT);
    EXPECT_EQ(wResizeEdgesOnClient(10, 80, 200, 100, 0, -3), RESIZE_BOTTOM);
}

TEST(MoveResizeArithmetic, MovedWindowsKeepTwentyPixelsOnTheScreen)
{
    int x = -500, y = 2000;
    wMoveKeepVisible(1000, 800, 202, 102, &x, &y);
    EXPECT_EQ(x, 20 - 202);
    EXPECT_EQ(y, 780);
    x = 5000;
    y = -5000;
    wMoveKeepVisible(1000, 800, 202, 102, &x, &y);
    EXPECT_EQ(x, 980);
    EXPECT_EQ(y, 20 - 102);
    x = 100;
    y = 100;
    wMoveKeepVisible(1000, 800, 202, 102, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
}

struct EdgeCase {
    int current, count, dir;
    bool cycle, advance;
    int want;
};

TEST(MoveResizeArithmetic, ScreenEdgesChooseTheWorkspace)
{
    const EdgeCase cases[] = {
        {2, 4, -1, false, false, 1},
        {0, 4, -1, false, false, -1},
        {0, 4, -1, true, false, 3},
        {1, 4, 1, false, false, 2},
        {3, 4, 1, false, false, -1},
        {3, 4, 1, true, false, 0},
        {3, 4, 1, true, true, 4},
        {3, 4, 1, false, true, 4},
        // the last of 100 goes to workspace 0 even without the cycle
        {99, 100, 1, false, false, 0},
        {99, 100, 1, false, true, 0},
        {0, 1, 1, true, false, -1}, // a single workspace has nowhere to go
    };
    for (const EdgeCase &c : cases)
        EXPECT_EQ(wMoveEdgeWorkspace(c.current, c.count, c.dir, c.cycle, c.advance), c.want)
            << c.current << "/" << c.count << " dir " << c.dir;
}

// ---- on the real window manager ----

class MoveResizeWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        sw = DisplayWidth(dpy, DefaultScreen(dpy));
        sh = DisplayHeight(dpy, DefaultScreen(dpy));
    }

    void motion(int x, int y, bool flush = true)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        if (flush)
            XSync(dpy, False);
    }
    void button(unsigned b, bool down, bool flush = true)
    {
        XTestFakeButtonEvent(dpy, b, down ? True : False, 0);
        if (flush)
            XSync(dpy, False);
        if (flush && !down)
            settle();
    }
    // Waits until the window manager is done with a drag: it has let the
    // pointer go, so that the next press is not taken by the grab of the
    // last loop.
    void settle()
    {
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_EQ(XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime),
                  GrabSuccess);
        XUngrabPointer(dpy, CurrentTime);
        XSync(dpy, False);
    }
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, 0);
        XSync(dpy, False);
    }

    std::unique_ptr<testkit::TestClient> managedClient(int width = 200, int height = 100,
                                                       const XSizeHints *hints = nullptr)
    {
        testkit::ClientSpec spec;
        spec.width = (unsigned)width;
        spec.height = (unsigned)height;
        if (hints)
            spec.normalHints = *hints;
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c));
        return c;
    }

    ::testing::AssertionResult frameAt(Window client, int x, int y)
    {
        testkit::Geometry g;
        if (testkit::waitFor(
                [&] { return testkit::frameGeometryOf(dpy, client, g) && g.x == x && g.y == y; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame at " << g.x << "," << g.y << " " << g.width
                                             << "x" << g.height << ", not " << x << "," << y;
    }

    // The synthetic ConfigureNotify events the client has received so far.
    std::vector<XConfigureEvent> syntheticConfigures(Window w)
    {
        std::vector<XConfigureEvent> out;
        XSync(dpy, False);
        XEvent ev;
        while (XCheckTypedWindowEvent(dpy, w, ConfigureNotify, &ev))
            if (ev.xconfigure.send_event)
                out.push_back(ev.xconfigure);
        return out;
    }

    // The geometry display: a window-manager window on the root, mapped,
    // with a border of 1, that holds no client.
    Window mappedGeometryDisplay(const std::vector<Window> &ignore)
    {
        for (Window w : testkit::rootChildren(dpy)) {
            if (std::find(ignore.begin(), ignore.end(), w) != ignore.end())
                continue;
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
                !a.override_redirect || a.border_width != 1 || a.c_class != InputOutput)
                continue;
            Window r, p, *children = nullptr;
            unsigned n = 0;
            XQueryTree(dpy, w, &r, &p, &children, &n);
            if (children)
                XFree(children);
            if (n == 0)
                return w;
        }
        return None;
    }

    int sw = 0, sh = 0;
};

TEST_F(MoveResizeWm, OpaqueDragMovesTheFrameAndTellsTheClientOnce)
{
    // The click and the drag must not make a double click.
    ASSERT_TRUE(startWith("{OpaqueMove = YES; MoveDisplay = Corner; DoubleClickTime = 1;}"));
    auto c = managedClient();
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), g));
    int th = testkit::titleHeightOf(dpy, c->window());
    ASSERT_GT(th, 0);
    syntheticConfigures(c->window());

    // A click that moves less than 3 pixels moves nothing.
    int px = g.x + 1 + 100, py = g.y + 1 + th / 2;
    motion(px, py);
    button(1, true);
    motion(px + 2, py - 2);
    button(1, false);

    // A real drag, with the other moving button so that the two presses
    // never make a double click however close they come.
    motion(px, py);
    button(2, true);
    motion(px + 10, py + 10);
    motion(px + 60, py + 40);
    ASSERT_TRUE(frameAt(c->window(), g.x + 60, g.y + 40)); // moves while the button is down
    button(2, false);
    XSync(dpy, False);

    // Exactly one synthetic ConfigureNotify, after the release, with the
    // client's recorded position (the frame's x, and its y below the title
    // bar): the click sent none (it would have come first).
    std::vector<XConfigureEvent> got;
    ASSERT_TRUE(testkit::waitFor([&] {
        auto more = syntheticConfigures(c->window());
        got.insert(got.end(), more.begin(), more.end());
        return !got.empty() && got.back().x == g.x + 60;
    })) << (got.empty() ? std::string("none")
                        : std::to_string(got.size()) + " last at " + std::to_string(got.back().x) +
                              "," + std::to_string(got.back().y) + " frame was " +
                              std::to_string(g.x) + "," + std::to_string(g.y));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, g.x + 60);
    EXPECT_EQ(got[0].y, g.y + 40 + th);
    EXPECT_EQ(got[0].width, 200);
    EXPECT_EQ(got[0].height, 100);
}

TEST_F(MoveResizeWm, WindowDraggedOffTheScreenKeepsTwentyPixels)
{
    ASSERT_TRUE(startWith("{OpaqueMove = YES;}"));
    auto c = managedClient();
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), g));
    int th = testkit::titleHeightOf(dpy, c->window());
    // Pushed down far below the bottom edge, the frame keeps 20 pixels on
    // the screen.
    int px = g.x + 1 + 100, py = g.y + 1 + th / 2;
    motion(px, py);
    button(1, true);
    motion(px - 5, py + 10);
    motion(px - 10, sh - 1);
    int want_x = g.x - 10;
    int want_y = sh - 20;
    EXPECT_TRUE(frameAt(c->window(), want_x, want_y));
    testkit::Geometry now;
    testkit::frameGeometryOf(dpy, c->window(), now);
    EXPECT_EQ(now.x, want_x);
    EXPECT_EQ(now.y, want_y);
    button(1, false);
}

TEST_F(MoveResizeWm, ShiftCyclesTheMoveDisplayForLaterMovesToo)
{
    // Two drags in quick succession must not make a double click.
    ASSERT_TRUE(startWith("{OpaqueMove = YES; MoveDisplay = Corner; DoubleClickTime = 1;}"));
    auto c = managedClient();
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), g));
    int th = testkit::titleHeightOf(dpy, c->window());
    Window frame = testkit::topLevelOf(dpy, c->window());
    int px = g.x + 1 + 100, py = g.y + 1 + th / 2;

    motion(px, py);
    button(1, true);
    motion(px + 10, py + 10);
    motion(px + 100, py + 100);
    ASSERT_TRUE(frameAt(c->window(), g.x + 100, g.y + 100));
    Window display = None;
    ASSERT_TRUE(
        testkit::waitFor([&] { return (display = mappedGeometryDisplay({frame})) != None; }));
    testkit::Geometry d;
    ASSERT_TRUE(testkit::geometryOf(dpy, display, d));
    EXPECT_EQ(d.x, 1); // Corner
    EXPECT_EQ(d.y, 1);

    // Shift: Corner becomes Floating, centred on the frame.
    key(XK_Shift_L, true);
    key(XK_Shift_L, false);
    testkit::Geometry f;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), f));
    int want_x = f.x + ((int)f.width + 2 - ((int)d.width + 2)) / 2;
    int want_y = f.y + ((int)f.height + 2 - ((int)d.height + 2)) / 2;
    EXPECT_TRUE(testkit::waitFor([&] {
        testkit::Geometry now;
        return testkit::geometryOf(dpy, display, now) && now.x == want_x && now.y == want_y;
    }));
    button(1, false);
    EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, display); }));

    // The next move starts in Floating mode.
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), g));
    px = g.x + 1 + 100;
    py = g.y + 1 + th / 2;
    motion(px, py);
    button(2, true); // not a double click with the first drag's press
    motion(px - 10, py - 10);
    motion(px - 50, py - 50);
    ASSERT_TRUE(frameAt(c->window(), g.x - 50, g.y - 50));
    want_x = g.x - 50 + ((int)g.width + 2 - ((int)d.width + 2)) / 2;
    want_y = g.y - 50 + ((int)g.height + 2 - ((int)d.height + 2)) / 2;
    EXPECT_TRUE(testkit::waitFor([&] {
        testkit::Geometry now;
        return testkit::isMapped(dpy, display) && testkit::geometryOf(dpy, display, now) &&
               now.x == want_x && now.y == want_y;
    }));
    button(2, false);
}

TEST_F(MoveResizeWm, PushingAgainstTheRightEdgeTakesTheWindowToANewWorkspace)
{
    ASSERT_TRUE(startWith("{OpaqueMove = YES; AdvanceToNewWorkspace = YES;}"));
    auto stay = managedClient(150, 80);
    auto moved = managedClient(200, 100);
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, moved->window(), g));
    int th = testkit::titleHeightOf(dpy, moved->window());
    int px = g.x + 1 + 100, py = g.y + 1 + th / 2;
    motion(px, py);
    button(1, true);
    motion(px + 10, py);
    // At the edge, three vertical strokes of more than 3 pixels. Each
    // position is waited for (the frame follows the pointer), since queued
    // motion is merged into its latest event.
    int ey = 300;
    auto at = [&](int x, int y) {
        motion(x, y);
        return frameAt(moved->window(), g.x + (x - px), g.y + (y - py));
    };
    ASSERT_TRUE(at(sw - 1, ey));
    ASSERT_TRUE(at(sw - 1, ey + 6));
    ASSERT_TRUE(at(sw - 1, ey));
    EXPECT_TRUE(testkit::isMapped(dpy, testkit::topLevelOf(dpy, stay->window()))); // not yet
    motion(sw - 1, ey + 6);
    // The other window's workspace is left: it is unmapped, the dragged
    // one stays with the pointer, which jumps back by width - 20.
    EXPECT_TRUE(testkit::waitFor(
        [&] { return !testkit::isMapped(dpy, testkit::topLevelOf(dpy, stay->window())); }));
    EXPECT_TRUE(testkit::isMapped(dpy, testkit::topLevelOf(dpy, moved->window())));
    EXPECT_TRUE(testkit::waitFor([&] {
        Window r, ch;
        int rx, ry, wx, wy;
        unsigned m;
        XQueryPointer(dpy, DefaultRootWindow(dpy), &r, &ch, &rx, &ry, &wx, &wy, &m);
        return rx == sw - 1 - (sw - 20);
    }));

    // The window manager has taken the pointer's new place (the frame
    // follows it), so motion from now on is not dropped with the old.
    ASSERT_TRUE(frameAt(moved->window(), g.x + (19 - px), g.y + (ey + 6 - py)));

    // Back against the left edge: the previous workspace shows again, the
    // window still with the pointer, which jumps right by width - 20.
    motion(40, ey);
    motion(0, ey);
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::isMapped(dpy, testkit::topLevelOf(dpy, stay->window())); }));
    EXPECT_TRUE(testkit::waitFor([&] {
        Window r, ch;
        int rx, ry, wx, wy;
        unsigned m;
        XQueryPointer(dpy, DefaultRootWindow(dpy), &r, &ch, &rx, &ry, &wx, &wy, &m);
        return rx == sw - 20;
    }));
    button(1, false);
    XSync(dpy, False);
    EXPECT_TRUE(testkit::isMapped(dpy, testkit::topLevelOf(dpy, moved->window())));
    EXPECT_TRUE(testkit::isMapped(dpy, testkit::topLevelOf(dpy, stay->window())));
}

// The rubber band grabs the server too: the drag on the root goes in one go.
TEST_F(MoveResizeWm, RubberBandSelectsTheFramesInsideAndTheSelectionMovesTogether)
{
    ASSERT_TRUE(startWith("{OpaqueMove = YES; DoubleClickTime = 1;}"));
    std::vector<std::unique_ptr<testkit::TestClient>> clients;
    const int places[4][2] = {{100, 100}, {300, 100}, {500, 100}, {100, 400}};
    for (const auto &p : places) {
        testkit::ClientSpec spec;
        spec.x = p[0];
        spec.y = p[1];
        spec.width = 150;
        spec.height = 80;
        XSizeHints hints = {};
        hints.flags = USPosition;
        hints.x = p[0];
        hints.y = p[1];
        spec.normalHints = hints;
        clients.push_back(mapClient(spec));
        ASSERT_TRUE(testkit::waitManaged(*clients.back()));
    }
    std::vector<testkit::Geometry> before(4);
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, clients[i]->window(), before[i]));
    auto white = [&](int i) {
        testkit::Geometry g;
        return testkit::frameGeometryOf(dpy, clients[i]->window(), g) &&
               testkit::readPixelRGB(dpy, DefaultRootWindow(dpy), g.x, g.y) == 0xffffff;
    };
    EXPECT_FALSE(white(0));

    // From the root left of and above the first three (past the clip icon
    // in the corner) to beyond the third.
    motion(75, 75);
    button(1, true, false);
    motion(85, 85, false);
    motion(before[2].x + (int)before[2].width + 10, before[2].y + (int)before[2].height + 10,
           false);
    button(1, false, false);
    XSync(dpy, False);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(testkit::waitFor([&] { return white(i); })) << "window " << i;
    EXPECT_FALSE(white(3));
    settle();

    // Dragging one of them moves all three.
    int th = testkit::titleHeightOf(dpy, clients[1]->window());
    int px = before[1].x + 1 + 75, py = before[1].y + 1 + th / 2;
    motion(px, py);
    button(1, true);
    motion(px + 10, py + 10);
    motion(px + 30, py + 200);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(frameAt(clients[i]->window(), before[i].x + 30, before[i].y + 200))
            << "window " << i;
    button(1, false);
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, clients[3]->window(), g));
    EXPECT_EQ(g.x, before[3].x);
    EXPECT_EQ(g.y, before[3].y);
}

// Resizes grab the server, and XTEST input waits while it is grabbed; so
// the whole drag is sent in one go, before the window manager takes the
// press, and lands queued in its connection.
class ResizeWm : public MoveResizeWm {
  protected:
    // Drags the resize bar from frame coordinates (fx, fy) by (dx, dy),
    // through a first step of (sx, sy).
    void dragResizebar(Window client, int fx, int dx, int dy, int sx = 10, int sy = 10)
    {
        settle(); // the last loop has ended (its result was waited for)
        testkit::Geometry g;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, client, g));
        int x = g.x + 1 + fx, y = g.y + 1 + (int)g.height - 4;
        motion(x, y);
        button(1, true, false);
        motion(x + sx, y + sy, false);
        motion(x + dx, y + dy, false);
        button(1, false, false);
        XSync(dpy, False);
    }
    bool clientSize(Window client, int width, int height)
    {
        return testkit::waitFor([&] {
            testkit::Geometry g;
            return testkit::geometryOf(dpy, client, g) && (int)g.width == width &&
                   (int)g.height == height;
        });
    }
};

TEST_F(ResizeWm, RightHandleFollowsThePointerWithinIncrementsAndMaximum)
{
    ASSERT_TRUE(startWith());
    XSizeHints hints = {};
    hints.flags = PMinSize | PMaxSize | PResizeInc | PBaseSize;
    hints.min_width = hints.min_height = 20;
    hints.base_width = hints.base_height = 20;
    hints.max_width = 300;
    hints.max_height = 200;
    hints.width_inc = hints.height_inc = 10;
    auto c = managedClient(200, 100, &hints);
    ASSERT_TRUE(clientSize(c->window(), 200, 100));
    testkit::Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), before));

    // Right handle: right and bottom edges; 257 x 133 rounds to 250 x 130.
    dragResizebar(c->window(), 195, 57, 33);
    ASSERT_TRUE(clientSize(c->window(), 250, 130));
    testkit::Geometry after;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), after));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    // Far beyond the maximum.
    dragResizebar(c->window(), 245, 400, 400);
    EXPECT_TRUE(clientSize(c->window(), 300, 200));

    // Below the minimum.
    dragResizebar(c->window(), 295, -600, -600);
    EXPECT_TRUE(clientSize(c->window(), 20, 20));
}

TEST_F(ResizeWm, LeftHandleKeepsTheRightEdgeWhileTheHintsRoundTheWidth)
{
    ASSERT_TRUE(startWith());
    XSizeHints hints = {};
    hints.flags = PMinSize | PResizeInc | PBaseSize;
    hints.min_width = hints.min_height = 10;
    hints.base_width = hints.base_height = 10;
    hints.width_inc = hints.height_inc = 10;
    auto c = managedClient(200, 100, &hints);
    testkit::Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), before));
    int right = before.x + (int)before.width;

    // The left handle pulled 43 pixels to the right without vertical
    // motion: the width only, 157 rounded to 150 by the increments.
    dragResizebar(c->window(), 5, 43, 0, 10, 0);
    // The client is resized before the frame is moved: both are done once
    // the window manager is idle.
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    testkit::Geometry g;
    ASSERT_TRUE(testkit::geometryOf(dpy, c->window(), g));
    EXPECT_EQ(g.width, 150u);
    EXPECT_EQ(g.height, 100u);
    testkit::Geometry f;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), f));
    EXPECT_EQ(f.x + (int)f.width, right);
}

TEST_F(ResizeWm, AspectHintHoldsDuringTheResize)
{
    ASSERT_TRUE(startWith());
    XSizeHints hints = {};
    hints.flags = PAspect;
    hints.min_aspect.x = hints.max_aspect.x = 2;
    hints.min_aspect.y = hints.max_aspect.y = 1;
    auto c = managedClient(200, 100, &hints);
    ASSERT_TRUE(clientSize(c->window(), 200, 100));
    // Only the right edge moves (flat motion on the right handle): the
    // window grows wider than 2:1, so the height follows.
    dragResizebar(c->window(), 195, 100, 0, 10, 0);
    EXPECT_TRUE(clientSize(c->window(), 300, 150));
}

} // namespace

namespace {

// Outline moves and resizes in every display mode, each drag sent in one
// go (the outline grabs the server): the frame lands where the button went
// up, and the drawing leaves no X error behind.
class OutlineWm : public ResizeWm, public ::testing::WithParamInterface<const char *> {};

TEST_P(OutlineWm, OutlineMoveAndResizeEndWhereTheButtonGoesUp)
{
    std::string mode = GetParam();
    ASSERT_TRUE(startWith("{OpaqueMove = NO; DoubleClickTime = 1; MoveDisplay = " + mode +
                          "; ResizeDisplay = " + mode + ";}"));
    XSizeHints hints = {};
    hints.flags = USPosition | PResizeInc | PBaseSize | PMinSize;
    hints.x = 200;
    hints.y = 100;
    hints.width_inc = hints.height_inc = 10;
    hints.base_width = hints.base_height = hints.min_width = hints.min_height = 10;
    testkit::ClientSpec spec;
    spec.x = 200;
    spec.y = 100;
    spec.width = 200;
    spec.height = 100;
    spec.normalHints = hints;
    auto c = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*c));
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), g));
    int th = testkit::titleHeightOf(dpy, c->window());
    syntheticConfigures(c->window());

    int px = g.x + 1 + 100, py = g.y + 1 + th / 2;
    motion(px, py);
    button(1, true, false);
    motion(px + 10, py + 5, false);
    motion(px + 70, py + 30, false);
    button(1, false, false);
    XSync(dpy, False);
    EXPECT_TRUE(frameAt(c->window(), g.x + 70, g.y + 30));
    settle();
    std::vector<XConfigureEvent> got;
    EXPECT_TRUE(testkit::waitFor([&] {
        auto more = syntheticConfigures(c->window());
        got.insert(got.end(), more.begin(), more.end());
        return !got.empty();
    }));

    // The left handle with vertical motion: left and bottom edges.
    dragResizebar(c->window(), 5, -40, 25);
    EXPECT_TRUE(clientSize(c->window(), 240, 120));
    // The client is resized before the frame is moved: wait for both.
    testkit::Geometry f;
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), f) &&
               f.x + (int)f.width == g.x + 70 + 200;
    })) << f.x
        << " + " << f.width << ": the right edge stays at " << g.x + 70 + 200;
}

INSTANTIATE_TEST_SUITE_P(Modes, OutlineWm,
                         ::testing::Values("Line", "Center", "Corner", "Floating"));

} // namespace

namespace {

// The modifier and button 3 on the client resize from the quarter the press
// was in: the opposite corner stays.
TEST_F(ResizeWm, ModifierResizeFromTheTopLeftQuarterKeepsTheBottomRightCorner)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 1;}"));
    XSizeHints hints = {};
    hints.flags = USPosition;
    hints.x = 300;
    hints.y = 300;
    testkit::ClientSpec spec;
    spec.x = 300;
    spec.y = 300;
    spec.width = 200;
    spec.height = 100;
    spec.normalHints = hints;
    auto c = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*c));
    testkit::Geometry f;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), f));
    int right = f.x + (int)f.width, bottom = f.y + (int)f.height;
    int cx, cy;
    ASSERT_TRUE(testkit::rootPositionOf(dpy, c->window(), cx, cy));

    KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
    ASSERT_NE(alt, 0);
    motion(cx + 20, cy + 20);
    XTestFakeKeyEvent(dpy, alt, True, 0);
    button(3, true, false);
    motion(cx + 20 - 10, cy + 20 - 10, false);
    motion(cx + 20 - 50, cy + 20 - 30, false);
    button(3, false, false);
    XTestFakeKeyEvent(dpy, alt, False, 0);
    XSync(dpy, False);
    ASSERT_TRUE(clientSize(c->window(), 250, 130));
    // The client is resized before the frame is moved: wait for both.
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::frameGeometryOf(dpy, c->window(), f) && f.x + (int)f.width == right &&
               f.y + (int)f.height == bottom;
    })) << f.x
        << "+" << f.width << ", " << f.y << "+" << f.height << " for " << right << ", " << bottom;
}

} // namespace

namespace {

// A quick drag: the press, a few motions and the release in one flush, as
// a fast hand or a slow link gives, all of it over before the loop that
// the press starts takes its first event. The loop ends on that release
// and the window manager goes on managing windows at once.
enum class Drag { Move, Resize, RubberBand, Placement };

struct QuickDragCase {
    const char *name;
    const char *defaults;
    Drag kind;
    unsigned button;
    bool modifier;
    // Focused, the client has no click-to-focus grab, only the modifier's.
    bool focused;
};

void PrintTo(const QuickDragCase &c, std::ostream *os)
{
    *os << c.name;
}

// Kills the window manager when a case has not come to its end in time: a
// loop that waits with the server grabbed would keep the test's own
// requests waiting too, past every time-out of the test.
class Watchdog {
  public:
    Watchdog(pid_t pid, int timeoutMs)
        : thread_([this, pid, timeoutMs] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [this] { return done_; })) {
                  fired_ = true;
                  kill(pid, SIGKILL);
              }
          })
    {
    }
    ~Watchdog() { stop(); }
    // True when it had to kill.
    bool stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

class QuickDragWm : public ResizeWm, public ::testing::WithParamInterface<QuickDragCase> {
  protected:
    // The probe goes while the fixture's connection is still open.
    void TearDown() override
    {
        probe.reset();
        ResizeWm::TearDown();
    }

    // The drag from (x, y) by (dx, dy) through a first step of 10, 10, with
    // the modifier held when the case says; nothing is flushed.
    void queueDrag(const QuickDragCase &c, int x, int y, int dx, int dy)
    {
        KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
        motion(x, y, false);
        if (c.modifier)
            XTestFakeKeyEvent(dpy, alt, True, 0);
        button(c.button, true, false);
        motion(x + 10, y + 10, false);
        motion(x + dx, y + dy, false);
        button(c.button, false, false);
        if (c.modifier)
            XTestFakeKeyEvent(dpy, alt, False, 0);
    }

    // A window with a place of its own (no placement): framed in Normal
    // state within the time-out only when no loop holds the manager.
    bool managesANewWindow()
    {
        testkit::ClientSpec spec;
        spec.x = spec.y = 700;
        spec.width = spec.height = 50;
        XSizeHints hints = {};
        hints.flags = USPosition;
        hints.x = hints.y = 700;
        spec.normalHints = hints;
        probe = mapClient(spec);
        return testkit::waitManaged(*probe);
    }

    // The frame border of a selected window is white.
    bool selected(Window client)
    {
        testkit::Geometry g;
        return testkit::frameGeometryOf(dpy, client, g) &&
               testkit::readPixelRGB(dpy, DefaultRootWindow(dpy), g.x, g.y) == 0xffffff;
    }

    std::unique_ptr<testkit::TestClient> probe;
};

TEST_P(QuickDragWm, LoopEndsOnTheQueuedReleaseAndTheManagerGoesOn)
{
    const QuickDragCase &c = GetParam();
    ASSERT_TRUE(startWith(std::string("{DoubleClickTime = 1; ") + c.defaults + "}"));
    // Small enough to stay inside the client, where the release of a
    // press with the modifier is reported only through the manager's grab.
    const int dx = 30, dy = 15;
    testkit::ClientSpec spec;
    spec.x = 300;
    spec.y = 200;
    spec.width = 200;
    spec.height = 100;
    XSizeHints hints = {};
    hints.flags = USPosition;
    hints.x = spec.x;
    hints.y = spec.y;
    if (c.kind != Drag::Placement)
        spec.normalHints = hints;
    auto subject = std::make_unique<testkit::TestClient>(dpy, spec);
    testkit::Geometry before;
    if (c.kind != Drag::Placement) {
        subject->map();
        ASSERT_TRUE(testkit::waitManaged(*subject));
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, subject->window(), before));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        if (c.focused) {
            // A click on the title bar.
            motion(before.x + 1 + 100,
                   before.y + 1 + testkit::titleHeightOf(dpy, subject->window()) / 2);
            button(1, true);
            button(1, false);
        }
        Window focus;
        int revert;
        ASSERT_TRUE(testkit::waitFor([&] {
            XGetInputFocus(dpy, &focus, &revert);
            return (focus == subject->window()) == c.focused;
        })) << "focused on "
            << focus;
    }

    Watchdog watchdog(wm.pid(), 8000);
    if (c.kind == Drag::Placement) {
        // The map request and the drag on the root in one flush, as the
        // placement runs with the server grabbed: the press places the
        // outline where the pointer is then.
        motion(10, 10);
        subject->map();
        queueDrag(c, 400, 300, dx, dy);
        XSync(dpy, False);
    } else {
        // The whole drag is over before the manager hears of the press.
        XGrabServer(dpy);
        if (c.kind == Drag::RubberBand) {
            // From the root above and left of the frame to beyond it.
            queueDrag(c, before.x - 20, before.y - 20, (int)before.width + 50,
                      (int)before.height + 50);
        } else {
            // In the client's bottom-right quarter: a resize moves the
            // right and bottom edges.
            int cx, cy;
            ASSERT_TRUE(testkit::rootPositionOf(dpy, subject->window(), cx, cy));
            queueDrag(c, cx + 150, cy + 70, dx, dy);
        }
        XSync(dpy, False);
        XUngrabServer(dpy);
        XSync(dpy, False);
    }

    EXPECT_TRUE(managesANewWindow()) << "the window manager is still in the loop";
    EXPECT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(mappedGeometryDisplay({}), None) << "the geometry display is still shown";
    testkit::Geometry after;
    switch (c.kind) {
    case Drag::Move:
        EXPECT_TRUE(frameAt(subject->window(), before.x + dx, before.y + dy));
        break;
    case Drag::Resize:
        EXPECT_TRUE(clientSize(subject->window(), 200 + dx, 100 + dy));
        EXPECT_TRUE(testkit::frameGeometryOf(dpy, subject->window(), after));
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        break;
    case Drag::RubberBand:
        EXPECT_TRUE(testkit::waitFor([&] { return selected(subject->window()); }));
        EXPECT_FALSE(selected(probe->window()));
        break;
    case Drag::Placement: {
        EXPECT_TRUE(testkit::waitManaged(*subject));
        EXPECT_TRUE(testkit::frameGeometryOf(dpy, subject->window(), after));
        int th = testkit::titleHeightOf(dpy, subject->window());
        // The pointer at the outline's horizontal centre and half its
        // title bar when the button went down.
        EXPECT_LE(std::abs(after.x - (400 - 100)), 1) << after.x;
        EXPECT_LE(std::abs(after.y - (300 - th / 2)), 1) << after.y;
        break;
    }
    }
    ASSERT_FALSE(watchdog.stop()) << "the window manager was killed, stuck in the loop";
}

const QuickDragCase quickDrags[] = {
    {"OpaqueMoveWithTheModifier", "OpaqueMove = YES; MoveDisplay = Corner;", Drag::Move, 1, true,
     false},
    {"OpaqueMoveOfTheFocusedWindow", "OpaqueMove = YES; MoveDisplay = Corner;", Drag::Move, 1, true,
     true},
    {"OutlineMoveWithTheModifier", "OpaqueMove = NO; MoveDisplay = Center;", Drag::Move, 1, true,
     false},
    {"ResizeWithTheModifier", "ResizeDisplay = Corner;", Drag::Resize, 3, true, false},
    {"ResizeOfTheFocusedWindow", "ResizeDisplay = Floating;", Drag::Resize, 3, true, true},
    {"RubberBandOnTheRoot", "", Drag::RubberBand, 1, false, false},
    {"ManualPlacement", "WindowPlacement = manual; MoveDisplay = Corner;", Drag::Placement, 1,
     false, false},
};

INSTANTIATE_TEST_SUITE_P(Loops, QuickDragWm, ::testing::ValuesIn(quickDrags),
                         [](const ::testing::TestParamInfo<QuickDragCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
